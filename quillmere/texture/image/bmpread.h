#pragma once
// Reads Windows and OS/2 bitmaps: 1, 4 and 8-bit palette images (also
// run-length packed, RLE8 and RLE4), 16, 24 and 32-bit images, bit fields
// (with or without an alpha mask), bottom-up and top-down rows.
//
// Alpha comes from an alpha mask (bit fields, also in the version 4 and 5
// headers), and from the fourth byte of plain 32-bit pixels unless that byte
// is zero everywhere (then it is the filler the format defines, and the
// picture is opaque). Pixels that a packed image skips take the palette's
// first colour.

#include "texture/image/picture.h"

namespace quillmere::texture::image {

class Source;

// Checks the headers, the palette and the length of the BMP image in
// `source` and opens its rows.
Opened openBmp(Source& source, const Limits& limits = {});

Decoded readBmp(const Byte* data, std::size_t size, const Limits& limits = {});

} // namespace quillmere::texture::image
