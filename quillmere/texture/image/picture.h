#pragma once
// A decoded image in one plain form, whatever file it came from: red, green,
// blue and alpha, one byte each, the top row first. The readers of the image
// formats (TGA, BMP, PNG) all produce it; the import turns it into a texture.

#include "texture/image/bigmemory.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillmere::texture::image {

using Byte = std::uint8_t;
using Bytes = std::vector<Byte>;

// The largest side a texture can hold: its size fields are signed 16-bit.
inline constexpr int kMaxSide = 32767;

struct Picture {
    int width = 0;
    int height = 0;
    BigBytes rgba; // width * height * 4 bytes, top row first

    // True when some pixel is not fully opaque.
    bool hasTransparency() const;
};

// What a reader may take on: pictures with more pixels than `maxPixels` are
// refused before any memory is reserved for them. The default is every size a
// texture can hold.
struct Limits {
    std::uint64_t maxPixels = std::uint64_t(kMaxSide) * kMaxSide;
};

// The outcome of reading an image. On failure `problem` says what is wrong
// in words that follow the file's name ("is cut short: ..."); `kind` names
// the kind of image as soon as the header says it ("a run-length packed
// colour-mapped TGA image"), also on failure.
struct Decoded {
    bool ok = false;
    std::string kind;
    std::string problem;
    Picture picture;
};

// Channels of fewer than 8 bits widened by repeating their bits from the top
// (5 bits: abcde -> abcdeabc), so that 0 stays 0 and the largest value 255.
inline Byte widen(std::uint32_t value, int bits) {
    if (bits <= 0) return 0;
    if (bits >= 8) return static_cast<Byte>(value >> (bits - 8));
    std::uint32_t out = 0;
    for (int filled = 0; filled < 8; filled += bits)
        out = (out << bits) | value;
    // `out` now holds at least 8 bits; keep the top 8 of them.
    const int total = (8 + bits - 1) / bits * bits;
    return static_cast<Byte>(out >> (total - 8));
}

// The size checks every reader makes before it reserves memory. Returns the
// problem, or an empty string when `width` x `height` can be read.
std::string checkSize(std::int64_t width, std::int64_t height, const Limits& limits);

// "1 pixel", "12 bytes": a count with its word.
std::string count(std::uint64_t n, const char* one, const char* many);

} // namespace quillmere::texture::image
