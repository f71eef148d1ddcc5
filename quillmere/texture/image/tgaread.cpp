#include "texture/image/tgaread.h"

#include "texture/image/source.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace quillmere::texture::image {

namespace {

constexpr std::size_t kHeaderSize = 18;

// Packed types are the plain types plus 8: 9, 10 and 11 for 1, 2 and 3. Larger unknown types also
// pass this test, so readTga rules them out before relying on it.
bool isPacked(const TgaInfo& t) {
    return t.imageType >= 9;
}
// Folds packed types onto plain ones (10 & 7 = 2), but also unknown ones (18 & 7 = 2). Callers
// must therefore compare the image type with this value and with this value plus 8.
int baseType(const TgaInfo& t) {
    return t.imageType & 7;
}
// The low four descriptor bits count the attribute (alpha) bits of a pixel.
int attributeBits(const TgaInfo& t) {
    return t.descriptor & 0x0F;
}

// The layouts a stored pixel or colour-map entry can have.
enum class Layout {
    Grey,      // 1 byte
    GreyAlpha, // grey, alpha
    Rgb555,    // 16 bits: x rrrrr ggggg bbbbb, the top bit unused
    Argb1555,  // the same with the top bit as alpha (1 opaque)
    Bgr,       // 3 bytes
    Bgra,      // 4 bytes
    Index8,    // colour-map index, 1 byte
    Index16,   // colour-map index, 2 bytes
};

int bytesOf(Layout l) {
    switch (l) {
    case Layout::Grey:
    case Layout::Index8:
        return 1;
    case Layout::GreyAlpha:
    case Layout::Rgb555:
    case Layout::Argb1555:
    case Layout::Index16:
        return 2;
    case Layout::Bgr:
        return 3;
    case Layout::Bgra:
        return 4;
    }
    return 1;
}

// The layout of a true-colour pixel or colour-map entry of `bits` bits.
bool colourLayout(int bits, bool alphaBit, Layout& out) {
    // The alpha flag matters for 16 bits only. On an unsupported size the function returns false
    // and leaves `out` untouched, so the caller must test the result first.
    switch (bits) {
    case 15:
        out = Layout::Rgb555;
        return true;
    case 16:
        out = alphaBit ? Layout::Argb1555 : Layout::Rgb555;
        return true;
    case 24:
        out = Layout::Bgr;
        return true;
    case 32:
        out = Layout::Bgra;
        return true;
    default:
        return false;
    }
}

// 5-bit channel values widened to 8 bits.
constexpr std::array<Byte, 32> kFiveBits = [] {
    // The top three bits fill the gap at the bottom: 16 becomes 128 | 4 = 132, and 31 becomes 248
    // | 7 = 255.
    std::array<Byte, 32> t{};
    for (int v = 0; v < 32; ++v)
        t[static_cast<std::size_t>(v)] = static_cast<Byte>((v << 3) | (v >> 2));
    return t;
}();

// Converts `n` stored pixels of a colour layout (not an index) to RGBA.
void toRgba(Layout layout, const Byte* in, Byte* out, std::size_t n) {
    // The caller provides n * bytesOf(layout) readable bytes and n * 4 writable ones; nothing is
    // checked here. Used for both rows of pixels and whole colour maps.
    switch (layout) {
    case Layout::Grey:
        for (std::size_t i = 0; i < n; ++i, out += 4)
            out[0] = out[1] = out[2] = in[i], out[3] = 255;
        break;
    case Layout::GreyAlpha:
        for (std::size_t i = 0; i < n; ++i, in += 2, out += 4)
            out[0] = out[1] = out[2] = in[0], out[3] = in[1];
        break;
    case Layout::Rgb555:
    case Layout::Argb1555:
        for (std::size_t i = 0; i < n; ++i, in += 2, out += 4) {
            // The low byte comes first: bytes 0x00 0x7C make 0x7C00, whose red field is 31 and
            // whose other fields are 0, so the pixel is pure red.
            const int v = in[0] | (in[1] << 8);
            out[0] = kFiveBits[static_cast<std::size_t>((v >> 10) & 31)];
            out[1] = kFiveBits[static_cast<std::size_t>((v >> 5) & 31)];
            out[2] = kFiveBits[static_cast<std::size_t>(v & 31)];
            // Without an alpha bit the top bit is ignored and the pixel is opaque; with one, alpha
            // is all or nothing.
            out[3] = layout == Layout::Rgb555 || (v & 0x8000) ? 255 : 0;
        }
        break;
    case Layout::Bgr:
        for (std::size_t i = 0; i < n; ++i, in += 3, out += 4)
            out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = 255;
        break;
    case Layout::Bgra:
        for (std::size_t i = 0; i < n; ++i, in += 4, out += 4)
            out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = in[3];
        break;
    case Layout::Index8:
    case Layout::Index16:
        break; // looked up in the colour map instead
    }
}

// Where a run-length packed image stands between two pixels: packets may
// run on from one row into the next.
struct PackState {
    std::uint64_t at = 0;   // next unread byte
    std::size_t left = 0;   // pixels left in the current packet
    bool run = false;       // the current packet repeats `value`
    Byte value[4] = {};     // the pixel a run repeats
    std::uint64_t done = 0; // pixels handed out so far
};

// The pixels of a run-length packed image, from a cursor.
class Unpacker {
  public:
    Unpacker(Cursor& cursor, std::size_t pixelBytes) : cursor_(cursor), size_(pixelBytes) {}

