// The exact lines a folder run prints on standard output, which the studio
// reads (their grammar is in progress_lines.h).
#include "progress_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pellwick::Outcome;

// Each line is built while the table is filled, so the loop only compares finished strings; the
// closing line feed is part of what is compared.
TEST(ProgressLines, EachLineIsExactlyAsTheGrammarSays) {
    struct Case {
        std::string line;
        std::string expected;
    };
    pellwick::SummaryFields summary;
    summary.decoded = 1998;
    summary.copied = 1;
    summary.skipped = 0;
    summary.failed = 1;
    summary.files = 2000;
    // 199.9 * 1048576 is 209610342.4, so this count lies just under 199.9 MiB and reaches 199.9
    // only by rounding to one decimal.
    summary.bytesWritten = 209610342; // 199.9 MiB
    summary.seconds = 1.94;
    // Nothing is assigned here, so the zeros expected below must come from the defaults of
    // SummaryFields itself.
    pellwick::SummaryFields empty;
    // The row with 18446744073709551615 (2^64 - 1) fails if a byte count passes through a signed
    // or narrower type.
    const std::vector<Case> cases{
        {pellwick::ProgressLine({1, 3, 4096, 10000, Outcome::kDecoded, "units/archer.tai"}),
         "progress 1 3 4096 10000 decoded units/archer.tai\n"},
        {pellwick::ProgressLine({2, 3, 4196, 10000, Outcome::kCopied, "read me.txt"}),
         "progress 2 3 4196 10000 copied read me.txt\n"},
        {pellwick::ProgressLine({3, 3, 10000, 10000, Outcome::kSkipped, "a"}),
         "progress 3 3 10000 10000 skipped a\n"},
        {pellwick::ProgressLine(
             {4, 5, 18446744073709551615ull, 18446744073709551615ull, Outcome::kFailed, "b"}),
         "progress 4 5 18446744073709551615 18446744073709551615 failed b\n"},
        {pellwick::SummaryLine(summary),
         "Decoded 1998, copied 1, skipped 0, failed 1 of 2000 files; 199.9 MiB written in 1.9 s\n"},
        {pellwick::SummaryLine(empty),
         "Decoded 0, copied 0, skipped 0, failed 0 of 0 files; 0 B written in 0.0 s\n"},
        {pellwick::FailedLine("maps/cut.scn", "damaged or cut short after 40960 bytes"),
         "failed: maps/cut.scn: damaged or cut short after 40960 bytes\n"},
        {pellwick::InterruptedLine(7), "Interrupted: 7 files not written\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.line, c.expected);
}

TEST(ProgressLines, SizesAreInBinaryUnitsWithOneDecimal) {
    // 1023 and 1024 sit on either side of the first change of unit; plain bytes carry no decimal.
    // TiB is the last unit, so 2048 TiB is not carried further.
    const std::vector<std::pair<double, std::string>> cases{
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KiB"},
        {1536, "1.5 KiB"},
        {1048576, "1.0 MiB"},
        {1073741824.0 * 3, "3.0 GiB"},
        {1099511627776.0 * 2048, "2048.0 TiB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(pellwick::HumanBytes(bytes), text) << bytes;
}

// A name keeps each line one line: control characters as \xHH, and (but on
// Windows) the backslash doubled; nothing else changes.
TEST(ProgressLines, NamesAreEscapedSoThatEachLineStaysOneLine) {
    // The bytes of Ω are above 0x7F and negative where char is signed, so a bare "less than 0x20"
    // test would wrongly escape them.
    EXPECT_EQ(pellwick::EscapeName("plain name/Ωmega.tai"), "plain name/Ωmega.tai");
    // The literal is split after \x7F because a hex escape takes in every hex digit that follows,
    // here the e.
    EXPECT_EQ(pellwick::EscapeName(std::string("a\nb\rc\td\x7F"
                                               "e\x01",
                                               10)),
              "a\\x0Ab\\x0Dc\\x09d\\x7Fe\\x01");
    // The length 7 is needed: built from the pointer alone, the string would end at the NUL.
    EXPECT_EQ(pellwick::EscapeName(std::string("nul\0end", 7)), "nul\\x00end");
#ifdef _WIN32
    EXPECT_EQ(pellwick::EscapeName("C:\\x\\y"), "C:\\x\\y");
#else
    // Doubling keeps names apart: a name holding the four characters \x0A gives \\x0A, a real line
    // feed \x0A.
    EXPECT_EQ(pellwick::EscapeName("back\\slash"), "back\\\\slash");
#endif
}

} // namespace
