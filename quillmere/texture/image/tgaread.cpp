/*
 * Decodes TGA images, plain or run-length packed, into 8-bit RGBA with the top row first and the
 * left pixel first. The header picks a storage layout; the identifier and colour map are then
 * stepped over or converted, and the remaining bytes are measured against the promised size before
 * the picture is reserved. Rows are taken in stored order, either straight from the file or from
 * an unpacker that keeps its place between rows, turned into RGBA and copied to where the origin
 * bits say they belong. Failures return the kind found so far and no picture.
 */
#include "texture/image/tgaread.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace quillmere::texture::image {

namespace {

constexpr std::size_t kHeaderSize = 18;

// TGA numbers are little-endian, so the result lies between 0 and 65535.
int le16(const Byte* p) {
    return p[0] | (p[1] << 8);
}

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

// The pixels of a run-length packed image, handed out row by row. Packets
// may run on from one row into the next.
class Unpacker {
  public:
    // Pixels may be at most 4 bytes, the room in value_. The data is not copied, so it must
    // outlive the unpacker.
    Unpacker(const Byte* data, const Byte* end, int pixelBytes)
        : at_(data), end_(end), size_(static_cast<std::size_t>(pixelBytes)) {}

    // Writes the next `count` pixels to `out`; false when the data ends first.
    bool take(Byte* out, std::size_t count) {
        // A packet longer than the request keeps its rest in left_ for the next call: with rows of
        // 100 pixels, a packet of 128 leaves 28 for the following row.
        while (count > 0) {
            if (left_ == 0 && !nextPacket()) return false;
            const std::size_t n = std::min(left_, count);
            if (run_) {
                for (std::size_t i = 0; i < n; ++i, out += size_)
                    std::memcpy(out, value_, size_);
            } else {
                // Literal pixels are checked piece by piece as they are copied, against the bytes
                // remaining, so at_ never moves past end_.
                if (static_cast<std::size_t>(end_ - at_) < n * size_) return false;
                std::memcpy(out, at_, n * size_);
                at_ += n * size_, out += n * size_;
            }
            // Counted after the copy, so after a failure done() tells how many pixels were really
            // delivered.
            left_ -= n, count -= n, done_ += n;
        }
        return true;
    }
    std::uint64_t done() const { return done_; }

  private:
    bool nextPacket() {
        if (at_ >= end_) return false;
        const Byte head = *at_++;
        // The low seven bits hold the count less one and the top bit marks a run: 0x83 is one
        // pixel repeated 4 times, 0x03 is 4 literal pixels.
        left_ = static_cast<std::size_t>(head & 0x7F) + 1;
        run_ = (head & 0x80) != 0;
        if (run_) {
            if (static_cast<std::size_t>(end_ - at_) < size_) return false;
            // The repeated pixel is kept aside because the run may go on in a later call, when at_
            // already points at the next packet.
            std::memcpy(value_, at_, size_);
            at_ += size_;
        }
        return true;
    }

    const Byte* at_;         // next unread byte
    const Byte* end_;        // end of the data
    std::size_t size_;       // bytes per pixel
    std::size_t left_ = 0;   // pixels left in the current packet
    bool run_ = false;       // the current packet repeats `value_`
    Byte value_[4] = {};     // the pixel a run repeats
    std::uint64_t done_ = 0; // pixels handed out so far
};

// Keeps the kind for the caller's message and clears a picture that may be half filled when a row
// turns out bad.
Decoded fail(Decoded d, std::string problem) {
    d.ok = false;
    d.problem = std::move(problem);
    d.picture = Picture{};
    return d;
}

} // namespace

