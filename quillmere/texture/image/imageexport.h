#pragma once
// What the studio writes for other programs: the TGA header of an exported
// texture, and PNG images.

#include "texture/files.h"
#include "texture/image/picture.h"

#include <filesystem>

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

// A PNG file of `width` x `height` pixels from `pixels`, top row first, with
// `channels` bytes per pixel: 3 (red, green, blue) or 4 (with alpha).
Bytes encodePng(const Byte* pixels, int width, int height, int channels);

// Writes the picture of the texture `texturePath` as the PNG image
// `pngPath`: with alpha when the texture has 32 bits per pixel, without
// otherwise, top row first as the preview shows it.
files::Status exportPng(const std::filesystem::path& texturePath,
                        const std::filesystem::path& pngPath);

} // namespace quillmere::texture::image
