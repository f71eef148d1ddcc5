/*
 * Turns bytes into an implode stream in two stages. FindTokens cuts the data into literals and
 * repetitions, and StreamEncoder writes each token as a flag bit followed by its codes. All output
 * after the two header bytes goes through Bits, which packs from bit 0 up, so every code table
 * here is stored with its first stream bit lowest. Both stages must get the same dictionary bits,
 * or the finder may return distances the encoder rejects.
 */
#include "implode_encoder.h"

#include "explode_tables.h" // the literal code lengths (data only)

#include <algorithm>
#include <array>
#include <stdexcept>

namespace implode_test {
namespace {

// Length symbols, from the format's table: code (first bit in bit 0), code
// length, extra bits, base of the length value (length - 2).
struct LengthCode {
    unsigned code, bits, extra, base;
};
// The ranges join without gaps: each base is the one before plus 2 to the power of that entry's
// extra bits, as in 14 + 8 = 22. Repeat relies on this rising order and on the base of 0 in the
// first entry.
constexpr std::array<LengthCode, 16> kLength{{
    {0x05, 3, 0, 0},
    {0x03, 2, 0, 1},
    {0x01, 3, 0, 2},
    {0x06, 3, 0, 3},
    {0x0A, 4, 0, 4},
    {0x02, 4, 0, 5},
    {0x0C, 4, 0, 6},
    {0x14, 5, 0, 7},
    {0x04, 5, 1, 8},
    {0x18, 5, 2, 10},
    {0x08, 5, 3, 14},
    {0x30, 6, 4, 22},
    {0x10, 6, 5, 38},
    {0x20, 6, 6, 70},
    {0x40, 7, 7, 134},
    {0x00, 7, 8, 262},
}};

// Distance symbols, from the format's list of codes and its code lengths.
constexpr std::array<unsigned, 64> kDistanceCode{
    0x03, 0x0D, 0x05, 0x19, 0x09, 0x11, 0x01, 0x3E, 0x1E, 0x2E, 0x0E, 0x36, 0x16, 0x26, 0x06, 0x3A,
    0x1A, 0x2A, 0x0A, 0x32, 0x12, 0x22, 0x42, 0x02, 0x7C, 0x3C, 0x5C, 0x1C, 0x6C, 0x2C, 0x4C, 0x0C,
    0x74, 0x34, 0x54, 0x14, 0x64, 0x24, 0x44, 0x04, 0x78, 0x38, 0x58, 0x18, 0x68, 0x28, 0x48, 0x08,
    0xF0, 0x70, 0xB0, 0x30, 0xD0, 0x50, 0x90, 0x10, 0xE0, 0x60, 0xA0, 0x20, 0xC0, 0x40, 0x80, 0x00};
// Small symbols, which stand for near distances, get the shorter codes.
constexpr unsigned DistanceBits(unsigned s) {
    return s == 0 ? 2 : s <= 2 ? 4 : s <= 6 ? 5 : s <= 21 ? 6 : s <= 47 ? 7 : 8;
}

// ASCII literal codes by the canonical rule: shorter codes first, equal
// lengths in byte order, bits inverted, the first bit of the stream in bit 0.
struct LiteralCodes {
    std::array<unsigned, 256> code{};
    std::array<unsigned, 256> bits{};
};
// Numbers the codes in order of length, then inverts and mirrors each one. The 4-bit canonical
// code 0001 becomes 1110 in stream order, and with its first bit in bit 0 that is stored as 7.
LiteralCodes BuildLiteralCodes() {
    LiteralCodes c;
    std::array<unsigned, 256> order{};
    for (unsigned v = 0; v < 256; ++v) {
        order[v] = v;
        c.bits[v] = pellwick::tables::kLiteralCodeBits[v];
    }
    // The sort must be stable: bytes of equal length have to stay in byte order, or they would
    // swap codes.
    std::stable_sort(order.begin(), order.end(),
                     [&](unsigned a, unsigned b) { return c.bits[a] < c.bits[b]; });
    unsigned canonical = 0;
    unsigned previousBits = c.bits[order[0]];
    for (unsigned i = 0; i < 256; ++i) {
        const unsigned v = order[i];
        // Moving to a longer length appends zero bits: after 0011 the next 5-bit code is (3 + 1)
        // << 1 = 01000. The sort keeps the shift from going negative.
        if (i > 0) canonical = (canonical + 1) << (c.bits[v] - previousBits);
        previousBits = c.bits[v];
        unsigned reversed = 0;
        for (unsigned b = 0; b < c.bits[v]; ++b) {
            // bit b of the inverted code, most significant first in the stream
            const unsigned bit = ~(canonical >> (c.bits[v] - 1 - b)) & 1u;
            reversed |= bit << b;
        }
        c.code[v] = reversed;
    }
    return c;
}
// Built on first use and then shared by all encoders.
const LiteralCodes& Literals() {
    static const LiteralCodes codes = BuildLiteralCodes();
    return codes;
}

} // namespace

StreamEncoder::StreamEncoder(LiteralMode mode, unsigned dictBits)
    : StreamEncoder(static_cast<unsigned>(mode), dictBits) {}

// Only a mode byte of 1 selects the ASCII codes; with any other value literals are written as
// plain 8 bits. bitCount_ starts at 0 although two bytes are already stored, so bit positions
// leave out the header.
StreamEncoder::StreamEncoder(unsigned modeByte, unsigned dictByte)
    : bytes_{static_cast<unsigned char>(modeByte), static_cast<unsigned char>(dictByte)},
      ascii_(modeByte == 1), dictBits_(dictByte) {}

// A new zero byte is added only when the last one is full, so unused high bits stay 0. With 3 bits
// already in the byte, Bits(5, 3) sets bits 3 and 5, which adds 0x28. A count of 0 writes nothing,
// which Repeat needs for symbols without extra bits; count must not exceed 32.
void StreamEncoder::Bits(std::uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        if (bitCount_ % 8 == 0) bytes_.push_back(0);
        if ((value >> i) & 1u) bytes_.back() |= static_cast<unsigned char>(1u << (bitCount_ % 8));
        ++bitCount_;
    }
}

