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

#include "explode_fast.h"
#include "explode_resume.h"
#include "explode_tables.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pellwick {
namespace {

using fast::CopyMatch;
using fast::kHistory;
using fast::kLongestSymbol;
using fast::kMaxLength;
using fast::kOvercopy;
using fast::kSymbolEnd;
using fast::kSymbolError;
using fast::Load64;
using tables::kFixed;

constexpr std::size_t kBlock = kExplodeWriteSize; // one write call
constexpr std::size_t kRoom = 8 * kBlock;         // output between two moves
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
            if (!Drop(in, extra) && value + x != tables::kEndLengthValue) return kSymbolError;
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
constexpr unsigned kRoundInput = 7;
static_assert(kRoundInput < kFastInputMargin);

// Whole symbols from a 64-bit bit buffer, one lookup each, while the input
// buffer holds at least kFastInputMargin unread bytes. Complete blocks are
// written after each run of rounds, before anything else can happen (the
// fast path never reads), so the write calls come as if each block were
// written the moment it is complete. Returns kSymbolEnd at the end marker,
// else 0 (the careful path takes the next symbol).
template <bool kAscii, unsigned kDictBits> unsigned FastSymbols(Input& in, Output& out) {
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
        const unsigned added = fast::FastSymbol<kAscii, kDictBits>(bits, count, window + op);
        op += added;
        return added != 0;
    };

    while (next <= lastRefill) {
        // Rounds while the input holds a whole refill and the window has
        // room for a whole round.
        while (next <= lastRefill && op < kHistory + kRoom) {
            // Refill to 56-63 bits: load 8 bytes, count the whole ones that fit.
            bits |= Load64(next) << count;
            next += (63 - count) >> 3;
            count |= 56;
            if constexpr (!kAscii) {
                if (fast::TwoLiterals(bits, count, window + op)) {
                    op += 2;
                    if (count >= kLongestSymbol && !symbol()) {
                        stop = kSymbolEnd;
                        break;
                    }
                    continue;
                }
            }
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

// Runs the expansion from `in` (8 bits of lookahead in its buffer) with
// `history` (null: zeros) before the first output, writes the rest, and
// returns Explode's result.
int ExpandAndWrite(Input& in, const unsigned char* history, unsigned literalMode, unsigned dictBits,
                   ExplodeWriteFn write, void* param) {
    alignas(16) unsigned char window[kWindowSize];
    if (history != nullptr) {
        std::memcpy(window, history, kHistory);
    } else {
        std::memset(window, 0, kHistory); // zero-filled history
    }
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

} // namespace

int Explode(ExplodeReadFn read, ExplodeWriteFn write, void* param) {
    // The work area: bit input with its 2048-byte buffer, and the window.
    Input in;
    in.read = read;
    in.param = param;
    const unsigned got = CallRead(in);
    if (const int refused = detail::StartCheck(in.buffer, got); refused != 0) return refused;
    const unsigned literalMode = in.buffer[0];
    const unsigned dictBits = in.buffer[1];
    in.bits = in.buffer[2];
    in.count = 8;
    in.pos = 3;
    in.end = got;
    return ExpandAndWrite(in, nullptr, literalMode, dictBits, write, param);
}

namespace detail {

int StartCheck(const unsigned char* first, std::size_t got) {
    if (got <= 4) return kExplodeShortInput;
    // The dictionary size is checked before the literal mode.
    if (first[1] < 4 || first[1] > 6) return kExplodeBadDictionary;
    if (first[0] > 1) return kExplodeBadLiteralMode;
    return 0;
}

namespace {

struct MemorySource {
    const unsigned char* next;
    std::size_t left;
};

unsigned ReadMemory(unsigned char* buffer, unsigned capacity, void* param) {
    auto& src = *static_cast<MemorySource*>(param);
    const std::size_t n = src.left < capacity ? src.left : capacity;
    std::memcpy(buffer, src.next, n);
    src.next += n;
    src.left -= n;
    return static_cast<unsigned>(n);
}

} // namespace

int ExplodeResume(const ResumePoint& at, ExplodeWriteFn write, void* param) {
    MemorySource source{at.input, at.inputSize};
    Input in;
    in.read = ReadMemory;
    in.param = &source;
    const unsigned got = CallRead(in);
    in.end = got;
    if (got > 0) {
        // The careful path keeps 8 bits of lookahead between symbols.
        in.bits = in.buffer[0] >> at.firstBit;
        in.count = 8 - at.firstBit;
        in.pos = 1;
        if (in.count < 8 && got > 1) {
            in.bits |= std::uint64_t{in.buffer[1]} << in.count;
            in.count += 8;
            in.pos = 2;
        }
    }

    if (in.count < 8) {
        // Not even one symbol's lookahead: the stream breaks off here.
        write(at.history, 0, param);
        return kExplodeBrokenStream;
    }
    return ExpandAndWrite(in, at.history, at.literalMode, at.dictBits, write, param);
}

} // namespace detail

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
