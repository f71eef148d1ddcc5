// The answer of the "Number of Players" box as a whole number.

#include "core/quicknamecount.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

using seedwright::quickname::playerCountFromAnswer;

struct Case {
    // No value stands for a cancelled box, which is distinct from an empty answer though both
    // count as zero.
    std::optional<std::string> answer;
    int expected;
};

TEST(QuickNameCount, AnswersBecomeWholeNumbers) {
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The range is -32768 to 32767
    // and applies after rounding, so 32767.4 is kept, while 32767.5 rounds to 32768 and gives 0.
    const Case cases[] = {
        {"4", 4},         {"  8 ", 8},        {"+3", 3},          {"-3", -3},     {"2.5", 2},
        {"3.5", 4},       {"-2.5", -2},       {"4.49", 4},        {"4.51", 5},    {"0.5", 0},
        {"1.5", 2},       {"8.5", 8},         {"1e1", 10},        {".9", 1},      {"7.", 7},
        {"32767", 32767}, {"-32768", -32768}, {"32767.4", 32767}, {"32767.5", 0}, {"32768", 0},
        {"-32769", 0},    {"1e400", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(playerCountFromAnswer(c.answer), c.expected) << "answer: " << *c.answer;
}

TEST(QuickNameCount, BlankCancelAndNonNumbersGiveZero) {
    // The whole text must be a plain decimal number. "4 players" is not read as 4, and forms that
    // C's own number parsing takes, such as "0x5", "inf" and "nan", are refused.
    const std::optional<std::string> answers[] = {
        std::nullopt, "",   "   ", "abc", "4 players", "0x5", "&H5",
        "2,5",        "1e", "-",   ".",   "inf",       "nan", "4 4",
    };
    for (const auto& a : answers)
        EXPECT_EQ(playerCountFromAnswer(a), 0)
            << "answer: " << (a ? *a : std::string("<cancelled>"));
}

} // namespace

// Auto detect: how many of "Player 1" ... "Player 8" a map holds, by the
// Name Editor's byte rules.
TEST(QuickNameCount, DefaultNamesInAMap) {
    struct Map {
        const char* what;
        std::string bytes;
        int count;
    };
    // Each name counts once however often it occurs. In "PPlayer 1" the first P matches, the
    // second differs from l, and the search goes on after it with "layer 1", so the name is missed
    // and the count is 0.
    const Map maps[] = {
        {"all eight", "Player 1Player 2Player 3Player 4Player 5Player 6Player 7Player 8", 8},
        {"the first four, each twice", "Player 1|Player 2|Player 3|Player 4|Player 4|Player 1", 4},
        {"a gap counts how many, not which", "x Player 1 y Player 3 z", 2},
        {"only the last", "..Player 8..", 1},
        {"none", "a map without names", 0},
        {"empty", "", 0},
        {"letter case is respected", "player 1 PLAYER 2", 0},
        {"a failed attempt resumes after the byte that differed", "PPlayer 1", 0},
        {"computer names are not counted", "CPUpla 3 CPUpla 4", 0},
        {"\"Player 10\" holds \"Player 1\"", "Player 10", 1},
        {"a name at the very end", std::string(3, '\0') + "Player 2", 1},
    };
    for (const Map& m : maps)
        EXPECT_EQ(seedwright::quickname::countDefaultNames(m.bytes), m.count) << m.what;
}

// The names start at bytes 300000 and 600008, so a count that stopped early in the file would miss
// one.
TEST(QuickNameCount, DefaultNamesInAFile) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("seedwright-count-" +
                       std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".bak");
    {
        // The inner block closes the stream, so the whole file is written before it is counted.
        std::ofstream out(path, std::ios::binary);
        out << std::string(300000, '.') << "Player 3" << std::string(300000, '.') << "Player 1";
    }
    EXPECT_EQ(seedwright::quickname::countDefaultNamesInFile(path.string()), 2);
    std::filesystem::remove(path);
    // A file that cannot be opened gives no value, which keeps it apart from a map with 0 names.
    EXPECT_EQ(seedwright::quickname::countDefaultNamesInFile(path.string()), std::nullopt);
}
