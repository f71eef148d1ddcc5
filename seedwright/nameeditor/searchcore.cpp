#include "nameeditor/searchcore.h"

#include "host/cp1252.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define SEARCHCORE_SSE2 1
#endif
#if defined(SEARCHCORE_SSE2) && (defined(__GNUC__) || defined(__clang__)) &&                       \
    (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define SEARCHCORE_AVX2 1
#endif

namespace seedwright::search {

namespace {

// ---- how common each byte is ------------------------------------------------
// Map files are mostly small numbers, zeros and 0xFF padding around a few
// strings; text is lower-case letters and spaces. Upper-case letters,
// punctuation and bytes above 0x7F are rare in both.
constexpr std::array<std::uint8_t, 256> kCommonness = [] {
    std::array<std::uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[b] = b < 0x20 ? 70 : b < 0x7F ? 45 : 55;
    constexpr std::string_view lower = "etaoinshrdlcumwfgypbvkjxqz";
    for (std::size_t i = 0; i < lower.size(); ++i)
        t[static_cast<Byte>(lower[i])] = static_cast<std::uint8_t>(245 - 4 * i);
    // Upper case, by how often a word starts with the letter.
    constexpr std::string_view upper = "TASHWIOBMFCLDPNEGRYUVJKQZX";
    for (std::size_t i = 0; i < upper.size(); ++i)
        t[static_cast<Byte>(upper[i])] = static_cast<std::uint8_t>(140 - 3 * i);
    constexpr std::string_view digits = "0123456789";
    for (std::size_t i = 0; i < digits.size(); ++i)
        t[static_cast<Byte>(digits[i])] = static_cast<std::uint8_t>(i < 3 ? 150 - 12 * i : 100);
    t[0x00] = 255;
    t[' '] = 250;
    t[0xFF] = 180;
    t[0x01] = 150;
    t[0x02] = 120;
    t[0x03] = 100;
    t['\n'] = 150;
    t['\r'] = 140;
    t['\t'] = 110;
    t['.'] = 160;
    t[','] = 155;
    t['-'] = 110;
    t['"'] = 100;
    t['\''] = 100;
    t['='] = 90;
    t['_'] = 50;
    return t;
}();

// ---- candidate scans -------------------------------------------------------
// Each returns the first index c in [i, stop) at which both probes match
// (d[c + offset] is one of the probe's bytes), or `stop`. The caller makes
// sure every byte d[c + offset] with c < stop can be read.
using CandidateScan = std::int64_t (*)(const Byte* d, std::int64_t i, std::int64_t stop,
                                       const Needle::Probe& p, const Needle::Probe& q);

inline bool hit(Byte b, const Needle::Probe& p) {
    return b == p.first || b == p.second;
}

std::int64_t scalarTail(const Byte* d, std::int64_t i, std::int64_t stop, const Needle::Probe& p,
                        const Needle::Probe& q) {
    const Byte* a = d + p.offset;
    const Byte* b = d + q.offset;
    for (; i < stop; ++i)
        if (hit(a[i], p) && hit(b[i], q)) return i;
    return stop;
}

std::int64_t candidatesScalar(const Byte* d, std::int64_t i, std::int64_t stop,
                              const Needle::Probe& p, const Needle::Probe& q) {
    // Skip to the first byte of the rarer probe with memchr when it is a
    // single byte; otherwise a plain loop.
    if (p.first != p.second) return scalarTail(d, i, stop, p, q);
    const Byte* a = d + p.offset;
    while (i < stop) {
        const void* at = std::memchr(a + i, p.first, static_cast<std::size_t>(stop - i));
        if (!at) return stop;
        i = static_cast<const Byte*>(at) - a;
        if (hit(d[i + static_cast<std::int64_t>(q.offset)], q)) return i;
        ++i;
    }
    return stop;
}

#ifdef SEARCHCORE_SSE2
template <bool Two> inline __m128i equal16(__m128i v, __m128i a, __m128i b) {
    if constexpr (Two)
        return _mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b));
    else
        return _mm_cmpeq_epi8(v, a);
}

// Two 16-byte blocks per round; `Two` when a probe stands for two bytes
// (both cases of a letter), which costs one more compare per probe.
template <bool Two>
std::int64_t candidatesSse2(const Byte* d, std::int64_t i, std::int64_t stop,
                            const Needle::Probe& p, const Needle::Probe& q) {
    const Byte* a = d + p.offset;
    const Byte* b = d + q.offset;
    const __m128i pa = _mm_set1_epi8(static_cast<char>(p.first));
    const __m128i pb = _mm_set1_epi8(static_cast<char>(p.second));
    const __m128i qa = _mm_set1_epi8(static_cast<char>(q.first));
    const __m128i qb = _mm_set1_epi8(static_cast<char>(q.second));
    auto block = [&](std::int64_t at) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
        return _mm_and_si128(equal16<Two>(x, pa, pb), equal16<Two>(y, qa, qb));
    };
    for (; i + 32 <= stop; i += 32) {
        const __m128i m0 = block(i);
        const __m128i m1 = block(i + 16);
        const auto any = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(m0, m1)));
        if (!any) continue;
        const auto low = static_cast<unsigned>(_mm_movemask_epi8(m0));
        if (low) return i + std::countr_zero(low);
        return i + 16 + std::countr_zero(static_cast<unsigned>(_mm_movemask_epi8(m1)));
    }
    for (; i + 16 <= stop; i += 16) {
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(block(i)));
        if (mask) return i + std::countr_zero(mask);
    }
    return scalarTail(d, i, stop, p, q);
}
#endif