void StreamEncoder::Literal(unsigned char byte) {
    Bits(0, 1);
    if (ascii_) {
        Bits(Literals().code[byte], Literals().bits[byte]);
    } else {
        Bits(byte, 8);
    }
}

void StreamEncoder::Repeat(unsigned length, unsigned distance) {
    if (length < 2 || length > 518) throw std::invalid_argument("length out of range");
    const unsigned value = length - 2;
    // Scans down to the last base that is not above the value. Length 20 gives value 18, which
    // stops at base 14 and leaves 4 for the 3 extra bits.
    unsigned s = 15;
    while (kLength[s].base > value)
        --s;
    Bits(1, 1);
    Bits(kLength[s].code, kLength[s].bits);
    Bits(value - kLength[s].base, kLength[s].extra);

    const unsigned lowBits = length == 2 ? 2 : dictBits_;
    if (distance < 1 || distance > (64u << lowBits)) {
        throw std::invalid_argument("distance out of range");
    }
    // The upper part picks the distance symbol and the low bits follow as they are. Distance 100
    // with 4 low bits gives d = 99, so symbol 6 and low bits 3.
    const unsigned d = distance - 1;
    const unsigned high = d >> lowBits;
    Bits(kDistanceCode[high], DistanceBits(high));
    Bits(d & ((1u << lowBits) - 1), lowBits);
}

void StreamEncoder::Add(const Token& token) {
    if (token.repeat) {
        Repeat(token.length, token.distance);
    } else {
        Literal(token.byte);
    }
}

// Sixteen bits that would otherwise mean length 519, which is why Repeat stops at 518.
void StreamEncoder::EndMarker() {
    Bits(1, 1);
    Bits(kLength[15].code, kLength[15].bits);
    Bits(0xFF, 8);
}

// Returns a copy, so more tokens can be added afterwards.
Bytes StreamEncoder::Finish() const {
    return bytes_;
}

Bytes PadToFive(Bytes stream) {
    if (stream.size() < 5) stream.resize(5, 0);
    return stream;
}

Bytes EncodeTokens(LiteralMode mode, unsigned dictBits, const std::vector<Token>& tokens,
                   bool withEndMarker) {
    StreamEncoder e(mode, dictBits);
    for (const Token& t : tokens)
        e.Add(t);
    if (withEndMarker) e.EndMarker();
    return PadToFive(e.Finish());
}

