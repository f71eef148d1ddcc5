#pragma once
// The map tool's one UTF-8 decoder. It is strict: overlong forms, UTF-16
// surrogates (U+D800 to U+DFFF), code points above U+10FFFF, stray
// continuation bytes and sequences cut short are all refused.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace seedwright::utf8 {

// One character of UTF-8 text.
struct Character {
    char32_t code = 0;    // the code point; meaningless when not valid
    std::size_t size = 0; // bytes it takes (at least 1)
    bool valid = false;
};

// The character that starts at byte `at` of `text` (`at` < text.size()). A
// malformed sequence is one invalid character: a bad lead byte alone, or a
// lead byte with the continuation bytes that follow it, up to the first byte
// that does not continue it.
Character decodeAt(std::string_view text, std::size_t at);

// Every code point of `text`, or nullopt when any sequence is malformed.
std::optional<std::u32string> decode(std::string_view text);

// The UTF-8 form of one code point below U+10000 or above.
void append(std::string& out, char32_t code);

} // namespace seedwright::utf8
