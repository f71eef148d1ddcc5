// Explode decoder.
//
// Two decoding paths share one state:
//   - the careful path follows the format's decoding rules drop by drop, with its 8-bit
//     tables and its rule that the bit buffer always keeps 8 bits of
//     lookahead. It runs whenever the input buffer is nearly used up, so every
//     read call, every cut-short symbol and the end-marker rule behave exactly
//     as the format defines them;
//   - the fast path runs while the input buffer still holds at least 8 unread
//     bytes. Then no symbol (30 bits at most) can run past the delivered
//     input, so it may refill a 64-bit bit buffer in one load and decode a
//     literal with one lookup and most repetitions with one lookup for
//     length and distance symbol together (the rest, the end marker among
//     them, take a few more, out of line). One refill serves two symbols
//     whenever the first leaves 30 bits.
// Output goes to a window of 4 KiB zero-filled history followed by 32 KiB of
// room; complete 4096-byte blocks are written before anything else can
// happen (a read, the end), so the calls come exactly as if each block were
// written as soon as it is complete, and the window is moved down only when
// its room is used up.
#include "explode.h"

#include "explode_tables.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pellwick {
namespace {

using tables::kFixed;

constexpr unsigned kSymbolEnd = 773;   // end marker
constexpr unsigned kSymbolError = 774; // the input ran out inside a symbol

constexpr std::size_t kHistory = 4096;            // largest distance
constexpr std::size_t kBlock = kExplodeWriteSize; // one write call
constexpr std::size_t kRoom = 8 * kBlock;         // output between two moves
constexpr std::size_t kMaxLength = 518;           // longest repetition
constexpr std::size_t kOvercopy = 16;             // CopyMatch writes this far past the end
// A round of the fast path may start at the end of the room and add two
// repetitions.
constexpr std::size_t kRoundOutput = 2 * kMaxLength;
constexpr std::size_t kWindowSize = kHistory + kRoom + kRoundOutput + kOvercopy;

// Input bytes the fast path needs in the buffer: one 8-byte refill, and then
// at least one byte (8 bits of lookahead) still unread after a 30-bit symbol.
constexpr unsigned kFastInputMargin = 8;

// ---- Bit input ---------------------------------------------------------

struct Input {
    std::uint64_t bits = 0; // next stream bits, the next one in bit 0; bits above
                            // `count` are 0 or already the right next bits
    unsigned count = 0;     // valid bits in `bits`; at least 8 between symbols
    unsigned pos = 0;       // next unread byte of `buffer`
    unsigned end = 0;       // bytes delivered by the last read
    bool ended = false;     // read returned 0: the input is over, never read again
    ExplodeReadFn read = nullptr;
    void* param = nullptr;
    alignas(8) unsigned char buffer[kExplodeReadSize + 8]; // +8: room for an 8-byte load
};

inline std::uint64_t Load64(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

unsigned CallRead(Input& in) {
    const unsigned got = in.read(in.buffer, kExplodeReadSize, in.param);
    return got > kExplodeReadSize ? kExplodeReadSize : got;
}

// The format's drop: removes n (at most 8) bits and keeps 8 bits of lookahead,
// pulling the next byte, and the next block when the buffer is used up.
// Fails when the input ends first.
bool Drop(Input& in, unsigned n) {
    if (in.count < n + 8) {
        in.bits &= (std::uint64_t{1} << in.count) - 1;
        do {
            if (in.pos == in.end) {
                if (in.ended) return false;
                const unsigned got = CallRead(in);
                if (got == 0) {
                    in.ended = true;
                    return false;
                }
                in.pos = 0;
                in.end = got;
            }
            in.bits |= std::uint64_t{in.buffer[in.pos++]} << in.count;
            in.count += 8;
        } while (in.count < n + 8);
    }
    in.bits >>= n;
    in.count -= n;
    return true;
}

inline unsigned Low(const Input& in, unsigned n) {
    return static_cast<unsigned>(in.bits) & ((1u << n) - 1);
}

// ---- Output window -----------------------------------------------------

struct Output {
    unsigned char* window = nullptr; // kHistory bytes of history, then the current output
    std::size_t pos = 0;             // next output byte
    std::size_t blockStart = 0;      // first byte not yet written
    ExplodeWriteFn write = nullptr;
    void* param = nullptr;

    std::size_t BlockEnd() const { return blockStart + kBlock; }

    // Writes the complete block at blockStart; when the room is used up, moves
    // the last kHistory bytes and the pending output down to the start.
    void WriteBlock() {
        write(window + blockStart, static_cast<unsigned>(kBlock), param);
        blockStart += kBlock;
        if (blockStart == kHistory + kRoom) {
            const std::size_t from = blockStart - kHistory;
            std::memmove(window, window + from, pos - from);
            pos -= from;
            blockStart = kHistory;
        }
    }
};

// Copies `length` bytes from `distance` back; a distance shorter than the
// length repeats the last `distance` bytes. May write up to kOvercopy bytes
// past the end (the window has room for them; they are overwritten later).
inline void CopyMatch(unsigned char* dst, std::size_t distance, std::size_t length) {
    const unsigned char* src = dst - distance;
    unsigned char* const end = dst + length;
    if (distance >= 16) {
        do {
            std::memcpy(dst, src, 16);
            dst += 16;
            src += 16;
        } while (dst < end);
    } else if (distance >= 8) {
        do {
            std::memcpy(dst, src, 8);
            dst += 8;
            src += 8;
        } while (dst < end);
    } else if (distance == 1) {
        const std::uint64_t pattern = 0x0101010101010101ull * *src;
        do {
            std::memcpy(dst, &pattern, 8);
            dst += 8;
        } while (dst < end);
    } else {
        do {
            *dst++ = *src++;
        } while (dst < end);
    }
}

// ---- The careful path (the format's decoding rules, drop by drop) ------------------

// Returns a literal (0-255), a repetition (256 + length value), the end
// marker or the error marker.
template <bool kAscii> unsigned DecodeSymbolCareful(Input& in) {
    if (in.bits & 1) {
        if (!Drop(in, 1)) return kSymbolError;
        const unsigned s = kFixed.length[Low(in, 8)];
        if (!Drop(in, tables::kLengthCodeBits[s])) return kSymbolError;
        unsigned value = tables::kLengthBase[s];
        const unsigned extra = tables::kLengthExtraBits[s];
        if (extra != 0) {
            const unsigned x = Low(in, extra);
            // The end marker is accepted when the input ends in its extra bits.
            if (!Drop(in, extra) && s + x != 270) return kSymbolError;
            value += x;
        }
        return value + 256;
    }
    if (!Drop(in, 1)) return kSymbolError;
    if constexpr (!kAscii) {
        const unsigned byte = Low(in, 8);
        if (!Drop(in, 8)) return kSymbolError;
        return byte;
    } else {
        unsigned v;
        if (Low(in, 8) != 0) {
            v = kFixed.asciiFirst[Low(in, 8)];
            if (v == 255) {
                if (Low(in, 6) != 0) {
                    if (!Drop(in, 4)) return kSymbolError;
                    v = kFixed.ascii4[Low(in, 8)];
                } else {
                    if (!Drop(in, 6)) return kSymbolError;
                    v = kFixed.ascii6[Low(in, 7)];
                }
            }
        } else {
            if (!Drop(in, 8)) return kSymbolError;
            v = kFixed.ascii8[Low(in, 8)];
        }
        if (!Drop(in, kFixed.asciiBits[v])) return kSymbolError;
        return v;
    }
}

// Returns the distance (1 to 4096) of a repetition of `length` bytes, or 0
// when the input ends inside it.
unsigned DecodeDistanceCareful(Input& in, unsigned length, unsigned dictBits) {
    const unsigned d = kFixed.distance[Low(in, 8)];
    if (!Drop(in, tables::kDistanceCodeBits[d])) return 0;
    unsigned distance;
    if (length == 2) {
        distance = (d << 2) | Low(in, 2);
        if (!Drop(in, 2)) return 0;
    } else {
        distance = (d << dictBits) | Low(in, dictBits);
        if (!Drop(in, dictBits)) return 0;
    }
    return distance + 1;
}

// ---- Expansion ---------------------------------------------------------

// The fast path's bounds. One round refills the bit buffer once and decodes
// one symbol, or two when the first leaves enough bits for any symbol (30
// bits at most; a refill leaves at least 56). A round moves the input on by
// at most 7 bytes, so when the rounds stop for want of input at least one
// delivered byte is still unread; it adds at most kRoundOutput bytes.
constexpr unsigned kLongestSymbol = 30;
constexpr unsigned kRoundInput = 7;
static_assert(kRoundInput < kFastInputMargin);

// A repetition the one-lookup table does not hold (long codes,
// the end marker): length by lookup plus extra bits, then the distance. Kept
// out of line, and with the bits passed by value, so the common path keeps
// its registers.
struct RareResult {
    std::uint64_t bits; // the bit buffer after the repetition
    unsigned used;      // bits it took
    unsigned length;    // bytes copied; 0 at the end marker
};
#if defined(_MSC_VER)
#define PELLWICK_NOINLINE __declspec(noinline)
#else
#define PELLWICK_NOINLINE [[gnu::noinline]]
#endif
template <unsigned kDictBits>
PELLWICK_NOINLINE RareResult RareRepeat(std::uint64_t bits, unsigned char* dst) {
    unsigned value;
    unsigned used;
    const unsigned e = tables::kFastLengthValue[(bits >> 1) & 0x7FF];
    if (e != 0) {
        value = e & 0x3FF;
        used = e >> 10;
    } else {
        const std::uint32_t c = tables::kFastLength[(bits >> 1) & 0x7F];
        used = c & 0xFF;
        const unsigned extra = (c >> 8) & 0xFF;
        value = (c >> 16) + (static_cast<unsigned>(bits >> used) & ((1u << extra) - 1));
        used += extra;
        if (value == tables::kEndLengthValue) return {bits >> used, used, 0};
    }
    bits >>= used;
    // Distance: the high part comes shifted into place; a length-2
    // repetition has 2 low bits, the others B.
    const unsigned lowBits = value == 0 ? 2 : kDictBits;
    const unsigned d = tables::kFastDistanceShifted[lowBits][bits & 0xFF];
    const unsigned codeBits = d >> 12;
    const unsigned distance =
        (d & 0xFFF) | (static_cast<unsigned>(bits >> codeBits) & ((1u << lowBits) - 1));
    const unsigned length = value + 2;
    CopyMatch(dst, distance + 1, length);
    return {bits >> (codeBits + lowBits), used + codeBits + lowBits, length};
}

// Whole symbols from a 64-bit bit buffer, one lookup each, while the input
// buffer holds at least kFastInputMargin unread bytes. Complete blocks are
// written after each run of rounds, before anything else can happen (the
// fast path never reads), so the write calls come as if each block were
// written the moment it is complete. Returns kSymbolEnd at the end marker,
// else 0 (the careful path takes the next symbol).
template <bool kAscii, unsigned kDictBits> unsigned FastSymbols(Input& in, Output& out) {
    const std::uint32_t* const repeat = tables::kFastRepeat[kDictBits - 4].data();
    constexpr unsigned kRepeatMask = (1u << tables::kFastRepeatIndexBits) - 1;
    unsigned char* const window = out.window;
    std::uint64_t bits = in.bits;
    unsigned count = in.count;
    const unsigned char* next = in.buffer + in.pos;
    // The last place a refill may start: 8 bytes before the end of the input.
    const unsigned char* const lastRefill = in.buffer + in.end - kFastInputMargin;
    std::size_t op = out.pos;
    unsigned stop = 0;

    // One literal, or one repetition copied into the window. False at the
    // end marker.
    auto symbol = [&]() -> bool {
        if ((bits & 1) == 0) {
            unsigned used;
            unsigned byte;
            if constexpr (kAscii) {
                const unsigned e = tables::kFastLiteral[(bits >> 1) & 0x1FFF];
                byte = e & 0xFF;
                used = e >> 8;
            } else {
                byte = static_cast<unsigned>(bits >> 1) & 0xFF;
                used = 9;
            }
            bits >>= used;
            count -= used;
            window[op++] = static_cast<unsigned char>(byte);
            return true;
        }
        // Most repetitions: length and distance symbol in one lookup.
        const std::uint32_t r = repeat[(bits >> 1) & kRepeatMask];
        if (r != 0) [[likely]] {
            const unsigned used = r & 31;
            const unsigned codeBits = (r >> 6) & 0xF;
            const unsigned lowMask = (1u << (used - codeBits)) - 1;
            const unsigned distance =
                (r >> 20) | (static_cast<unsigned>(bits >> codeBits) & lowMask);
            const unsigned length = (r >> 10) & 0x3FF;
            bits >>= r & 63;
            count -= used;
            CopyMatch(window + op, distance + 1, length);
            op += length;
            return true;
        }
        const RareResult rare = RareRepeat<kDictBits>(bits, window + op);
        bits = rare.bits;
        count -= rare.used;
        op += rare.length;
        return rare.length != 0;
    };

    while (next <= lastRefill) {
        // Rounds while the input holds a whole refill and the window has
        // room for a whole round.
        while (next <= lastRefill && op < kHistory + kRoom) {
            // Refill to 56-63 bits: load 8 bytes, count the whole ones that fit.
            bits |= Load64(next) << count;
            next += (63 - count) >> 3;
            count |= 56;
            if (!symbol() || (count >= kLongestSymbol && !symbol())) {
                stop = kSymbolEnd;
                break;
            }
        }
        out.pos = op;
        while (out.pos >= out.BlockEnd())
            out.WriteBlock();
        op = out.pos;
        if (stop != 0) break;
    }
    // A round of two symbols may leave fewer than the 8 bits of lookahead
    // the careful path keeps; at least one delivered byte is still unread.
    while (count < 8) {
        bits |= std::uint64_t{*next++} << count;
        count += 8;
    }
    in.bits = bits;
    in.count = count;
    in.pos = static_cast<unsigned>(next - in.buffer);
    return stop;
}

template <bool kAscii> unsigned FastSymbolsFor(Input& in, Output& out, unsigned dictBits) {
    switch (dictBits) {
    case 4:
        return FastSymbols<kAscii, 4>(in, out);
    case 5:
        return FastSymbols<kAscii, 5>(in, out);
    default:
        return FastSymbols<kAscii, 6>(in, out);
    }
}

// Decodes symbols until the end or error marker and returns it. The bytes
// from out.blockStart to out.pos are left for the caller's last write.
template <bool kAscii> unsigned Expand(Input& in, Output& out, unsigned dictBits) {
    unsigned char* const window = out.window;
    for (;;) {
        if (in.end - in.pos >= kFastInputMargin) {
            const unsigned stop = FastSymbolsFor<kAscii>(in, out, dictBits);
            if (stop != 0) return stop;
        }

        // Careful path: one symbol, drop by drop.
        const unsigned symbol = DecodeSymbolCareful<kAscii>(in);
        if (symbol >= kSymbolEnd) return symbol;
        if (symbol < 256) {
            window[out.pos++] = static_cast<unsigned char>(symbol);
        } else {
            const unsigned length = symbol - 254;
            const unsigned distance = DecodeDistanceCareful(in, length, dictBits);
            if (distance == 0) return kSymbolError;
            CopyMatch(window + out.pos, distance, length);
            out.pos += length;
        }
        if (out.pos >= out.BlockEnd()) out.WriteBlock();
    }
}

} // namespace

int Explode(ExplodeReadFn read, ExplodeWriteFn write, void* param) {
    // The work area: bit input with its 2048-byte buffer, and the window.
    Input in;
    in.read = read;
    in.param = param;
    const unsigned got = CallRead(in);
    if (got <= 4) return kExplodeShortInput;
    const unsigned literalMode = in.buffer[0];
    const unsigned dictBits = in.buffer[1];
    if (dictBits < 4 || dictBits > 6) return kExplodeBadDictionary;
    if (literalMode > 1) return kExplodeBadLiteralMode;
    in.bits = in.buffer[2];
    in.count = 8;
    in.pos = 3;
    in.end = got;

    alignas(16) unsigned char window[kWindowSize];
    std::memset(window, 0, kHistory); // zero-filled history
    Output out;
    out.window = window;
    out.pos = kHistory;
    out.blockStart = kHistory;
    out.write = write;
    out.param = param;

    const unsigned stop =
        literalMode == 1 ? Expand<true>(in, out, dictBits) : Expand<false>(in, out, dictBits);
    write(window + out.blockStart, static_cast<unsigned>(out.pos - out.blockStart), param);
    return stop == kSymbolEnd ? kExplodeOk : kExplodeBrokenStream;
}

const char* ExplodeResultText(int result) {
    switch (result) {
    case kExplodeOk:
        return "the stream ended with its end marker";
    case kExplodeBadDictionary:
        return "the dictionary size byte is not 4, 5 or 6";
    case kExplodeBadLiteralMode:
        return "the literal mode byte is not 0 or 1";
    case kExplodeShortInput:
        return "the compressed data holds 4 bytes or fewer";
    case kExplodeBrokenStream:
        return "the stream broke off: the input ended before the end marker";
    default:
        return "unknown result";
    }
}

} // namespace pellwick
