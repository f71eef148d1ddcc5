#include "texture/image/bmpread.h"

#include "texture/image/source.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>

namespace quillmere::texture::image {

namespace {

constexpr std::size_t kFileHeader = 14;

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

Opened fail(Opened o, std::string problem) {
    o.problem = std::move(problem);
    o.rows.reset();
    return o;
}

std::string badIndex(std::size_t index, std::size_t entries) {
    return "is damaged: a pixel has the colour index " + std::to_string(index) +
           ", its palette holds " + count(entries, "colour", "colours") + ".";
}

// The rows of a BMP image without run-length packing, bottom row first
// whether they are stored bottom-up or top-down.
class PlainRows : public RowReader {
  public:
    PlainRows(Source& source, const Info& info, std::uint64_t pixelsAt, std::vector<Byte> palette)
        : RowReader(static_cast<int>(info.width),
                    static_cast<int>(info.height < 0 ? -info.height : info.height)),
          cursor_(source), info_(info), pixelsAt_(pixelsAt), palette_(std::move(palette)),
          stride_(
              (static_cast<std::size_t>(info.width) * static_cast<std::size_t>(info.bitsPerPixel) +
               31) /
              32 * 4),
          rowBytes_(
              (static_cast<std::size_t>(info.width) * static_cast<std::size_t>(info.bitsPerPixel) +
               7) /
              8),
          stored_(rowBytes_), red_(info.masks[0]), green_(info.masks[1]), blue_(info.masks[2]),
          alpha_(info.masks[3]) {}

    std::string start() override {
        y_ = 0;
        // A plain 32-bit image whose fourth bytes are not all zero was
        // written with alpha in them; when they are all zero they are the
        // unused filler the format defines.
        if (info_.bitsPerPixel == 32 && !info_.hasMasks && !scanned_) {
            scanned_ = true;
            for (int y = 0; y < height() && !alphaInFourth_; ++y) {
                if (!readStored(y)) return cutShort();
                for (std::size_t x = 0; x < static_cast<std::size_t>(width()); ++x)
                    alphaInFourth_ = alphaInFourth_ || stored_[4 * x + 3] != 0;
            }
        }
        return {};
    }

    std::string next(Byte* out) override {
        if (!readStored(y_++)) return cutShort();
        const std::size_t width = static_cast<std::size_t>(this->width());
        const int bpp = info_.bitsPerPixel;
        const Byte* in = stored_.data();
        switch (bpp) {
        case 1:
        case 4:
        case 8: {
            const std::size_t entries = palette_.size() / 4;
            for (std::size_t x = 0; x < width; ++x) {
                const std::size_t bit = x * static_cast<std::size_t>(bpp);
                const std::size_t index =
                    (in[bit / 8] >> (8 - bpp - static_cast<int>(bit % 8))) & ((1u << bpp) - 1);
                if (index >= entries) return badIndex(index, entries);
                std::memcpy(out + 4 * x, &palette_[4 * index], 4);
            }
            break;
        }
        case 24:
            for (std::size_t x = 0; x < width; ++x, in += 3, out += 4)
                out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = 255;
            break;
        default: // 16 or 32 bits through the channel masks
            for (std::size_t x = 0; x < width; ++x, out += 4) {
                const std::uint32_t v = bpp == 16 ? le16(in + 2 * x) : le32(in + 4 * x);
                out[0] = red_(v), out[1] = green_(v), out[2] = blue_(v);
                out[3] = alpha_.mask != 0 ? alpha_(v) : alphaInFourth_ ? Byte(v >> 24) : Byte(255);
            }
            break;
        }
        return {};
    }

  private:
    // The stored row of picture row `y` (0 the bottom) into stored_.
    bool readStored(int y) {
        const bool topDown = info_.height < 0;
        const std::size_t row = static_cast<std::size_t>(topDown ? height() - 1 - y : y);
        cursor_.seek(pixelsAt_ + std::uint64_t(row) * stride_);
        return cursor_.take(stored_.data(), rowBytes_);
    }
    std::string cutShort() {
        readStatus_ = cursor_.status();
        return "is cut short: its pixels end past the end of the file.";
    }

