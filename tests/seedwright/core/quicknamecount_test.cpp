// The answer of the "Number of Players" box as a whole number.

#include "core/quicknamecount.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using seedwright::quickname::playerCountFromAnswer;

struct Case {
    std::optional<std::string> answer;
    int expected;
};

TEST(QuickNameCount, AnswersBecomeWholeNumbers) {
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
    const std::optional<std::string> answers[] = {
        std::nullopt, "",   "   ", "abc", "4 players", "0x5", "&H5",
        "2,5",        "1e", "-",   ".",   "inf",       "nan", "4 4",
    };
    for (const auto& a : answers)
        EXPECT_EQ(playerCountFromAnswer(a), 0)
            << "answer: " << (a ? *a : std::string("<cancelled>"));
}

} // namespace
