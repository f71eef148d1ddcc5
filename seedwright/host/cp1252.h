#pragma once
// Windows-1252, the single-byte code page in which the Name Editor treats
// every character of a search or replacement string as exactly one byte.

#include "host/bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace seedwright::cp1252 {

using seedwright::Byte;

// UTF-8 text to Windows-1252 bytes. nullopt when the text is not valid UTF-8
// or holds a character the code page cannot represent.
std::optional<std::string> fromUtf8(std::string_view utf8);

// Windows-1252 bytes to UTF-8 text. Every byte maps to a character; the five
// unassigned codes (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to U+0081 and so on.
std::string toUtf8(std::string_view bytes);

// The Unicode code point of one byte.
char32_t codePoint(Byte b);

// Upper-casing by the rules of the code page: a-z, the accented small
// letters 0xE0-0xFE (not 0xF7), s/z/oe with caron or ligature and y with
// diaeresis. Every other byte is returned unchanged.
Byte upper(Byte b);

} // namespace seedwright::cp1252
