// The stream format's fixed codes as the tests know them, kept apart from
// the decoder's own tables (pellwick/explode/explode_tables.h) so that a
// wrong entry there cannot hide in both: the length and distance codes as
// the format prints them, the literal code lengths of literal_lengths.txt,
// and the literal codes that the canonical rule makes of those lengths.
// The reference decoder and the test encoder use these; tables_test.cpp
// holds the decoder's tables against them entry by entry.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace implode_format {

// A code as it stands in the stream: `bits` bits, the first one in bit 0.
struct Code {
    unsigned value = 0;
    unsigned bits = 0;
};

// A length symbol: its code, how many extra bits follow it, and the base of
// the length value (repetition length - 2) that the extra bits are added to.
struct LengthSymbol {
    Code code;
    unsigned extra = 0;
    unsigned base = 0;
};

// Length symbols 0-15, as printed in the format.
extern const std::array<LengthSymbol, 16> kLengthSymbols;

// Distance symbols 0-63 (the high part of a distance), as printed.
extern const std::array<Code, 64> kDistanceCodes;

// Code lengths of the literal bytes in text mode, by byte value, from
// literal_lengths.txt.
extern const std::array<unsigned, 256> kLiteralBits;

// The literal codes, made from kLiteralBits by the canonical rule.
const std::array<Code, 256>& LiteralCodes();

// The length value of the end marker: symbol 15 with its 8 extra bits set.
inline constexpr unsigned kEndLengthValue = 262 + 255;

// The canonical rule on a list of code lengths: codes handed out shortest
// first, equal lengths in symbol order, every bit inverted, and the first
// bit of the stream put in bit 0.
std::vector<Code> CanonicalCodes(const unsigned* bits, std::size_t count);

// The symbol whose code the stream bits `pattern` (first bit in bit 0) begin
// with, found by trying each code in turn; -1 when none fits.
template <std::size_t N> int DecodeByPrefix(unsigned pattern, const std::array<Code, N>& codes) {
    for (std::size_t s = 0; s < N; ++s) {
        if ((pattern & ((1u << codes[s].bits) - 1)) == codes[s].value) return static_cast<int>(s);
    }
    return -1;
}

} // namespace implode_format
