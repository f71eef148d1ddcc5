#include "core/quicknamecount.h"

#include "core/namingrun.h"
#include "nameeditor/searchcore.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace seedwright::quickname {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

// Accepts [sign] digits [. digits] [e|E [sign] digits] with at least one digit
// in the mantissa; nothing else (no hex, no "inf", no "nan").
bool isDecimalNumber(const std::string& s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    auto digits = [&] {
        const std::size_t start = i;
        while (i < n && std::isdigit(static_cast<unsigned char>(s[i])))
            ++i;
        return i - start;
    };
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    // Digits on both sides of the point count together, so "5." and ".5" pass while "." alone
    // fails.
    std::size_t mantissa = digits();
    if (i < n && s[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == n;
}

// Nearest whole number, ties to the even neighbour.
double roundHalfEven(double x) {
    const double down = std::floor(x);
    const double diff = x - down;
    if (diff < 0.5) return down;
    if (diff > 0.5) return down + 1.0;
    // For 2.5 the lower neighbour 2 is even and stays; for -2.5 it is -3, which is odd, so the
    // result is -2.
    return std::fmod(down, 2.0) == 0.0 ? down : down + 1.0;
}

// Whether `name` occurs in the source from its start; nullopt when a byte
// cannot be read.
std::optional<bool> occurs(search::Searcher& searcher, const std::string& name) {
    const search::Needle needle(name, search::CaseMode::Sensitive);
    const search::ScanResult found = searcher.scan(needle, 0);
    if (found.readFailed) return std::nullopt;
    return found.found();
}

// The default names the source holds; the computer placeholders only when
// `computers` asks for them (the count of human ones needs none of them).
std::optional<DefaultNamesFound> findIn(search::ByteSource& source, bool computers) {
    search::Searcher searcher(source);
    DefaultNamesFound names;
    for (int k = 1; k <= 8; ++k) {
        const auto human = occurs(searcher, maps::humanDefaultName(k));
        if (!human) return std::nullopt;
        names.human[static_cast<std::size_t>(k)] = *human;
        if (!computers || k < 3) continue;
        const auto computer = occurs(searcher, maps::computerDefaultName(k));
        if (!computer) return std::nullopt;
        names.computer[static_cast<std::size_t>(k)] = *computer;
    }
    return names;
}

int countIn(search::ByteSource& source) {
    const auto names = findIn(source, false);
    return names ? names->humanCount() : -1;
}

} // namespace

int countDefaultNames(std::string_view bytes) {
    search::MemorySource source(bytes);
    return countIn(source);
}

std::optional<int> countDefaultNamesInFile(const std::string& utf8Path) {
    search::FileSource source;
    if (!source.open(utf8Path)) return std::nullopt;
    const int count = countIn(source);
    if (count < 0) return std::nullopt;
    return count;
}

int DefaultNamesFound::humanCount() const {
    int count = 0;
    for (bool present : human)
        count += present ? 1 : 0;
    return count;
}

DefaultNamesFound findDefaultNames(std::string_view bytes) {
    search::MemorySource source(bytes);
    return findIn(source, true).value_or(DefaultNamesFound{});
}

std::optional<DefaultNamesFound> findDefaultNamesInFile(const std::string& utf8Path) {
    search::FileSource source;
    if (!source.open(utf8Path)) return std::nullopt;
    return findIn(source, true);
}

int playerCountFromAnswer(const std::optional<std::string>& answer) {
    if (!answer) return 0;
    std::size_t first = 0;
    std::size_t last = answer->size();
    while (first < last && isSpace((*answer)[first]))
        ++first;
    while (last > first && isSpace((*answer)[last - 1]))
        --last;
    const std::string text = answer->substr(first, last - first);
    // Also refuses empty text, which makes reading the first character below valid.
    if (!isDecimalNumber(text)) return 0;

    // from_chars ignores the locale, so "2.5" reads the same everywhere. A
    // leading '+' is not part of its grammar.
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (*begin == '+') ++begin;
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // A number too large for a double, such as "1e999", passes the grammar but ends here as 0.
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return 0;
    const double rounded = roundHalfEven(value);
    // The range is tested after rounding: 32767.4 gives 32767, while 32767.5 rounds to 32768 and
    // gives 0.
    if (rounded < INT16_MIN || rounded > INT16_MAX) return 0;
    return static_cast<int>(rounded);
}

} // namespace seedwright::quickname