    const PackState& state() const { return state_; }
    void restore(const PackState& state) {
        state_ = state;
        cursor_.seek(state.at);
    }

    // Writes the next `count` pixels to `out`; false when the data ends first.
    bool take(Byte* out, std::size_t count) {
        while (count > 0) {
            if (state_.left == 0 && !nextPacket()) return false;
            const std::size_t n = std::min(state_.left, count);
            if (state_.run) {
                for (std::size_t i = 0; i < n; ++i, out += size_)
                    std::memcpy(out, state_.value, size_);
            } else {
                if (!cursor_.take(out, n * size_)) return false;
                out += n * size_;
            }
            state_.left -= n, count -= n, state_.done += n;
        }
        state_.at = cursor_.at();
        return true;
    }

  private:
    bool nextPacket() {
        Byte head = 0;
        if (!cursor_.take(&head, 1)) return false;
        state_.left = static_cast<std::size_t>(head & 0x7F) + 1;
        state_.run = (head & 0x80) != 0;
        if (state_.run && !cursor_.take(state_.value, size_)) return false;
        return true;
    }

    Cursor& cursor_;
    std::size_t size_; // bytes per pixel
    PackState state_;
};

// How the stored pixels of an image turn into colours.
struct PixelFormat {
    Layout layout = Layout::Bgr;
    std::vector<Byte> palette; // RGBA entries, for colour-mapped images
    std::size_t mapFirst = 0;  // index of the palette's first entry
};

// The rows of a TGA image, bottom row first whatever its origin.
class TgaRows : public RowReader {
  public:
    TgaRows(Source& source, const TgaInfo& t, std::uint64_t pixelsAt, PixelFormat format)
        : RowReader(t.width, t.height), cursor_(source, pixelsAt),
          unpacker_(cursor_, static_cast<std::size_t>(bytesOf(format.layout))), info_(t),
          pixelsAt_(pixelsAt), format_(std::move(format)),
          pixelBytes_(static_cast<std::size_t>(bytesOf(format_.layout))),
          stored_(static_cast<std::size_t>(t.width) * pixelBytes_),
          converted_(static_cast<std::size_t>(t.width) * 4) {}

    std::string start() override {
        y_ = 0;
        unpacker_.restore(PackState{pixelsAt_});
        // Packed rows stored top row first are reached from the bottom
        // through the state at the start of every row.
        if (isPacked(info_) && topFirst() && rowStarts_.empty()) {
            rowStarts_.reserve(static_cast<std::size_t>(height()));
            for (int y = 0; y < height(); ++y) {
                rowStarts_.push_back(unpacker_.state());
                if (std::string problem = unpackRow(); !problem.empty()) {
                    rowStarts_.clear();
                    return problem;
                }
            }
        }
        return {};
    }

    std::string next(Byte* rgba) override {
        const std::size_t y = static_cast<std::size_t>(y_++);
        const std::size_t storedRow = topFirst() ? static_cast<std::size_t>(height()) - 1 - y : y;
        if (isPacked(info_)) {
            if (topFirst()) unpacker_.restore(rowStarts_[storedRow]);
            if (std::string problem = unpackRow(); !problem.empty()) return problem;
        } else {
            cursor_.seek(pixelsAt_ + storedRow * stored_.size());
            if (!cursor_.take(stored_.data(), stored_.size())) return cutShort();
        }
        if (std::string problem = convert(); !problem.empty()) return problem;
        const std::size_t width = static_cast<std::size_t>(this->width());
        if ((info_.descriptor & 0x10) != 0) {
            for (std::size_t x = 0; x < width; ++x)
                std::memcpy(rgba + 4 * (width - 1 - x), &converted_[4 * x], 4);
        } else {
            std::memcpy(rgba, converted_.data(), width * 4);
        }
        return {};
    }

  private:
    bool topFirst() const { return (info_.descriptor & 0x20) != 0; }

    std::string cutShort() {
        readStatus_ = cursor_.status();
        return "is cut short: its pixels end past the end of the file.";
    }