    Cursor cursor_;
    Info info_;
    std::uint64_t pixelsAt_;
    std::vector<Byte> palette_; // RGBA entries
    std::size_t stride_;        // bytes of a stored row, filler included
    std::size_t rowBytes_;      // bytes of a row's pixels (the last row may lack its filler)
    Bytes stored_;
    Channel red_, green_, blue_, alpha_;
    bool scanned_ = false;       // the fourth bytes of a plain 32-bit image were looked at
    bool alphaInFourth_ = false; // and some is not zero
    int y_ = 0;
};

// The rows of an RLE8 or RLE4 image, bottom row first as they are stored.
// Pixels the data skips take the palette's first colour.
class PackedRows : public RowReader {
  public:
    PackedRows(Source& source, const Info& info, std::uint64_t pixelsAt, std::vector<Byte> palette)
        : RowReader(static_cast<int>(info.width), static_cast<int>(info.height)), cursor_(source),
          pixelsAt_(pixelsAt), four_(info.compression == kRle4), palette_(std::move(palette)),
          indices_(static_cast<std::size_t>(info.width)) {}

    std::string start() override {
        cursor_.seek(pixelsAt_);
        x_ = 0, y_ = 0, row_ = 0, ended_ = false;
        return {};
    }

    std::string next(Byte* out) override {
        std::fill(indices_.begin(), indices_.end(), Byte{0});
        if (std::string problem = unpackRow(); !problem.empty()) return problem;
        ++row_;
        const std::size_t entries = palette_.size() / 4;
        for (std::size_t x = 0; x < indices_.size(); ++x) {
            if (indices_[x] >= entries) return badIndex(indices_[x], entries);
            std::memcpy(out + 4 * x, &palette_[4 * indices_[x]], 4);
        }
        return {};
    }

  private:
    void put(Byte index) {
        if (x_ < indices_.size()) indices_[x_] = index;
        ++x_;
    }
    std::string cutShort() {
        readStatus_ = cursor_.status();
        return "is cut short: its packed pixels end in row " + std::to_string(y_ + 1) + " of " +
               std::to_string(height()) + ".";
    }

    // Reads codes until the row `row_` is complete: at its end, at a move
    // past it, or at the end of the picture.
    std::string unpackRow() {
        while (!ended_ && y_ == row_) {
            Byte code[2];
            if (!cursor_.take(code, 2)) return cutShort();
            const Byte n = code[0], value = code[1];
            if (n > 0) { // a run of n pixels
                for (int i = 0; i < n; ++i)
                    put(four_ ? static_cast<Byte>(i % 2 == 0 ? value >> 4 : value & 15) : value);
            } else if (value == 0) { // end of the row
                x_ = 0, ++y_;
            } else if (value == 1) { // end of the picture
                ended_ = true;
            } else if (value == 2) { // move right and up
                Byte move[2];
                if (!cursor_.take(move, 2)) {
                    readStatus_ = cursor_.status();
                    return "is cut short: a move in its packed pixels ends the file.";
                }
                x_ += move[0], y_ += move[1];
            } else { // `value` pixels stored as they are, padded to two bytes
                const std::size_t bytes = four_ ? (value + 1u) / 2 : value;
                Byte stored[256];
                if (!cursor_.take(stored, bytes)) return cutShort();
                for (int i = 0; i < value; ++i)
                    put(four_ ? static_cast<Byte>(i % 2 == 0 ? stored[i / 2] >> 4
                                                             : stored[i / 2] & 15)
                              : stored[i]);
                if (bytes % 2 == 1)
                    cursor_.seek(std::min(cursor_.at() + 1, cursor_.at() + cursor_.left()));
            }
        }
        return {};
    }

