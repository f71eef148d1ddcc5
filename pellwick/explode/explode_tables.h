// Fixed code tables of the implode format and the lookup
// tables the decoder derives from them.
//
// Everything here is constexpr: the compiler computes the tables, so Explode()
// keeps no state between calls and spends no time building them. Two sets of
// lookup tables exist:
//   - the format's own 8-bit tables (FixedTables), built exactly as the format
//     describes; the decoder's careful path uses them one drop at a time;
//   - wider "fast" tables that give a symbol and its whole code length in one
//     entry; the decoder's fast path uses them when the input buffer holds
//     enough bytes that no drop can need a new block.
// tests/pellwick/explode/tables_test.cpp proves the two agree on every bit
// pattern and that the canonical rule reproduces the format's published codes.
#pragma once

#include "bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace pellwick::tables {

using pellwick::Byte;

// ---- The format's fixed code lengths --------------------------------------

// Length symbols 0..15: code length, extra bits and base of the length value
// (repetition length = base + extra + 2).
inline constexpr std::array<Byte, 16> kLengthCodeBits{3, 2, 3, 3, 4, 4, 4, 5,
                                                      5, 5, 5, 6, 6, 6, 7, 7};
inline constexpr std::array<Byte, 16> kLengthExtraBits{0, 0, 0, 0, 0, 0, 0, 0,
                                                       1, 2, 3, 4, 5, 6, 7, 8};
inline constexpr std::array<std::uint16_t, 16> kLengthBase{0, 1,  2,  3,  4,  5,  6,   7,
                                                           8, 10, 14, 22, 38, 70, 134, 262};

// Distance symbols 0..63 (the high part of a distance).
inline constexpr std::array<Byte, 64> kDistanceCodeBits{
    2, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, // 0-15
    6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, // 16-31
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, // 32-47
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, // 48-63
};

// ASCII-mode literal code lengths, one per byte value (the format's fixed
// literal table; taken from the project's data sheet of the format).
inline constexpr std::array<Byte, 256> kLiteralCodeBits{
    11, 12, 12, 12, 12, 12, 12, 12, 12, 8,  7,  12, 12, 7,  12, 12, // 00-0F
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 13, 12, 12, 12, 12, 12, // 10-1F
    4,  10, 8,  12, 10, 12, 10, 8,  7,  7,  8,  9,  7,  6,  7,  8,  // 20-2F
    7,  6,  7,  7,  7,  7,  8,  7,  7,  8,  8,  12, 11, 7,  9,  11, // 30-3F
    12, 6,  7,  6,  6,  5,  7,  8,  8,  6,  11, 9,  6,  7,  6,  6,  // 40-4F
    7,  11, 6,  6,  6,  7,  9,  8,  9,  9,  11, 8,  11, 9,  12, 8,  // 50-5F
    12, 5,  6,  6,  6,  5,  6,  6,  6,  5,  11, 7,  5,  6,  5,  5,  // 60-6F
    6,  10, 5,  5,  5,  5,  8,  7,  8,  8,  10, 11, 11, 12, 12, 12, // 70-7F
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, // 80-8F
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, // 90-9F
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, // A0-AF
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, // B0-BF
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, // C0-CF
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, // D0-DF
    13, 12, 13, 13, 13, 12, 13, 13, 13, 12, 13, 13, 13, 13, 12, 13, // E0-EF
    13, 13, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, // F0-FF
};

// The end marker: length symbol 15 with all eight extra bits set, i.e. the
// length value 262 + 255.
inline constexpr unsigned kEndLengthValue = 517;

// ---- The canonical rule ----------------------------------------------------

// Codes for a table of code lengths: shorter codes first, equal lengths in
// symbol order, every bit inverted, the first bit of the stream in bit 0.
template <std::size_t N>
constexpr std::array<std::uint16_t, N> CanonicalCodes(const std::array<Byte, N>& bits) {
    std::array<std::uint16_t, N> codes{};
    std::uint32_t next = 0; // next canonical code, most significant bit first
    for (unsigned length = 1; length <= 16; ++length) {
        next <<= 1;
        for (std::size_t s = 0; s < N; ++s) {
            if (bits[s] != length) continue;
            const std::uint32_t inverted = ~next & ((1u << length) - 1);
            std::uint32_t reversed = 0;
            for (unsigned b = 0; b < length; ++b) {
                if ((inverted >> b) & 1u) reversed |= 1u << (length - 1 - b);
            }
            codes[s] = static_cast<std::uint16_t>(reversed);
            ++next;
        }
    }
    return codes;
}

inline constexpr std::array<std::uint16_t, 16> kLengthCodes = CanonicalCodes(kLengthCodeBits);
inline constexpr std::array<std::uint16_t, 64> kDistanceCodes = CanonicalCodes(kDistanceCodeBits);
inline constexpr std::array<std::uint16_t, 256> kLiteralCodes = CanonicalCodes(kLiteralCodeBits);

