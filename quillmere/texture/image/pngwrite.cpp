#include "texture/image/pngwrite.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace quillmere::texture::image {

using files::Status;

namespace {

// --- Deflate's fixed codes -------------------------------------------------

constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
constexpr std::size_t kWindow = 32768; // the farthest a match may reach back
constexpr std::size_t kHashBits = 15;
constexpr std::size_t kHashSize = std::size_t(1) << kHashBits;
constexpr int kMaxChain = 32; // candidates tried per position

// Length codes 257-285: the shortest length of each, and its extra bits.
constexpr std::array<int, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                             15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                             67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Distance codes 0-29.
constexpr std::array<int, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// `bits` low bits of `code` in reverse order: Huffman codes go out from
// their top bit, everything else from the bottom.
std::uint32_t reversed(std::uint32_t code, int bits) {
    std::uint32_t out = 0;
    for (int i = 0; i < bits; ++i, code >>= 1)
        out = (out << 1) | (code & 1);
    return out;
}

// A fixed code of the literal/length alphabet, ready to go out: its bits
// already reversed.
struct Code {
    std::uint16_t bits = 0;
    std::uint8_t length = 0;
};
constexpr std::size_t kSymbols = 288;
const std::array<Code, kSymbols>& fixedCodes() {
    static const std::array<Code, kSymbols> codes = [] {
        std::array<Code, kSymbols> c{};
        for (std::uint32_t v = 0; v < kSymbols; ++v) {
            std::uint32_t code, length;
            if (v < 144)
                code = 0x30 + v, length = 8;
            else if (v < 256)
                code = 0x190 + (v - 144), length = 9;
            else if (v < 280)
                code = v - 256, length = 7;
            else
                code = 0xC0 + (v - 280), length = 8;
            c[v] = {static_cast<std::uint16_t>(reversed(code, static_cast<int>(length))),
                    static_cast<std::uint8_t>(length)};
        }
        return c;
    }();
    return codes;
}

// The code index of a match length (3-258) and of a distance (1-32768).
int lengthCode(int length) {
    int i = 28;
    while (kLengthBase[static_cast<std::size_t>(i)] > length)
        --i;
    return i;
}
int distanceCode(int distance) {
    int i = 29;
    while (kDistanceBase[static_cast<std::size_t>(i)] > distance)
        --i;
    return i;
}

std::uint32_t adler32(std::uint32_t adler, const Byte* data, std::size_t size) {
    std::uint32_t a = adler & 0xFFFF, b = adler >> 16;
    while (size > 0) {
        // 5552 bytes is the most that cannot overflow before the reduction.
        const std::size_t n = std::min<std::size_t>(size, 5552);
        for (std::size_t i = 0; i < n; ++i) {
            a += data[i];
            b += a;
        }
        a %= 65521, b %= 65521;
        data += n, size -= n;
    }
    return (b << 16) | a;
}

const std::array<std::uint32_t, 256>& crcTable() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

std::uint32_t crc32(std::uint32_t crc, const Byte* data, std::size_t size) {
    const auto& table = crcTable();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

} // namespace

// --- The deflate encoder ----------------------------------------------------

struct ZlibStream::State {
    files::Sink out;
    // Input in a window of twice the reach: matches look back over the first
    // half while the second fills; then the second half moves to the front.
    std::vector<Byte> window = std::vector<Byte>(2 * kWindow);
    std::size_t end = 0; // bytes in the window
    std::size_t pos = 0; // next byte to encode
    std::vector<std::int32_t> head = std::vector<std::int32_t>(kHashSize, -1);
    std::vector<std::int32_t> prev = std::vector<std::int32_t>(kWindow, -1);
    std::uint32_t adler = 1;
    std::uint64_t bitBuffer = 0; // bits not yet whole bytes, from the bottom
    int bitCount = 0;
    Bytes pending; // compressed bytes not yet handed out
    bool started = false;
    bool finished = false;

    void bits(std::uint32_t value, int count) {
        bitBuffer |= std::uint64_t(value) << bitCount;
        bitCount += count;
        while (bitCount >= 8) {
            pending.push_back(static_cast<Byte>(bitBuffer));
            bitBuffer >>= 8;
            bitCount -= 8;
        }
    }
    void symbol(int v) {
        const Code c = fixedCodes()[static_cast<std::size_t>(v)];
        bits(c.bits, c.length);
    }
    void match(int length, int distance) {
        const int lc = lengthCode(length);
        symbol(257 + lc);
        bits(static_cast<std::uint32_t>(length - kLengthBase[static_cast<std::size_t>(lc)]),
             kLengthExtra[static_cast<std::size_t>(lc)]);
        const int dc = distanceCode(distance);
        bits(reversed(static_cast<std::uint32_t>(dc), 5), 5);
        bits(static_cast<std::uint32_t>(distance - kDistanceBase[static_cast<std::size_t>(dc)]),
             kDistanceExtra[static_cast<std::size_t>(dc)]);
    }

