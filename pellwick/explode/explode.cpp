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
//     input, so it may refill a 64-bit bit buffer in one load and decode each
//     symbol with one lookup in a table that gives symbol and code length.
// Output goes to a window of 4 KiB zero-filled history followed by 32 KiB of
// room; each 4096-byte block is written as soon as it is complete, as the
// format's reference behaviour does, and the window is moved down only when its room is used up.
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
constexpr std::size_t kWindowSize = kHistory + kRoom + kMaxLength + kOvercopy;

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

// Decodes symbols until the end or error marker and returns it. The bytes
// from out.blockStart to out.pos are left for the caller's last write.
template <bool kAscii> unsigned Expand(Input& in, Output& out, unsigned dictBits) {
    const unsigned distMask = (1u << dictBits) - 1;
    unsigned char* const window = out.window;
    for (;;) {
        // Fast path: whole symbols from a 64-bit buffer, one lookup each.
        if (in.end - in.pos >= kFastInputMargin) {
            std::uint64_t bits = in.bits;
            unsigned count = in.count;
            unsigned pos = in.pos;
            const unsigned end = in.end;
            const unsigned char* const buffer = in.buffer;
            std::size_t op = out.pos;
            std::size_t blockEnd = out.BlockEnd();
            unsigned stop = 0;
            do {
                // Refill to 56-63 bits: load 8 bytes, count the whole ones that fit.
                bits |= Load64(buffer + pos) << count;
                pos += (63 - count) >> 3;
                count |= 56;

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
                } else {
                    const std::uint32_t e = tables::kFastLength[(bits >> 1) & 0x7F];
                    unsigned used = e & 0xFF;
                    const unsigned extra = (e >> 8) & 0xFF;
                    const unsigned value =
                        (e >> 16) + (static_cast<unsigned>(bits >> used) & ((1u << extra) - 1));
                    used += extra;
                    bits >>= used;
                    count -= used;
                    if (value == tables::kEndLengthValue) {
                        stop = kSymbolEnd;
                        break;
                    }
                    const unsigned d = tables::kFastDistance[bits & 0xFF];
                    const unsigned dused = d >> 8;
                    unsigned distance;
                    if (value == 0) {
                        distance = ((d & 0xFF) << 2) | (static_cast<unsigned>(bits >> dused) & 3);
                        used = dused + 2;
                    } else {
                        distance = ((d & 0xFF) << dictBits) |
                                   (static_cast<unsigned>(bits >> dused) & distMask);
                        used = dused + dictBits;
                    }
                    bits >>= used;
                    count -= used;
                    const unsigned length = value + 2;
                    CopyMatch(window + op, distance + 1, length);
                    op += length;
                }
                if (op >= blockEnd) {
                    out.pos = op;
                    out.WriteBlock();
                    op = out.pos;
                    blockEnd = out.BlockEnd();
                }
            } while (end - pos >= kFastInputMargin);
            in.bits = bits;
            in.count = count;
            in.pos = pos;
            out.pos = op;
            if (stop != 0) return stop;
            continue; // the careful path takes the next symbol, or the fast path again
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
