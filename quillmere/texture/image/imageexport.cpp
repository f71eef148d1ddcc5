/*
 * Writes a texture's picture as a PNG file: makeThumbnail decodes it, the alpha bytes are squeezed
 * out unless the texture has 32 bits, and encodePng builds the whole PNG in memory. The target is
 * touched only once that has succeeded.
 */
#include "texture/image/imageexport.h"

#include "texture/thumbnail.h"

#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

#include <cstring>

namespace quillmere::texture::image {

namespace fs = std::filesystem;
using files::Status;

namespace {

// The encoder's callback may come more than once, so each piece goes behind the last.
void append(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    const auto* bytes = static_cast<const Byte*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

Bytes encodePng(const Byte* pixels, int width, int height, int channels) {
    Bytes out;
    // Emptying the result is how failure is reported, since a PNG is never empty.
    if (!stbi_write_png_to_func(append, &out, width, height, channels, pixels, width * channels))
        out.clear();
    return out;
}

Status exportPng(const fs::path& texturePath, const fs::path& pngPath) {
    if (files::sameFile(texturePath, pngPath))
        return Status::failure("Cannot write " + files::displayPath(pngPath) +
                               ": it is the texture being exported.");
    Thumbnail t = makeThumbnail(texturePath, 0);
    if (t.kind == Thumbnail::Kind::Compressed)
        return Status::failure(files::displayPath(texturePath) +
                               " is compressed. Run the decompressor on it first.");
    if (t.kind == Thumbnail::Kind::Broken) return Status::failure(t.problem);
    int channels = 4;
    if (t.bitsPerPixel != 32) {
        // Drop the alpha bytes, which say 255 everywhere.
        channels = 3;
        // Works in place, front to back: pixel 1 moves from bytes 4-6 to 3-5. These ranges
        // overlap, hence memmove, and `to` never passes `from`, so no unread pixel is overwritten.
        std::size_t to = 0;
        for (std::size_t from = 0; from < t.rgba.size(); from += 4, to += 3)
            std::memmove(&t.rgba[to], &t.rgba[from], 3);
        t.rgba.resize(to);
    }
    const Bytes png = encodePng(t.rgba.data(), t.pictureWidth, t.pictureHeight, channels);
    if (png.empty())
        return Status::failure("Cannot write " + files::displayPath(pngPath) +
                               ": the PNG image could not be made.");
    return files::writeAll(pngPath, png);
}

} // namespace quillmere::texture::image
