/*
 * Decodes a bitmap held in memory into RGBA pixels, top row first. readBmp checks the headers, the
 * size limits, the bit fields, the palette and the extent of the pixel data, in that order, and
 * only then reserves the picture, so the loops over unpacked rows need no bounds checks on the
 * file. Packed pixels first go through unpackRle into palette indices; other rows are read through
 * the palette, through Channel, or straight from their bytes. Refusals leave through fail, with
 * the kind found so far and a problem worded to follow the file's name.
 */
#include "texture/image/bmpread.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>

namespace quillmere::texture::image {

namespace {

constexpr std::size_t kFileHeader = 14;

// Joins single bytes, low one first, so neither alignment nor the machine's byte order matters: 34
// 12 gives 0x1234.
std::uint32_t le16(const Byte* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8);
}
std::uint32_t le32(const Byte* p) {
    return le16(p) | (le16(p + 2) << 16);
}

// Compression values of the information header.
enum : std::uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitFields = 3,
    kJpeg = 4,
    kPng = 5,
    kAlphaBitFields = 6,
};

// One channel of a bit-field pixel: where it sits and how to widen it.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;                   // bits below the channel
    int bits = 0;                    // bits in the channel
    std::array<Byte, 256> widened{}; // value -> 8 bits, for channels of up to 8 bits

    // The mask 0x03E0 gives shift 5 and bits 5, so 32 widened values are tabled once instead of
    // being worked out for each pixel. A zero mask leaves bits at 0 and the table at zero, so such
    // a channel reads 0 from every pixel.
    explicit Channel(std::uint32_t m = 0) : mask(m) {
        if (mask == 0) return;
        shift = std::countr_zero(mask);
        bits = 32 - std::countl_zero(mask >> shift);
        if (bits <= 8)
            for (std::uint32_t v = 0; v < (1u << bits); ++v)
                widened[v] = widen(v, bits);
    }
    Byte operator()(std::uint32_t pixel) const {
        // A channel of up to 8 bits cannot index past its table. A wider one keeps its top eight
        // bits: 1023 in 10 bits gives 1023 >> 2 = 255.
        const std::uint32_t v = (pixel & mask) >> shift;
        return bits <= 8 ? widened[v] : static_cast<Byte>(v >> (bits - 8));
    }
};

struct Info {
    std::uint32_t headerSize = 0;
    // 64 bits, so that a stored height of -2147483648 can be negated without overflow.
    std::int64_t width = 0;
    std::int64_t height = 0; // negative: rows stored top-down
    int bitsPerPixel = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t coloursUsed = 0;
    std::uint32_t masks[4] = {}; // red, green, blue, alpha
    bool hasMasks = false;
};

std::string kindOf(const Info& info) {
    const bool packed = info.compression == kRle8 || info.compression == kRle4;
    std::string kind = packed ? "a run-length packed " : info.bitsPerPixel == 8 ? "an " : "a ";
    kind += std::to_string(info.bitsPerPixel) + "-bit BMP image";
    if (info.compression == kBitFields || info.compression == kAlphaBitFields)
        kind += " with bit fields";
    return kind;
}

// Drops a picture that may be half filled but keeps `kind`, so a caller can still say what sort of
// image was refused.
Decoded fail(Decoded d, std::string problem) {
    d.ok = false;
    d.problem = std::move(problem);
    d.picture = Picture{};
    return d;
}

