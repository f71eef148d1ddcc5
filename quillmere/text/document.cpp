#include "text/document.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace quillmere::text {

namespace {

// Windows-1252 bytes 0x80-0x9F; the five bytes the code page leaves
// undefined map to the control character of the same number.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

const std::string kBom = "\xEF\xBB\xBF";

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 sequence at `i`; false on a malformed one (overlong
// forms, surrogates and values past U+10FFFF included).
bool nextCodePoint(const std::string& s, std::size_t& i, char32_t& c) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = b(i);
    int extra = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        c = lead;
        ++i;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, c = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, c = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, c = lead & 0x07, min = 0x10000;
    } else {
        return false;
    }
    if (i + static_cast<std::size_t>(extra) >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return false;
        c = (c << 6) | (b(i + k) & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(extra) + 1;
    return true;
}

std::string codePointName(char32_t c) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
    return name;
}

// Pairs of (old line, new line) that stay unchanged: the longest common
// subsequence of the lines between the common head and tail. Very large
// changed regions are treated as replaced whole rather than compared.
std::vector<std::pair<std::size_t, std::size_t>> matchLines(const std::vector<std::string>& from,
                                                            const std::vector<std::string>& to) {
    std::vector<std::pair<std::size_t, std::size_t>> matches;
    std::size_t head = 0;
    while (head < from.size() && head < to.size() && from[head] == to[head]) {
        matches.emplace_back(head, head);
        ++head;
    }
    std::size_t tail = 0;
    while (tail < from.size() - head && tail < to.size() - head &&
           from[from.size() - 1 - tail] == to[to.size() - 1 - tail])
        ++tail;
    const std::size_t a = from.size() - head - tail;
    const std::size_t b = to.size() - head - tail;
    constexpr std::size_t kMaxCells = std::size_t(4) << 20;
    if (a > 0 && b > 0 && a * b <= kMaxCells) {
        // lcs[i][j]: length of the common subsequence of from[head+i..] and to[head+j..].
        const std::size_t w = b + 1;
        std::vector<std::uint16_t> lcs((a + 1) * w, 0);
        for (std::size_t i = a; i-- > 0;)
            for (std::size_t j = b; j-- > 0;)
                lcs[i * w + j] = from[head + i] == to[head + j]
                                     ? static_cast<std::uint16_t>(lcs[(i + 1) * w + j + 1] + 1)
                                     : std::max(lcs[(i + 1) * w + j], lcs[i * w + j + 1]);
        for (std::size_t i = 0, j = 0; i < a && j < b;) {
            if (from[head + i] == to[head + j]) {
                matches.emplace_back(head + i, head + j);
                ++i, ++j;
            } else if (lcs[(i + 1) * w + j] >= lcs[i * w + j + 1]) {
                ++i;
            } else {
                ++j;
            }
        }
    }
    for (std::size_t k = tail; k-- > 0;)
        matches.emplace_back(from.size() - 1 - k, to.size() - 1 - k);
    return matches;
}

} // namespace

const char* endingBytes(LineEnding ending) {
    switch (ending) {
    case LineEnding::Lf:
        return "\n";
    case LineEnding::CrLf:
        return "\r\n";
    case LineEnding::Cr:
        return "\r";
    case LineEnding::None:
        break;
    }
    return "";
}

bool isValidUtf8(const std::string& bytes) {
    char32_t c = 0;
    for (std::size_t i = 0; i < bytes.size();)
        if (!nextCodePoint(bytes, i, c)) return false;
    return true;
}

std::string windows1252ToUtf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        appendUtf8(out, b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char32_t(b));
    }
    return out;
}

std::optional<std::string> utf8ToWindows1252(const std::string& utf8, std::string* bad) {
    std::string out;
    out.reserve(utf8.size());
    char32_t c = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        if (!nextCodePoint(utf8, i, c)) {
            if (bad) *bad = "a malformed character";
            return std::nullopt;
        }
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += static_cast<char>(c);
            continue;
        }
        const auto found = std::find(kHigh.begin(), kHigh.end(), c);
        if (found == kHigh.end()) {
            if (bad) *bad = codePointName(c);
            return std::nullopt;
        }
        out += static_cast<char>(0x80 + (found - kHigh.begin()));
    }
    return out;
}

TextDocument::TextDocument() : lines_(1) {}

