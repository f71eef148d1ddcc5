// The fixed code tables against the tests' own copy of them (format_codes.h:
// the tables printed in the format and the literal lengths of the data
// sheet), the literal lengths as a complete prefix code, and the decoder's
// lookup tables (the format's 8-bit tables and the fast ones) against plain
// prefix decoding of the copied codes on every bit pattern.
#include "explode_tables.h"
#include "format_codes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using namespace pellwick::tables;

namespace f = implode_format;

// The tests' own copy of the codes, in the shapes of the decoder's tables.
std::array<f::Code, 16> LengthCodes() {
    std::array<f::Code, 16> codes{};
    for (unsigned s = 0; s < 16; ++s)
        codes[s] = f::kLengthSymbols[s].code;
    return codes;
}
const std::array<f::Code, 16> kLengthCopy = LengthCodes();
const std::array<f::Code, 64>& kDistanceCopy = f::kDistanceCodes;
const std::array<f::Code, 256>& kLiteralCopy = f::LiteralCodes();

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

TEST(ExplodeTables, CanonicalRuleReproducesThePrintedLengthTable) {
    const auto codes = CanonicalCodes(kLengthCodeBits);
    for (unsigned s = 0; s < 16; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(kLengthCodeBits[s], f::kLengthSymbols[s].code.bits);
        EXPECT_EQ(codes[s], f::kLengthSymbols[s].code.value);
        EXPECT_EQ(kLengthExtraBits[s], f::kLengthSymbols[s].extra);
        EXPECT_EQ(kLengthBase[s], f::kLengthSymbols[s].base);
    }
    EXPECT_EQ(kEndLengthValue, f::kEndLengthValue);
}

TEST(ExplodeTables, CanonicalRuleReproducesThePrintedDistanceTable) {
    const auto codes = CanonicalCodes(kDistanceCodeBits);
    for (unsigned s = 0; s < 64; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(kDistanceCodeBits[s], kDistanceCopy[s].bits);
        EXPECT_EQ(codes[s], kDistanceCopy[s].value);
    }
}

// The decoder's literal lengths are the data sheet's, entry by entry, and
// so are the codes it makes of them.
TEST(ExplodeTables, LiteralLengthsAndCodesAreTheDataSheetsEntryByEntry) {
    for (unsigned v = 0; v < 256; ++v) {
        SCOPED_TRACE(::testing::Message() << "byte value 0x" << std::hex << v);
        EXPECT_EQ(unsigned{kLiteralCodeBits[v]}, f::kLiteralBits[v]);
        EXPECT_EQ(unsigned{kLiteralCodes[v]}, kLiteralCopy[v].value);
    }
}

// The tests' own canonical rule, which makes the literal codes the
// reference decoder and the encoder use, gives the two printed tables.
TEST(ExplodeTables, TheTestsCanonicalRuleReproducesThePrintedTables) {
    std::vector<unsigned> lengthBits;
    for (const f::LengthSymbol& s : f::kLengthSymbols)
        lengthBits.push_back(s.code.bits);
    const auto lengths = f::CanonicalCodes(lengthBits.data(), lengthBits.size());
    for (unsigned s = 0; s < 16; ++s) {
        EXPECT_EQ(lengths[s].value, kLengthCopy[s].value) << "length symbol " << s;
        EXPECT_EQ(lengths[s].bits, kLengthCopy[s].bits) << "length symbol " << s;
    }
    std::vector<unsigned> distanceBits;
    for (const f::Code& c : kDistanceCopy)
        distanceBits.push_back(c.bits);
    const auto distances = f::CanonicalCodes(distanceBits.data(), distanceBits.size());
    for (unsigned s = 0; s < 64; ++s)
        EXPECT_EQ(distances[s].value, kDistanceCopy[s].value) << "distance symbol " << s;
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
        const int length = f::DecodeByPrefix(i, kLengthCopy);
        const int distance = f::DecodeByPrefix(i, kDistanceCopy);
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
        const int s = f::DecodeByPrefix(i, kLengthCopy);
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
            const int d = f::DecodeByPrefix(i, kDistanceCopy);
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
            const int s = f::DecodeByPrefix(i, kLengthCopy);
            ASSERT_GE(s, 0);
            const unsigned lengthBits = kLengthCodeBits[s] + kLengthExtraBits[s];
            const unsigned extra = (i >> kLengthCodeBits[s]) & ((1u << kLengthExtraBits[s]) - 1);
            const unsigned value = kLengthBase[s] + extra;
            const int d = lengthBits < kFastRepeatIndexBits
                              ? f::DecodeByPrefix(i >> lengthBits, kDistanceCopy)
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
        const int expected = f::DecodeByPrefix(pattern, kLiteralCopy);
        ASSERT_GE(expected, 0) << pattern;
        const CodeTableLiteral decoded = DecodeLiteralByCodeTable(pattern);
        ASSERT_EQ(decoded.value, static_cast<unsigned>(expected)) << "pattern " << pattern;
        ASSERT_EQ(decoded.dropped, kLiteralCopy[expected].bits) << "pattern " << pattern;
        ASSERT_LE(decoded.largestDrop, 8u) << "pattern " << pattern;
        const unsigned fast = kFastLiteral[pattern & 0x1FFF];
        ASSERT_EQ(fast & 0xFF, static_cast<unsigned>(expected)) << "pattern " << pattern;
        ASSERT_EQ(fast >> 8, 1u + kLiteralCopy[expected].bits) << "pattern " << pattern;
    }
}

} // namespace
