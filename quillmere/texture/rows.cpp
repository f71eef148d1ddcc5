/*
 * Turns the first bytes and the length of a texture into a row layout, then streams its rows by
 * that layout. `openRows()` fills the `RowLayout` that `readRows()` needs, and `layoutOf()` does
 * the same arithmetic for data in memory.
 */
#include "texture/rows.h"

#include "texture/texture.h"

#include <algorithm>

namespace quillmere::texture {

namespace fs = std::filesystem;

namespace {

// Little-endian and signed: the bytes FF FF give -1, which `layoutOf()` then treats as no picture.
int readInt16(const Byte* data, std::size_t size, std::size_t at) {
    if (at + 2 > size) return 0;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8)));
}

} // namespace

Header readHeader(const Byte* data, std::size_t size) {
    Header h;
    h.width = readInt16(data, size, kWidthAt);
    h.height = readInt16(data, size, kHeightAt);
    h.bitsPerPixel = kBitsAt < size ? data[kBitsAt] : 0;
    return h;
}

RowLayout layoutOf(const Byte* head, std::size_t headSize, std::uint64_t length) {
    RowLayout layout;
    layout.header = readHeader(head, headSize);
    layout.descriptor = kDescriptorAt < headSize ? head[kDescriptorAt] : 0;
    layout.pixelBytes = layout.header.bitsPerPixel == 32 ? 4 : 3;
    layout.dataLength = length;
    layout.compressed = isCompressed(head, headSize);
    const Header& h = layout.header;
    // Leaves `rowBytes` at 0, the mark for no picture, and keeps the division below from dividing
    // by zero.
    if (h.width <= 0 || h.height <= 0) return layout;
    layout.rowBytes = static_cast<std::size_t>(h.width) * layout.pixelBytes;
    // With a width of 100 at 32 bits, a row takes 400 bytes; 1000 bytes of pixels hold 2 whole
    // rows, and the remaining 200 bytes are not counted.
    const std::uint64_t pixels = length > kPixelsAt ? length - kPixelsAt : 0;
    layout.rowsPresent = static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(h.height), pixels / layout.rowBytes));
    return layout;
}

files::Status openRows(const fs::path& path, RowLayout& layout) {
    std::uint64_t length = 0;
    if (files::Status s = files::fileSize(path, length); !s) return s;
    files::Bytes head;
    if (files::Status s = files::readPart(path, 0, kPixelsAt, head); !s) return s;
    layout = layoutOf(head.data(), head.size(), length);
    return files::Status::success();
}

files::Status readRows(const fs::path& path, const RowLayout& layout, std::size_t rows,
                       const RowSink& take) {
    if (rows == 0 || layout.rowBytes == 0) return files::Status::success();
    const std::uint64_t bytes = static_cast<std::uint64_t>(rows) * layout.rowBytes;
    // Passing `rowBytes` as the unit keeps blocks at whole rows, so the division yields an exact
    // count.
    return files::readBlocks(
        path, kPixelsAt, bytes, layout.rowBytes,
        [&](const Byte* block, std::size_t size) { return take(block, size / layout.rowBytes); });
}

} // namespace quillmere::texture
