// The fixed code tables: the canonical rule against the tables printed in
// the format, the literal lengths as a complete prefix code, and the decoder's
// lookup tables (the format's 8-bit tables and the fast ones) against plain
// prefix decoding on every bit pattern.
#include "explode_tables.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using namespace pellwick::tables;

// The format's published code tables.
constexpr std::array<unsigned, 16> kPrintedLengthBits{3, 2, 3, 3, 4, 4, 4, 5,
                                                      5, 5, 5, 6, 6, 6, 7, 7};
constexpr std::array<unsigned, 16> kPrintedLengthCodes{0x5, 0x3,  0x1, 0x6,  0x0A, 0x2,  0x0C, 0x14,
                                                       0x4, 0x18, 0x8, 0x30, 0x10, 0x20, 0x40, 0x0};
constexpr std::array<unsigned, 16> kPrintedExtraBits{0, 0, 0, 0, 0, 0, 0, 0,
                                                     1, 2, 3, 4, 5, 6, 7, 8};
constexpr std::array<unsigned, 16> kPrintedBase{0, 1,  2,  3,  4,  5,  6,   7,
                                                8, 10, 14, 22, 38, 70, 134, 262};
constexpr std::array<unsigned, 64> kPrintedDistanceCodes{
    0x03, 0x0D, 0x05, 0x19, 0x09, 0x11, 0x01, 0x3E, 0x1E, 0x2E, 0x0E, 0x36, 0x16, 0x26, 0x06, 0x3A,
    0x1A, 0x2A, 0x0A, 0x32, 0x12, 0x22, 0x42, 0x02, 0x7C, 0x3C, 0x5C, 0x1C, 0x6C, 0x2C, 0x4C, 0x0C,
    0x74, 0x34, 0x54, 0x14, 0x64, 0x24, 0x44, 0x04, 0x78, 0x38, 0x58, 0x18, 0x68, 0x28, 0x48, 0x08,
    0xF0, 0x70, 0xB0, 0x30, 0xD0, 0x50, 0x90, 0x10, 0xE0, 0x60, 0xA0, 0x20, 0xC0, 0x40, 0x80, 0x00};
unsigned PrintedDistanceBits(unsigned s) {
    // 2 (symbol 0), 4 (1 and 2), 5 (3 to 6), 6 (7 to 21), 7 (22 to 47), 8 (48 to 63)
    return s == 0 ? 2 : s <= 2 ? 4 : s <= 6 ? 5 : s <= 21 ? 6 : s <= 47 ? 7 : 8;
}

// Sum of 2^-length, in units of 2^-16.
template <std::size_t N> std::uint32_t KraftSum(const std::array<Byte, N>& bits) {
    std::uint32_t sum = 0;
    for (Byte b : bits)
        sum += 1u << (16 - b);
    return sum;
}

// True when no code is a prefix of another (codes are read from bit 0 up).
template <std::size_t N>
bool PrefixFree(const std::array<std::uint16_t, N>& codes, const std::array<Byte, N>& bits) {
    for (std::size_t a = 0; a < N; ++a) {
        for (std::size_t b = 0; b < N; ++b) {
            if (a == b || bits[a] > bits[b]) continue;
            if ((codes[b] & ((1u << bits[a]) - 1)) == codes[a]) return false;
        }
    }
    return true;
}

// The symbol whose code starts `pattern` (plain prefix decoding), or -1.
template <std::size_t N>
int PrefixDecode(std::uint32_t pattern, const std::array<std::uint16_t, N>& codes,
                 const std::array<Byte, N>& bits) {
    for (std::size_t s = 0; s < N; ++s) {
        if ((pattern & ((1u << bits[s]) - 1)) == codes[s]) return static_cast<int>(s);
    }
    return -1;
}

TEST(ExplodeTables, CanonicalRuleReproducesThePrintedLengthTable) {
    const auto codes = CanonicalCodes(kLengthCodeBits);
    for (unsigned s = 0; s < 16; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(kLengthCodeBits[s], kPrintedLengthBits[s]);
        EXPECT_EQ(codes[s], kPrintedLengthCodes[s]);
        EXPECT_EQ(kLengthExtraBits[s], kPrintedExtraBits[s]);
        EXPECT_EQ(kLengthBase[s], kPrintedBase[s]);
    }
}

