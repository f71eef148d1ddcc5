#include "text/document.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string_view>
#include <unordered_map>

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

// --- Line matching -------------------------------------------------------
//
// The pairs (old line, new line) that a save keeps as they were. The lines
// are matched in ranges, each worked on in turn from a stack:
//   1. the equal lines at the range's head and tail are pairs;
//   2. lines that occur exactly once in the old part and once in the new
//      part are anchors: the longest run of them in the same order on both
//      sides are pairs, and the gaps between them are ranges of their own;
//   3. a range without such lines is matched by the longest common
//      subsequence when it is small, else by walking both sides with the
//      positions of each line's text (the next occurrence at or after the
//      current old line).
// Every step is linear in the range (the anchors' run: n log n), so files
// of any size are matched in time proportional to their lines in practice;
// lines are compared by hash first and by their text on a hash match.

using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;

struct Range {
    std::size_t oldFirst, oldLast, newFirst, newLast; // half-open
};

class LineMatcher {
  public:
    LineMatcher(const std::vector<std::string>& from, const std::vector<std::string>& to)
        : from_(from), to_(to), fromHash_(hashes(from)), toHash_(hashes(to)) {}

    Pairs run() {
        std::vector<Range> pending{{0, from_.size(), 0, to_.size()}};
        while (!pending.empty()) {
            Range r = pending.back();
            pending.pop_back();
            match(r, pending);
        }
        std::sort(pairs_.begin(), pairs_.end());
        return std::move(pairs_);
    }

  private:
    static std::vector<std::size_t> hashes(const std::vector<std::string>& lines) {
        std::vector<std::size_t> out;
        out.reserve(lines.size());
        for (const std::string& line : lines)
            out.push_back(std::hash<std::string_view>{}(line));
        return out;
    }

    bool same(std::size_t o, std::size_t n) const {
        return fromHash_[o] == toHash_[n] && from_[o] == to_[n];
    }

    void match(Range r, std::vector<Range>& pending) {
        while (r.oldFirst < r.oldLast && r.newFirst < r.newLast && same(r.oldFirst, r.newFirst))
            pairs_.emplace_back(r.oldFirst++, r.newFirst++);
        while (r.oldFirst < r.oldLast && r.newFirst < r.newLast &&
               same(r.oldLast - 1, r.newLast - 1))
            pairs_.emplace_back(--r.oldLast, --r.newLast);
        if (r.oldFirst == r.oldLast || r.newFirst == r.newLast) return;
        if (anchor(r, pending)) return;
        const std::size_t a = r.oldLast - r.oldFirst, b = r.newLast - r.newFirst;
        if (a * b <= kMaxCells)
            commonSubsequence(r);
        else
            walk(r);
    }

    // Step 2; false when the range has no line unique on both sides.
    bool anchor(const Range& r, std::vector<Range>& pending) {
        struct Seen {
            std::size_t oldCount = 0, newCount = 0, oldAt = 0, newAt = 0;
        };
        std::unordered_map<std::string_view, Seen> seen;
        seen.reserve((r.oldLast - r.oldFirst) + (r.newLast - r.newFirst));
        for (std::size_t o = r.oldFirst; o < r.oldLast; ++o) {
            Seen& s = seen[from_[o]];
            ++s.oldCount;
            s.oldAt = o;
        }
        for (std::size_t n = r.newFirst; n < r.newLast; ++n) {
            const auto found = seen.find(to_[n]);
            if (found == seen.end()) continue;
            ++found->second.newCount;
            found->second.newAt = n;
        }
        // The unique pairs in old order; their longest run that rises in new
        // order too (patience sorting).
        std::vector<std::pair<std::size_t, std::size_t>> unique;
        for (std::size_t o = r.oldFirst; o < r.oldLast; ++o) {
            const Seen& s = seen.find(from_[o])->second;
            if (s.oldCount == 1 && s.newCount == 1) unique.emplace_back(o, s.newAt);
        }
        if (unique.empty()) return false;
        std::vector<std::size_t> tops;                           // per pile: index into unique
        std::vector<std::size_t> below(unique.size(), SIZE_MAX); // the pair before it in the run
        for (std::size_t i = 0; i < unique.size(); ++i) {
            const auto pile = std::lower_bound(
                tops.begin(), tops.end(), unique[i].second,
                [&](std::size_t top, std::size_t newAt) { return unique[top].second < newAt; });
            if (pile != tops.begin()) below[i] = *(pile - 1);
            if (pile == tops.end())
                tops.push_back(i);
            else
                *pile = i;
        }
        std::vector<std::size_t> run;
        for (std::size_t i = tops.back(); i != SIZE_MAX; i = below[i])
            run.push_back(i);
        std::reverse(run.begin(), run.end());
        std::size_t oldFrom = r.oldFirst, newFrom = r.newFirst;
        for (std::size_t i : run) {
            const auto [o, n] = unique[i];
            pairs_.emplace_back(o, n);
            pending.push_back({oldFrom, o, newFrom, n});
            oldFrom = o + 1;
            newFrom = n + 1;
        }
        pending.push_back({oldFrom, r.oldLast, newFrom, r.newLast});
        return true;
    }

    // Step 3, small ranges: the longest common subsequence.
    void commonSubsequence(const Range& r) {
        const std::size_t a = r.oldLast - r.oldFirst, b = r.newLast - r.newFirst;
        // lcs[i][j]: length of the common subsequence of the old lines from i
        // and the new lines from j (relative to the range).
        const std::size_t w = b + 1;
        std::vector<std::uint32_t> lcs((a + 1) * w, 0);
        for (std::size_t i = a; i-- > 0;)
            for (std::size_t j = b; j-- > 0;)
                lcs[i * w + j] = same(r.oldFirst + i, r.newFirst + j)
                                     ? lcs[(i + 1) * w + j + 1] + 1
                                     : std::max(lcs[(i + 1) * w + j], lcs[i * w + j + 1]);
        for (std::size_t i = 0, j = 0; i < a && j < b;) {
            if (same(r.oldFirst + i, r.newFirst + j)) {
                pairs_.emplace_back(r.oldFirst + i, r.newFirst + j);
                ++i, ++j;
            } else if (lcs[(i + 1) * w + j] >= lcs[i * w + j + 1]) {
                ++i;
            } else {
                ++j;
            }
        }
    }

    // Step 3, large ranges: each new line takes the next old line with its
    // text, when there is one.
    void walk(const Range& r) {
        std::unordered_map<std::string_view, std::vector<std::size_t>> at;
        for (std::size_t o = r.oldFirst; o < r.oldLast; ++o)
            at[from_[o]].push_back(o);
        std::size_t o = r.oldFirst;
        for (std::size_t n = r.newFirst; n < r.newLast && o < r.oldLast; ++n) {
            const auto found = at.find(to_[n]);
            if (found == at.end()) continue;
            const auto next = std::lower_bound(found->second.begin(), found->second.end(), o);
            if (next == found->second.end()) continue;
            pairs_.emplace_back(*next, n);
            o = *next + 1;
        }
    }

    static constexpr std::size_t kMaxCells = std::size_t(1) << 22;

    const std::vector<std::string>& from_;
    const std::vector<std::string>& to_;
    std::vector<std::size_t> fromHash_, toHash_;
    Pairs pairs_;
};

Pairs matchLines(const std::vector<std::string>& from, const std::vector<std::string>& to) {
    return LineMatcher(from, to).run();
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
