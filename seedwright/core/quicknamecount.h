#pragma once
// The Quick Name window's player count, without Qt: the answer of its
// "Number of Players" input box as a whole number, and the count of the
// default player names a map holds (its auto detect).

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace seedwright::quickname {

// The whole number the answer stands for: a decimal number (optional sign,
// digits with an optional fraction, optional exponent, spaces around it
// allowed) rounded to the nearest whole number, a half going to the even
// neighbour (2.5 -> 2, 3.5 -> 4). A blank answer, a cancelled box (nullopt),
// text that is not such a number, and a result outside the signed 16-bit
// range (-32768 ... 32767) all give 0.
int playerCountFromAnswer(const std::optional<std::string>& answer);

// How many of the eight default names "Player 1" ... "Player 8" occur in a
// map's bytes: each is searched from the start, letter case respected, by
// the Name Editor's byte rules (a failed attempt resumes after the byte that
// differed). The count says how many, not which: a map with "Player 1" and
// "Player 3" counts 2.
int countDefaultNames(std::string_view bytes);
// The same for a map file, read a piece at a time; nullopt when it cannot be
// read.
std::optional<int> countDefaultNamesInFile(const std::string& utf8Path);

// Which default names a map holds, slot by slot: the human placeholders
// "Player 1" ... "Player 8" and the computer placeholders "CPUpla 3" ...
// "CPUpla 8", each searched as countDefaultNames() searches.
struct DefaultNamesFound {
    std::array<bool, 9> human{};    // [1..8]
    std::array<bool, 9> computer{}; // [3..8]
    // How many human placeholders are there, whichever they are.
    int humanCount() const;
};
DefaultNamesFound findDefaultNames(std::string_view bytes);
// nullopt when the file cannot be read.
std::optional<DefaultNamesFound> findDefaultNamesInFile(const std::string& utf8Path);

} // namespace seedwright::quickname