#ifdef SEARCHCORE_AVX2
template <bool Two>
__attribute__((target("avx2"))) inline __m256i equal32(__m256i v, __m256i a, __m256i b) {
    if constexpr (Two)
        return _mm256_or_si256(_mm256_cmpeq_epi8(v, a), _mm256_cmpeq_epi8(v, b));
    else
        return _mm256_cmpeq_epi8(v, a);
}

template <bool Two>
__attribute__((target("avx2"))) std::int64_t
candidatesAvx2(const Byte* d, std::int64_t i, std::int64_t stop, const Needle::Probe& p,
               const Needle::Probe& q) {
    const Byte* a = d + p.offset;
    const Byte* b = d + q.offset;
    const __m256i pa = _mm256_set1_epi8(static_cast<char>(p.first));
    const __m256i pb = _mm256_set1_epi8(static_cast<char>(p.second));
    const __m256i qa = _mm256_set1_epi8(static_cast<char>(q.first));
    const __m256i qb = _mm256_set1_epi8(static_cast<char>(q.second));
    for (; i + 64 <= stop; i += 64) {
        const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i y0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i + 32));
        const __m256i y1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i + 32));
        const __m256i m0 = _mm256_and_si256(equal32<Two>(x0, pa, pb), equal32<Two>(y0, qa, qb));
        const __m256i m1 = _mm256_and_si256(equal32<Two>(x1, pa, pb), equal32<Two>(y1, qa, qb));
        if (_mm256_testz_si256(_mm256_or_si256(m0, m1), _mm256_or_si256(m0, m1))) continue;
        const auto low = static_cast<std::uint32_t>(_mm256_movemask_epi8(m0));
        if (low) return i + std::countr_zero(low);
        return i + 32 + std::countr_zero(static_cast<std::uint32_t>(_mm256_movemask_epi8(m1)));
    }
    for (; i + 32 <= stop; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_and_si256(equal32<Two>(x, pa, pb), equal32<Two>(y, qa, qb))));
        if (mask) return i + std::countr_zero(mask);
    }
    return scalarTail(d, i, stop, p, q);
}
#endif