// Reads 18 bytes unchecked, so the caller must have that many. Bytes 8 to 11, the image's position
// on a screen, are skipped.
TgaInfo parseTgaInfo(const Byte* h) {
    TgaInfo t;
    t.idLength = h[0];
    t.mapType = h[1];
    t.imageType = h[2];
    t.mapFirst = le16(h + 3);
    t.mapLength = le16(h + 5);
    t.mapEntryBits = h[7];
    t.width = le16(h + 12);
    t.height = le16(h + 14);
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

Decoded readTga(const Byte* data, std::size_t size, const Limits& limits) {
    Decoded d;
    if (size < kHeaderSize)
        return fail(d, "is too short to be a TGA image: it holds " + count(size, "byte", "bytes") +
                           ", its header alone needs 18.");
    const TgaInfo t = parseTgaInfo(data);
    // Type 0 is a legal TGA without a picture, so it gets its own message before the kind is
    // worded.
    if (t.imageType == 0) return fail(d, "is a TGA file without image data.");
    d.kind = describeTga(t);
    const int base = baseType(t);
    // Leaves types 1 to 3 and 9 to 11; the code below depends on it when it treats a base that is
    // neither 1 nor 2 as grey.
    if ((t.imageType != base && t.imageType != base + 8) || base < 1 || base > 3)
        return fail(d, "is " + d.kind + ", which cannot be converted.");
    if (t.mapType > 1)
        return fail(d, "is not a TGA image the studio can read: its colour-map type is " +
                           std::to_string(t.mapType) + " (0 or 1 expected).");

    // The layout of the stored pixels.
    Layout layout = Layout::Bgr;
    bool supported = false;
    if (base == 1) {
        supported = t.bitsPerPixel == 8 || t.bitsPerPixel == 16;
        layout = t.bitsPerPixel == 8 ? Layout::Index8 : Layout::Index16;
    } else if (base == 2) {
        // A single attribute bit is enough to make the top bit of a 16-bit pixel its alpha.
        supported = colourLayout(t.bitsPerPixel, attributeBits(t) >= 1, layout);
    } else {
        supported = t.bitsPerPixel == 8 || t.bitsPerPixel == 16;
        // A 16-bit grey pixel is a grey byte followed by an alpha byte, not one deep grey value.
        layout = t.bitsPerPixel == 8 ? Layout::Grey : Layout::GreyAlpha;
    }
    if (!supported) return fail(d, "is " + d.kind + ", which cannot be converted.");
    // The top two descriptor bits say that rows are stored interleaved, while the loop below takes
    // them one after another.
    if (t.descriptor & 0xC0)
        return fail(d, "is " + d.kind + " with interleaved rows, which cannot be converted.");
    if (std::string problem = checkSize(t.width, t.height, limits); !problem.empty())
        return fail(d, problem);

    // The image identifier, then the colour map (skipped when the image does
    // not use it), then the pixels.
    std::size_t at = kHeaderSize + static_cast<std::size_t>(t.idLength);
    // This test and those after the colour map keep `at` within the file, so that size - at below
    // cannot wrap around.
    if (size < at)
        return fail(d, "is cut short: its image identifier ends past the end of the file.");
    std::vector<Byte> palette; // RGBA entries
    // Entry sizes are not judged here, since the entries are never read; they are rounded up to
    // whole bytes, so 15 bits take 2.
    if (t.mapType == 1 && base != 1) {
        // A colour map the pixels do not use: only its length matters.
        const std::size_t mapBytes = static_cast<std::size_t>(t.mapLength) *
                                     static_cast<std::size_t>((t.mapEntryBits + 7) / 8);
        if (size < at + mapBytes)
            return fail(d, "is cut short: its colour map of " +
                               count(static_cast<std::uint64_t>(t.mapLength), "entry", "entries") +
                               " ends past the end of the file.");
        at += mapBytes;
    } else if (t.mapType == 1) {
        Layout entry;
        if (!colourLayout(t.mapEntryBits, attributeBits(t) >= 1, entry))
            return fail(d, "is " + d.kind + " whose colour map has " +
                               std::to_string(t.mapEntryBits) +
                               "-bit entries (15, 16, 24 or 32 expected).");
        const std::size_t mapBytes =
            static_cast<std::size_t>(t.mapLength) * static_cast<std::size_t>(bytesOf(entry));
        if (size < at + mapBytes)
            return fail(d, "is cut short: its colour map of " +
                               count(static_cast<std::uint64_t>(t.mapLength), "entry", "entries") +
                               " ends past the end of the file.");
        // Converting the map once makes a pixel lookup a plain 4-byte copy. A map of no entries is
        // accepted here, and the first pixel is then refused for its index.
        palette.resize(static_cast<std::size_t>(t.mapLength) * 4);
        toRgba(entry, data + at, palette.data(), static_cast<std::size_t>(t.mapLength));
        at += mapBytes;
    } else if (base == 1) {
        return fail(d, "is " + d.kind + " without its colour map.");
    }

    const std::size_t width = static_cast<std::size_t>(t.width);
    const std::size_t height = static_cast<std::size_t>(t.height);
    // The sides are at most 32767, so this stays below 2^30 and the products with 4 below fit in
    // 32 bits unsigned.
    const std::uint64_t pixels = std::uint64_t(width) * height;
    const std::size_t pixelBytes = static_cast<std::size_t>(bytesOf(layout));
    const std::uint64_t available = size - at;
    // Plain pixels have an exact size. Bytes beyond it, such as a TGA footer, are ignored.
    if (!isPacked(t)) {
        if (available < pixels * pixelBytes)
            return fail(d, "is cut short: its header promises " + std::to_string(width) + " x " +
                               std::to_string(height) + " pixels of " +
                               count(pixelBytes, "byte", "bytes") + " (" +
                               std::to_string(pixels * pixelBytes) + " bytes), the file holds " +
                               std::to_string(available) + ".");
    } else {
        // A packet of one header byte covers at most 128 pixels: a file with
        // fewer bytes than that allows ends early, whatever it holds.
        const std::uint64_t least = (pixels + 127) / 128 * (1 + pixelBytes);
        // The cheapest packet is a run, a header byte and one pixel for up to 128 pixels. For 300
        // pixels of 3 bytes that is 3 packets of 4 bytes, so fewer than 12 bytes cannot be enough.
        // Passing proves nothing more; the unpacker still checks as it goes.
        if (available < least)
            return fail(d, "is cut short: " + std::to_string(width) + " x " +
                               std::to_string(height) + " packed pixels need at least " +
                               std::to_string(least) + " bytes, the file holds " +
                               std::to_string(available) + ".");
    }

    try {
        d.picture.width = t.width;
        d.picture.height = t.height;
        d.picture.rgba.resize(static_cast<std::size_t>(pixels) * 4);
        std::vector<Byte> row(width * pixelBytes);
        std::vector<Byte> converted(width * 4);
        // Made once outside the row loop, because a packet may cross the end of a row and its rest
        // must carry over.
        Unpacker unpacker(data + at, data + size, static_cast<int>(pixelBytes));
        // Bit 0x20 set means the top row is stored first, and bit 0x10 set means the rightmost
        // pixel of a row comes first; with both clear, storage starts at the bottom left.
        const bool topFirst = (t.descriptor & 0x20) != 0;
        const bool rightToLeft = (t.descriptor & 0x10) != 0;
        const Byte* raw = data + at;
        const std::size_t mapEntries = palette.size() / 4;
        for (std::size_t y = 0; y < height; ++y) {
            const Byte* stored;
            // Packed rows have to be taken strictly in stored order, even when they end up
            // bottom-up in the picture. Plain rows are read in place without a copy.
            if (isPacked(t)) {
                if (!unpacker.take(row.data(), width))
                    return fail(d, "is cut short: its packed pixels end after " +
                                       count(unpacker.done(), "pixel", "pixels") + " of " +
                                       std::to_string(pixels) + ".");
                stored = row.data();
            } else {
                stored = raw + y * width * pixelBytes;
            }
            if (layout == Layout::Index8 || layout == Layout::Index16) {
                for (std::size_t x = 0; x < width; ++x) {
                    const std::size_t value =
                        layout == Layout::Index8
                            ? stored[x]
                            : std::size_t(stored[2 * x]) | (std::size_t(stored[2 * x + 1]) << 8);
                    const std::size_t first = static_cast<std::size_t>(t.mapFirst);
                    // Indices count from mapFirst: with a first index of 16 and 4 entries, 16 to
                    // 19 are valid. The smaller-than test must come first, since the unsigned
                    // subtraction would wrap otherwise.
                    if (value < first || value - first >= mapEntries)
                        return fail(d, "is damaged: a pixel has the colour index " +
                                           std::to_string(value) + ", its colour map holds " +
                                           count(mapEntries, "entry", "entries") + " from index " +
                                           std::to_string(first) + ".");
                    std::memcpy(&converted[4 * x], &palette[4 * (value - first)], 4);
                }
            } else {
                toRgba(layout, stored, converted.data(), width);
            }
            // For bottom-up storage of 4 rows, stored row 0 goes to picture row 3 and stored row 3
            // to row 0.
            const std::size_t target = topFirst ? y : height - 1 - y;
            Byte* out = d.picture.rgba.data() + target * width * 4;
            if (rightToLeft) {
                // Mirrors whole pixels, so the channel order inside a pixel stays as it is.
                for (std::size_t x = 0; x < width; ++x)
                    std::memcpy(out + 4 * (width - 1 - x), &converted[4 * x], 4);
            } else {
                std::memcpy(out, converted.data(), width * 4);
            }
        }
    } catch (const std::bad_alloc&) {
        // The picture and both row buffers are reserved inside the try, so running out of memory
        // becomes an ordinary problem text.
        return fail(d, "is too large to convert: there is not enough memory for " +
                           std::to_string(width) + " x " + std::to_string(height) + " pixels.");
    }
    d.ok = true;
    return d;
}

} // namespace quillmere::texture::image
