#include "text/document.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>

namespace quillmere::text {

namespace {

// Windows-1252 bytes 0x80-0x9F; the five bytes the code page leaves
// undefined map to the control character of the same number.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kBomUtf16Le = "\xFF\xFE";
constexpr std::string_view kBomUtf16Be = "\xFE\xFF";

// Byte order marks of encodings the document does not write, as they
// begin a file. UTF-32 LE begins like UTF-16 LE, so these are looked for
// first.
struct Signature {
    std::string_view bytes;
    const char* name;
};
constexpr Signature kUnkept[] = {
    {std::string_view("\xFF\xFE\x00\x00", 4), "UTF-32 (little-endian)"},
    {std::string_view("\x00\x00\xFE\xFF", 4), "UTF-32 (big-endian)"},
    {"+/v8", "UTF-7"},
    {"+/v9", "UTF-7"},
    {"+/v+", "UTF-7"},
    {"+/v/", "UTF-7"},
    {"\xF7\x64\x4C", "UTF-1"},
    {"\xDD\x73\x66\x73", "UTF-EBCDIC"},
    {"\x0E\xFE\xFF", "SCSU"},
    {"\xFB\xEE\x28", "BOCU-1"},
    {"\x84\x31\x95\x33", "GB 18030"},
};

bool startsWith(std::string_view bytes, std::string_view head) {
    return bytes.substr(0, head.size()) == head;
}

// The 16-bit unit at byte `i` of UTF-16 bytes.
char16_t unitAt(std::string_view bytes, std::size_t i, bool bigEndian) {
    const auto lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
    const auto hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
    return static_cast<char16_t>(hi << 8 | lo);
}

bool isHighSurrogate(char32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(char32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// The byte of the first surrogate without its pair, or npos.
std::size_t brokenSurrogate(std::string_view bytes, std::size_t from, bool bigEndian) {
    for (std::size_t i = from; i + 1 < bytes.size(); i += 2) {
        const char16_t u = unitAt(bytes, i, bigEndian);
        if (isLowSurrogate(u)) return i;
        if (!isHighSurrogate(u)) continue;
        if (i + 3 >= bytes.size() || !isLowSurrogate(unitAt(bytes, i + 2, bigEndian))) return i;
        i += 2;
    }
    return std::string_view::npos;
}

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
bool nextCodePoint(std::string_view s, std::size_t& i, char32_t& c) {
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

// A character as messages give it: in quotes, then its number, as in
// "\"ő\" (U+0151)". Control characters are given by their number alone.
std::string characterName(char32_t c) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return name;
    std::string quoted = "\"";
    appendUtf8(quoted, c);
    return quoted + "\" (" + name + ")";
}

// `count` UTF-16 bytes from `at` as UTF-8. A surrogate without its pair
// (which keepProblem() refuses) becomes U+FFFD.
void appendUtf16AsUtf8(std::string& out, std::string_view bytes, std::size_t at, std::size_t count,
                       bool bigEndian) {
    const std::size_t end = at + count;
    for (std::size_t i = at; i + 1 < end; i += 2) {
        char32_t u = unitAt(bytes, i, bigEndian);
        if (isHighSurrogate(u) && i + 3 < end && isLowSurrogate(unitAt(bytes, i + 2, bigEndian))) {
            u = 0x10000 + ((u - 0xD800) << 10) + (unitAt(bytes, i + 2, bigEndian) - 0xDC00);
            i += 2;
        } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
            u = 0xFFFD;
        }
        appendUtf8(out, u);
    }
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
// Lines are compared by hash first and by their text on a hash match. The
// lines of a range are found by their hash in sorted (hash, line) lists
// rather than in hash tables: the lists take 16 bytes a line and one sort,
// so a file of any size is matched in n log n time and little memory.

// A run of lines kept as they were: `count` old lines from `oldFirst` are
// the new lines from `newFirst`.
struct Run {
    std::size_t oldFirst, newFirst, count;
};
using Runs = std::vector<Run>;

struct Range {
    std::size_t oldFirst, oldLast, newFirst, newLast; // half-open
};

// The lines of one side of a range, sorted by hash, then by position.
struct Keyed {
    std::uint32_t hash;
    std::uint32_t at;
    bool operator<(const Keyed& o) const { return hash != o.hash ? hash < o.hash : at < o.at; }
};

// Lines of one text, separated by LF: line i runs from starts[i] to the
// byte before starts[i + 1].
class SplitText {
  public:
    explicit SplitText(std::string_view text) : text_(text) {
        starts_.push_back(0);
        for (std::size_t at = text.find('\n'); at != std::string_view::npos;
             at = text.find('\n', at + 1))
            starts_.push_back(static_cast<std::uint32_t>(at + 1));
        starts_.push_back(static_cast<std::uint32_t>(text.size() + 1));
    }
    std::size_t size() const { return starts_.size() - 1; }
    std::string_view operator[](std::size_t i) const {
        return text_.substr(starts_[i], starts_[i + 1] - starts_[i] - 1);
    }

  private:
    std::string_view text_;
    std::vector<std::uint32_t> starts_;
};

template <class Old, class New> class LineMatcher {
  public:
    LineMatcher(const Old& from, const New& to)
        : from_(from), to_(to), fromHash_(hashes(from)), toHash_(hashes(to)) {}

    // The runs in the order of the lines.
    Runs run() {
        std::vector<Range> pending{{0, from_.size(), 0, to_.size()}};
        while (!pending.empty()) {
            Range r = pending.back();
            pending.pop_back();
            match(r, pending);
        }
        std::sort(runs_.begin(), runs_.end(),
                  [](const Run& a, const Run& b) { return a.newFirst < b.newFirst; });
        return std::move(runs_);
    }

  private:
    template <class Lines> static std::vector<std::uint32_t> hashes(const Lines& lines) {
        std::vector<std::uint32_t> out;
        out.reserve(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i)
            out.push_back(static_cast<std::uint32_t>(std::hash<std::string_view>{}(lines[i])));
        return out;
    }

    static std::vector<Keyed> keyed(const std::vector<std::uint32_t>& hash, std::size_t first,
                                    std::size_t last) {
        std::vector<Keyed> out;
        out.reserve(last - first);
        for (std::size_t i = first; i < last; ++i)
            out.push_back({hash[i], static_cast<std::uint32_t>(i)});
        std::sort(out.begin(), out.end());
        return out;
    }

    bool same(std::size_t o, std::size_t n) const {
        return fromHash_[o] == toHash_[n] && from_[o] == to_[n];
    }

    void keep(std::size_t o, std::size_t n, std::size_t count) {
        if (count == 0) return;
        if (!runs_.empty()) { // the lines right after the last run extend it
            Run& last = runs_.back();
            if (last.oldFirst + last.count == o && last.newFirst + last.count == n) {
                last.count += count;
                return;
            }
        }
        runs_.push_back({o, n, count});
    }

    // A gap between kept lines, when both of its sides hold lines.
    static void gap(std::vector<Range>& pending, const Range& r) {
        if (r.oldFirst < r.oldLast && r.newFirst < r.newLast) pending.push_back(r);
    }

    void match(Range r, std::vector<Range>& pending) {
        std::size_t head = 0;
        while (r.oldFirst + head < r.oldLast && r.newFirst + head < r.newLast &&
               same(r.oldFirst + head, r.newFirst + head))
            ++head;
        keep(r.oldFirst, r.newFirst, head);
        r.oldFirst += head;
        r.newFirst += head;
        std::size_t tail = 0;
        while (r.oldFirst < r.oldLast - tail && r.newFirst < r.newLast - tail &&
               same(r.oldLast - tail - 1, r.newLast - tail - 1))
            ++tail;
        r.oldLast -= tail;
        r.newLast -= tail;
        keep(r.oldLast, r.newLast, tail);
        if (r.oldFirst == r.oldLast || r.newFirst == r.newLast) return;
        if (anchor(r, pending)) return;
        const std::size_t a = r.oldLast - r.oldFirst, b = r.newLast - r.newFirst;
        if (a * b <= kMaxCells)
            commonSubsequence(r);
        else
            walk(r);
    }

    // Step 2; false when the range has no line unique on both sides. A hash
    // that occurs once on each side marks a candidate; it is an anchor when
    // the two texts are equal (two texts of one hash are then no anchor,
    // which only leaves them to the later steps).
    bool anchor(const Range& r, std::vector<Range>& pending) {
        // Line numbers fit in 32 bits here (the lists above hold them so), which
        // halves what a range of a big file takes.
        using Pair = std::pair<std::uint32_t, std::uint32_t>;
        std::vector<Pair> unique;
        {
            const std::vector<Keyed> olds = keyed(fromHash_, r.oldFirst, r.oldLast);
            const std::vector<Keyed> news = keyed(toHash_, r.newFirst, r.newLast);
            const auto groupEnd = [](const std::vector<Keyed>& v, std::size_t i) {
                std::size_t j = i + 1;
                while (j < v.size() && v[j].hash == v[i].hash)
                    ++j;
                return j;
            };
            for (int pass = 0; pass < 2; ++pass) { // count, then fill
                std::size_t found = 0;
                for (std::size_t i = 0, j = 0; i < olds.size() && j < news.size();) {
                    if (olds[i].hash < news[j].hash) {
                        i = groupEnd(olds, i);
                    } else if (news[j].hash < olds[i].hash) {
                        j = groupEnd(news, j);
                    } else {
                        const std::size_t iEnd = groupEnd(olds, i), jEnd = groupEnd(news, j);
                        if (iEnd == i + 1 && jEnd == j + 1 && same(olds[i].at, news[j].at)) {
                            if (pass == 1) unique.emplace_back(olds[i].at, news[j].at);
                            ++found;
                        }
                        i = iEnd;
                        j = jEnd;
                    }
                }
                if (pass == 0) unique.reserve(found);
            }
        }
        if (unique.empty()) return false;
        // In old order; their longest run that rises in new order too
        // (patience sorting).
        std::sort(unique.begin(), unique.end());
        constexpr std::uint32_t kNone = UINT32_MAX;
        std::vector<std::uint32_t> tops;                        // per pile: index into unique
        std::vector<std::uint32_t> below(unique.size(), kNone); // the pair before it in the run
        for (std::uint32_t i = 0; i < unique.size(); ++i) {
            const auto pile = std::lower_bound(
                tops.begin(), tops.end(), unique[i].second,
                [&](std::uint32_t top, std::uint32_t newAt) { return unique[top].second < newAt; });
            if (pile != tops.begin()) below[i] = *(pile - 1);
            if (pile == tops.end())
                tops.push_back(i);
            else
                *pile = i;
        }
        std::vector<std::uint32_t> run;
        run.reserve(tops.size());
        for (std::uint32_t i = tops.back(); i != kNone; i = below[i])
            run.push_back(i);
        std::reverse(run.begin(), run.end());
        std::size_t oldFrom = r.oldFirst, newFrom = r.newFirst;
        for (const std::uint32_t i : run) {
            const std::size_t o = unique[i].first, n = unique[i].second;
            keep(o, n, 1);
            gap(pending, {oldFrom, o, newFrom, n});
            oldFrom = o + 1;
            newFrom = n + 1;
        }
        gap(pending, {oldFrom, r.oldLast, newFrom, r.newLast});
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
                keep(r.oldFirst + i, r.newFirst + j, 1);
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
        const std::vector<Keyed> olds = keyed(fromHash_, r.oldFirst, r.oldLast);
        std::size_t o = r.oldFirst;
        for (std::size_t n = r.newFirst; n < r.newLast && o < r.oldLast; ++n) {
            // The old lines of this hash from line o on, in order.
            auto at = std::lower_bound(olds.begin(), olds.end(),
                                       Keyed{toHash_[n], static_cast<std::uint32_t>(o)});
            for (; at != olds.end() && at->hash == toHash_[n]; ++at) {
                if (!same(at->at, n)) continue;
                keep(at->at, n, 1);
                o = at->at + 1;
                break;
            }
        }
    }

    static constexpr std::size_t kMaxCells = std::size_t(1) << 22;

    const Old& from_;
    const New& to_;
    std::vector<std::uint32_t> fromHash_, toHash_;
    Runs runs_;
};

template <class Old, class New> Runs matchLines(const Old& from, const New& to) {
    return LineMatcher<Old, New>(from, to).run();
}

// A buffer that hands what it gathered to the writer in large pieces.
class Gather {
  public:
    explicit Gather(const TextWriter& write) : write_(write) { buffer_.reserve(kSize); }
    bool add(std::string_view bytes) {
        if (buffer_.size() + bytes.size() > kSize && !flush()) return false;
        if (bytes.size() >= kSize) return write_(bytes);
        buffer_ += bytes;
        return true;
    }
    bool flush() {
        if (buffer_.empty()) return true;
        const bool ok = write_(buffer_);
        buffer_.clear();
        return ok;
    }

  private:
    static constexpr std::size_t kSize = std::size_t(1) << 20;
    const TextWriter& write_;
    std::string buffer_;
};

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

std::string_view endingBytes(LineEnding ending, Encoding encoding) {
    const bool le = encoding == Encoding::Utf16Le, be = encoding == Encoding::Utf16Be;
    switch (ending) {
    case LineEnding::Lf:
        return le ? std::string_view("\n\0", 2) : be ? std::string_view("\0\n", 2) : "\n";
    case LineEnding::CrLf:
        return le ? std::string_view("\r\0\n\0", 4) : be ? std::string_view("\0\r\0\n", 4) : "\r\n";
    case LineEnding::Cr:
        return le ? std::string_view("\r\0", 2) : be ? std::string_view("\0\r", 2) : "\r";
    case LineEnding::None:
        break;
    }
    return "";
}

const char* encodingName(Encoding encoding) {
    switch (encoding) {
    case Encoding::Utf8:
        return "UTF-8";
    case Encoding::Utf16Le:
        return "UTF-16 (little-endian)";
    case Encoding::Utf16Be:
        return "UTF-16 (big-endian)";
    case Encoding::Windows1252:
        break;
    }
    return "Windows-1252";
}

std::string keepProblem(std::string_view bytes) {
    for (const Signature& s : kUnkept)
        if (startsWith(bytes, s.bytes))
            return std::string("It is written in ") + s.name +
                   ", which the text panels cannot save as it came.";
    for (const bool big : {false, true}) {
        if (!startsWith(bytes, big ? kBomUtf16Be : kBomUtf16Le)) continue;
        const std::string name = encodingName(big ? Encoding::Utf16Be : Encoding::Utf16Le);
        if (bytes.size() % 2 != 0)
            return "It starts as " + name + " text but has an odd number of bytes (" +
                   std::to_string(bytes.size()) + "), so it is not whole " + name + ".";
        const std::size_t at = brokenSurrogate(bytes, 2, big);
        if (at != std::string_view::npos)
            return "It is " + name +
                   " text with a broken character (half of a surrogate pair) "
                   "at byte " +
                   std::to_string(at) + ", which the text panels cannot save as it came.";
    }
    return {};
}

char32_t windows1252Character(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : char32_t(byte);
}

bool isValidUtf8(std::string_view bytes) {
    char32_t c = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        // Plain ASCII, eight bytes at a time.
        while (i + 8 <= bytes.size()) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= bytes.size()) break;
        if (!nextCodePoint(bytes, i, c)) return false;
    }
    return true;
}

std::string windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80)
            out += ch;
        else
            appendUtf8(out, windows1252Character(b));
    }
    return out;
}