bool haveAvx2() {
#ifdef SEARCHCORE_AVX2
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

VectorLevel detectLevel() {
    if (haveAvx2()) return VectorLevel::Avx2;
#ifdef SEARCHCORE_SSE2
    return VectorLevel::Sse2;
#else
    return VectorLevel::Scalar;
#endif
}

VectorLevel gLevel = detectLevel();

CandidateScan candidateScan(VectorLevel level, bool two) {
    switch (level) {
#ifdef SEARCHCORE_AVX2
    case VectorLevel::Avx2:
        return two ? candidatesAvx2<true> : candidatesAvx2<false>;
#endif
#ifdef SEARCHCORE_SSE2
    case VectorLevel::Sse2:
        return two ? candidatesSse2<true> : candidatesSse2<false>;
#endif
    default:
        return candidatesScalar;
    }
}

// ---- where the byte-by-byte pass goes --------------------------------------

struct Reached {
    std::int64_t match = -1; // a match the pass reaches before `target`
    std::int64_t next = 0;   // otherwise its first attempt position at or past `target`
};

// Follows the byte-by-byte pass from `known` (an index where it starts an
// attempt) to `target`, without starting at `known` when that is far back.
//
// A position x >= known is surely an attempt start when no byte in
// [max(known, x - len + 1), x - 1] can start an attempt: an attempt that
// covers x must start at most len - 1 bytes before it, on such a byte, and
// nothing before `known` reaches past it. So the pass is picked up at the
// last such x at or before `target` (searched backwards, usually a few bytes
// away) and followed forward from there. Every attempt needs room for the
// whole string, which the caller guarantees for starts below `target`.
Reached follow(const Byte* d, std::int64_t known, std::int64_t target, const Needle& n) {
    const auto len = static_cast<std::int64_t>(n.size());
    const Byte* pat = reinterpret_cast<const Byte*>(n.bytes().data());
    if (known >= target) return {-1, known};
    std::int64_t x = target;
    while (x > known) {
        const std::int64_t low = std::max(known, x - len + 1);
        std::int64_t j = x - 1;
        while (j >= low && !n.startsAttempt(d[j]))
            --j;
        if (j < low) break;
        x = j;
    }
    std::int64_t pos = x;
    while (pos < target) {
        while (pos < target && !n.startsAttempt(d[pos]))
            ++pos;
        if (pos >= target) break;
        std::int64_t k = 1;
        while (k < len && n.fold(d[pos + k]) == pat[k])
            ++k;
        if (k == len) return {pos, pos};
        pos += k + 1;
    }
    return {-1, pos};
}

bool matchesAt(const Byte* at, const Needle& n) {
    const Byte* pat = reinterpret_cast<const Byte*>(n.bytes().data());
    if (n.mode() == CaseMode::Sensitive) return std::memcmp(at, pat, n.size()) == 0;
    for (std::size_t k = 0; k < n.size(); ++k)
        if (n.fold(at[k]) != pat[k]) return false;
    return true;
}

// The first match the pass reaches in d[0, stop) when it starts an attempt
// at 0; every start below `stop` has the whole string inside `d`. Without a
// match, `next` is the pass's first attempt position at or past `stop`.
Reached scanSpan(const Byte* d, std::int64_t stop, const Needle& n, CandidateScan candidates) {
    const auto& probes = n.probes();
    std::int64_t known = 0;
    std::int64_t i = 0;
    while (i < stop) {
        const std::int64_t c = candidates(d, i, stop, probes[0], probes[1]);
        if (c >= stop) break;
        if (!matchesAt(d + c, n)) {
            i = c + 1;
            continue;
        }
        const Reached r = follow(d, known, c, n);
        if (r.match >= 0) return r;
        if (r.next == c) return {c, c};
        // The pass steps over this match inside a failed attempt.
        known = r.next;
        i = known;
    }
    return follow(d, known, stop, n);
}

constexpr std::int64_t kStitchMin = 4096;

} // namespace

int byteCommonness(Byte b) {
    return kCommonness[b];
}

// ---- sources ----------------------------------------------------------------

bool ByteSource::write(std::int64_t, std::span<const Byte>) {
    return false;
}

std::span<const Byte> MemorySource::view(std::int64_t offset) {
    if (offset < 0 || offset >= size()) return {};
    return bytes_.subspan(static_cast<std::size_t>(offset));
}

bool MemorySource::write(std::int64_t offset, std::span<const Byte> bytes) {
    if (!writable_ || offset < 0 || offset > size() ||
        static_cast<std::int64_t>(bytes.size()) > size() - offset)
        return false;
    std::memcpy(writable_ + offset, bytes.data(), bytes.size());
    return true;
}

bool FileSource::open(const std::string& utf8Path) {
    return open(std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(utf8Path.data()), utf8Path.size())));
}

bool FileSource::open(const std::filesystem::path& path) {
    in_.close();
    in_.clear();
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > static_cast<std::uintmax_t>(std::numeric_limits<std::int64_t>::max()))
        return false;
    in_.rdbuf()->pubsetbuf(nullptr, 0); // reads go straight into buffer_
    in_.open(path, std::ios::binary);
    if (!in_.is_open()) return false;
    size_ = static_cast<std::int64_t>(size);
    start_ = 0;
    length_ = 0;
    streamAt_ = 0;
    buffer_.resize(kPiece);
    return true;
}

