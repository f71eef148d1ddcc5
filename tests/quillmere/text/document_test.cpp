// Text documents: read line by line with their endings, saved with every
// byte the user did not change.

#include "text/document.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quillmere::text;

namespace {

using Lines = std::vector<std::string>;

// Writes a byte as two lowercase digits and a space, so "\r\n" becomes "0d 0a ". Comparing two
// such strings shows line endings and bytes that are not UTF-8 readably when a save goes wrong.
std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The bytes must be taken as unsigned: where plain char is signed, 0xE9 would be negative and
    // the shift would index before the digits. As unsigned it gives 14 and 9, "e9".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
        out += ' ';
    }
    return out;
}

// A refused save has no bytes and comes back as "<nothing>", so the comparison fails with a
// readable value instead of an exception. A test that needs the reason for a refusal calls save()
// itself.
std::string saved(const TextDocument& d, const Lines& lines) {
    return d.save(lines).bytes.value_or("<nothing>");
}

} // namespace

TEST(TextDocument, ReadsLinesWithTheirOwnEndings) {
    const TextDocument d = TextDocument::fromBytes("a\r\nb\nc\rd");
    ASSERT_EQ(d.lineCount(), 4u);
    EXPECT_EQ(d.lineEnding(0), LineEnding::CrLf);
    EXPECT_EQ(d.lineEnding(1), LineEnding::Lf);
    EXPECT_EQ(d.lineEnding(2), LineEnding::Cr);
    EXPECT_EQ(d.lineEnding(3), LineEnding::None);
    EXPECT_EQ(d.texts(), (Lines{"a", "b", "c", "d"}));

    const TextDocument ends = TextDocument::fromBytes("x\n");
    EXPECT_EQ(ends.texts(), (Lines{"x", ""})) << "a final ending leaves an empty last line";
    // An empty file still has one line, an empty one.
    EXPECT_EQ(TextDocument::fromBytes("").texts(), (Lines{""}));

    // The three mark bytes are reported by byteOrderMark() and are not part of the first line's
    // text.
    const TextDocument bom = TextDocument::fromBytes("\xEF\xBB\xBFhi");
    EXPECT_TRUE(bom.byteOrderMark());
    EXPECT_EQ(bom.texts(), (Lines{"hi"}));
    // 0xE9 would start a three-byte UTF-8 sequence, but a space follows, so the whole file is
    // taken as Windows-1252. The texts are UTF-8 whatever the file's encoding: E9 becomes C3 A9,
    // and 80, the euro sign, becomes E2 82 AC.
    const TextDocument w = TextDocument::fromBytes("caf\xE9 \x80");
    EXPECT_EQ(w.encoding(), Encoding::Windows1252);
    EXPECT_EQ(w.texts(), (Lines{"caf\xC3\xA9 \xE2\x82\xAC"}));
    EXPECT_EQ(TextDocument::fromBytes("\xC3(").encoding(), Encoding::Windows1252);
    EXPECT_EQ(TextDocument::fromBytes("\xED\xA0\x80").encoding(), Encoding::Windows1252)
        << "an encoded surrogate is not UTF-8";
    // C0 AF would decode to 0x2F, a slash, which UTF-8 writes in one byte.
    EXPECT_EQ(TextDocument::fromBytes("\xC0\xAF").encoding(), Encoding::Windows1252)
        << "an overlong form is not UTF-8";
}