// Unpacks RLE8 or RLE4 data into one palette index per pixel, bottom row
// first. Pixels the data skips keep index 0. Returns the problem, or empty.
std::string unpackRle(const Byte* at, const Byte* end, bool four, std::size_t width,
                      std::size_t height, std::vector<Byte>& indices) {
    std::size_t x = 0, y = 0;
    // x moves on even when nothing is stored, so a run past the end of a row is clipped and does
    // not wrap into the next: with a width of 4, a run of 6 from x = 2 stores two pixels and
    // leaves x at 8. Only the codes for a new row and for a move change y.
    auto put = [&](Byte index) {
        if (x < width && y < height) indices[y * width + x] = index;
        ++x;
    };
    // Data that fills the last row and ends it is complete even without the code that ends the
    // picture.
    while (y < height) {
        if (end - at < 2)
            return "is cut short: its packed pixels end in row " + std::to_string(y + 1) + " of " +
                   std::to_string(height) + ".";
        const Byte n = at[0], value = at[1];
        at += 2;
        if (n > 0) { // a run of n pixels
            // In RLE4 the two halves of `value` alternate, high half first: n = 3 with 0x3A gives
            // 3, 10, 3.
            for (int i = 0; i < n; ++i)
                put(four ? static_cast<Byte>(i % 2 == 0 ? value >> 4 : value & 15) : value);
            continue;
        }
        if (value == 0) { // end of the row
            x = 0, ++y;
        } else if (value == 1) { // end of the picture
            return {};
        } else if (value == 2) { // move right and up
            if (end - at < 2) return "is cut short: a move in its packed pixels ends the file.";
            // The move may lead outside the picture: the check in `put` discards pixels to the
            // right, and the loop ends once y reaches the height.
            x += at[0], y += at[1];
            at += 2;
        } else { // `value` pixels stored as they are, padded to two bytes
            // `value` is at least 3 here. Five pixels take 3 bytes in RLE4, padded to 4, and 5
            // bytes in RLE8, padded to 6.
            const std::size_t bytes = four ? (value + 1u) / 2 : value;
            const std::size_t padded = (bytes + 1) / 2 * 2;
            // Only the bytes that hold pixels must be there. The filler may be missing at the end
            // of the file, which is why the step below stops at `end`.
            if (static_cast<std::size_t>(end - at) < bytes)
                return "is cut short: its packed pixels end in row " + std::to_string(y + 1) +
                       " of " + std::to_string(height) + ".";
            for (int i = 0; i < value; ++i)
                put(four ? static_cast<Byte>(i % 2 == 0 ? at[i / 2] >> 4 : at[i / 2] & 15) : at[i]);
            at += std::min<std::size_t>(padded, static_cast<std::size_t>(end - at));
        }
    }
    return {};
}

} // namespace