// ---- The format's 8-bit lookup tables ----------------------------------------

struct FixedTables {
    std::array<Byte, 256> length{};     // length symbol by the low 8 bits
    std::array<Byte, 256> distance{};   // distance symbol by the low 8 bits
    std::array<Byte, 256> asciiFirst{}; // literal by the low 8 bits; 255 marks a longer code
    std::array<Byte, 256> ascii4{};     // after 4 dropped bits
    std::array<Byte, 128> ascii6{};     // after 6 dropped bits
    std::array<Byte, 256> ascii8{};     // after 8 dropped bits
    std::array<Byte, 256> asciiBits{};  // literal code length, reduced for the second level
};

template <std::size_t N, std::size_t M>
constexpr void FillSimpleTable(std::array<Byte, M>& table,
                               const std::array<std::uint16_t, N>& codes,
                               const std::array<Byte, N>& bits) {
    for (std::size_t s = N; s-- > 0;) {
        for (unsigned i = codes[s]; i < M; i += 1u << bits[s])
            table[i] = static_cast<Byte>(s);
    }
}

constexpr FixedTables BuildFixedTables() {
    FixedTables t{};
    FillSimpleTable(t.length, kLengthCodes, kLengthCodeBits);
    FillSimpleTable(t.distance, kDistanceCodes, kDistanceCodeBits);
    for (unsigned v = 256; v-- > 0;) {
        unsigned bits = kLiteralCodeBits[v];
        const unsigned code = kLiteralCodes[v];
        if (bits <= 8) {
            for (unsigned i = code; i < 256; i += 1u << bits)
                t.asciiFirst[i] = static_cast<Byte>(v);
        } else if ((code & 0xFF) != 0) {
            t.asciiFirst[code & 0xFF] = 255;
            if ((code & 0x3F) != 0) {
                bits -= 4;
                for (unsigned i = code >> 4; i < 256; i += 1u << bits) {
                    t.ascii4[i] = static_cast<Byte>(v);
                }
            } else {
                bits -= 6;
                for (unsigned i = code >> 6; i < 128; i += 1u << bits) {
                    t.ascii6[i] = static_cast<Byte>(v);
                }
            }
        } else {
            bits -= 8;
            for (unsigned i = code >> 8; i < 256; i += 1u << bits)
                t.ascii8[i] = static_cast<Byte>(v);
        }
        t.asciiBits[v] = static_cast<Byte>(bits);
    }
    return t;
}

inline constexpr FixedTables kFixed = BuildFixedTables();

// ---- Fast tables: symbol and code length in one entry ----------------------

// Length symbols, indexed by the 7 bits after the repetition flag. Entry:
// bits 0-7 = flag + code bits, bits 8-15 = extra bits, bits 16-31 = base.
inline constexpr unsigned kFastLengthIndexBits = 7;
constexpr std::array<std::uint32_t, 128> BuildFastLength() {
    std::array<std::uint32_t, 128> t{};
    for (unsigned s = 0; s < 16; ++s) {
        const std::uint32_t entry = (1u + kLengthCodeBits[s]) | (kLengthExtraBits[s] << 8) |
                                    (static_cast<std::uint32_t>(kLengthBase[s]) << 16);
        for (unsigned i = kLengthCodes[s]; i < 128; i += 1u << kLengthCodeBits[s])
            t[i] = entry;
    }
    return t;
}
inline constexpr std::array<std::uint32_t, 128> kFastLength = BuildFastLength();

// Whole repetition lengths, indexed by the 11 bits after the repetition
// flag, so that most lengths take one lookup: where the length code and its
// extra bits fit in those 11 bits (symbols 0-12, lengths 2 to 71), the entry
// holds the length value (length - 2) in bits 0-9 and the bits used, flag
// included, in bits 10-14. The longer codes (symbols 13-15, the end marker
// among them) have entry 0 and are decoded through kFastLength.
inline constexpr unsigned kFastLengthValueIndexBits = 11;
constexpr std::array<std::uint16_t, 1u << kFastLengthValueIndexBits> BuildFastLengthValue() {
    std::array<std::uint16_t, 1u << kFastLengthValueIndexBits> t{};
    for (unsigned s = 0; s < 16; ++s) {
        const unsigned bits = kLengthCodeBits[s] + kLengthExtraBits[s];
        if (bits > kFastLengthValueIndexBits) continue;
        for (unsigned x = 0; x < (1u << kLengthExtraBits[s]); ++x) {
            const unsigned pattern = kLengthCodes[s] | (x << kLengthCodeBits[s]);
            const auto entry =
                static_cast<std::uint16_t>((kLengthBase[s] + x) | ((1u + bits) << 10));
            for (unsigned i = pattern; i < t.size(); i += 1u << bits)
                t[i] = entry;
        }
    }
    return t;
}
inline constexpr std::array<std::uint16_t, 1u << kFastLengthValueIndexBits> kFastLengthValue =
    BuildFastLengthValue();