TEST(TextDocument, AnEditChangesOnlyTheEditedLinesBytes) {
    // `edit` changes the list of lines as an editor would, and `expected` is the whole file
    // afterwards, endings included.
    struct Case {
        const char* what;
        std::string bytes;
        std::function<void(Lines&)> edit;
        std::string expected;
    };
    // Some literals are split because a hex escape takes in the hex digits after it: "\xA0b" would
    // be one escape. Where lines are added, the new break takes the file's common ending:
    // "a\rb\rc" plus "d" gives a CR after "c", while "x", which has no ending to copy, gets LF.
    // Removing the last empty line of "a\r\nb\r\n" also drops the ending of "b", which is now
    // last.
    const Case cases[] = {
        {"no-break space, edit at the top",
         "a\xC2\xA0"
         "b\r\nnb\xC2\xA0sp\r\n",
         [](Lines& l) { l[0] = std::string(1, 'X').append(l[0]); },
         "Xa\xC2\xA0"
         "b\r\nnb\xC2\xA0sp\r\n"},
        {"U+2028 inside a line, edit in the middle", "one\xE2\x80\xA8two\nthree\nfour",
         [](Lines& l) { l[1] = std::string("THREE"); }, "one\xE2\x80\xA8two\nTHREE\nfour"},
        {"lone CR, edit at the end", "a\rb\rc", [](Lines& l) { l[2] += "c"; }, "a\rb\rcc"},
        {"lone CR, a line added at the end", "a\rb\rc", [](Lines& l) { l.emplace_back(1, 'd'); },
         "a\rb\rc\rd"},
        {"mixed endings, edit in the middle", "a\r\nb\nc\rd",
         [](Lines& l) { l[1] = std::string("B"); }, "a\r\nB\nc\rd"},
        {"mixed endings, a line inserted", "a\r\nb\r\nc\nd\r\n",
         [](Lines& l) { l.insert(l.begin() + 1, "new"); }, "a\r\nnew\r\nb\r\nc\nd\r\n"},
        {"Windows-1252, edit at the top", "caf\xE9\r\n\x93q\x94\r\n", [](Lines& l) { l[0] += "s"; },
         "caf\xE9s\r\n\x93q\x94\r\n"},
        {"Windows-1252, a typed euro sign", "x\r\n\xE9", [](Lines& l) { l[1] += "\xE2\x82\xAC"; },
         "x\r\n\xE9\x80"},
        {"UTF-8 with BOM, edit at the end", "\xEF\xBB\xBFx\r\ny", [](Lines& l) { l[1] += "z"; },
         "\xEF\xBB\xBFx\r\nyz"},
        {"UTF-8 without BOM, a line deleted", "a\nb\nc\n", [](Lines& l) { l.erase(l.begin() + 1); },
         "a\nc\n"},
        {"a line added at the top", "a\r\nb\r\n", [](Lines& l) { l.insert(l.begin(), "new"); },
         "new\r\na\r\nb\r\n"},
        {"two edits apart", "1\r\n2\n3\r\n4\n5",
         [](Lines& l) { l[0] = std::string("one"), l[3] = std::string("four"); },
         "one\r\n2\n3\r\nfour\n5"},
        {"a line typed after the last one", "x", [](Lines& l) { l.push_back("y"); }, "x\ny"},
        {"the final line ending removed", "a\r\nb\r\n", [](Lines& l) { l.pop_back(); }, "a\r\nb"},
    };
    for (const auto& c : cases) {
        const TextDocument d = TextDocument::fromBytes(c.bytes);
        EXPECT_EQ(hex(saved(d, d.texts())), hex(c.bytes)) << c.what << ": unedited";
        // The edit works on a copy; the document keeps the lines it read, and save() is given the
        // changed list.
        Lines lines = d.texts();
        c.edit(lines);
        EXPECT_EQ(hex(saved(d, lines)), hex(c.expected)) << c.what;
    }
}

TEST(TextDocument, EditsFarApartInALargeFileKeepTheLinesBetween) {
    // The 2,100 lines between the first and the last edit are written back
    // with their own endings.
    std::string bytes;
    // Endings cycle through CR LF, LF and CR. Since each line has text, a CR is never directly
    // followed by an LF that would join it into one ending.
    for (int i = 0; i < 2102; ++i)
        bytes += "line " + std::to_string(i) + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
    const TextDocument d = TextDocument::fromBytes(bytes);
    Lines lines = d.texts();
    ASSERT_EQ(lines.size(), 2103u); // the empty line after the last ending
    lines.front() = "first";
    lines.back() = "end";
    std::string expected = bytes;
    expected.replace(0, 6, "first");
    // The last line was empty, so its new text simply follows the final ending.
    expected += "end";
    EXPECT_EQ(saved(d, lines), expected);
}