    std::size_t hashAt(std::size_t at) const {
        const std::uint32_t v = (std::uint32_t(window[at]) << 16) |
                                (std::uint32_t(window[at + 1]) << 8) | window[at + 2];
        return (v * 2654435761u) >> (32 - kHashBits);
    }
    // Enters the position into its hash chain; returns the chain's previous head.
    std::int32_t insert(std::size_t at) {
        const std::size_t h = hashAt(at);
        const std::int32_t before = head[h];
        prev[at & (kWindow - 1)] = before;
        head[h] = static_cast<std::int32_t>(at);
        return before;
    }

    // The longest earlier match for `pos`, at most `limit` bytes long.
    int longest(std::int32_t candidate, int limit, int& distance) const {
        int best = 0;
        const std::int32_t oldest =
            static_cast<std::int32_t>(pos) - static_cast<std::int32_t>(kWindow);
        const Byte* here = &window[pos];
        for (int chain = 0; candidate > oldest && candidate >= 0 && chain < kMaxChain; ++chain) {
            const Byte* there = &window[static_cast<std::size_t>(candidate)];
            if (there[best] == here[best]) {
                int n = 0;
                while (n < limit && there[n] == here[n])
                    ++n;
                if (n > best) {
                    best = n;
                    distance = static_cast<int>(pos) - candidate;
                    if (n == limit) break;
                }
            }
            candidate = prev[static_cast<std::size_t>(candidate) & (kWindow - 1)];
        }
        return best;
    }

    // Encodes the window's bytes up to `until`.
    void encode(std::size_t until) {
        while (pos < until) {
            const int left = static_cast<int>(end - pos);
            if (left < kMinMatch) {
                symbol(window[pos++]);
                continue;
            }
            const std::int32_t candidate = insert(pos);
            int distance = 0;
            const int length = longest(candidate, std::min(left, kMaxMatch), distance);
            if (length < kMinMatch) {
                symbol(window[pos++]);
                continue;
            }
            match(length, distance);
            for (std::size_t i = 1; i < static_cast<std::size_t>(length); ++i)
                if (pos + i + 2 < end) insert(pos + i);
            pos += static_cast<std::size_t>(length);
        }
    }

    // Moves the second half of the window to the front.
    void slide() {
        std::memmove(window.data(), window.data() + kWindow, kWindow);
        end -= kWindow;
        pos -= kWindow;
        const auto shift = [](std::int32_t& at) {
            at = at >= static_cast<std::int32_t>(kWindow) ? at - static_cast<std::int32_t>(kWindow)
                                                          : -1;
        };
        std::for_each(head.begin(), head.end(), shift);
        std::for_each(prev.begin(), prev.end(), shift);
    }

    Status flush() {
        if (pending.empty()) return Status::success();
        Status s = out(pending.data(), pending.size());
        pending.clear();
        return s;
    }
};

ZlibStream::ZlibStream(files::Sink out) : state_(std::make_unique<State>()) {
    state_->out = std::move(out);
}

ZlibStream::~ZlibStream() = default;

Status ZlibStream::write(const Byte* data, std::size_t size) {
    State& s = *state_;
    if (!s.started) {
        s.started = true;
        s.pending = {0x78, 0x01}; // deflate, 32 KiB window
        s.bits(0, 1);             // a block that is not the last
        s.bits(1, 2);             // of fixed codes
    }
    s.adler = adler32(s.adler, data, size);
    while (size > 0) {
        if (s.end == s.window.size()) s.slide();
        const std::size_t n = std::min(size, s.window.size() - s.end);
        std::memcpy(&s.window[s.end], data, n);
        s.end += n, data += n, size -= n;
        // Keep the longest match's worth of bytes ahead unencoded.
        if (s.end > static_cast<std::size_t>(kMaxMatch)) s.encode(s.end - kMaxMatch);
        if (s.pending.size() >= (std::size_t(1) << 16))
            if (Status f = s.flush(); !f) return f;
    }
    return Status::success();
}

Status ZlibStream::finish() {
    State& s = *state_;
    if (s.finished) return Status::success();
    if (!s.started) write(nullptr, 0);
    s.encode(s.end);
    s.symbol(256); // the end of the open block
    s.bits(1, 1);  // the last block: fixed codes, nothing in it
    s.bits(1, 2);
    s.symbol(256);
    if (s.bitCount > 0) s.bits(0, 8 - s.bitCount);
    Byte check[4];
    putBe32(check, s.adler);
    s.pending.insert(s.pending.end(), check, check + 4);
    s.finished = true;
    return s.flush();
}

// --- The PNG file -------------------------------------------------------------

namespace {

constexpr std::size_t kChunkBytes = std::size_t(256) << 10;

// The five filters of a PNG row; `type` 0-4.
void filterRow(int type, const Byte* row, const Byte* above, std::size_t size, std::size_t bpp,
               Byte* out) {
    for (std::size_t i = 0; i < size; ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0;
        const int b = above[i];
        const int c = i >= bpp ? above[i - bpp] : 0;
        int predicted = 0;
        switch (type) {
        case 1:
            predicted = a;
            break;
        case 2:
            predicted = b;
            break;
        case 3:
            predicted = (a + b) / 2;
            break;
        case 4: {
            const int p = a + b - c;
            const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            break;
        }
        default:
            break;
        }
        out[i] = static_cast<Byte>(row[i] - predicted);
    }
}

// The sum of the filtered bytes read as signed numbers: the filter with the
// smallest usually compresses best.
std::uint64_t cost(const Byte* filtered, std::size_t size) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < size; ++i)
        sum += static_cast<std::uint64_t>(
            std::abs(static_cast<int>(static_cast<std::int8_t>(filtered[i]))));
    return sum;
}

} // namespace