// At each position it takes the longest match found and never looks ahead for a better one.
// Positions are kept as int, so the data must be small enough for its indexes to fit. A maxChain
// of 0 leaves only the 2-byte matches.
std::vector<Token> FindTokens(std::span<const unsigned char> data, unsigned dictBits,
                              unsigned maxChain) {
    constexpr unsigned kHashBits = 15;
    constexpr int kNone = -1;
    const std::size_t window = std::size_t{64} << dictBits;
    const std::size_t n = data.size();
    std::vector<int> head(std::size_t{1} << kHashBits, kNone);
    std::vector<int> prev(window, kNone); // previous position with the same hash, by pos % window
    std::vector<int> pairHead(65536, kNone); // last position of each 2-byte pair
    // Reads three bytes, so the caller must make sure that i + 2 is inside the data. Different
    // triples may share a hash; the byte comparison in the search sorts them out.
    auto hash3 = [&](std::size_t i) {
        const std::uint32_t v = data[i] | data[i + 1] << 8 | data[i + 2] << 16;
        return (v * 2654435761u) >> (32 - kHashBits);
    };
    // Must run after the search for the same position, or that position would match itself at
    // distance 0. Near the end a position enters only the tables it has enough bytes for.
    auto insert = [&](std::size_t i) {
        if (i + 3 <= n) {
            const std::uint32_t h = hash3(i);
            prev[i % window] = head[h];
            head[h] = static_cast<int>(i);
        }
        if (i + 2 <= n) pairHead[data[i] | data[i + 1] << 8] = static_cast<int>(i);
    };

    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < n) {
        std::size_t bestLength = 0;
        std::size_t bestDistance = 0;
        const std::size_t maxLength = std::min<std::size_t>(518, n - i);
        if (maxLength >= 3) {
            int candidate = head[hash3(i)];
            for (unsigned chain = 0; chain < maxChain && candidate != kNone; ++chain) {
                const std::size_t c = static_cast<std::size_t>(candidate);
                if (i - c > window) break;
                std::size_t len = 0;
                // The match may run past i into the bytes being coded, so "aaaa" becomes one
                // literal and a repetition of length 3 at distance 1.
                while (len < maxLength && data[c + len] == data[i + len])
                    ++len;
                // The chain runs from near to far, so a strict comparison keeps the nearest of
                // equally long matches.
                if (len > bestLength) {
                    bestLength = len;
                    bestDistance = i - c;
                    if (len == maxLength) break;
                }
                const int next = prev[c % window];
                if (next >= candidate) break; // the ring slot was reused
                candidate = next;
            }
        }
        // Discards short results of the chain search, because a 2-byte match from there may lie
        // too far back: distance 300 can't be coded for length 2. The pair table holds just the
        // latest position, which is the nearest.
        if (bestLength < 3 && maxLength >= 2) {
            bestLength = 0;
            const int p = pairHead[data[i] | data[i + 1] << 8];
            if (p != kNone && i - static_cast<std::size_t>(p) <= 256) {
                bestLength = 2;
                bestDistance = i - static_cast<std::size_t>(p);
            }
        }
        if (bestLength >= 2) {
            tokens.push_back(Token::Repeat(static_cast<unsigned>(bestLength),
                                           static_cast<unsigned>(bestDistance)));
            // Every covered position is entered, so that later matches can start inside this
            // repetition.
            for (std::size_t k = 0; k < bestLength; ++k)
                insert(i + k);
            i += bestLength;
        } else {
            tokens.push_back(Token::Literal(data[i]));
            insert(i);
            ++i;
        }
    }
    return tokens;
}

Bytes Compress(std::span<const unsigned char> data, LiteralMode mode, unsigned dictBits,
               unsigned maxChain) {
    StreamEncoder e(mode, dictBits);
    for (const Token& t : FindTokens(data, dictBits, maxChain))
        e.Add(t);
    e.EndMarker();
    return PadToFive(e.Finish());
}

// Puts a 12-byte header before the stream: four letters, then two 32-bit fields with the lowest
// byte first, so 0x1234 is stored as 34 12 00 00. storedSize is written as given and not compared
// with the stream, so tests can pass any value.
Bytes MakeContainer(std::span<const unsigned char> stream, std::uint32_t storedSize,
                    std::uint32_t unused) {
    Bytes out{'P', 'K', '0', '1'};
    for (std::uint32_t field : {storedSize, unused}) {
        for (int b = 0; b < 4; ++b)
            out.push_back(static_cast<unsigned char>(field >> (8 * b)));
    }
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

} // namespace implode_test