Decoded readBmp(const Byte* data, std::size_t size, const Limits& limits) {
    Decoded d;
    d.kind = "a BMP image";
    // 26 bytes, the file header and the smallest information header, cover the reads of the
    // signature, the pixel offset and the header size below.
    if (size < kFileHeader + 12)
        return fail(d, "is too short to be a BMP image: it holds " + count(size, "byte", "bytes") +
                           ".");
    if (data[0] != 'B' || data[1] != 'M') return fail(d, "is not a BMP image.");
    const std::uint32_t pixelsAt = le32(data + 10);
    Info info;
    info.headerSize = le32(data + kFileHeader);
    const Byte* h = data + kFileHeader;
    const bool core = info.headerSize == 12;
    if (!core && info.headerSize != 40 && info.headerSize != 52 && info.headerSize != 56 &&
        info.headerSize != 64 && info.headerSize != 108 && info.headerSize != 124)
        return fail(d, "is a BMP image with an information header of " +
                           std::to_string(info.headerSize) + " bytes, which cannot be read.");
    // Must come before the fields are read: the last of them ends at h + 35, inside even the
    // 40-byte header.
    if (size < kFileHeader + info.headerSize)
        return fail(d, "is cut short: its information header ends past the end of the file.");
    // The 12-byte header has unsigned 16-bit sides and no fields for compression or colour count,
    // so Info keeps its defaults: uncompressed, full palette.
    if (core) {
        info.width = le16(h + 4);
        info.height = le16(h + 6);
        info.bitsPerPixel = static_cast<int>(le16(h + 10));
    } else {
        // The cast through a signed 32-bit type keeps the sign, which for the height carries the
        // row order: FFFFFFFE becomes -2, two rows stored top-down.
        info.width = static_cast<std::int32_t>(le32(h + 4));
        info.height = static_cast<std::int32_t>(le32(h + 8));
        info.bitsPerPixel = static_cast<int>(le16(h + 14));
        info.compression = le32(h + 16);
        info.coloursUsed = le32(h + 32);
    }
    d.kind = kindOf(info);
    // In the OS/2 header the values 3 and 4 stand for other methods than the names above, so they
    // must be refused before they are taken for bit fields or JPEG.
    if (info.headerSize == 64 && info.compression != kRgb && info.compression != kRle8 &&
        info.compression != kRle4)
        return fail(d, "is an OS/2 bitmap with a compression that cannot be read.");
    if (info.compression == kJpeg || info.compression == kPng)
        return fail(d, std::string("is a BMP file that holds a ") +
                           (info.compression == kJpeg ? "JPEG" : "PNG") +
                           " picture, which cannot be converted.");
    const int bpp = info.bitsPerPixel;
    const bool packed = info.compression == kRle8 || info.compression == kRle4;
    const bool fields = info.compression == kBitFields || info.compression == kAlphaBitFields;
    // After this check bpp is one of six known depths, and a palette index has at most 8 bits. The
    // shifts and the switch further down depend on that.
    const bool valid =
        (info.compression == kRgb &&
         (bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32)) ||
        (info.compression == kRle8 && bpp == 8) || (info.compression == kRle4 && bpp == 4) ||
        (fields && (bpp == 16 || bpp == 32));
    if (!valid)
        return fail(d, "is a BMP image of " + std::to_string(bpp) +
                           " bits per pixel with compression " + std::to_string(info.compression) +
                           ", which cannot be converted.");
    const bool topDown = info.height < 0;
    if (topDown && packed)
        return fail(d, "is damaged: a packed BMP image cannot be stored top-down.");
    const std::int64_t height = topDown ? -info.height : info.height;
    // The limits must hold before the sides are turned into unsigned sizes and multiplied below.
    if (std::string problem = checkSize(info.width, height, limits); !problem.empty())
        return fail(d, problem);

    // Bit fields: inside the larger headers, or right after the 40-byte one.
    std::size_t paletteAt = kFileHeader + info.headerSize;
    if (fields) {
        // The masks begin at byte 54 either way: behind a 40-byte header, or inside a larger one.
        std::size_t masksAt = kFileHeader + 40;
        const std::size_t wanted = info.compression == kAlphaBitFields ? 4 : 3;
        if (info.headerSize == 40) paletteAt += 4 * wanted;
        // A header of 56 bytes or more has room for the alpha mask, so it is read there even when
        // the compression promises only three masks.
        const std::size_t inHeader = info.headerSize >= 56 ? 4 : info.headerSize >= 52 ? 3 : 0;
        const std::size_t present = std::max(inHeader, info.headerSize == 40 ? wanted : 0);
        if (size < masksAt + 4 * present)
            return fail(d, "is cut short: its bit fields end past the end of the file.");
        for (std::size_t i = 0; i < present; ++i)
            info.masks[i] = le32(data + masksAt + 4 * i);
        info.hasMasks = true;
    } else if (bpp == 16) {
        // Without stored masks, 16 bits hold five each of red, green and blue. The top bit belongs
        // to no mask, and the zero alpha mask makes the picture opaque.
        info.masks[0] = 0x7C00, info.masks[1] = 0x03E0, info.masks[2] = 0x001F;
    } else if (bpp == 32) {
        info.masks[0] = 0xFF0000, info.masks[1] = 0xFF00, info.masks[2] = 0xFF;
    }

    // The palette of the images of up to 8 bits.
    std::vector<Byte> palette; // RGBA entries
    if (bpp <= 8) {
        const std::size_t entryBytes = core ? 3 : 4;
        // A count of 0 stands for the full palette, 16 entries at 4 bits. A larger count is cut to
        // what an index can reach; a smaller one is kept, and pixels are checked against it later.
        std::size_t entries = info.coloursUsed != 0 ? info.coloursUsed : (std::size_t(1) << bpp);
        entries = std::min(entries, std::size_t(1) << bpp);
        // The first test keeps the subtraction from wrapping round. With 100 bytes left and 4 per
        // entry, at most 25 entries pass.
        if (paletteAt > size || (size - paletteAt) / entryBytes < entries)
            return fail(d, "is cut short: its palette of " + count(entries, "colour", "colours") +
                               " ends past the end of the file.");
        palette.resize(entries * 4);
        for (std::size_t i = 0; i < entries; ++i) {
            const Byte* e = data + paletteAt + i * entryBytes;
            // Entries are stored blue, green, red; a fourth byte, where there is one, is ignored
            // and the colour made opaque.
            palette[4 * i] = e[2], palette[4 * i + 1] = e[1], palette[4 * i + 2] = e[0];
            palette[4 * i + 3] = 255;
        }
    }

    // Must precede the subtraction for `available`, which would otherwise wrap round to a huge
    // length.
    if (pixelsAt > size)
        return fail(d, "is cut short: its pixels would start past the end of the file.");
    const std::size_t width = static_cast<std::size_t>(info.width);
    const std::size_t rows = static_cast<std::size_t>(height);
    const std::uint64_t pixels = std::uint64_t(width) * rows;
    const std::size_t available = size - pixelsAt;
    const Byte* pixelData = data + pixelsAt;
    // Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, so 12 bytes are stored, of
    // which the last row needs only 9.
    const std::size_t stride = (width * static_cast<std::size_t>(bpp) + 31) / 32 * 4;
    if (!packed) {
        // The last row may come without its filler.
        const std::uint64_t needed =
            std::uint64_t(stride) * (rows - 1) + (width * static_cast<std::size_t>(bpp) + 7) / 8;
        if (available < needed)
            return fail(d, "is cut short: its header promises " + std::to_string(width) + " x " +
                               std::to_string(rows) + " pixels (" + std::to_string(needed) +
                               " bytes), the file holds " + std::to_string(available) + ".");
    }
    // A packed image has no least length: one code ends the picture, leaving
    // the rest at the first colour.

    try {
        d.picture.width = static_cast<int>(width);
        d.picture.height = static_cast<int>(rows);
        d.picture.rgba.resize(static_cast<std::size_t>(pixels) * 4);
        const std::size_t entries = palette.size() / 4;
        // Refuses rather than reads past a palette shorter than the depth allows, such as index 12
        // with 10 entries.
        auto lookup = [&](std::size_t index, Byte* out) -> bool {
            if (index >= entries) return false;
            std::memcpy(out, &palette[4 * index], 4);
            return true;
        };
        auto badIndex = [&](std::size_t index) {
            return fail(d, "is damaged: a pixel has the colour index " + std::to_string(index) +
                               ", its palette holds " + count(entries, "colour", "colours") + ".");
        };
        if (packed) {
            std::vector<Byte> indices(static_cast<std::size_t>(pixels), 0);
            if (std::string problem = unpackRle(pixelData, pixelData + available,
                                                info.compression == kRle4, width, rows, indices);
                !problem.empty())
                return fail(d, problem);
            for (std::size_t y = 0; y < rows; ++y) {
                // Packed rows are stored bottom first, so of 3 rows, row 0 goes to output row 2.
                Byte* out = d.picture.rgba.data() + (rows - 1 - y) * width * 4;
                for (std::size_t x = 0; x < width; ++x)
                    if (!lookup(indices[y * width + x], out + 4 * x))
                        return badIndex(indices[y * width + x]);
            }
        } else {
            const Channel red(info.masks[0]), green(info.masks[1]), blue(info.masks[2]),
                alpha(info.masks[3]);
            std::uint32_t spare = 0; // the fourth bytes of 32-bit pixels, or-ed
            for (std::size_t y = 0; y < rows; ++y) {
                const Byte* in = pixelData + y * stride;
                Byte* out = d.picture.rgba.data() + (topDown ? y : rows - 1 - y) * width * 4;
                switch (bpp) {
                case 1:
                case 4:
                case 8:
                    for (std::size_t x = 0; x < width; ++x) {
                        // Pixels fill each byte from its high bits down: at 4 bits, pixel 3 starts
                        // at bit 12, which is byte 1 with a shift of 0, the low half. At 8 bits
                        // the shift is 0 for every pixel.
                        const std::size_t bit = x * static_cast<std::size_t>(bpp);
                        const std::size_t index =
                            (in[bit / 8] >> (8 - bpp - static_cast<int>(bit % 8))) &
                            ((1u << bpp) - 1);
                        if (!lookup(index, out + 4 * x)) return badIndex(index);
                    }
                    break;
                case 24:
                    for (std::size_t x = 0; x < width; ++x, in += 3, out += 4)
                        out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = 255;
                    break;
                default: // 16 or 32 bits through the channel masks
                    for (std::size_t x = 0; x < width; ++x, out += 4) {
                        const std::uint32_t v = bpp == 16 ? le16(in + 2 * x) : le32(in + 4 * x);
                        out[0] = red(v), out[1] = green(v), out[2] = blue(v);
                        out[3] = alpha.mask != 0 ? alpha(v) : 255;
                        spare |= v >> 24;
                    }
                    break;
                }
            }
            // A plain 32-bit image whose fourth bytes are not all zero was
            // written with alpha in them; when they are all zero they are
            // the unused filler the format defines.
            if (bpp == 32 && !fields && spare != 0) {
                // This takes a second pass because `spare` is known only after the last row. The
                // first pass wrote 255 everywhere, as a plain image has no alpha mask.
                for (std::size_t y = 0; y < rows; ++y) {
                    const Byte* in = pixelData + y * stride;
                    Byte* out = d.picture.rgba.data() + (topDown ? y : rows - 1 - y) * width * 4;
                    for (std::size_t x = 0; x < width; ++x)
                        out[4 * x + 3] = in[4 * x + 3];
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return fail(d, "is too large to convert: there is not enough memory for " +
                           std::to_string(width) + " x " + std::to_string(rows) + " pixels.");
    }
    d.ok = true;
    return d;
}

} // namespace quillmere::texture::image