std::span<const Byte> FileSource::view(std::int64_t offset) {
    if (!in_.is_open() || offset < 0 || offset >= size_) return {};
    if (offset < start_ || offset >= start_ + length_) {
        if (streamAt_ != offset) {
            in_.clear();
            in_.seekg(offset);
        }
        in_.read(reinterpret_cast<char*>(buffer_.data()), static_cast<std::streamsize>(kPiece));
        const std::int64_t got = in_.gcount();
        in_.clear();
        if (got <= 0) {
            length_ = 0;
            streamAt_ = -1;
            return {};
        }
        start_ = offset;
        length_ = got;
        streamAt_ = offset + got;
    }
    const auto skip = static_cast<std::size_t>(offset - start_);
    return {buffer_.data() + skip, static_cast<std::size_t>(length_) - skip};
}

// ---- the needle ---------------------------------------------------------------

Needle::Needle(std::string_view bytes, CaseMode mode) : mode_(mode) {
    for (int b = 0; b < 256; ++b) {
        const auto v = static_cast<Byte>(b);
        fold_[v] = mode == CaseMode::Sensitive ? v : cp1252::upper(v);
    }
    bytes_.reserve(bytes.size());
    for (char c : bytes)
        bytes_.push_back(fold_[static_cast<Byte>(c)]);
    if (bytes_.empty()) return;
    for (int b = 0; b < 256; ++b)
        starts_[b] = fold_[b] == bytes_[0] ? 1 : 0;

    // Each offset's file bytes and how common the most common of them is.
    // Upper-casing in Windows-1252 joins at most two bytes.
    struct Choice {
        Probe probe;
        int commonness = 0;
        bool usable = false;
    };
    // The file bytes that compare equal to each byte value, found once.
    std::array<std::array<Byte, 2>, 256> equal{};
    std::array<int, 256> equalCount{};
    std::array<int, 256> equalCommonness{};
    for (int b = 0; b < 256; ++b) {
        const Byte v = fold_[b];
        if (equalCount[v] < 2)
            equal[v][static_cast<std::size_t>(equalCount[v])] = static_cast<Byte>(b);
        ++equalCount[v];
        equalCommonness[v] = std::max(equalCommonness[v], byteCommonness(static_cast<Byte>(b)));
    }
    std::vector<Choice> choices(bytes_.size());
    for (std::size_t k = 0; k < bytes_.size(); ++k) {
        Choice& c = choices[k];
        const Byte v = bytes_[k];
        c.probe.offset = k;
        c.probe.first = equal[v][0];
        c.probe.second = equalCount[v] > 1 ? equal[v][1] : equal[v][0];
        c.commonness = equalCommonness[v];
        c.usable = equalCount[v] >= 1 && equalCount[v] <= 2;
    }
    // The rarest offset first; the second is the rarest of the others, the
    // farthest from the first among equals (so a run of one byte is probed
    // at both ends).
    std::size_t best = 0;
    for (std::size_t k = 1; k < choices.size(); ++k)
        if (choices[k].usable &&
            (!choices[best].usable || choices[k].commonness < choices[best].commonness))
            best = k;
    std::size_t other = best;
    auto distance = [best](std::size_t k) { return k > best ? k - best : best - k; };
    for (std::size_t k = 0; k < choices.size(); ++k) {
        if (k == best || !choices[k].usable) continue;
        if (other == best || choices[k].commonness < choices[other].commonness ||
            (choices[k].commonness == choices[other].commonness && distance(k) > distance(other)))
            other = k;
    }
    probes_ = {choices[std::min(best, other)].probe, choices[std::max(best, other)].probe};
}

// ---- scanning ---------------------------------------------------------------

ScanResult Searcher::scan(const Needle& needle, std::int64_t from) {
    const std::int64_t size = source_.size();
    const auto len = static_cast<std::int64_t>(needle.size());
    if (from < 0) from = 0;
    if (len == 0) {
        if (from <= size) return {from, from};
        return {-1, from};
    }
    const std::int64_t last = size - len; // the last offset with room for a match
    if (from > last) return {-1, from};
    const auto& probes = needle.probes();
    const CandidateScan candidates = candidateScan(gLevel, probes[0].first != probes[0].second ||
                                                               probes[1].first != probes[1].second);
    std::int64_t known = from; // the pass starts an attempt here
    while (known <= last) {
        std::span<const Byte> view = source_.view(known);
        if (view.empty()) return {-1, last + 1, true};
        const Byte* d = view.data();
        std::int64_t n =
            std::min<std::int64_t>(static_cast<std::int64_t>(view.size()), size - known);
        if (known + n < size && n < len + kStitchMin) {
            // Too few bytes in this piece for an attempt that starts in it:
            // gather enough from the following pieces into one.
            const std::int64_t want = std::min(size - known, 2 * len + 2 * kStitchMin);
            stitch_.resize(static_cast<std::size_t>(want));
            std::int64_t got = 0;
            while (got < want) {
                if (got > 0) view = source_.view(known + got);
                if (view.empty()) return {-1, last + 1, true};
                const std::int64_t take =
                    std::min(static_cast<std::int64_t>(view.size()), want - got);
                std::memcpy(stitch_.data() + got, view.data(), static_cast<std::size_t>(take));
                got += take;
            }
            d = stitch_.data();
            n = want;
        }
        const std::int64_t end = known + n;
        const std::int64_t stop = end >= size ? last + 1 : std::min(last + 1, end - len + 1);
        const Reached r = scanSpan(d, stop - known, needle, candidates);
        if (r.match >= 0) return {known + r.match, known + r.match};
        known += r.next;
        if (stop == last + 1) break;
    }
    return {-1, known};
}

