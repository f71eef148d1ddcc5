// Arbitrary bytes as an image file to convert: as the import tells its kind
// from the first bytes, and as each of the other readers (TGA, BMP, PNG). Besides
// the sanitizers, what the import promises is checked: a texture of the
// size its header gives, 24 or 32 bits, a complete TGA header with its
// origin bits clear, and 32 bits exactly when some pixel is not fully opaque.

#include "texture/image/bmpread.h"
#include "texture/image/imageexport.h"
#include "texture/image/imageimport.h"
#include "texture/image/pngread.h"
#include "texture/image/tgaheader.h"
#include "texture/image/tgaread.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace quillmere;
using namespace quillmere::texture::image;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// Pictures of up to 4096 pixels: larger ones only take longer.
const Limits kLimits{std::uint64_t(1) << 12};

void checkPicture(const Decoded& d) {
    if (!d.ok) {
        check(!d.problem.empty() && d.picture.rgba.empty());
        return;
    }
    check(d.problem.empty());
    check(d.picture.width > 0 && d.picture.height > 0);
    check(d.picture.width <= kMaxSide && d.picture.height <= kMaxSide);
    check(d.picture.rgba.size() ==
          std::size_t(d.picture.width) * std::size_t(d.picture.height) * 4);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Every reader sees every input; the one the import picks runs inside it.
    const Format format = sniff(data, size);
    if (format != Format::Tga) checkPicture(readTga(data, size, kLimits));
    if (format != Format::Bmp) checkPicture(readBmp(data, size, kLimits));
    Decoded png;
    if (format != Format::Png) checkPicture(readPng(data, size, kLimits));

    const Bytes image(data, data + size);
    const Bytes previous(data, data + (size < 40 ? size : 40));
    const Built built = buildTexture(image, previous, kLimits);
    if (!built.ok) {
        check(!built.problem.empty() && built.texture.empty());
        return 0;
    }
    const Bytes& t = built.texture;
    check(t.size() >= 33);
    const int width = t[27] | (t[28] << 8), height = t[29] | (t[30] << 8);
    check(width == built.imported.width && height == built.imported.height);
    check(t[31] == built.imported.bitsPerPixel);
    check(t[31] == 24 || t[31] == 32);
    check(t[15] == 0 && t[16] == 0 && t[17] == 2);
    // Laid out as the game's textures are: bottom row first, left to right.
    check((t[32] & 0x30) == 0);
    if (built.imported.kept) {
        check(t.size() == 33 + size - 18 - data[0]);
    } else {
        check(t.size() == 33 + std::size_t(width) * std::size_t(height) * (t[31] / 8));
        // Decoded images carry a header that needs no repair.
        Byte header[18];
        std::memcpy(header, &t[15], 18);
        check(!repairTgaHeader(header));
        // 32 bits exactly when some pixel is not fully opaque.
        bool transparent = false;
        if (t[31] == 32)
            for (std::size_t i = 33 + 3; i < t.size(); i += 4)
                transparent |= t[i] != 255;
        check(transparent == (t[31] == 32));
    }
    // A small picture written as PNG reads back the same.
    if (format == Format::Png && built.texture.size() <= 33 + 4 * 16 * 16)
        png = readPng(data, size, kLimits);
    if (png.ok) {
        const Bytes again =
            encodePng(png.picture.rgba.data(), png.picture.width, png.picture.height, 4);
        const Decoded back = readPng(again.data(), again.size(), kLimits);
        check(back.ok && back.picture.rgba == png.picture.rgba);
    }
    return 0;
}