TEST(ExplodeTables, CanonicalRuleReproducesThePrintedDistanceTable) {
    const auto codes = CanonicalCodes(kDistanceCodeBits);
    for (unsigned s = 0; s < 64; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(kDistanceCodeBits[s], PrintedDistanceBits(s));
        EXPECT_EQ(codes[s], kPrintedDistanceCodes[s]);
    }
}

TEST(ExplodeTables, LiteralLengthsFormACompletePrefixCode) {
    for (Byte b : kLiteralCodeBits) {
        EXPECT_GE(b, 4);
        EXPECT_LE(b, 13);
    }
    EXPECT_EQ(KraftSum(kLiteralCodeBits), 1u << 16);
    EXPECT_TRUE(PrefixFree(kLiteralCodes, kLiteralCodeBits));
    // Codes fit their lengths.
    for (unsigned v = 0; v < 256; ++v)
        EXPECT_LT(kLiteralCodes[v], 1u << kLiteralCodeBits[v]);
}

TEST(ExplodeTables, LengthAndDistanceCodesAreCompletePrefixCodes) {
    EXPECT_EQ(KraftSum(kLengthCodeBits), 1u << 16);
    EXPECT_EQ(KraftSum(kDistanceCodeBits), 1u << 16);
    EXPECT_TRUE(PrefixFree(kLengthCodes, kLengthCodeBits));
    EXPECT_TRUE(PrefixFree(kDistanceCodes, kDistanceCodeBits));
}

TEST(ExplodeTables, CodeTablesAndFastTablesDecodeLengthsAndDistancesByPrefix) {
    for (std::uint32_t i = 0; i < 256; ++i) {
        const int length = PrefixDecode(i, kLengthCodes, kLengthCodeBits);
        const int distance = PrefixDecode(i, kDistanceCodes, kDistanceCodeBits);
        ASSERT_GE(length, 0);
        ASSERT_GE(distance, 0);
        EXPECT_EQ(kFixed.length[i], length);
        EXPECT_EQ(kFixed.distance[i], distance);
        const std::uint32_t fast = kFastLength[i & 0x7F];
        EXPECT_EQ(fast & 0xFF, 1u + kLengthCodeBits[length]);
        EXPECT_EQ((fast >> 8) & 0xFF, kLengthExtraBits[length]);
        EXPECT_EQ(fast >> 16, kLengthBase[length]);
    }
}

// The one-step tables give what plain prefix decoding gives: the whole
// length value where code and extra bits fit the index (an empty entry only
// where they do not), and the distance symbol shifted above its low bits.
TEST(ExplodeTables, OneStepLengthAndDistanceTablesAgreeWithPrefixDecoding) {
    unsigned resolved = 0;
    for (std::uint32_t i = 0; i < kFastLengthValue.size(); ++i) {
        const int s = PrefixDecode(i, kLengthCodes, kLengthCodeBits);
        ASSERT_GE(s, 0);
        const unsigned bits = kLengthCodeBits[s] + kLengthExtraBits[s];
        if (bits > kFastLengthValueIndexBits) {
            EXPECT_EQ(kFastLengthValue[i], 0u) << "pattern " << i;
            continue;
        }
        const unsigned extra = (i >> kLengthCodeBits[s]) & ((1u << kLengthExtraBits[s]) - 1);
        EXPECT_EQ(kFastLengthValue[i] & 0x3FF, kLengthBase[s] + extra) << "pattern " << i;
        EXPECT_EQ(kFastLengthValue[i] >> 10, 1u + bits) << "pattern " << i;
        ++resolved;
    }
    // Symbols 0-12 resolve in one step; 13 (a 6-bit code) and 14 and 15 (7 bits) do not.
    EXPECT_EQ(resolved, 2048u - (2048u >> 6) - 2u * (2048u >> 7));
    for (unsigned low : {2u, 4u, 5u, 6u}) {
        for (std::uint32_t i = 0; i < 256; ++i) {
            const int d = PrefixDecode(i, kDistanceCodes, kDistanceCodeBits);
            ASSERT_GE(d, 0);
            EXPECT_EQ(kFastDistanceShifted[low][i],
                      (static_cast<unsigned>(d) << low) | (kDistanceCodeBits[d] << 12))
                << "low bits " << low << ", pattern " << i;
        }
    }
}

