// The decoder's inner step, shared by the one-thread decoder (explode.cpp)
// and the decoder that splits one stream over several threads
// (explode_parallel.cpp): one whole symbol from a 64-bit bit buffer, with
// the wide lookup tables of explode_tables.h.
//
// Bit buffer vocabulary: `bits` holds the next stream bits, the next one in
// bit 0; `count` says how many of them are valid. A symbol takes at most
// kLongestSymbol bits, so a buffer refilled to 56 bits or more holds one
// symbol whole, and a second one when the first left kLongestSymbol bits.
#pragma once

#include "bytes.h"
#include "explode_tables.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(_MSC_VER)
#define PELLWICK_NOINLINE __declspec(noinline)
#else
#define PELLWICK_NOINLINE [[gnu::noinline]]
#endif

namespace pellwick::fast {

inline constexpr unsigned kSymbolEnd = 773;   // end marker
inline constexpr unsigned kSymbolError = 774; // the input ran out inside a symbol

inline constexpr std::size_t kHistory = 4096;  // largest distance
inline constexpr std::size_t kMaxLength = 518; // longest repetition
inline constexpr std::size_t kOvercopy = 16;   // CopyMatch writes this far past the end
inline constexpr unsigned kLongestSymbol = 30; // flag, length code, 8 extra, distance, 6 low

// The next 64 stream bits at `p`, the first of them in bit 0.
inline std::uint64_t Load64(const Byte* p) {
    return LoadLE64(p);
}

// Copies `length` bytes from `distance` back; a distance shorter than the
// length repeats the last `distance` bytes. May write up to kOvercopy bytes
// past the end (callers keep room for them; they are overwritten later).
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

// Where FastSymbol puts what it decodes: plain bytes (ByteSink), or cells
// that stand for bytes (explode_parallel.cpp). A sink has
//   void Literal(unsigned byte);
//   void Copy(unsigned distance, unsigned length); // distance 1 to 4096
struct ByteSink {
    unsigned char* dst;
    void Literal(unsigned byte) { *dst++ = static_cast<unsigned char>(byte); }
    void Copy(unsigned distance, unsigned length) {
        CopyMatch(dst, distance, length);
        dst += length;
    }
};

// One symbol read, not carried out: for parsing a stream ahead, for
// decoding into cells that stand for bytes not yet known, and for the
// repetitions the one-lookup table does not hold.
struct Token {
    unsigned used;   // bits the symbol takes
    unsigned length; // 0 for a literal, else the repetition's length (519 marks the end)
    unsigned value;  // the literal byte, or the repetition's distance (1 to 4096)
};
inline constexpr unsigned kEndTokenLength = tables::kEndLengthValue + 2;

// The repetition at the start of `bits` (flag included, at least
// kLongestSymbol valid bits): length by lookup plus extra bits, then the
// distance; the end marker comes back as kEndTokenLength without one.
inline Token RepeatToken(std::uint64_t bits, unsigned dictBits) {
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
        if (value == tables::kEndLengthValue) return {used, kEndTokenLength, 0};
    }
    bits >>= used;
    // Distance: the high part comes shifted into place; a length-2
    // repetition has 2 low bits, the others B.
    const unsigned lowBits = value == 0 ? 2 : dictBits;
    const unsigned d = tables::kFastDistanceShifted[lowBits][bits & 0xFF];
    const unsigned codeBits = d >> 12;
    const unsigned distance =
        (d & 0xFFF) | (static_cast<unsigned>(bits >> codeBits) & ((1u << lowBits) - 1));
    return {used + codeBits + lowBits, value + 2, distance + 1};
}

// A repetition the one-lookup table does not hold (long codes, the end
// marker), kept out of line, and with the bits passed by value, so the
// common path keeps its registers.
struct RareResult {
    std::uint64_t bits; // the bit buffer after the repetition
    unsigned used;      // bits it took
    unsigned length;    // 0 at the end marker
    unsigned distance;  // 1 to 4096
};
template <unsigned kDictBits> PELLWICK_NOINLINE RareResult RareRepeat(std::uint64_t bits) {
    const Token t = RepeatToken(bits, kDictBits);
    return {bits >> t.used, t.used, t.length == kEndTokenLength ? 0 : t.length, t.value};
}

// One literal or one repetition into `sink`. The buffer must hold at least
// kLongestSymbol valid bits, and the sink room for kMaxLength + kOvercopy
// more outputs. Returns the outputs added, 0 at the end marker (which it
// takes from the buffer).
template <bool kAscii, unsigned kDictBits, class Sink>
inline unsigned FastSymbolInto(std::uint64_t& bits, unsigned& count, Sink& sink) {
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
        sink.Literal(byte);
        return 1;
    }
    // Most repetitions: length and distance symbol in one lookup.
    constexpr unsigned kRepeatMask = (1u << tables::kFastRepeatIndexBits) - 1;
    const std::uint32_t r = tables::kFastRepeat[kDictBits - 4][(bits >> 1) & kRepeatMask];
    if (r != 0) [[likely]] {
        const unsigned used = r & 31;
        const unsigned codeBits = (r >> 6) & 0xF;
        const unsigned lowMask = (1u << (used - codeBits)) - 1;
        const unsigned distance = (r >> 20) | (static_cast<unsigned>(bits >> codeBits) & lowMask);
        const unsigned length = (r >> 10) & 0x3FF;
        bits >>= r & 63;
        count -= used;
        sink.Copy(distance + 1, length);
        return length;
    }
    const RareResult rare = RareRepeat<kDictBits>(bits);
    bits = rare.bits;
    count -= rare.used;
    if (rare.length != 0) sink.Copy(rare.distance, rare.length);
    return rare.length;
}

// In the binary mode two literals in a row take 18 bits, each a 0 flag and
// its byte. When the buffer (at least 18 valid bits) starts with two, they
// are stored at dst[0] and dst[1] in one step; returns whether it did.
inline bool TwoLiterals(std::uint64_t& bits, unsigned& count, unsigned char* dst) {
    if ((bits & 0x201) != 0) return false; // the two flags, bits 0 and 9
    dst[0] = static_cast<unsigned char>(bits >> 1);
    dst[1] = static_cast<unsigned char>(bits >> 10);
    bits >>= 18;
    count -= 18;
    return true;
}

// FastSymbolInto for plain bytes at dst (dst - 4096 up to dst + kMaxLength +
// kOvercopy must be writable window).
template <bool kAscii, unsigned kDictBits>
inline unsigned FastSymbol(std::uint64_t& bits, unsigned& count, unsigned char* dst) {
    ByteSink sink{dst};
    return FastSymbolInto<kAscii, kDictBits>(bits, count, sink);
}

// The symbol at the start of `bits` (at least kLongestSymbol valid bits).
// The end marker comes back as length kEndTokenLength without a distance.
template <bool kAscii> inline Token PeekToken(std::uint64_t bits, unsigned dictBits) {
    if ((bits & 1) == 0) {
        if constexpr (kAscii) {
            const unsigned e = tables::kFastLiteral[(bits >> 1) & 0x1FFF];
            return {e >> 8, 0, e & 0xFF};
        } else {
            return {9, 0, static_cast<unsigned>(bits >> 1) & 0xFF};
        }
    }
    return RepeatToken(bits, dictBits);
}

} // namespace pellwick::fast
