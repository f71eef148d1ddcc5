/*
 * Turns UTF-8 into code points and back. decodeAt judges one sequence and tells how many bytes it
 * covers, decode steps through a text by those sizes and gives up at the first invalid one, and
 * append does the reverse for a single code point.
 */
#include "host/utf8.h"

namespace seedwright::utf8 {

Character decodeAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    std::size_t extra = 0;
    char32_t code = 0;
    char32_t least = 0; // the smallest code point of a sequence this long
    if (lead < 0x80) return {lead, 1, true};
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        code = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        code = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        code = lead & 0x07;
        least = 0x10000;
    } else if (lead == 0xC0 || lead == 0xC1) {
        // `least` stays 0 here, which marks the sequence as invalid in the final check.
        extra = 1; // always overlong; taken with its continuation byte
    } else {
        return {lead, 1, false}; // a continuation byte or 0xF5 to 0xFF
    }
    std::size_t size = 1;
    for (; size <= extra; ++size) {
        // The size stops before the byte that does not fit: E2 82 41 gives size 2, so a caller can
        // go on at 41.
        if (at + size >= text.size() || (byte(at + size) & 0xC0) != 0x80) return {0, size, false};
        // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
        code = (code << 6) | (byte(at + size) & 0x3F);
    }
    const bool valid =
        least != 0 && code >= least && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    return {code, size, valid};
}

std::optional<std::u32string> decode(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Character c = decodeAt(text, i);
        if (!c.valid) return std::nullopt;
        out += c.code;
        i += c.size;
    }
    return out;
}

// Does no checking: a surrogate passed in is written as three bytes that decodeAt refuses.
void append(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace seedwright::utf8
