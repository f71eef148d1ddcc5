#pragma once
// The pixel rows of a texture, read the one way that the previews, the
// browser's pictures and the exports share: the header's size fields and
// the file's real length give the row layout, the descriptor's origin bits
// say which way round the rows lie, and the rows are handed over one by one
// in the order a reader wants, read a band at a time, so that a big texture
// never sits in memory at once.

#include "texture/files.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace quillmere::texture {

// The size fields of a texture. Fields that lie past the end of the data
// read as zero; width and height are signed 16-bit numbers.
struct Header {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
};
Header readHeader(const Byte* data, std::size_t size);

// Where the pixel rows of a texture lie, from its header and its length.
struct RowLayout {
    Header header;
    Byte descriptor = 0;          // the TGA image descriptor (0 past the end)
    std::size_t pixelBytes = 3;   // 4 for 32 bits per pixel, 3 for anything else
    std::size_t rowBytes = 0;     // bytes of one stored row; 0 without a picture
    std::size_t rowsPresent = 0;  // whole rows the data holds, at most the height
    std::uint64_t dataLength = 0; // length of the whole texture
    bool compressed = false;      // it begins with the "PK01" signature
    bool hasAlpha() const { return pixelBytes == 4; }
};

// The layout of a texture whose first bytes are `head` (up to the first
// pixel) and whose whole length is `length`.
RowLayout layoutOf(const Byte* head, std::size_t headSize, std::uint64_t length);

// Why the texture cannot be written out whole as a picture, in words that
// follow its file's name: it is too short for its header, it has no picture
// (a width or height of zero or less), or it holds fewer whole rows than its
// height. Empty when every row is there.
std::string wholePictureProblem(const RowLayout& layout);

// Reads the header of the texture file `path` (a regular file) and lays out
// its rows.
files::Status openRows(const std::filesystem::path& path, RowLayout& layout);

// The origin bits of a TGA image descriptor: where the stored rows and
// pixels lie in the picture. With both clear (the layout of the game's own
// textures and of every texture the studio builds) the first stored row is
// the bottom row and each row runs from left to right.
inline constexpr Byte kRightToLeftBit = 0x10; // a row's first pixel is its rightmost
inline constexpr Byte kTopFirstBit = 0x20;    // the first stored row is the top row
inline constexpr Byte kOriginBits = kRightToLeftBit | kTopFirstBit;

// Where `count` stored rows of `rowBytes` bytes (pixels of `pixelBytes`
// bytes) lie in a file, and how their descriptor places them.
struct RowFile {
    std::uint64_t pixelsAt = 0;
    std::size_t rowBytes = 0;
    std::size_t pixelBytes = 3;
    std::size_t count = 0;
    Byte descriptor = 0;
    bool topFirst() const { return (descriptor & kTopFirstBit) != 0; }
    bool rightToLeft() const { return (descriptor & kRightToLeftBit) != 0; }
};
// The rows a texture holds, from its layout.
RowFile rowFileOf(const RowLayout& layout);

// The order in which a reader wants the rows of a picture.
enum class RowOrder { BottomFirst, TopFirst };

// Receives one row of the picture, its pixels from left to right.
using PictureRowSink = std::function<files::Status(const Byte* row)>;

// Hands every row of `rows` to `take` in `order`, each turned to run from
// left to right, as the descriptor's origin bits say the picture lies.
// Reads a band of rows at a time (from the end of the file when the stored
// order is the other way round), so memory stays small at any size. Fails,
// naming the file, when it holds fewer rows.
files::Status readPictureRows(const std::filesystem::path& path, const RowFile& rows,
                              RowOrder order, const PictureRowSink& take);

// The same over rows in memory (`pixels` holds rows.count rows from its start).
files::Status readPictureRows(const Byte* pixels, const RowFile& rows, RowOrder order,
                              const PictureRowSink& take);

} // namespace quillmere::texture
