// Arbitrary bytes as a texture (preview in every view, TGA export) and as a
// TGA image (conversion on top of a previous working texture, then preview).
// Besides the sanitizers, the sizes the code promises are checked.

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

    // The input as a TGA image, converted over a previous texture made of
    // the input's own first bytes.
    const Bytes previous(data, data + std::min<std::size_t>(size, 40));
    const auto texture = textureFromTga(bytes, previous);
    check(texture.has_value() == (size >= kTgaHeaderSize));
    if (texture) {
        check(texture->size() == kPixelsAt + size - kTgaHeaderSize);
        previewAll(*texture);
    }
    return 0;
}