// A line inserted near the top and a character typed at the end of the
// last line, in files whose lines alternate LF and CR LF: every other line
// keeps its bytes and ending, however far apart the edits are, whether the
// lines are all different or drawn from a handful of texts, and however
// large the file.
TEST(TextDocument, AnInsertionAndAnEditFarApartKeepEveryOtherLinesEnding) {
    struct Case {
        const char* what;
        int lines;
        std::function<std::string(int)> text;
    };
    // Five texts against two alternating endings: lines i and i + 5 have the same text but
    // different endings. Matching an unchanged line to the wrong twin would therefore show up as a
    // wrong ending.
    const char* const few[] = {"", "attack nearest", "retreat when hurt", "}", "end"};
    const Case cases[] = {
        {"3,000 different lines", 3000, [](int i) { return "line " + std::to_string(i); }},
        {"3,000 lines of five texts", 3000, [&](int i) { return std::string(few[i % 5]); }},
        {"3,000 lines of five texts, a run of one", 3000,
         [&](int i) { return std::string(few[i < 1500 ? 1 : i % 5]); }},
        {"400,000 lines, some repeated", 400000,
         [](int i) { return i % 7 == 0 ? std::string() : "unit " + std::to_string(i % 9000); }},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lineBytes; // each line with its ending
        for (int i = 0; i < c.lines; ++i)
            lineBytes.push_back(c.text(i) + (i % 2 ? "\r\n" : "\n"));
        lineBytes.push_back("last");
        std::string bytes;
        for (const auto& l : lineBytes)
            bytes += l;
        const TextDocument d = TextDocument::fromBytes(bytes);
        Lines lines = d.texts();
        // The new line goes in at index 2, so later lines no longer stand at their old index and
        // must be matched across the shift.
        lines.insert(lines.begin() + 2, "inserted");
        lines.back() += "X";

        std::string expected;
        for (std::size_t i = 0; i < lineBytes.size(); ++i) {
            // LF and CR LF are equally frequent here, 1,500 each in 3,000 lines, and a tie gives
            // LF.
            if (i == 2) expected += "inserted\n"; // the file's most common ending
            expected += i + 1 == lineBytes.size() ? "lastX" : lineBytes[i];
        }
        const std::string out = saved(d, lines);
        EXPECT_EQ(out.size(), expected.size()) << c.what;
        // Compared as a truth value, so a failure does not print two texts of up to 400,000 lines.
        EXPECT_TRUE(out == expected) << c.what;
    }
}

TEST(TextDocument, EveryByteSurvivesAnUneditedSave) {
    // In ascending order LF (10) comes before CR (13), with other bytes between, so both stand as
    // endings of their own. The bare 0x80 after 0x7F rules out UTF-8.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const TextDocument d = TextDocument::fromBytes(all);
    EXPECT_EQ(d.encoding(), Encoding::Windows1252);
    EXPECT_EQ(saved(d, d.texts()), all);
    // Every line re-encoded from its text gives its bytes back.
    Lines changed = d.texts();
    changed.insert(changed.begin(), "first");
    EXPECT_EQ(saved(d, changed), std::string("first\n").append(all));
    // Windows-1252 assigns no character to 0x81. It is carried as U+0081 and back, without which
    // such a byte would be lost on saving.
    EXPECT_EQ(windows1252ToUtf8("\x81"), "\xC2\x81");
    EXPECT_EQ(utf8ToWindows1252("\xC2\x81"), std::optional<std::string>("\x81"));
}

TEST(TextDocument, ACharacterTheEncodingCannotHoldIsRefused) {
    const TextDocument d = TextDocument::fromBytes("caf\xE9\r\n");
    Lines lines = d.texts();
    lines[1] = "\xD0\x96"; // U+0416
    const Encoded e = d.save(lines);
    EXPECT_FALSE(e.bytes.has_value());
    EXPECT_EQ(e.problem, "The text holds a character that cannot be written in the file's "
                         "encoding (Windows-1252): \"\xD0\x96\" (U+0416) on line 2. Nothing "
                         "was saved.");
    // UTF-8 files take any character.
    const TextDocument u = TextDocument::fromBytes("caf\xC3\xA9\r\n");
    EXPECT_EQ(saved(u, {"caf\xC3\xA9", "\xD0\x96"}), "caf\xC3\xA9\r\n\xD0\x96");
}

TEST(TextDocument, NewLinesTakeTheMostCommonEnding) {
    struct Case {
        std::string bytes;
        LineEnding common;
    };
    // The third case is a tie, one LF and one CR LF, and the last has no ending to count; both
    // give LF.
    const Case cases[] = {
        {"a\r\nb\r\nc\n", LineEnding::CrLf},
        {"a\rb\rc\n", LineEnding::Cr},
        {"a\nb\r\n", LineEnding::Lf},
        {"no ending", LineEnding::Lf},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextDocument::fromBytes(c.bytes).commonEnding(), c.common) << hex(c.bytes);
}