    std::string unpackRow() {
        if (unpacker_.take(stored_.data(), static_cast<std::size_t>(width()))) return {};
        readStatus_ = cursor_.status();
        return "is cut short: its packed pixels end after " +
               count(unpacker_.state().done, "pixel", "pixels") + " of " +
               std::to_string(std::uint64_t(width()) * std::uint64_t(height())) + ".";
    }

    // The stored row into RGBA.
    std::string convert() {
        const std::size_t width = static_cast<std::size_t>(this->width());
        const Layout layout = format_.layout;
        if (layout != Layout::Index8 && layout != Layout::Index16) {
            toRgba(layout, stored_.data(), converted_.data(), width);
            return {};
        }
        const std::size_t entries = format_.palette.size() / 4;
        const std::size_t first = format_.mapFirst;
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t value =
                layout == Layout::Index8 ? stored_[x] : std::size_t(le16(&stored_[2 * x]));
            if (value < first || value - first >= entries)
                return "is damaged: a pixel has the colour index " + std::to_string(value) +
                       ", its colour map holds " + count(entries, "entry", "entries") +
                       " from index " + std::to_string(first) + ".";
            std::memcpy(&converted_[4 * x], &format_.palette[4 * (value - first)], 4);
        }
        return {};
    }

    Cursor cursor_;
    Unpacker unpacker_;
    TgaInfo info_;
    std::uint64_t pixelsAt_;
    PixelFormat format_;
    std::size_t pixelBytes_;
    Bytes stored_;                     // one stored row
    Bytes converted_;                  // the same in RGBA, stored order
    std::vector<PackState> rowStarts_; // packed, top row first: each row's start
    int y_ = 0;
};

Opened fail(Opened o, std::string problem) {
    o.problem = std::move(problem);
    o.rows.reset();
    return o;
}

// The layout of the stored pixels; false when the image's kind has none.
bool pixelLayout(const TgaInfo& t, Layout& layout) {
    switch (baseType(t)) {
    case 1:
        layout = t.bitsPerPixel == 8 ? Layout::Index8 : Layout::Index16;
        return t.bitsPerPixel == 8 || t.bitsPerPixel == 16;
    case 2:
        return colourLayout(t.bitsPerPixel, attributeBits(t) >= 1, layout);
    default:
        layout = t.bitsPerPixel == 8 ? Layout::Grey : Layout::GreyAlpha;
        return t.bitsPerPixel == 8 || t.bitsPerPixel == 16;
    }
}

// Reads the colour map after the image identifier at `at` (skipped when the
// pixels do not use it) and moves `at` past it. Returns the problem, or empty.
std::string readColourMap(Cursor& cursor, const TgaInfo& t, const std::string& kind,
                          PixelFormat& format, std::uint64_t& at) {
    if (t.mapType != 1) {
        if (baseType(t) == 1) return "is " + kind + " without its colour map.";
        return {};
    }
    const std::string cut = "is cut short: its colour map of " +
                            count(static_cast<std::uint64_t>(t.mapLength), "entry", "entries") +
                            " ends past the end of the file.";
    if (baseType(t) != 1) {
        // A colour map the pixels do not use: only its length matters.
        at += static_cast<std::uint64_t>(t.mapLength) *
              static_cast<std::uint64_t>((t.mapEntryBits + 7) / 8);
        return cursor.left() + cursor.at() < at ? cut : std::string(); // left + at: the size
    }
    Layout entry;
    if (!colourLayout(t.mapEntryBits, attributeBits(t) >= 1, entry))
        return "is " + kind + " whose colour map has " + std::to_string(t.mapEntryBits) +
               "-bit entries (15, 16, 24 or 32 expected).";
    const std::size_t entries = static_cast<std::size_t>(t.mapLength);
    Bytes stored(entries * static_cast<std::size_t>(bytesOf(entry)));
    cursor.seek(at);
    if (!cursor.take(stored.data(), stored.size())) return cut;
    format.palette.resize(entries * 4);
    toRgba(entry, stored.data(), format.palette.data(), entries);
    format.mapFirst = static_cast<std::size_t>(t.mapFirst);
    at += stored.size();
    return {};
}

// Whether the file can hold the pixels its header promises. Returns the
// problem, or empty.
std::string checkLength(const TgaInfo& t, std::size_t pixelBytes, std::uint64_t available) {
    const std::uint64_t width = static_cast<std::uint64_t>(t.width);
    const std::uint64_t height = static_cast<std::uint64_t>(t.height);
    const std::uint64_t pixels = width * height;
    if (!isPacked(t)) {
        if (available < pixels * pixelBytes)
            return "is cut short: its header promises " + std::to_string(width) + " x " +
                   std::to_string(height) + " pixels of " + count(pixelBytes, "byte", "bytes") +
                   " (" + std::to_string(pixels * pixelBytes) + " bytes), the file holds " +
                   std::to_string(available) + ".";
        return {};
    }
    // A packet of one header byte covers at most 128 pixels: a file with
    // fewer bytes than that allows ends early, whatever it holds.
    const std::uint64_t least = (pixels + 127) / 128 * (1 + pixelBytes);
    if (available < least)
        return "is cut short: " + std::to_string(width) + " x " + std::to_string(height) +
               " packed pixels need at least " + std::to_string(least) + " bytes, the file holds " +
               std::to_string(available) + ".";
    return {};
}

} // namespace

