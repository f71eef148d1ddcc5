#pragma once
// The pixel rows of a texture, read the one way that the previews and the
// browser's pictures share: the header's size fields and the file's real
// length give the row layout, and the rows are handed over in blocks of
// whole rows, so that a big texture never sits in memory at once.

#include "texture/files.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>

namespace quillmere::texture {

using Byte = std::uint8_t;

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

// Reads the header of the texture file `path` (a regular file) and lays out
// its rows.
files::Status openRows(const std::filesystem::path& path, RowLayout& layout);

// Receives `count` whole rows, one after the other.
using RowSink = std::function<files::Status(const Byte* rows, std::size_t count)>;

// Hands the first `rows` rows of the texture file `path` to `take`, a block
// of rows at a time. Fails, naming the file, when it holds fewer.
files::Status readRows(const std::filesystem::path& path, const RowLayout& layout, std::size_t rows,
                       const RowSink& take);

} // namespace quillmere::texture