struct PngWriter::State {
    State(int w, int h, int c, files::Sink sink)
        : width(w), height(h), channels(c), out(std::move(sink)),
          rowBytes(static_cast<std::size_t>(w) * static_cast<std::size_t>(c)), above(rowBytes, 0),
          trial(rowBytes + 1), best(rowBytes + 1),
          zlib([this](const Byte* data, std::size_t size) { return compressed(data, size); }) {}

    int width, height, channels;
    files::Sink out;
    std::size_t rowBytes;
    Bytes above;       // the row before, unfiltered (zero above the first)
    Bytes trial, best; // a filtered row: its filter byte, then the bytes
    Bytes idat;        // compressed bytes for the next IDAT chunk
    int rows = 0;      // rows given so far
    bool begun = false;
    ZlibStream zlib;

    Status chunk(const char* type, const Byte* data, std::size_t size) {
        Byte head[8];
        putBe32(head, static_cast<std::uint32_t>(size));
        std::memcpy(head + 4, type, 4);
        std::uint32_t crc = crc32(0, head + 4, 4);
        crc = crc32(crc, data, size);
        Byte tail[4];
        putBe32(tail, crc);
        if (Status s = out(head, 8); !s) return s;
        if (size > 0)
            if (Status s = out(data, size); !s) return s;
        return out(tail, 4);
    }
    Status compressed(const Byte* data, std::size_t size) {
        idat.insert(idat.end(), data, data + size);
        while (idat.size() >= kChunkBytes) {
            if (Status s = chunk("IDAT", idat.data(), kChunkBytes); !s) return s;
            idat.erase(idat.begin(), idat.begin() + static_cast<std::ptrdiff_t>(kChunkBytes));
        }
        return Status::success();
    }
    Status begin() {
        begun = true;
        static constexpr Byte kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        if (Status s = out(kSignature, 8); !s) return s;
        Byte ihdr[13] = {};
        putBe32(ihdr, static_cast<std::uint32_t>(width));
        putBe32(ihdr + 4, static_cast<std::uint32_t>(height));
        ihdr[8] = 8;                             // bits a channel
        ihdr[9] = channels == 4 ? 6 : 2;         // colour, with or without alpha
        return chunk("IHDR", ihdr, sizeof ihdr); // compression, filter, interlace: 0
    }
};

PngWriter::PngWriter(int width, int height, int channels, files::Sink out)
    : state_(std::make_unique<State>(width, height, channels, std::move(out))) {}

PngWriter::~PngWriter() = default;

Status PngWriter::row(const Byte* pixels) {
    State& s = *state_;
    if (!s.begun)
        if (Status b = s.begin(); !b) return b;
    if (s.rows >= s.height) return Status::failure("The PNG image was given too many rows.");
    const std::size_t bpp = static_cast<std::size_t>(s.channels);
    std::uint64_t bestCost = ~std::uint64_t(0);
    for (int type = 0; type < 5; ++type) {
        s.trial[0] = static_cast<Byte>(type);
        filterRow(type, pixels, s.above.data(), s.rowBytes, bpp, s.trial.data() + 1);
        const std::uint64_t c = cost(s.trial.data() + 1, s.rowBytes);
        if (c < bestCost) {
            bestCost = c;
            std::swap(s.trial, s.best);
        }
    }
    std::memcpy(s.above.data(), pixels, s.rowBytes);
    ++s.rows;
    return s.zlib.write(s.best.data(), s.best.size());
}

Status PngWriter::finish() {
    State& s = *state_;
    if (s.rows != s.height) return Status::failure("The PNG image was given too few rows.");
    if (Status z = s.zlib.finish(); !z) return z;
    if (!s.idat.empty())
        if (Status c = s.chunk("IDAT", s.idat.data(), s.idat.size()); !c) return c;
    return s.chunk("IEND", nullptr, 0);
}

} // namespace quillmere::texture::image
