// A small implode encoder for tests and benchmarks only, written from the
// format description: it produces streams that pellwick's
// decoder must read back. Its codes come from format_codes.h, the tests' own
// copy of the format's tables, never from the decoder's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace implode_test {

using Bytes = std::vector<unsigned char>;

enum class LiteralMode : unsigned char { kBinary = 0, kAscii = 1 };

// One step of a stream: a literal byte, or a repetition of `length` (2 to
// 518) bytes from `distance` (1 to 64 << B; 1 to 256 for length 2) back.
struct Token {
    bool repeat = false;
    unsigned char byte = 0;
    unsigned length = 0;
    unsigned distance = 0;

    static Token Literal(unsigned char b) { return Token{false, b, 0, 0}; }
    static Token Repeat(unsigned length, unsigned distance) {
        return Token{true, 0, length, distance};
    }
};

// Writes a stream token by token, with full control of where its bits fall.
class StreamEncoder {
  public:
    // Writes the literal mode byte and the dictionary size byte (any values,
    // also invalid ones, so that tests can build damaged headers).
    StreamEncoder(LiteralMode mode, unsigned dictBits);
    StreamEncoder(unsigned modeByte, unsigned dictByte);

    void Literal(unsigned char byte);
    void Repeat(unsigned length, unsigned distance);
    void Add(const Token& token);
    void EndMarker();
    // Raw bits, least significant first (for damaged or odd streams).
    void Bits(std::uint32_t value, unsigned count);

    // Bits written after the two header bytes so far.
    std::size_t BitCount() const { return bitCount_; }
    // The stream, the last byte padded with zero bits.
    Bytes Finish() const;

  private:
    Bytes bytes_;
    std::size_t bitCount_ = 0;
    bool ascii_ = false;
    unsigned dictBits_ = 0;
};

// The decoder refuses a stream whose first read brings 4 bytes or fewer
// (result 3), and an empty output's stream is exactly 4 bytes (header and end
// marker). Zero bytes after the end marker are ignored, so a stream is padded
// with them to 5 bytes.
Bytes PadToFive(Bytes stream);

// A whole stream from tokens, with the end marker unless told otherwise,
// padded to at least 5 bytes.
Bytes EncodeTokens(LiteralMode mode, unsigned dictBits, const std::vector<Token>& tokens,
                   bool withEndMarker = true);

// Greedy LZ77 with hash chains: repetitions of 3 to 518 bytes within the
// window (1024, 2048 or 4096 bytes for B = 4, 5, 6), of 2 bytes within 256.
std::vector<Token> FindTokens(std::span<const unsigned char> data, unsigned dictBits,
                              unsigned maxChain = 16);

// FindTokens + EncodeTokens (so also padded to at least 5 bytes).
Bytes Compress(std::span<const unsigned char> data, LiteralMode mode, unsigned dictBits,
               unsigned maxChain = 16);

// The "PK01" container around a stream.
Bytes MakeContainer(std::span<const unsigned char> stream, std::uint32_t storedSize,
                    std::uint32_t unused = 0);

} // namespace implode_test