TgaInfo parseTgaInfo(const Byte* h) {
    TgaInfo t;
    t.idLength = h[0];
    t.mapType = h[1];
    t.imageType = h[2];
    t.mapFirst = static_cast<int>(le16(h + 3));
    t.mapLength = static_cast<int>(le16(h + 5));
    t.mapEntryBits = h[7];
    t.width = static_cast<int>(le16(h + 12));
    t.height = static_cast<int>(le16(h + 14));
    t.bitsPerPixel = h[16];
    t.descriptor = h[17];
    return t;
}

std::string describeTga(const TgaInfo& t) {
    std::string what;
    switch (baseType(t)) {
    case 1:
        what = "colour-mapped";
        break;
    case 2:
        what = "true-colour";
        break;
    case 3:
        what = "grey";
        break;
    default:
        return "a TGA file of an unknown kind (image type " + std::to_string(t.imageType) + ")";
    }
    // Masking alone would call type 18 a true-colour image; this lets through only the plain type
    // and its packed twin.
    if (t.imageType != baseType(t) && t.imageType != baseType(t) + 8)
        return "a TGA file of an unknown kind (image type " + std::to_string(t.imageType) + ")";
    std::string kind = std::string("a ") + (isPacked(t) ? "run-length packed " : "") + what +
                       " TGA image" +
                       (baseType(t) == 3 && t.bitsPerPixel == 16 ? " with alpha" : "");
    return kind + " (" + std::to_string(t.bitsPerPixel) + " bits per pixel)";
}

Opened openTga(Source& source, const Limits& limits) {
    Opened o;
    Cursor cursor(source);
    Byte header[kHeaderSize];
    if (source.size() < kHeaderSize || !cursor.take(header, kHeaderSize)) {
        o.readStatus = cursor.status();
        return fail(std::move(o), "is too short to be a TGA image: it holds " +
                                      count(source.size(), "byte", "bytes") +
                                      ", its header alone needs 18.");
    }
    const TgaInfo t = parseTgaInfo(header);
    if (t.imageType == 0) return fail(std::move(o), "is a TGA file without image data.");
    o.kind = describeTga(t);
    const int base = baseType(t);
    if ((t.imageType != base && t.imageType != base + 8) || base < 1 || base > 3)
        return fail(std::move(o), "is " + o.kind + ", which cannot be converted.");
    if (t.mapType > 1)
        return fail(std::move(o),
                    "is not a TGA image the studio can read: its colour-map type is " +
                        std::to_string(t.mapType) + " (0 or 1 expected).");
    PixelFormat format;
    if (!pixelLayout(t, format.layout))
        return fail(std::move(o), "is " + o.kind + ", which cannot be converted.");
    if (t.descriptor & 0xC0)
        return fail(std::move(o),
                    "is " + o.kind + " with interleaved rows, which cannot be converted.");
    if (std::string problem = checkSize(t.width, t.height, limits); !problem.empty())
        return fail(std::move(o), problem);

    // The image identifier, then the colour map, then the pixels.
    std::uint64_t at = kHeaderSize + static_cast<std::uint64_t>(t.idLength);
    if (source.size() < at)
        return fail(std::move(o),
                    "is cut short: its image identifier ends past the end of the file.");
    if (std::string problem = readColourMap(cursor, t, o.kind, format, at); !problem.empty()) {
        o.readStatus = cursor.status();
        return fail(std::move(o), problem);
    }
    const std::size_t pixelBytes = static_cast<std::size_t>(bytesOf(format.layout));
    if (std::string problem = checkLength(t, pixelBytes, source.size() - at); !problem.empty())
        return fail(std::move(o), problem);
    try {
        o.rows = std::make_unique<TgaRows>(source, t, at, std::move(format));
    } catch (const std::bad_alloc&) {
        return fail(std::move(o), "is too large to convert: there is not enough memory for " +
                                      std::to_string(t.width) + " x " + std::to_string(t.height) +
                                      " pixels.");
    }
    return o;
}

Decoded readTga(const Byte* data, std::size_t size, const Limits& limits) {
    MemorySource source(data, size);
    return collect(openTga(source, limits));
}

} // namespace quillmere::texture::image
