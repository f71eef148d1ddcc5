/*
 * Turns one texture file into an averaged RGBA picture in a single pass over its rows. The layout
 * found by openRows is checked first, because the scaling divides by the sizes and readRows relies
 * on the same layout. Each source pixel is then added to a sum and a count for the picture pixel
 * it falls in, and a last loop divides the two. A failure at any stage returns a fresh Thumbnail
 * without pixels.
 */
#include "texture/thumbnail.h"

#include "texture/texture.h"

#include <algorithm>

namespace quillmere::texture {

namespace {

// `why` continues a sentence that starts with the path, so it has to begin with a verb.
Thumbnail broken(const std::filesystem::path& path, const std::string& why) {
    Thumbnail t;
    t.kind = Thumbnail::Kind::Broken;
    t.problem = files::displayPath(path) + " " + why;
    return t;
}

} // namespace

Thumbnail makeThumbnail(const std::filesystem::path& path, int maxSide) {
    RowLayout layout;
    // Kind stays at its default, Broken, and the message is passed on as it is.
    if (files::Status s = openRows(path, layout); !s) {
        Thumbnail t;
        t.problem = s.message;
        return t;
    }
    if (layout.compressed) {
        Thumbnail t;
        t.kind = Thumbnail::Kind::Compressed;
        return t;
    }
    // The 33 bytes are the 15-byte prefix plus the 18-byte TGA header.
    if (layout.dataLength < kPixelsAt)
        return broken(path, "is too short to be a texture: it holds " +
                                std::to_string(layout.dataLength) +
                                " bytes, its header alone needs 33.");
    const Header& h = layout.header;
    // Also keeps zero out of the divisions by width, height and longer side below.
    if (h.width <= 0 || h.height <= 0)
        return broken(path, "has no picture: its size is " + std::to_string(h.width) + " x " +
                                std::to_string(h.height) + ".");
    if (h.bitsPerPixel != 24 && h.bitsPerPixel != 32)
        return broken(path, "has " + std::to_string(h.bitsPerPixel) +
                                " bits per pixel; only 24 and 32 are shown.");
    if (layout.rowsPresent < static_cast<std::size_t>(h.height))
        return broken(path, "is cut short: it holds " + std::to_string(layout.rowsPresent) +
                                " of its " + std::to_string(h.height) + " rows.");
    const std::size_t pixelSize = layout.pixelBytes;

    Thumbnail t;
    t.kind = Thumbnail::Kind::Picture;
    t.width = h.width;
    t.height = h.height;
    t.bitsPerPixel = h.bitsPerPixel;
    const int longer = std::max(h.width, h.height);
    // 1024 x 256 with a maxSide of 128 gives side 128 and a picture of 128 x 32. For 4096 x 8 the
    // height would come to 0, so scaled() raises it to 1.
    const int side = maxSide <= 0 ? longer : std::min(maxSide, longer);
    const auto scaled = [&](int n) {
        return std::max(1, static_cast<int>(static_cast<std::int64_t>(n) * side / longer));
    };
    t.pictureWidth = scaled(h.width);
    t.pictureHeight = scaled(h.height);
    const std::size_t tw = static_cast<std::size_t>(t.pictureWidth);
    const std::size_t th = static_cast<std::size_t>(t.pictureHeight);
    // Every source pixel adds into the picture pixel it falls in.
    std::vector<std::uint32_t> sums(tw * th * 4, 0);
    // Picture pixels may cover different numbers of source pixels: 5 columns shrunk to 2 map to 0,
    // 0, 0, 1, 1.
    std::vector<std::uint32_t> counts(tw * th, 0);
    std::vector<std::size_t> column(static_cast<std::size_t>(h.width));
    for (int x = 0; x < h.width; ++x)
        column[static_cast<std::size_t>(x)] =
            static_cast<std::size_t>(static_cast<std::int64_t>(x) * t.pictureWidth / h.width);
    // Bit 5 of the descriptor: the rows are stored top row first.
    const bool topFirst = (layout.descriptor & 0x20) != 0;
    // Counts on across blocks, so it lives outside the callback.
    int row = 0;
    const files::Status read =
        readRows(path, layout, layout.rowsPresent, [&](const Byte* block, std::size_t count) {
            for (const Byte* rowStart = block; rowStart < block + count * layout.rowBytes;
                 rowStart += layout.rowBytes, ++row) {
                const int y = topFirst ? row : h.height - 1 - row;
                const std::size_t ty = static_cast<std::size_t>(static_cast<std::int64_t>(y) *
                                                                t.pictureHeight / h.height);
                const Byte* p = rowStart;
                std::uint32_t* sumRow = sums.data() + ty * tw * 4;
                std::uint32_t* countRow = counts.data() + ty * tw;
                for (int x = 0; x < h.width; ++x, p += pixelSize) {
                    const std::size_t tx = column[static_cast<std::size_t>(x)];
                    std::uint32_t* s = sumRow + tx * 4;
                    // TGA stores blue, green, red; the sums are kept red first.
                    s[0] += p[2];
                    s[1] += p[1];
                    s[2] += p[0];
                    s[3] += pixelSize == 4 ? p[3] : 255u;
                    ++countRow[tx];
                }
            }
            return files::Status::success();
        });
    if (!read) {
        Thumbnail failed;
        failed.problem = read.message;
        return failed;
    }
    t.rgba.resize(tw * th * 4);
    for (std::size_t i = 0; i < tw * th; ++i) {
        // Adding n / 2 rounds to nearest: a sum of 5 over 2 pixels gives 3, not 2.
        const std::uint32_t n = std::max<std::uint32_t>(counts[i], 1);
        for (std::size_t c = 0; c < 4; ++c)
            t.rgba[i * 4 + c] = static_cast<std::uint8_t>((sums[i * 4 + c] + n / 2) / n);
    }
    return t;
}

} // namespace quillmere::texture