bool Searcher::write(std::int64_t offset, std::string_view bytes) {
    return source_.write(offset, {reinterpret_cast<const Byte*>(bytes.data()), bytes.size()});
}

std::vector<std::int64_t> findAll(ByteSource& source, const Needle& needle) {
    std::vector<std::int64_t> found;
    Searcher searcher(source);
    std::int64_t from = 0;
    for (;;) {
        const ScanResult r = searcher.scan(needle, from);
        if (!r.found()) break;
        found.push_back(r.match);
        if (needle.size() == 0) break; // an empty string would match here forever
        from = r.match + static_cast<std::int64_t>(needle.size());
    }
    return found;
}

ReplaceAllResult replaceAll(Searcher& searcher, const Needle& needle, std::string_view replacement,
                            std::int64_t first, const std::function<void(std::int64_t)>& onMatch) {
    ReplaceAllResult result;
    const auto len = static_cast<std::int64_t>(needle.size());
    result.end.next = first;
    if (len == 0 || replacement.size() != needle.size() || first < 0) return result;
    std::int64_t at = first;
    for (;;) {
        if (!searcher.write(at, replacement)) {
            result.writeFailed = true;
            result.end = {-1, at + len};
            break;
        }
        ++result.replaced;
        result.end = searcher.scan(needle, at + len);
        if (!result.end.found()) break;
        at = result.end.match;
        if (onMatch) onMatch(at);
    }
    return result;
}

// ---- the text rules -----------------------------------------------------------

namespace {

std::string_view trimSpaces(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

void unquote(std::string& s) {
    if (s.size() > 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
}

} // namespace

PreparedSearch prepareSearch(std::string_view box, CaseMode mode) {
    PreparedSearch out;
    auto bytes = cp1252::fromUtf8(trimSpaces(box));
    if (!bytes) {
        out.problem = SearchProblem::NotInCodePage;
        return out;
    }
    unquote(*bytes);
    if (bytes->size() > kMaxSearchLength) {
        out.problem = SearchProblem::TooLong;
        return out;
    }
    if (mode == CaseMode::IgnoreCase)
        for (char& c : *bytes)
            c = static_cast<char>(cp1252::upper(static_cast<Byte>(c)));
    out.bytes = std::move(*bytes);
    return out;
}

PreparedReplacement prepareReplacement(std::string_view box, std::size_t searchLength) {
    PreparedReplacement out;
    const std::string_view trimmed = trimSpaces(box);
    auto bytes = cp1252::fromUtf8(trimmed);
    if (!bytes) {
        out.status = ReplacementStatus::NotInCodePage;
        return out;
    }
    if (bytes->empty()) return out;
    unquote(*bytes);
    if (bytes->size() > searchLength) {
        bytes->resize(searchLength);
        out.truncated = true;
    }
    if (bytes->size() < searchLength) {
        out.status = ReplacementStatus::TooShort;
        return out;
    }
    if (bytes->empty()) return out;
    out.bytes = std::move(*bytes);
    out.status = ReplacementStatus::Ready;
    return out;
}

// ---- vector level -------------------------------------------------------------

VectorLevel vectorLevel() {
    return gLevel;
}

VectorLevel bestVectorLevel() {
    return detectLevel();
}

VectorLevel useVectorLevel(VectorLevel level) {
    const VectorLevel best = detectLevel();
    gLevel = static_cast<int>(level) <= static_cast<int>(best) ? level : best;
    return gLevel;
}

const char* vectorLevelName(VectorLevel level) {
    switch (level) {
    case VectorLevel::Avx2:
        return "avx2";
    case VectorLevel::Sse2:
        return "sse2";
    default:
        return "scalar";
    }
}

} // namespace seedwright::search
