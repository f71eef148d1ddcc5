/*
 * Turns a size and a seed into a buffer of exactly that many bytes. Each Make function starts a
 * Random of its own and draws from it until the buffer is full, and the helpers take that same
 * generator by reference. A draw moves the generator's state on, so adding, dropping or moving one
 * changes the bytes that follow for the same seed.
 */
#include "sample_data.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace implode_test {

// The state is a plain counter that wraps; only the copy z is mixed. The mixing can be undone step
// by step, so different states never give the same result, and a seed of 0 works like the others.
std::uint64_t Random::Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

namespace {

constexpr std::array<const char*, 64> kWords{
    "the",     "of",      "and",     "to",     "a",       "in",      "is",      "that",
    "for",     "it",      "as",      "with",   "was",     "on",      "be",      "by",
    "army",    "river",   "castle",  "march",  "north",   "south",   "gold",    "stone",
    "wood",    "village", "archer",  "knight", "siege",   "tower",   "wall",    "gate",
    "player",  "ally",    "enemy",   "trade",  "harbour", "forest",  "hill",    "bridge",
    "winter",  "harvest", "banner",  "scout",  "priest",  "market",  "road",    "keep",
    "attack",  "defend",  "gather",  "build",  "retreat", "supply",  "camp",    "border",
    "swiftly", "slowly",  "quietly", "before", "after",   "between", "against", "beyond",
};

void AppendProse(std::string& s, Random& r) {
    const unsigned words = 6 + r.Below(14);
    for (unsigned w = 0; w < words; ++w) {
        // The first 16 words get extra weight: about one pick in four is held to them. The index
        // is at most 15 + 47 = 62, inside the table.
        std::string word = kWords[r.Below(16) + (r.Below(4) == 0 ? 0 : r.Below(48))];
        if (w == 0) word[0] = static_cast<char>(word[0] - 'a' + 'A');
        s += word;
        if (w + 1 < words) s += r.Below(12) == 0 ? ", " : " ";
    }
    s += r.Below(5) == 0 ? "!\r\n" : ".\r\n";
}

void AppendScript(std::string& s, Random& r) {
    static constexpr std::array<const char*, 8> kVerbs{"attack", "defend",  "gather", "build",
                                                       "patrol", "retreat", "scout",  "trade"};
    s += "unit_";
    s += std::to_string(r.Below(400));
    s += ".order(";
    s += kVerbs[r.Below(8)];
    s += ", x=";
    s += std::to_string(r.Below(256));
    s += ", y=";
    s += std::to_string(r.Below(256));
    s += ");  // priority ";
    s += std::to_string(r.Below(10));
    s += "\r\n";
}

// Low byte first on any host: 0x01020304 goes in as 04 03 02 01.
void Put32(std::vector<unsigned char>& v, std::uint32_t x) {
    for (int b = 0; b < 4; ++b)
        v.push_back(static_cast<unsigned char>(x >> (8 * b)));
}

} // namespace

std::vector<unsigned char> MakeText(std::size_t size, std::uint64_t seed) {
    Random r(seed);
    std::string s;
    s.reserve(size + 256);
    while (s.size() < size) {
        if (r.Below(3) == 0) {
            AppendScript(s, r);
        } else {
            AppendProse(s, r);
        }
    }
    // The last line may run past the size, so the text can end inside a word or between CR and LF.
    s.resize(size);
    return {s.begin(), s.end()};
}

std::vector<unsigned char> MakeBinary(std::size_t size, std::uint64_t seed) {
    Random r(seed);
    std::vector<unsigned char> v;
    v.reserve(size + 64);
    std::uint32_t id = r.Below(1000);
    while (v.size() < size) {
        const unsigned kind = r.Below(16);
        // Of 16 draws about 11 are records, 2 runs, 2 rows and 1 noise.
        if (kind < 11) { // a 24-byte game record
            Put32(v, id++);
            Put32(v, r.Below(8) | 0x100u * r.Below(4));
            Put32(v, 1000 + r.Below(64) * 25);
            // Eighths are exact in a float: 0 to 124.875. memcpy hands over the bit pattern, not a
            // converted number.
            float f = static_cast<float>(r.Below(1000)) / 8.0f;
            std::uint32_t bits;
            std::memcpy(&bits, &f, 4);
            Put32(v, bits);
            Put32(v, 0);
            Put32(v, 0xFFFFFFFFu);
        } else if (kind < 13) { // a run of one byte
            v.insert(v.end(), 16 + r.Below(600), static_cast<unsigned char>(r.Below(3) * 0x7F));
        } else if (kind < 15) { // a small palette image row
            const unsigned n = 64 + r.Below(192);
            for (unsigned i = 0; i < n; ++i)
                v.push_back(static_cast<unsigned char>(r.Below(6) * 40));
        } else { // noise
            const unsigned n = 32 + r.Below(256);
            for (unsigned i = 0; i < n; ++i)
                v.push_back(static_cast<unsigned char>(r.Next()));
        }
    }
    v.resize(size);
    return v;
}

std::vector<unsigned char> MakeNoise(std::size_t size, std::uint64_t seed) {
    Random r(seed);
    std::vector<unsigned char> v(size);
    for (auto& b : v)
        b = static_cast<unsigned char>(r.Next() >> 56);
    return v;
}

std::vector<unsigned char> MakeMixed(std::size_t size, std::uint64_t seed) {
    Random r(seed);
    std::vector<unsigned char> v;
    v.reserve(size);
    // Pieces get seeds of their own: with seed 3 they are 3001, 3002 and so on.
    std::uint64_t part = seed * 1000;
    while (v.size() < size) {
        // At most 64095 bytes, and cut to what is left, so no resize is needed at the end.
        const std::size_t n = std::min<std::size_t>(size - v.size(), 4096 + r.Below(60000));
        const auto chunk = r.Below(2) == 0 ? MakeText(n, ++part) : MakeBinary(n, ++part);
        v.insert(v.end(), chunk.begin(), chunk.end());
    }
    return v;
}

} // namespace implode_test
