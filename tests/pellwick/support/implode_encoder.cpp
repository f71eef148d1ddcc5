/*
 * Turns literal bytes and repetitions into an imploded bit stream behind a two-byte header, and
 * finds those repetitions in raw data. The body of the stream is written through Bits alone: the
 * methods above it split their values into flags, codes and extra bits and hand them over in
 * reading order. FindTokens makes the token list that Compress feeds through one encoder, ends
 * with the marker and pads to five bytes. The mode and window size are fixed at construction, and
 * the running bit count decides where the next bit lands.
 */
#include "implode_encoder.h"

#include "format_codes.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace implode_test {

using implode_format::Code;
using implode_format::kDistanceCodes;
using implode_format::kLengthSymbols;

StreamEncoder::StreamEncoder(LiteralMode mode, unsigned dictBits)
    : StreamEncoder(static_cast<unsigned>(mode), dictBits) {}

StreamEncoder::StreamEncoder(unsigned modeByte, unsigned dictByte)
    : bytes_{static_cast<unsigned char>(modeByte), static_cast<unsigned char>(dictByte)},
      ascii_(modeByte == 1), dictBits_(dictByte) {}

// The two header bytes are whole bytes, so bitCount_ modulo 8 is also the place inside the last
// byte. At 0 a fresh zero byte is opened, which is why just the set bits need writing. A count of
// 0 writes nothing.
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
        const Code& code = implode_format::LiteralCodes()[byte];
        Bits(code.value, code.bits);
    } else {
        Bits(byte, 8);
    }
}

void StreamEncoder::Repeat(unsigned length, unsigned distance) {
    if (length < 2 || length > 518) throw std::invalid_argument("length out of range");
    const unsigned value = length - 2;
    // Length 518 gives value 516, which is symbol 15 with base 262 and extra bits 254; 255 there
    // is the end marker. The walk down relies on symbol 0 having base 0 to stop.
    unsigned s = 15;
    while (kLengthSymbols[s].base > value)
        --s;
    Bits(1, 1);
    Bits(kLengthSymbols[s].code.value, kLengthSymbols[s].code.bits);
    Bits(value - kLengthSymbols[s].base, kLengthSymbols[s].extra);

    // Distance 300 with 4 low bits becomes 299: high part 18, low part 11. Length 2 has 2 low bits
    // whatever the window, so its limit is 64 * 4 = 256.
    const unsigned lowBits = length == 2 ? 2 : dictBits_;
    if (distance < 1 || distance > (64u << lowBits)) {
        throw std::invalid_argument("distance out of range");
    }
    const unsigned d = distance - 1;
    const unsigned high = d >> lowBits;
    Bits(kDistanceCodes[high].value, kDistanceCodes[high].bits);
    Bits(d & ((1u << lowBits) - 1), lowBits);
}

void StreamEncoder::Add(const Token& token) {
    if (token.repeat) {
        Repeat(token.length, token.distance);
    } else {
        Literal(token.byte);
    }
}

void StreamEncoder::EndMarker() {
    Bits(1, 1);
    Bits(kLengthSymbols[15].code.value, kLengthSymbols[15].code.bits);
    Bits(implode_format::kEndLengthValue - kLengthSymbols[15].base, kLengthSymbols[15].extra);
}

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

std::vector<Token> FindTokens(std::span<const unsigned char> data, unsigned dictBits,
                              unsigned maxChain) {
    constexpr unsigned kHashBits = 15;
    constexpr int kNone = -1;
    const std::size_t window = std::size_t{64} << dictBits;
    const std::size_t n = data.size();
    std::vector<int> head(std::size_t{1} << kHashBits, kNone);
    std::vector<int> prev(window, kNone); // previous position with the same hash, by pos % window
    std::vector<int> pairHead(65536, kNone); // last position of each 2-byte pair
    auto hash3 = [&](std::size_t i) {
        const std::uint32_t v = data[i] | data[i + 1] << 8 | data[i + 2] << 16;
        return (v * 2654435761u) >> (32 - kHashBits);
    };
    // To be called for a position after it has been searched, or the search would find the
    // position itself at distance 0. The last two positions have no 3-byte hash and the last one
    // has no pair.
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
                // The match may run past i into the bytes it produces: "aaaa" becomes the literal
                // a and a repetition of 3 from distance 1.
                while (len < maxLength && data[c + len] == data[i + len])
                    ++len;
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
        if (bestLength < 3 && maxLength >= 2) {
            // A 2-byte match from the chain may lie farther back than the 256 that length 2 can
            // reach, so it is dropped and the latest place of the pair is tried.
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
            // Positions inside the repetition are entered too, so that later matches can start
            // there.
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

Bytes MakeContainer(std::span<const unsigned char> stream, std::uint32_t storedSize,
                    std::uint32_t unused) {
    Bytes out{'P', 'K', '0', '1'};
    for (std::uint32_t field : {storedSize, unused}) {
        // Low byte first: 0x1234 goes out as 34 12 00 00.
        for (int b = 0; b < 4; ++b)
            out.push_back(static_cast<unsigned char>(field >> (8 * b)));
    }
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

} // namespace implode_test