// Distance symbols already shifted above the low bits that follow them, one
// table per count of low bits n (2 for a length-2 repetition, B = 4, 5 or 6
// otherwise; the other rows stay empty), indexed by the low 8 bits. Entry:
// (symbol << n) | code bits << 12, so the distance - 1 is the entry's low 12
// bits plus the n stream bits after the code.
constexpr std::array<std::array<std::uint16_t, 256>, 7> BuildFastDistanceShifted() {
    std::array<std::array<std::uint16_t, 256>, 7> t{};
    for (unsigned n : {2u, 4u, 5u, 6u}) {
        for (unsigned s = 0; s < 64; ++s) {
            for (unsigned i = kDistanceCodes[s]; i < 256; i += 1u << kDistanceCodeBits[s]) {
                t[n][i] = static_cast<std::uint16_t>((s << n) | (kDistanceCodeBits[s] << 12));
            }
        }
    }
    return t;
}
inline constexpr std::array<std::array<std::uint16_t, 256>, 7> kFastDistanceShifted =
    BuildFastDistanceShifted();

// Whole repetitions in one lookup: length and distance symbol together,
// indexed by the kFastRepeatIndexBits bits after the repetition flag, one
// table per B (4, 5, 6; row B - 4). Where the length code, its extra bits and
// the distance code all fit in the index, the entry holds
//   bits 0-4    all bits the repetition takes: flag, length code and extra
//               bits, distance code and its low bits (2 for a length-2
//               repetition, else B); bit 5 stays 0, so the entry's low 6 bits
//               can serve directly as a shift count
//   bits 6-9    the bits before the distance's low bits (flag to distance code)
//   bits 10-19  the length
//   bits 20-31  the distance symbol shifted above its low bits
// and the distance - 1 is bits 20-31 plus the low bits that end the
// repetition. Other patterns (longer codes, the end marker) have entry 0.
inline constexpr unsigned kFastRepeatIndexBits = 12;
using FastRepeatTable = std::array<std::uint32_t, 1u << kFastRepeatIndexBits>;
constexpr FastRepeatTable BuildFastRepeat(unsigned dictBits) {
    FastRepeatTable t{};
    for (unsigned s = 0; s < 16; ++s) {
        const unsigned lengthBits = kLengthCodeBits[s] + kLengthExtraBits[s];
        if (lengthBits >= kFastRepeatIndexBits) continue;
        for (unsigned x = 0; x < (1u << kLengthExtraBits[s]); ++x) {
            const unsigned value = kLengthBase[s] + x;
            const unsigned lowBits = value == 0 ? 2 : dictBits;
            const unsigned lengthPattern = kLengthCodes[s] | (x << kLengthCodeBits[s]);
            for (unsigned d = 0; d < 64; ++d) {
                const unsigned bits = lengthBits + kDistanceCodeBits[d];
                if (bits > kFastRepeatIndexBits) continue;
                const unsigned pattern = lengthPattern | (kDistanceCodes[d] << lengthBits);
                const std::uint32_t entry = (1u + bits + lowBits) | ((1u + bits) << 6) |
                                            ((value + 2) << 10) | ((d << lowBits) << 20);
                for (unsigned i = pattern; i < t.size(); i += 1u << bits)
                    t[i] = entry;
            }
        }
    }
    return t;
}
inline constexpr std::array<FastRepeatTable, 3> kFastRepeat{BuildFastRepeat(4), BuildFastRepeat(5),
                                                            BuildFastRepeat(6)};

// ASCII-mode literals, indexed by the 13 bits after the literal flag (the
// longest code has 13 bits). Entry: byte value | (flag + code bits) << 8.
inline constexpr unsigned kFastLiteralIndexBits = 13;
constexpr std::array<std::uint16_t, 1u << kFastLiteralIndexBits> BuildFastLiteral() {
    std::array<std::uint16_t, 1u << kFastLiteralIndexBits> t{};
    for (unsigned v = 0; v < 256; ++v) {
        for (unsigned i = kLiteralCodes[v]; i < t.size(); i += 1u << kLiteralCodeBits[v]) {
            t[i] = static_cast<std::uint16_t>(v | ((1u + kLiteralCodeBits[v]) << 8));
        }
    }
    return t;
}
inline constexpr std::array<std::uint16_t, 1u << kFastLiteralIndexBits> kFastLiteral =
    BuildFastLiteral();

} // namespace pellwick::tables