// The whole-repetition tables: for every pattern of the index, plain prefix
// decoding of length symbol, extra bits and distance symbol gives the entry
// (a length-2 repetition with 2 low distance bits, the others with B), or
// the entry is empty exactly where those do not fit the index.
TEST(ExplodeTables, WholeRepetitionTablesAgreeWithPrefixDecoding) {
    for (unsigned b : {4u, 5u, 6u}) {
        unsigned resolved = 0;
        const auto& table = kFastRepeat[b - 4];
        for (std::uint32_t i = 0; i < table.size(); ++i) {
            const int s = PrefixDecode(i, kLengthCodes, kLengthCodeBits);
            ASSERT_GE(s, 0);
            const unsigned lengthBits = kLengthCodeBits[s] + kLengthExtraBits[s];
            const unsigned extra = (i >> kLengthCodeBits[s]) & ((1u << kLengthExtraBits[s]) - 1);
            const unsigned value = kLengthBase[s] + extra;
            const int d = lengthBits < kFastRepeatIndexBits
                              ? PrefixDecode(i >> lengthBits, kDistanceCodes, kDistanceCodeBits)
                              : -1;
            const unsigned codeBits = d < 0 ? 99 : lengthBits + kDistanceCodeBits[d];
            if (d < 0 || codeBits > kFastRepeatIndexBits) {
                EXPECT_EQ(table[i], 0u) << "B " << b << ", pattern " << i;
                continue;
            }
            const unsigned low = value == 0 ? 2 : b;
            EXPECT_EQ(table[i] & 63, 1 + codeBits + low) << "B " << b << ", pattern " << i;
            EXPECT_EQ((table[i] >> 6) & 0xF, 1 + codeBits) << "B " << b << ", pattern " << i;
            EXPECT_EQ((table[i] >> 10) & 0x3FF, value + 2) << "B " << b << ", pattern " << i;
            EXPECT_EQ(table[i] >> 20, static_cast<unsigned>(d) << low)
                << "B " << b << ", pattern " << i;
            ++resolved;
        }
        // Most patterns resolve in one step: all but the codes too long for
        // the index.
        EXPECT_GT(resolved, table.size() * 3 / 4) << "B " << b;
    }
}

// The format's ASCII literal decoding on the bits after the literal flag:
// returns the literal and the number of bits it drops in all.
struct CodeTableLiteral {
    unsigned value;
    unsigned dropped;
    unsigned largestDrop;
};
CodeTableLiteral DecodeLiteralByCodeTable(std::uint32_t bits) {
    unsigned dropped = 0;
    unsigned largest = 0;
    unsigned v;
    if ((bits & 0xFF) != 0) {
        v = kFixed.asciiFirst[bits & 0xFF];
        if (v == 255) {
            const unsigned n = (bits & 0x3F) != 0 ? 4 : 6;
            bits >>= n;
            dropped += n;
            largest = n;
            v = n == 4 ? kFixed.ascii4[bits & 0xFF] : kFixed.ascii6[bits & 0x7F];
        }
    } else {
        bits >>= 8;
        dropped = largest = 8;
        v = kFixed.ascii8[bits & 0xFF];
    }
    dropped += kFixed.asciiBits[v];
    if (kFixed.asciiBits[v] > largest) largest = kFixed.asciiBits[v];
    return {v, dropped, largest};
}

TEST(ExplodeTables, LiteralCodeTablesAndFastTableDecodeEveryPatternByPrefix) {
    for (std::uint32_t pattern = 0; pattern < (1u << 16); ++pattern) {
        const int expected = PrefixDecode(pattern, kLiteralCodes, kLiteralCodeBits);
        ASSERT_GE(expected, 0) << pattern;
        const CodeTableLiteral decoded = DecodeLiteralByCodeTable(pattern);
        ASSERT_EQ(decoded.value, static_cast<unsigned>(expected)) << "pattern " << pattern;
        ASSERT_EQ(decoded.dropped, kLiteralCodeBits[expected]) << "pattern " << pattern;
        ASSERT_LE(decoded.largestDrop, 8u) << "pattern " << pattern;
        const unsigned fast = kFastLiteral[pattern & 0x1FFF];
        ASSERT_EQ(fast & 0xFF, static_cast<unsigned>(expected)) << "pattern " << pattern;
        ASSERT_EQ(fast >> 8, 1u + kLiteralCodeBits[expected]) << "pattern " << pattern;
    }
}

} // namespace
