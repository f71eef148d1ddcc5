/*
 * Turns a texture's first bytes and total length into a row layout, then walks the pixel rows in
 * the order a reader asks for. openRows feeds layoutOf, rowFileOf reduces the result to what
 * reading needs, and both readPictureRows overloads run the same pair: forEachBand picks the bands
 * and handOver the rows inside each. The overloads differ in where a band's bytes come from. No
 * state is kept between calls, and the first failed status, from a read or from the sink, ends the
 * walk and is returned.
 */
#include "texture/rows.h"

#include "texture/texture.h"

#include <algorithm>
#include <cstring>

namespace quillmere::texture {

namespace fs = std::filesystem;

namespace {

// Going through 16 bits keeps the sign: bytes FF FF give -1, not 65535, so the tests for a size of
// zero or less catch them.
int readInt16(const Byte* data, std::size_t size, std::size_t at) {
    if (at + 2 > size) return 0;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(le16(data + at)));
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
    // Leaves rowBytes and rowsPresent at 0, which stands for no picture, and keeps a zero row size
    // out of the division below.
    if (h.width <= 0 || h.height <= 0) return layout;
    layout.rowBytes = static_cast<std::size_t>(h.width) * layout.pixelBytes;
    // Without the test, a length below the header's would wrap round to a huge count. A 4 x 4
    // picture of 24 bits has 12-byte rows, so 63 bytes in all leave 30 for pixels and give 2 whole
    // rows.
    const std::uint64_t pixels = length > kPixelsAt ? length - kPixelsAt : 0;
    layout.rowsPresent = static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(h.height), pixels / layout.rowBytes));
    return layout;
}

std::string wholePictureProblem(const RowLayout& layout) {
    // Length is tested first, because size fields past the end read as zero and the picture's size
    // would be blamed instead.
    if (layout.dataLength < kPixelsAt)
        return "is too short to be a texture: it holds " + std::to_string(layout.dataLength) +
               " bytes, its header alone needs 33.";
    const Header& h = layout.header;
    if (h.width <= 0 || h.height <= 0)
        return "has no picture: its size is " + std::to_string(h.width) + " x " +
               std::to_string(h.height) + ".";
    if (layout.rowsPresent < static_cast<std::size_t>(h.height))
        return "is cut short: it holds " + std::to_string(layout.rowsPresent) + " of its " +
               std::to_string(h.height) + " rows.";
    return {};
}

files::Status openRows(const fs::path& path, RowLayout& layout) {
    std::uint64_t length = 0;
    if (files::Status s = files::fileSize(path, length); !s) return s;
    quillmere::Bytes head;
    if (files::Status s = files::readPart(path, 0, kPixelsAt, head); !s) return s;
    layout = layoutOf(head.data(), head.size(), length);
    return files::Status::success();
}

RowFile rowFileOf(const RowLayout& layout) {
    RowFile rows;
    rows.pixelsAt = kPixelsAt;
    rows.rowBytes = layout.rowBytes;
    rows.pixelBytes = layout.pixelBytes;
    // The rows really there, not the height, so a picture cut short is read up to its last whole
    // row.
    rows.count = layout.rowsPresent;
    rows.descriptor = layout.descriptor;
    return rows;
}

namespace {

// Bytes of stored rows read at once.
constexpr std::size_t kBandBytes = std::size_t(1) << 20;

// Hands the rows of one band (`count` rows from `band`, stored order) to
// `take` in picture order, mirrored into `mirror` when they run from the
// right.
files::Status handOver(const Byte* band, std::size_t count, const RowFile& rows, bool reverse,
                       Bytes& mirror, const PictureRowSink& take) {
    for (std::size_t i = 0; i < count; ++i) {
        const Byte* row = band + (reverse ? count - 1 - i : i) * rows.rowBytes;
        if (rows.rightToLeft()) {
            const std::size_t pixels = rows.rowBytes / rows.pixelBytes;
            // Whole pixels change places while the bytes inside each keep their order, so the
            // colours stay as they were.
            for (std::size_t x = 0; x < pixels; ++x)
                std::memcpy(&mirror[x * rows.pixelBytes], row + (pixels - 1 - x) * rows.pixelBytes,
                            rows.pixelBytes);
            row = mirror.data();
        }
        // The pointer may lead into `mirror` or a band buffer that later rows overwrite, so the
        // sink must finish with the row before it returns.
        if (files::Status s = take(row); !s) return s;
    }
    return files::Status::success();
}

// Calls `band(firstRow, count, reverse)` over every band of rows, in the
// order that puts the rows in `order`.
template <class Band> files::Status forEachBand(const RowFile& rows, RowOrder order, Band band) {
    if (rows.count == 0 || rows.rowBytes == 0) return files::Status::success();
    // A row longer than the band size still gets a band of its own.
    const std::size_t perBand = std::max<std::size_t>(1, kBandBytes / rows.rowBytes);
    const bool storedTopFirst = rows.topFirst();
    const bool reverse = storedTopFirst != (order == RowOrder::TopFirst);
    // Rounded up, so a partial last band counts. With 3072-byte rows a band takes 341, and 1024
    // rows make 4 bands, the last holding 1 row.
    const std::size_t bands = (rows.count + perBand - 1) / perBand;
    for (std::size_t i = 0; i < bands; ++i) {
        // Bands and the rows inside them must both be reversed; in the example above, reading
        // starts at band 3, row 1023.
        const std::size_t b = reverse ? bands - 1 - i : i;
        const std::size_t first = b * perBand;
        const std::size_t count = std::min(perBand, rows.count - first);
        if (files::Status s = band(first, count, reverse); !s) return s;
    }
    return files::Status::success();
}

} // namespace

files::Status readPictureRows(const fs::path& path, const RowFile& rows, RowOrder order,
                              const PictureRowSink& take) {
    Bytes buffer;
    Bytes mirror(rows.rowBytes);
    return forEachBand(rows, order, [&](std::size_t first, std::size_t count, bool reverse) {
        const std::uint64_t at = rows.pixelsAt + std::uint64_t(first) * rows.rowBytes;
        if (files::Status s = files::readPart(path, at, count * rows.rowBytes, buffer); !s)
            return s;
        // The row count came from an earlier look at the length. A short read has to stop here, or
        // handOver would run past the end of the buffer.
        if (buffer.size() < count * rows.rowBytes)
            return files::Status::failure("Cannot read " + files::displayPath(path) +
                                          ": it became shorter while it was read.");
        return handOver(buffer.data(), count, rows, reverse, mirror, take);
    });
}

// Has no length to check against: `rows.count` must come from the real size of the data, as
// layoutOf works it out.
files::Status readPictureRows(const Byte* pixels, const RowFile& rows, RowOrder order,
                              const PictureRowSink& take) {
    Bytes mirror(rows.rowBytes);
    return forEachBand(rows, order, [&](std::size_t first, std::size_t count, bool reverse) {
        return handOver(pixels + first * rows.rowBytes, count, rows, reverse, mirror, take);
    });
}

} // namespace quillmere::texture