    Cursor cursor_;
    std::uint64_t pixelsAt_;
    bool four_;                 // RLE4: two pixels a byte
    std::vector<Byte> palette_; // RGBA entries
    Bytes indices_;             // the row being unpacked
    std::size_t x_ = 0;         // where the next pixel goes
    std::size_t y_ = 0;         //
    std::size_t row_ = 0;       // the row handed out next
    bool ended_ = false;        // the end-of-picture code was read
};

// The information header and what follows from it. Returns the problem, or empty.
std::string readInfo(const Byte* data, std::size_t have, std::uint64_t size, Info& info,
                     std::string& kind) {
    info.headerSize = le32(data + kFileHeader);
    const Byte* h = data + kFileHeader;
    const bool core = info.headerSize == 12;
    if (!core && info.headerSize != 40 && info.headerSize != 52 && info.headerSize != 56 &&
        info.headerSize != 64 && info.headerSize != 108 && info.headerSize != 124)
        return "is a BMP image with an information header of " + std::to_string(info.headerSize) +
               " bytes, which cannot be read.";
    if (size < kFileHeader + info.headerSize || have < kFileHeader + info.headerSize)
        return "is cut short: its information header ends past the end of the file.";
    if (core) {
        info.width = le16(h + 4);
        info.height = le16(h + 6);
        info.bitsPerPixel = static_cast<int>(le16(h + 10));
    } else {
        info.width = static_cast<std::int32_t>(le32(h + 4));
        info.height = static_cast<std::int32_t>(le32(h + 8));
        info.bitsPerPixel = static_cast<int>(le16(h + 14));
        info.compression = le32(h + 16);
        info.coloursUsed = le32(h + 32);
    }
    kind = kindOf(info);
    if (info.headerSize == 64 && info.compression != kRgb && info.compression != kRle8 &&
        info.compression != kRle4)
        return "is an OS/2 bitmap with a compression that cannot be read.";
    if (info.compression == kJpeg || info.compression == kPng)
        return std::string("is a BMP file that holds a ") +
               (info.compression == kJpeg ? "JPEG" : "PNG") +
               " picture, which cannot be converted.";
    const int bpp = info.bitsPerPixel;
    const bool fields = info.compression == kBitFields || info.compression == kAlphaBitFields;
    const bool valid =
        (info.compression == kRgb &&
         (bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32)) ||
        (info.compression == kRle8 && bpp == 8) || (info.compression == kRle4 && bpp == 4) ||
        (fields && (bpp == 16 || bpp == 32));
    if (!valid)
        return "is a BMP image of " + std::to_string(bpp) + " bits per pixel with compression " +
               std::to_string(info.compression) + ", which cannot be converted.";
    return {};
}

// Bit fields: inside the larger headers, or right after the 40-byte one;
// moves `paletteAt` past them. Returns the problem, or empty.
std::string readMasks(const Byte* data, std::size_t have, Info& info, std::size_t& paletteAt) {
    const int bpp = info.bitsPerPixel;
    if (info.compression == kBitFields || info.compression == kAlphaBitFields) {
        const std::size_t masksAt = kFileHeader + 40;
        const std::size_t wanted = info.compression == kAlphaBitFields ? 4 : 3;
        if (info.headerSize == 40) paletteAt += 4 * wanted;
        const std::size_t inHeader = info.headerSize >= 56 ? 4 : info.headerSize >= 52 ? 3 : 0;
        const std::size_t present = std::max(inHeader, info.headerSize == 40 ? wanted : 0);
        if (have < masksAt + 4 * present)
            return "is cut short: its bit fields end past the end of the file.";
        for (std::size_t i = 0; i < present; ++i)
            info.masks[i] = le32(data + masksAt + 4 * i);
        info.hasMasks = true;
    } else if (bpp == 16) {
        info.masks[0] = 0x7C00, info.masks[1] = 0x03E0, info.masks[2] = 0x001F;
    } else if (bpp == 32) {
        info.masks[0] = 0xFF0000, info.masks[1] = 0xFF00, info.masks[2] = 0xFF;
    }
    return {};
}

// The palette of the images of up to 8 bits, as RGBA entries. Returns the
// problem, or empty.
std::string readPalette(Cursor& cursor, const Info& info, std::size_t paletteAt,
                        std::vector<Byte>& palette) {
    const int bpp = info.bitsPerPixel;
    if (bpp > 8) return {};
    const std::size_t entryBytes = info.headerSize == 12 ? 3 : 4;
    std::size_t entries = info.coloursUsed != 0 ? info.coloursUsed : (std::size_t(1) << bpp);
    entries = std::min(entries, std::size_t(1) << bpp);
    Bytes stored(entries * entryBytes);
    cursor.seek(paletteAt);
    if (!cursor.take(stored.data(), stored.size()))
        return "is cut short: its palette of " + count(entries, "colour", "colours") +
               " ends past the end of the file.";
    palette.resize(entries * 4);
    for (std::size_t i = 0; i < entries; ++i) {
        const Byte* e = stored.data() + i * entryBytes;
        palette[4 * i] = e[2], palette[4 * i + 1] = e[1], palette[4 * i + 2] = e[0];
        palette[4 * i + 3] = 255;
    }
    return {};
}

} // namespace

Opened openBmp(Source& source, const Limits& limits) {
    Opened o;
    o.kind = "a BMP image";
    const std::uint64_t size = source.size();
    // The headers, the bit fields and the palette's start lie in the first
    // few hundred bytes.
    Bytes head(std::min<std::uint64_t>(size, kFileHeader + 124 + 16));
    Cursor cursor(source);
    if (!cursor.take(head.data(), head.size())) {
        o.readStatus = cursor.status();
        return fail(std::move(o), "cannot be read.");
    }
    if (size < kFileHeader + 12)
        return fail(std::move(o), "is too short to be a BMP image: it holds " +
                                      count(size, "byte", "bytes") + ".");
    if (head[0] != 'B' || head[1] != 'M') return fail(std::move(o), "is not a BMP image.");
    const std::uint32_t pixelsAt = le32(head.data() + 10);
    Info info;
    if (std::string problem = readInfo(head.data(), head.size(), size, info, o.kind);
        !problem.empty())
        return fail(std::move(o), problem);
    const bool packed = info.compression == kRle8 || info.compression == kRle4;
    const bool topDown = info.height < 0;
    if (topDown && packed)
        return fail(std::move(o), "is damaged: a packed BMP image cannot be stored top-down.");
    const std::int64_t height = topDown ? -info.height : info.height;
    if (std::string problem = checkSize(info.width, height, limits); !problem.empty())
        return fail(std::move(o), problem);
    std::size_t paletteAt = kFileHeader + info.headerSize;
    if (std::string problem = readMasks(head.data(), head.size(), info, paletteAt);
        !problem.empty())
        return fail(std::move(o), problem);
    std::vector<Byte> palette;
    if (std::string problem = readPalette(cursor, info, paletteAt, palette); !problem.empty()) {
        o.readStatus = cursor.status();
        return fail(std::move(o), problem);
    }
    if (pixelsAt > size)
        return fail(std::move(o), "is cut short: its pixels would start past the end of the file.");
    const std::uint64_t width = static_cast<std::uint64_t>(info.width);
    const std::uint64_t rows = static_cast<std::uint64_t>(height);
    const std::uint64_t available = size - pixelsAt;
    if (!packed) {
        // The last row may come without its filler.
        const std::uint64_t bits = width * static_cast<std::uint64_t>(info.bitsPerPixel);
        const std::uint64_t needed = (bits + 31) / 32 * 4 * (rows - 1) + (bits + 7) / 8;
        if (available < needed)
            return fail(std::move(o), "is cut short: its header promises " + std::to_string(width) +
                                          " x " + std::to_string(rows) + " pixels (" +
                                          std::to_string(needed) + " bytes), the file holds " +
                                          std::to_string(available) + ".");
        o.rows = std::make_unique<PlainRows>(source, info, pixelsAt, std::move(palette));
    } else {
        // A packed image has no least length: one code ends the picture,
        // leaving the rest at the first colour.
        o.rows = std::make_unique<PackedRows>(source, info, pixelsAt, std::move(palette));
    }
    return o;
}

Decoded readBmp(const Byte* data, std::size_t size, const Limits& limits) {
    MemorySource source(data, size);
    return collect(openBmp(source, limits));
}

} // namespace quillmere::texture::image
