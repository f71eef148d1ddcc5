#pragma once
// Reads TGA images of every kind that image editors write: colour-mapped,
// true-colour and grey (image types 1, 2, 3), each also run-length packed
// (9, 10, 11); 8, 15, 16, 24 and 32 bits per pixel; colour maps of 15, 16,
// 24 or 32-bit entries; any origin (bottom-left or top-left, right-to-left).
//
// Alpha comes from the 32nd bit byte of 32-bit pixels and colour-map
// entries, from the attribute bit of 16-bit pixels when the descriptor
// declares one, and from the second byte of 16-bit grey pixels.

#include "texture/image/picture.h"

namespace quillmere::texture::image {

class Source;

// Checks the header, the colour map and the length of the TGA image in
// `source` and opens its rows (any origin, handed out bottom row first).
Opened openTga(Source& source, const Limits& limits = {});

Decoded readTga(const Byte* data, std::size_t size, const Limits& limits = {});

// The fields of the 18-byte header.
struct TgaInfo {
    int idLength = 0;
    int mapType = 0;   // 1: a colour map follows the image identifier
    int imageType = 0; // 1, 2, 3; 9, 10, 11 run-length packed
    int mapFirst = 0;  // index of the first colour-map entry
    int mapLength = 0; // entries in the colour map
    int mapEntryBits = 0;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int descriptor = 0; // bits 0-3 attribute (alpha) bits, 4 right-to-left, 5 top-down
};
TgaInfo parseTgaInfo(const Byte* header); // 18 bytes

// "a run-length packed grey TGA image with alpha (16 bits per pixel)"
std::string describeTga(const TgaInfo& info);

} // namespace quillmere::texture::image