namespace {

// `text` (ASCII and the characters given as UTF-16 units) as UTF-16 bytes.
std::string utf16(std::u16string_view text, bool bigEndian) {
    std::string out;
    for (const char16_t u : text) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

} // namespace

// A UTF-16 file (Notepad's "Unicode" saves) opens as its characters and is
// saved in its own byte order: untouched lines keep their bytes, an edit is
// written as UTF-16, never as a stray single byte.
TEST(TextDocument, Utf16FilesOpenAsTextAndSaveInTheirOwnByteOrder) {
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        // "; Note\r\n" "caf\u00E9 \u0151\r\n" "\U0001F600 \u2028x\n" "end"
        const std::u16string text = u"\uFEFF; Note\r\ncaf\u00E9 \u0151\r\n\U0001F600 \u2028x\nend";
        const std::string bytes = utf16(text, big);
        const TextDocument d = TextDocument::fromBytes(bytes);
        EXPECT_EQ(d.encoding(), big ? Encoding::Utf16Be : Encoding::Utf16Le);
        EXPECT_TRUE(d.byteOrderMark());
        EXPECT_EQ(d.texts(), (Lines{"; Note", "caf\xC3\xA9 \xC5\x91",
                                    "\xF0\x9F\x98\x80 \xE2\x80\xA8x", "end"}));
        EXPECT_EQ(d.lineUtf16(2), std::u16string(u"\U0001F600 \u2028x"));
        EXPECT_EQ(d.lineEnding(0), LineEnding::CrLf);
        EXPECT_EQ(d.lineEnding(2), LineEnding::Lf);
        EXPECT_TRUE(d.holds(u'\u2028'));
        EXPECT_FALSE(d.holds(u'\u2029'));
        EXPECT_EQ(hex(saved(d, d.texts())), hex(bytes)) << "unedited";

        // One letter typed at the top, a line with a character beyond
        // Windows-1252 added after the last: two bytes a unit, the file's
        // order, the most common ending (CR LF) before the new line.
        Lines lines = d.texts();
        lines[0] = "Z" + lines[0];
        lines.push_back("\xC5\x91!");
        const std::string out = saved(d, lines);
        EXPECT_EQ(out.size() % 2, 0u);
        EXPECT_EQ(hex(out), hex(utf16(u"\uFEFFZ; Note\r\ncaf\u00E9 \u0151\r\n\U0001F600 "
                                      u"\u2028x\nend\r\n\u0151!",
                                      big)));
    }
}

// A file whose encoding the document cannot write back whole is named
// before it is opened; the encodings it keeps are not.
TEST(TextDocument, EncodingsItCannotKeepAreToldApart) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string problem; // empty: it opens
    };
    const Case cases[] = {
        {"UTF-16 LE", utf16(u"\uFEFFab\r\n", false), ""},
        {"UTF-16 BE", utf16(u"\uFEFFab\r\n", true), ""},
        {"UTF-8 with a byte order mark",
         "\xEF\xBB\xBF"
         "ab",
         ""},
        {"Windows-1252 that begins with the bytes FF FE's neighbours", "\xFE\xFD x", ""},
        {"UTF-32 LE", std::string("\xFF\xFE\0\0a\0\0\0", 8),
         "It is written in UTF-32 (little-endian), which the text panels cannot save as it "
         "came."},
        {"UTF-32 BE", std::string("\0\0\xFE\xFF\0\0\0a", 8),
         "It is written in UTF-32 (big-endian), which the text panels cannot save as it came."},
        {"UTF-7", "+/v8-hello",
         "It is written in UTF-7, which the text panels cannot save as it came."},
        {"UTF-16 cut short", utf16(u"\uFEFFab", false) + "c",
         "It starts as UTF-16 (little-endian) text but has an odd number of bytes (7), so it is "
         "not whole UTF-16 (little-endian)."},
        {"UTF-16 with half a surrogate pair",
         utf16(std::u16string{0xFEFF, u'a', 0xD83D, u'b'}, true),
         "It is UTF-16 (big-endian) text with a broken character (half of a surrogate pair) at "
         "byte 4, which the text panels cannot save as it came."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keepProblem(c.bytes), c.problem) << c.what;
}
