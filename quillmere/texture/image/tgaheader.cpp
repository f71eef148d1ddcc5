#include "texture/image/tgaheader.h"

#include <cstring>

namespace quillmere::texture::image {

bool repairTgaHeader(Byte* h) {
    const int bits = h[16] == 32 ? 32 : 24;
    const int alphaBits = h[17] & 0x0F;
    const bool valid = h[0] == 0 && h[1] == 0 && h[2] == 2 && h[16] == bits &&
                       (h[17] & 0xC0) == 0 && alphaBits <= (bits == 32 ? 8 : 0);
    if (valid) return false;
    h[0] = 0;                 // no image identifier
    h[1] = 0;                 // no colour map
    h[2] = 2;                 // uncompressed true colour
    std::memset(h + 3, 0, 5); // colour-map first index, length, entry size
    h[16] = static_cast<Byte>(bits);
    h[17] = static_cast<Byte>((h[17] & 0x30) | (bits == 32 ? 8 : 0));
    return true;
}

} // namespace quillmere::texture::image
