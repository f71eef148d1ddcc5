/*
 * Holds the code tables the tests decode with: length and distance codes as listed values, literal
 * codes worked out from their bit lengths by CanonicalCodes. Every code value has its first bit in
 * the stream at bit 0, so it can be compared directly with bits peeked from the stream.
 */
#include "format_codes.h"

#include <algorithm>
#include <numeric>

namespace implode_format {

// Each row is code value, code bits, extra bits, base. A base is the previous base plus 2^extra of
// that row, as in 14 + 2^3 = 22, so the ranges join without gaps.
const std::array<LengthSymbol, 16> kLengthSymbols{{
    {{0x05, 3}, 0, 0},
    {{0x03, 2}, 0, 1},
    {{0x01, 3}, 0, 2},
    {{0x06, 3}, 0, 3},
    {{0x0A, 4}, 0, 4},
    {{0x02, 4}, 0, 5},
    {{0x0C, 4}, 0, 6},
    {{0x14, 5}, 0, 7},
    {{0x04, 5}, 1, 8},
    {{0x18, 5}, 2, 10},
    {{0x08, 5}, 3, 14},
    {{0x30, 6}, 4, 22},
    {{0x10, 6}, 5, 38},
    {{0x20, 6}, 6, 70},
    {{0x40, 7}, 7, 134},
    {{0x00, 7}, 8, 262},
}};

namespace {

// The printed distance codes in symbol order; their lengths go by ranges of
// symbols: 2 (symbol 0), 4 (1-2), 5 (3-6), 6 (7-21), 7 (22-47), 8 (48-63).
constexpr unsigned kPrintedDistance[64] = {
    0x03, 0x0D, 0x05, 0x19, 0x09, 0x11, 0x01, 0x3E, 0x1E, 0x2E, 0x0E, 0x36, 0x16, 0x26, 0x06, 0x3A,
    0x1A, 0x2A, 0x0A, 0x32, 0x12, 0x22, 0x42, 0x02, 0x7C, 0x3C, 0x5C, 0x1C, 0x6C, 0x2C, 0x4C, 0x0C,
    0x74, 0x34, 0x54, 0x14, 0x64, 0x24, 0x44, 0x04, 0x78, 0x38, 0x58, 0x18, 0x68, 0x28, 0x48, 0x08,
    0xF0, 0x70, 0xB0, 0x30, 0xD0, 0x50, 0x90, 0x10, 0xE0, 0x60, 0xA0, 0x20, 0xC0, 0x40, 0x80, 0x00};

std::array<Code, 64> DistanceCodes() {
    std::array<Code, 64> codes{};
    for (unsigned s = 0; s < 64; ++s) {
        const unsigned bits = s == 0 ? 2 : s <= 2 ? 4 : s <= 6 ? 5 : s <= 21 ? 6 : s <= 47 ? 7 : 8;
        codes[s] = {kPrintedDistance[s], bits};
    }
    return codes;
}

} // namespace

const std::array<Code, 64> kDistanceCodes = DistanceCodes();

// Indexed by byte value. Too few entries would still compile and leave zero lengths at the end.
const std::array<unsigned, 256> kLiteralBits{
#include "literal_lengths.inc"
};

// Returns the codes in symbol order, whatever order they were numbered in. Lengths 2, 1, 2 give
// the values 2, 1, 0.
std::vector<Code> CanonicalCodes(const unsigned* bits, std::size_t count) {
    // Symbols sorted by length, equal lengths keeping symbol order; each
    // takes the next number of its length, counting up from zero.
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return bits[a] < bits[b]; });
    std::vector<Code> codes(count);
    unsigned next = 0;
    unsigned previousBits = count > 0 ? bits[order[0]] : 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t s = order[i];
        // Sorting keeps the shift from going negative. For the distance lengths, symbol 0 has
        // number 0 in 2 bits, and symbol 1 gets (0 + 1) << 2 = 4 in 4 bits.
        if (i > 0) next = (next + 1) << (bits[s] - previousBits);
        previousBits = bits[s];
        // Written most significant bit first, inverted; read from bit 0 up.
        unsigned value = 0;
        for (unsigned b = 0; b < bits[s]; ++b) {
            // Number 4 in 4 bits is 0100, inverted 1011; with the first bit placed at bit 0 that
            // is 0x0D, the listed code of distance symbol 1.
            const unsigned bit = ~(next >> (bits[s] - 1 - b)) & 1u;
            value |= bit << b;
        }
        codes[s] = {value, bits[s]};
    }
    return codes;
}

const std::array<Code, 256>& LiteralCodes() {
    // Built once, on the first call; the returned reference stays valid afterwards.
    static const std::array<Code, 256> codes = [] {
        const std::vector<Code> made = CanonicalCodes(kLiteralBits.data(), kLiteralBits.size());
        std::array<Code, 256> a{};
        std::copy(made.begin(), made.end(), a.begin());
        return a;
    }();
    return codes;
}

} // namespace implode_format
