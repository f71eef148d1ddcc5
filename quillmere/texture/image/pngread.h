#pragma once
// Reads PNG images of every colour type and bit depth, interlaced or not,
// with their transparency (an alpha channel or a tRNS chunk), through
// stb_image. Channels of 16 bits are rounded to the nearest 8-bit value
// (v / 257, halves cannot occur); channels of 1, 2 or 4 bits are widened by
// repeating their bits.

#include "texture/image/picture.h"

namespace quillmere::texture::image {

class Source;

// The PNG image in `source`, unpacked whole (the format's compression runs
// across the rows), its rows handed out from memory.
Opened openPng(Source& source, const Limits& limits = {});

Decoded readPng(const Byte* data, std::size_t size, const Limits& limits = {});

// True when the data starts with the PNG signature.
bool isPng(const Byte* data, std::size_t size);

} // namespace quillmere::texture::image
