#pragma once
// The TGA header inside a texture, as image editors need it.

#include "texture/image/picture.h"

namespace quillmere::texture::image {

// Makes the 18-byte TGA header of a texture (its bytes 15 to 32) one that
// image editors open, for the pixels the texture holds: four bytes per pixel
// when its bits per pixel say 32, three otherwise, uncompressed, rows right
// after the header. A header that already describes that is left exactly as
// it is. Otherwise: no image identifier, no colour map (its fields zero),
// image type 2, 24 or 32 bits per pixel, the descriptor's origin bits kept,
// its interleave bits cleared and its alpha bits set to 8 for 32 bits and 0
// for 24. Returns true when something was changed.
bool repairTgaHeader(Byte* header);

} // namespace quillmere::texture::image