TextDocument TextDocument::fromBytes(const std::string& bytes) {
    TextDocument d;
    d.lines_.clear();
    std::string body = bytes;
    if (isValidUtf8(bytes)) {
        d.encoding_ = Encoding::Utf8;
        if (body.compare(0, kBom.size(), kBom) == 0) {
            d.byteOrderMark_ = true;
            body.erase(0, kBom.size());
        }
    } else {
        d.encoding_ = Encoding::Windows1252;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = body.find_first_of("\r\n", start);
        Line line;
        line.bytes = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
        line.text = d.encoding_ == Encoding::Utf8 ? line.bytes : windows1252ToUtf8(line.bytes);
        if (end == std::string::npos) {
            d.lines_.push_back(std::move(line));
            break;
        }
        if (body[end] == '\n') {
            line.ending = LineEnding::Lf;
            start = end + 1;
        } else if (end + 1 < body.size() && body[end + 1] == '\n') {
            line.ending = LineEnding::CrLf;
            start = end + 2;
        } else {
            line.ending = LineEnding::Cr;
            start = end + 1;
        }
        d.lines_.push_back(std::move(line));
    }
    return d;
}

std::vector<std::string> TextDocument::texts() const {
    std::vector<std::string> out;
    out.reserve(lines_.size());
    for (const Line& l : lines_)
        out.push_back(l.text);
    return out;
}

LineEnding TextDocument::commonEnding() const {
    std::size_t lf = 0, crlf = 0, cr = 0;
    for (const Line& l : lines_) {
        lf += l.ending == LineEnding::Lf;
        crlf += l.ending == LineEnding::CrLf;
        cr += l.ending == LineEnding::Cr;
    }
    if (crlf > lf && crlf >= cr) return LineEnding::CrLf;
    if (cr > lf && cr > crlf) return LineEnding::Cr;
    return LineEnding::Lf;
}

std::string TextDocument::originalBytes() const {
    std::string out = byteOrderMark_ ? kBom : std::string();
    for (const Line& l : lines_)
        out += l.bytes + endingBytes(l.ending);
    return out;
}

std::optional<std::string> TextDocument::encode(const std::string& utf8,
                                                std::string& problem) const {
    if (encoding_ == Encoding::Utf8) {
        if (!isValidUtf8(utf8)) {
            problem = "The text holds a malformed character. Nothing was saved.";
            return std::nullopt;
        }
        return utf8;
    }
    std::string bad;
    auto bytes = utf8ToWindows1252(utf8, &bad);
    if (!bytes)
        problem = "The text holds a character that cannot be written in the file's encoding "
                  "(Windows-1252): " +
                  bad + ". Nothing was saved.";
    return bytes;
}

Encoded TextDocument::save(const std::vector<std::string>& edited) const {
    const std::vector<std::string> old = texts();
    if (edited == old) return {originalBytes(), {}};
    std::vector<std::string> to = edited;
    if (to.empty()) to.emplace_back();

    struct Out {
        std::string bytes;
        LineEnding ending;
    };
    std::vector<Out> out;
    out.reserve(to.size());
    const LineEnding common = commonEnding();
    std::string problem;
    // Lines of `to` from `first` to `last` (excluded) replace the lines of
    // the file from `oldFirst` on: each takes the ending of the line it
    // replaced, the ones beyond take the common ending.
    auto replace = [&](std::size_t first, std::size_t last, std::size_t oldFirst,
                       std::size_t oldLast) {
        for (std::size_t k = first; k < last; ++k) {
            auto bytes = encode(to[k], problem);
            if (!bytes) return false;
            const std::size_t replaced = oldFirst + (k - first);
            out.push_back({*bytes, replaced < oldLast ? lines_[replaced].ending : common});
        }
        return true;
    };
    std::size_t nextOld = 0, nextNew = 0;
    for (const auto& [o, n] : matchLines(old, to)) {
        if (!replace(nextNew, n, nextOld, o)) return {std::nullopt, problem};
        out.push_back({lines_[o].bytes, lines_[o].ending});
        nextOld = o + 1;
        nextNew = n + 1;
    }
    if (!replace(nextNew, to.size(), nextOld, lines_.size())) return {std::nullopt, problem};

    // Every line but the last ends; the last one ends the file.
    std::string bytes = byteOrderMark_ ? kBom : std::string();
    for (std::size_t k = 0; k < out.size(); ++k) {
        LineEnding ending = out[k].ending;
        if (k + 1 == out.size())
            ending = LineEnding::None;
        else if (ending == LineEnding::None)
            ending = common;
        bytes += out[k].bytes;
        bytes += endingBytes(ending);
    }
    return {bytes, {}};
}

} // namespace quillmere::text
