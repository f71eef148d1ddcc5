/*
 * Converts text between UTF-8 and Windows-1252 and upper-cases single bytes. Both directions rest
 * on one table for 0x80-0x9F; all other bytes equal their code points. Conversion to bytes is all
 * or nothing, while conversion to UTF-8 accepts every byte.
 */
#include "host/cp1252.h"

#include "host/utf8.h"

#include <array>

namespace seedwright::cp1252 {

namespace {

// Code points of 0x80-0x9F; the unassigned codes keep their C1 value.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Searches the table in reverse: the euro sign U+20AC sits at index 0 and gives 0x80. U+0080
// itself is not in the table and has no byte.
std::optional<Byte> byteFor(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<Byte>(cp);
    for (std::size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == cp) return static_cast<Byte>(0x80 + i);
    return std::nullopt;
}

} // namespace

char32_t codePoint(Byte b) {
    if (b >= 0x80 && b < 0xA0) return kHighControls[b - 0x80];
    return b;
}

std::optional<std::string> fromUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const utf8::Character c = utf8::decodeAt(utf8, i);
        // One bad sequence rejects the whole text, so no partial result gets out.
        if (!c.valid) return std::nullopt;
        const auto b = byteFor(c.code);
        if (!b) return std::nullopt;
        out += static_cast<char>(*b);
        i += c.size;
    }
    return out;
}

std::string toUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes)
        utf8::append(out, codePoint(static_cast<Byte>(c)));
    return out;
}

Byte upper(Byte b) {
    if (b >= 'a' && b <= 'z') return static_cast<Byte>(b - 0x20);
    // Without the exception the division sign 0xF7 would become the multiplication sign 0xD7. 0xFF
    // is handled below, since subtracting 0x20 would give 0xDF, the sharp s.
    if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return static_cast<Byte>(b - 0x20);
    switch (b) {
    case 0x9A:
        return 0x8A; // s caron
    case 0x9C:
        return 0x8C; // oe
    case 0x9E:
        return 0x8E; // z caron
    case 0xFF:
        return 0x9F; // y diaeresis
    default:
        return b;
    }
}

} // namespace seedwright::cp1252