std::optional<std::string> utf8ToWindows1252(std::string_view utf8, std::string* bad) {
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
            if (bad) *bad = characterName(c);
            return std::nullopt;
        }
        out += static_cast<char>(0x80 + (found - kHigh.begin()));
    }
    return out;
}

std::optional<std::string> utf8ToUtf16(std::string_view utf8, bool bigEndian) {
    std::string out;
    out.reserve(utf8.size() * 2);
    const auto put = [&](char32_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    };
    char32_t c = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        if (!nextCodePoint(utf8, i, c)) return std::nullopt;
        if (c < 0x10000) {
            put(c);
        } else {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

TextDocument::TextDocument() : lines_(1) {}

TextDocument TextDocument::fromBytes(std::string bytes) {
    TextDocument d;
    d.lines_.clear();
    d.bytes_ = std::move(bytes);
    const std::string_view all = d.bytes_;
    // A file keepProblem() refuses is taken byte for byte (as Windows-1252
    // when it is no UTF-8), so that nothing of it is lost.
    const bool utf16 =
        (startsWith(all, kBomUtf16Le) || startsWith(all, kBomUtf16Be)) && keepProblem(all).empty();
    if (utf16) {
        d.encoding_ = startsWith(all, kBomUtf16Le) ? Encoding::Utf16Le : Encoding::Utf16Be;
        d.bomSize_ = 2;
    } else if (isValidUtf8(all)) {
        d.encoding_ = Encoding::Utf8;
        if (startsWith(all, kBom)) d.bomSize_ = kBom.size();
    } else {
        d.encoding_ = Encoding::Windows1252;
    }
    if (d.encoding_ == Encoding::Utf16Le || d.encoding_ == Encoding::Utf16Be) {
        d.splitUtf16Lines();
        return d;
    }
    // Lines end at the first CR or LF: LF, CR LF, or a lone CR.
    const char* const base = all.data();
    const char* const end = base + all.size();
    const char* p = base + d.bomSize_;
    for (;;) {
        const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        const char* stop = lf ? static_cast<const char*>(lf) : end;
        if (const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(stop - p)))
            stop = static_cast<const char*>(cr);
        LineSpan line;
        line.start = static_cast<std::size_t>(p - base);
        line.length = static_cast<std::uint32_t>(stop - p);
        if (stop == end) {
            d.lines_.push_back(line);
            break;
        }
        if (*stop == '\n') {
            line.ending = LineEnding::Lf;
            p = stop + 1;
        } else if (stop + 1 < end && stop[1] == '\n') {
            line.ending = LineEnding::CrLf;
            p = stop + 2;
        } else {
            line.ending = LineEnding::Cr;
            p = stop + 1;
        }
        d.lines_.push_back(line);
    }
    d.lines_.shrink_to_fit();
    return d;
}

// The same for UTF-16: CR and LF are 16-bit units here.
void TextDocument::splitUtf16Lines() {
    const std::string_view all = bytes_;
    const bool big = encoding_ == Encoding::Utf16Be;
    LineSpan line;
    line.start = bomSize_;
    std::size_t i = bomSize_;
    while (i + 1 < all.size()) {
        const char16_t u = unitAt(all, i, big);
        if (u != u'\n' && u != u'\r') {
            i += 2;
            continue;
        }
        line.length = static_cast<std::uint32_t>(i - line.start);
        if (u == u'\n') {
            line.ending = LineEnding::Lf;
            i += 2;
        } else if (i + 3 < all.size() && unitAt(all, i + 2, big) == u'\n') {
            line.ending = LineEnding::CrLf;
            i += 4;
        } else {
            line.ending = LineEnding::Cr;
            i += 2;
        }
        lines_.push_back(line);
        line = LineSpan();
        line.start = i;
    }
    line.length = static_cast<std::uint32_t>(all.size() - line.start);
    lines_.push_back(line);
    lines_.shrink_to_fit();
}

std::string_view TextDocument::lineBytes(std::size_t line) const {
    const LineSpan& l = lines_[line];
    return std::string_view(bytes_).substr(l.start, l.length);
}

std::string TextDocument::lineText(std::size_t line) const {
    const std::string_view bytes = lineBytes(line);
    switch (encoding_) {
    case Encoding::Utf8:
        return std::string(bytes);
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: {
        std::string out;
        out.reserve(bytes.size());
        appendUtf16AsUtf8(out, bytes, 0, bytes.size(), encoding_ == Encoding::Utf16Be);
        return out;
    }
    case Encoding::Windows1252:
        break;
    }
    return windows1252ToUtf8(bytes);
}

std::u16string TextDocument::lineUtf16(std::size_t line) const {
    const std::string_view bytes = lineBytes(line);
    std::u16string out;
    if (encoding_ == Encoding::Utf16Le || encoding_ == Encoding::Utf16Be) {
        out.resize(bytes.size() / 2);
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = unitAt(bytes, 2 * i, encoding_ == Encoding::Utf16Be);
        return out;
    }
    out.reserve(bytes.size());
    if (encoding_ == Encoding::Windows1252) {
        for (const char b : bytes) // every Windows-1252 character is one UTF-16 unit
            out += static_cast<char16_t>(windows1252Character(static_cast<unsigned char>(b)));
        return out;
    }
    char32_t c = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        nextCodePoint(bytes, i, c); // the whole file is valid UTF-8
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

std::string_view TextDocument::body() const {
    return std::string_view(bytes_).substr(bomSize_);
}

bool TextDocument::holds(char16_t c) const {
    const std::string_view text = body();
    switch (encoding_) {
    case Encoding::Utf8: {
        // Three bytes for every character from U+0800 to U+FFFF.
        const char bytes[] = {static_cast<char>(0xE0 | (c >> 12)),
                              static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                              static_cast<char>(0x80 | (c & 0x3F))};
        return text.find(std::string_view(bytes, 3)) != std::string_view::npos;
    }
    case Encoding::Utf16Le:
    case Encoding::Utf16Be:
        for (std::size_t i = 0; i + 1 < text.size(); i += 2)
            if (unitAt(text, i, encoding_ == Encoding::Utf16Be) == c) return true;
        return false;
    case Encoding::Windows1252:
        break;
    }
    const auto found = std::find(kHigh.begin(), kHigh.end(), char32_t(c));
    return found != kHigh.end() &&
           text.find(static_cast<char>(0x80 + (found - kHigh.begin()))) != std::string_view::npos;
}

std::vector<std::string> TextDocument::texts() const {
    std::vector<std::string> out;
    out.reserve(lines_.size());
    for (std::size_t i = 0; i < lines_.size(); ++i)
        out.push_back(lineText(i));
    return out;
}

LineEnding TextDocument::commonEnding() const {
    std::size_t lf = 0, crlf = 0, cr = 0;
    for (const LineSpan& l : lines_) {
        lf += l.ending == LineEnding::Lf;
        crlf += l.ending == LineEnding::CrLf;
        cr += l.ending == LineEnding::Cr;
    }
    if (crlf > lf && crlf >= cr) return LineEnding::CrLf;
    if (cr > lf && cr > crlf) return LineEnding::Cr;
    return LineEnding::Lf;
}

std::string TextDocument::originalBytes() const {
    return bytes_;
}

std::optional<std::string> TextDocument::encode(std::string_view utf8, std::size_t line,
                                                std::string& problem) const {
    const std::string where = "line " + std::to_string(line + 1);
    if (encoding_ == Encoding::Windows1252) {
        std::string bad;
        auto bytes = utf8ToWindows1252(utf8, &bad);
        if (!bytes)
            problem = "The text holds a character that cannot be written in the file's encoding "
                      "(Windows-1252): " +
                      bad + " on " + where + ". Nothing was saved.";
        return bytes;
    }
    auto bytes = encoding_ == Encoding::Utf8
                     ? (isValidUtf8(utf8) ? std::optional<std::string>(utf8) : std::nullopt)
                     : utf8ToUtf16(utf8, encoding_ == Encoding::Utf16Be);
    if (!bytes)
        problem = "The text holds a malformed character on " + where + ". Nothing was saved.";
    return bytes;
}

// The old lines as the matcher sees them: the file's bytes (UTF-8).
struct FileLines {
    const TextDocument& document;
    std::size_t size() const { return document.lineCount(); }
    std::string_view operator[](std::size_t i) const { return document.lineBytes(i); }
};

bool TextDocument::prepare(std::string_view editedText, SavePlan& plan,
                           std::string& problem) const {
    plan = SavePlan();
    const SplitText to(editedText);
    const auto runs = [&]() -> Runs {
        if (encoding_ == Encoding::Utf8) return matchLines(FileLines{*this}, to);
        // The lines as read, as UTF-8, for the other encodings.
        std::string decoded;
        decoded.reserve(bytes_.size() + bytes_.size() / 8);
        const bool utf16 = encoding_ != Encoding::Windows1252;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (i != 0) decoded += '\n';
            const std::string_view bytes = lineBytes(i);
            if (utf16) {
                appendUtf16AsUtf8(decoded, bytes, 0, bytes.size(), encoding_ == Encoding::Utf16Be);
                continue;
            }
            for (const char ch : bytes) {
                const auto b = static_cast<unsigned char>(ch);
                if (b < 0x80)
                    decoded += ch;
                else
                    appendUtf8(decoded, windows1252Character(b));
            }
        }
        return matchLines(SplitText(decoded), to);
    }();
    const LineEnding common = commonEnding();
    // Lines of `to` from `first` to `last` (excluded) replace the lines of
    // the file from `oldFirst` on: each takes the ending of the line it
    // replaced, the ones beyond take the common ending.
    const auto replace = [&](std::size_t first, std::size_t last, std::size_t oldFirst,
                             std::size_t oldLast) {
        for (std::size_t k = first; k < last; ++k) {
            const auto encoded = encode(to[k], k, problem);
            if (!encoded) return false;
            const std::size_t replaced = oldFirst + (k - first);
            plan.steps.push_back({SavePlan::Step::Changed, plan.changed.size(), encoded->size(),
                                  replaced < oldLast ? lines_[replaced].ending : common});
            plan.changed += *encoded;
        }
        return true;
    };
    std::size_t nextOld = 0, nextNew = 0;
    for (const Run& run : runs) {
        if (!replace(nextNew, run.newFirst, nextOld, run.oldFirst)) return false;
        plan.steps.push_back({SavePlan::Step::Kept, run.oldFirst, run.count, LineEnding::None});
        nextOld = run.oldFirst + run.count;
        nextNew = run.newFirst + run.count;
    }
    if (!replace(nextNew, to.size(), nextOld, lines_.size())) return false;
    plan.lines = to.size();
    plan.common = common;
    return true;
}

bool TextDocument::write(const SavePlan& plan, const TextWriter& writer) const {
    Gather out(writer);
    if (!out.add(std::string_view(bytes_).substr(0, bomSize_))) return false;
    // Every line but the last ends; the last one ends the file.
    std::size_t written = 0;
    const auto put = [&](std::string_view line, LineEnding ending) {
        if (++written == plan.lines)
            ending = LineEnding::None;
        else if (ending == LineEnding::None)
            ending = plan.common;
        return out.add(line) && out.add(endingBytes(ending, encoding_));
    };
    for (const SavePlan::Step& step : plan.steps) {
        if (step.kind == SavePlan::Step::Changed) {
            if (!put(std::string_view(plan.changed).substr(step.first, step.count), step.ending))
                return false;
            continue;
        }
        // Kept lines lie one after the other in the file: all but the last
        // of a run go as one piece when the run is not the end of the file.
        std::size_t line = step.first, last = step.first + step.count - 1;
        if (step.count > 1) {
            const std::size_t from = lines_[line].start, to = lines_[last].start;
            if (!out.add(std::string_view(bytes_).substr(from, to - from))) return false;
            written += step.count - 1;
            line = last;
        }
        for (; line <= last; ++line)
            if (!put(lineBytes(line), lines_[line].ending)) return false;
    }
    return out.flush();
}

Encoded TextDocument::save(std::string_view editedText) const {
    SavePlan plan;
    std::string problem;
    if (!prepare(editedText, plan, problem)) return {std::nullopt, problem};
    std::string bytes;
    bytes.reserve(bytes_.size() + plan.changed.size());
    write(plan, [&](std::string_view piece) {
        bytes += piece;
        return true;
    });
    return {std::move(bytes), {}};
}

Encoded TextDocument::save(const std::vector<std::string>& edited) const {
    std::string joined;
    for (std::size_t i = 0; i < edited.size(); ++i) {
        if (i != 0) joined += '\n';
        joined += edited[i];
    }
    return save(std::string_view(joined));
}

} // namespace quillmere::text
