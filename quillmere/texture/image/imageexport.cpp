/*
 * Turns pixels into PNG data, either collected in memory or streamed to a file. Both paths hand a
 * PngWriter one row at a time, top row first, and end with finish, whose result decides success.
 * The export opens and checks the texture's layout before it starts writing, then reads the rows
 * inside the write callback.
 */
#include "texture/image/imageexport.h"

#include "texture/image/pngwrite.h"
#include "texture/thumbnail.h"

namespace quillmere::texture::image {

namespace fs = std::filesystem;
using files::Status;

Bytes encodePng(const Byte* pixels, int width, int height, int channels) {
    Bytes out;
    PngWriter png(width, height, channels, [&](const Byte* data, std::size_t size) {
        out.insert(out.end(), data, data + size);
        return Status::success();
    });
    // Widened before multiplying: 30000 x 30000 pixels of 3 bytes make 2,700,000,000, more than a
    // 32-bit int holds.
    const std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    for (int y = 0; y < height; ++y)
        png.row(pixels + static_cast<std::size_t>(y) * stride);
    // An empty result is how the caller learns of a failure.
    if (!png.finish()) out.clear();
    return out;
}

Status exportPng(const fs::path& texturePath, const fs::path& pngPath) {
    // The texture is still being read while the PNG is written, so the two must be different
    // files.
    if (files::sameFile(texturePath, pngPath))
        return Status::failure("Cannot write " + files::displayPath(pngPath) +
                               ": it is the texture being exported.");
    RowLayout layout;
    if (Status s = openRows(texturePath, layout); !s) return s;
    if (layout.compressed)
        return Status::failure(files::displayPath(texturePath) +
                               " is compressed. Run the decompressor on it first.");
    if (std::string problem = pictureProblem(layout); !problem.empty())
        return Status::failure(files::displayPath(texturePath) + " " + problem);
    const int width = layout.header.width;
    const bool alpha = layout.hasAlpha();
    const int channels = alpha ? 4 : 3;
    return files::writeStreamed(pngPath, [&](const files::Sink& write) {
        PngWriter png(width, layout.header.height, channels, write);
        Bytes rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(channels));
        const Status rows = readPictureRows(
            texturePath, rowFileOf(layout), RowOrder::TopFirst, [&](const Byte* in) {
                // Blue, green, red (alpha) to red, green, blue (alpha).
                Byte* out = rgb.data();
                // Input and output advance by the same step, so stored pixels must have exactly
                // `channels` bytes: 10, 20, 30 becomes 30, 20, 10.
                for (int x = 0; x < width; ++x, in += channels, out += channels) {
                    out[0] = in[2], out[1] = in[1], out[2] = in[0];
                    if (alpha) out[3] = in[3];
                }
                return png.row(rgb.data());
            });
        // After a failed row pass, finish is skipped and that failure is reported.
        if (!rows) return rows;
        return png.finish();
    });
}

} // namespace quillmere::texture::image
