// Arbitrary bytes as a texture (preview in every view, TGA export) and as an
// image to convert (the conversion the studio runs, on top of a previous
// working texture, then the preview of what it built). Besides the
// sanitizers, the sizes the code promises are checked.

#include "texture/image/imageimport.h"
#include "texture/texture.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

using namespace quillmere;
using namespace quillmere::texture;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// Pictures of up to 4096 pixels: larger ones only take longer.
const image::Limits kLimits{std::uint64_t(1) << 12};

void previewAll(const Bytes& bytes) {
    for (View view : {View::Picture, View::MaskedPicture, View::AlphaMask}) {
        const Preview p = buildPreview(bytes, view);
        if (p.bitmap.empty()) {
            check(p.rows == 0);
            continue;
        }
        check(p.rows > 0 && p.rows <= p.height && p.width > 0);
        const std::size_t stride = (std::size_t(p.width) * 3 + 3) / 4 * 4;
        check(p.bitmap.size() == kBitmapHeaderSize + stride * std::size_t(p.rows));
        const std::size_t perPixel = p.hasAlpha ? 4 : 3;
        check(std::size_t(p.width) * perPixel * std::size_t(p.rows) <= bytes.size() - kPixelsAt);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes bytes(data, data + size);
    previewAll(bytes);
    (void)isCompressed(data, size);

    const auto tga = tgaFromTexture(bytes);
    check(tga.has_value() == (size >= kTgaStart + kTgaHeaderSize));
    if (tga) check(tga->size() == size - kTgaStart);

    // The input as an image file, converted over a previous texture made of
    // the input's own first bytes: in memory, as image::importImage converts
    // a file (the image tests hold the two to the same bytes).
    const Bytes previous(data, data + std::min<std::size_t>(size, 40));
    const image::Built built = image::buildTexture(bytes, previous, kLimits);
    check(built.ok != built.texture.empty());
    if (built.ok) {
        check(built.texture.size() >= kPixelsAt);
        previewAll(built.texture);
    }
    return 0;
}
