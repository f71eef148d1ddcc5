// The engine's rules case by case: the scan, quoting and case, replacement
// lengths, Replace All, saving, the temporary copy and every message.

#include "engine_fixture.h"

#include "host/cp1252.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

using namespace seedwright;
using namespace seedwright::nameeditor_test;
using Icon = EditorView::Icon;
using Colour = EditorView::Colour;

namespace {
// The title expected on most messages, and the caption that has to be back after Replace All has
// shown its own.
const std::string kTitle = "Vostrel Name Editor";
}

// Checks a first Find on a fresh file. The scan is not a plain substring search: bytes read by a
// failed attempt are not looked at again as possible starts. With "ab" on "aab", the attempt at 0
// fails on the byte at 1, the scan goes on at 2, and the "ab" at 1 is missed.
TEST_F(EngineTest, ScanFollowsTheByteRules) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string search; // Text2, UTF-8
        bool caseSensitive;
        int found;   // LastFound
        // After a match this is its offset. After a miss it is the first start where the search
        // string no longer fits: "aab" with "ab" stops at 2, since 2 + 2 is more than 3, and a
        // string longer than the file stops at 0.
        int bytePos; // BytePos after the scan
    };
    const Case cases[] = {
        {"match ending at the last byte", "xab", "ab", true, 1, 1},
        {"failed attempt consumed both a bytes", "aab", "ab", true, -1, 2},
        {"resumes after the differing byte", "aaab", "aab", true, -1, 3},
        {"first of several", "zzabab", "ab", true, 2, 2},
        {"longer than the file", "ab", "abc", true, -1, 0},
        {"spaces trimmed", "xx ab", "  ab  ", true, 3, 3},
        {"quotes keep inner spaces", "ab ab", "\" ab\"", true, 2, 2},
        {"two quotes alone are searched as such", "a\"\"b", "\"\"", true, 1, 1},
        {"a single quoted char", "ab\"x\"", "\"x\"", true, 3, 3},
        {"case sensitive misses other case", "PLAYER 1", "player 1", true, -1, 1},
        {"case insensitive finds upper", "xPLAYER 1", "player 1", false, 1, 1},
        {"case insensitive finds mixed", "Player 1", "pLAYER 1", false, 0, 0},
        {"Windows-1252 upper-casing", "x\xC9t\x8A", "\xC3\xA9t\xC5\xA1", false, 1, 1},
        {"accented letters differ when case sensitive", "x\xC9t", "\xC3\xA9t", true, -1, 2},
        {"empty search matches where the scan starts", "abc", "", true, 0, 0},
        {"high bytes as single bytes", "x\x80\xFF", "\xE2\x82\xAC\xC3\xBF", true, 1, 1},
        {"a failed attempt on high bytes", "\x80\x80\xFF", "\xE2\x82\xAC\xC3\xBF", true, -1, 2},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new name per case, so that no case meets the file of an earlier one.
        const auto p = file("scan" + std::to_string(n++) + ".bin", c.bytes);
        engine.Check1 = c.caseSensitive;
        // A successful search adds 1 to this box, so it has to start from 0 for the check on "1"
        // below.
        engine.txtXX = "0";
        find(p, c.search);
        // A search without a match still leaves the file open, so this holds for the -1 cases too.
        ASSERT_TRUE(engine.isOpen());
        EXPECT_EQ(engine.LastFound, c.found);
        EXPECT_EQ(engine.FoundFlag, c.found != -1);
        EXPECT_EQ(engine.BytePos, c.bytePos);
        EXPECT_EQ(engine.txtXX, c.found != -1 ? "1" : "0");
        EXPECT_TRUE(rec.messages.empty());
        // Without this the next Find would search the copy that is still open and never read the
        // next case's file.
        engine.CloseFile();
    }
}

// Follows one search string from the box to the engine: outer spaces trimmed, quotes removed, then
// upper-cased because the search ignores case. The matches lie at 2 and at 2 + 8 + 2 = 12.
TEST_F(EngineTest, PreparedSearchStringAndCounter) {
    const auto p = file("a.bin", "..PLAYER 1..player 1");
    engine.Check1 = false;
    // Starting at 41 shows that the search adds to the number in the box and does not begin a
    // count of its own.
    engine.txtXX = "41";
    find(p, " \"player 1\" ");
    EXPECT_EQ(engine.SearchText, "PLAYER 1");
    EXPECT_EQ(engine.SearchLen, 8);
    EXPECT_EQ(engine.LastFound, 2);
    EXPECT_EQ(engine.txtXX, "42");
    EXPECT_EQ(rec.status, "F6= Find Next,  F7= Replace,  F10= HELP");
    engine.FindNext();
    EXPECT_EQ(engine.LastFound, 12);
    EXPECT_EQ(engine.txtXX, "43");
    // Set by hand, since the status already holds the text of a successful search and a second
    // write of it would go unnoticed.
    rec.status = "unchanged";
    engine.FindNext(); // no third match: the counter and the status stay
    EXPECT_EQ(engine.LastFound, -1);
    EXPECT_EQ(engine.txtXX, "43");
    EXPECT_EQ(rec.status, "unchanged");
    engine.txtXX = "2147483647"; // the counter goes on past the largest 32-bit value
    engine.cmdFind1();
    EXPECT_EQ(engine.txtXX, "2147483648");
    // A counter that is not a number counts as 0.
    for (const char* junk : {"", "abc", "12x", "9999999999999"}) {
        // The last junk value is made of digits alone: a number of that length counts as 0 as
        // well, while 2147483647 above was still read and raised.
        engine.txtXX = junk;
        // Find starts again from the beginning of the file, so it matches at 2 on every pass and
        // the box goes from 0 to 1.
        engine.cmdFind1();
        EXPECT_EQ(engine.txtXX, "1") << junk;
    }
}

// Replace All begins at the current match, not at the start of the file, and writes to the open
// copy, so the result is read back from disk after a save. It never changes the file's length: the
// new text is cut to the length of the search string.
TEST_F(EngineTest, ReplaceAllFromTheCurrentMatchToTheEnd) {
    struct Case {
        const char* what;
        std::string bytes, search, replacement;
        int findNexts; // Find Next presses before Replace All
        std::string expected;
        // Replaced matches are not counted one by one. The first Find adds 1, each Find Next 1 and
        // the check after the replacement 1, so three replaced matches give 2, and one Find Next
        // before them gives 3.
        int counter; // txtXX afterwards, starting from 0
    };
    // Two cases guard the way the run moves on. "aa" replaced by "aa" ends only because the scan
    // continues behind the bytes just written. For the quoted "b " the bytes written keep the
    // space, while the check afterwards looks for "b".
    const Case cases[] = {
        {"every match from the first", "ab-ab-ab", "ab", "XY", 0, "XY-XY-XY", 2},
        {"matches before the current one are left", "ab-ab-ab", "ab", "XY", 1, "ab-XY-XY", 3},
        {"a longer replacement is cut", "Player 1, Player 1", "Player 1", "Alexander", 0,
         "Alexande, Alexande", 2},
        {"replacement holding the search string ends", "aaaa", "aa", "aa", 0, "aaaa", 2},
        {"last match in the last bytes", "zz-ab", "ab", "QQ", 0, "zz-QQ", 2},
        {"quoted replacement keeps its spaces", "abcd", "bc", "\" x\"", 0, "a xd", 2},
        {"replacement never upper-cased", "ABab", "ab", "qq", 0, "qqqq", 2},
        {"verification searches the trimmed new text", "abab", "ab", "\"b \"", 0, "b b ", 2},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto p = file("ra" + std::to_string(n++) + ".bin", c.bytes);
        engine.txtXX = "0";
        // The label of the case chooses the case-insensitive search, so it has to stay equal to
        // the text in the table. Case-sensitive, "ab" would match only at 2 in "ABab" and the
        // result would be "ABqq".
        engine.Check1 = std::string(c.what) != "replacement never upper-cased";
        find(p, c.search);
        for (int i = 0; i < c.findNexts; ++i)
            engine.FindNext();
        engine.txtReplace = c.replacement;
        // Drops the beeps and captions of the searches, so that the checks below count what
        // Replace All did.
        rec.reset();
        engine.ReplaceAll1();
        EXPECT_EQ(rec.beeps, 1);
        EXPECT_TRUE(rec.messages.empty());
        // The caption changes while the run lasts; the last caption has to be the normal title
        // again.
        EXPECT_EQ(rec.captions.front(), "REPLACE ALL");
        EXPECT_EQ(rec.captions.back(), kTitle);
        EXPECT_EQ(engine.txtXX, std::to_string(c.counter));
        engine.Save1();
        EXPECT_EQ(readFile(p), c.expected);
        EXPECT_EQ(fs::file_size(p), c.bytes.size());
        engine.CloseFile();
        EXPECT_TRUE(copiesOf(p).empty());
    }
}

// Replace writes over the current match alone, then searches for the new text to prove the write.
// That check is a search like the others, so it moves LastFound, draws its match and raises the
// counter: Find 1, Find Next 2, check 3.
TEST_F(EngineTest, ReplaceWritesOneMatchAndVerifies) {
    const auto p = file("r.bin", "ab ab ab");
    find(p, "ab");
    engine.FindNext();
    engine.txtReplace = "\"cd\"";
    rec.reset();
    engine.Replace();
    EXPECT_EQ(rec.beeps, 1);
    EXPECT_EQ(engine.LastFound, 3); // the verification found the bytes just written
    EXPECT_EQ(engine.txtXX, "3");
    EXPECT_EQ(engine.Text2, "ab"); // the old search string is back in the box
    EXPECT_EQ(engine.SearchText, "ab");
    // The reset above leaves the drawing alone. Finding just "cd" here means the window was
    // cleared before the check drew its match; otherwise the earlier "ab" would still be in the
    // list.
    EXPECT_EQ(rec.drawnIn(Colour::DarkRed), "cd");
    engine.Text1 = p.string();
    engine.Save1();
    EXPECT_EQ(readFile(p), "ab cd ab");
    // Case-insensitive: the box gets the upper-cased search string back.
    engine.Check1 = false;
    // The file is still open, so this searches the saved copy "ab cd ab" and matches the space and
    // "ab" at 5.
    find(p, "\" ab\"");
    engine.txtReplace = "\" xy\"";
    engine.Replace();
    // The box gets the prepared string, so the quotes are gone while the inner leading space
    // stays.
    EXPECT_EQ(engine.Text2, " AB");
}

// The check after a Replace searches for the new text trimmed (" a" as
// "a") and so stops on a shorter match; a Replace or Replace All there
// writes nothing, beeps and searches for the search text again.
TEST_F(EngineTest, ReplaceWritesOnlyOverARealMatch) {
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "Replace All" : "Replace");
        const auto p = file("real.bin", "abcabc");
        engine.txtXX = "0";
        find(p, "ab");
        engine.txtReplace = "\" a\"";
        engine.Replace();
        // The rest of the case depends on standing at this false match, so the test stops here if
        // the check landed elsewhere.
        ASSERT_EQ(engine.LastFound, 1); // on "ac": the check found "a"
        engine.txtReplace = "xy";
        rec.reset();
        // Has to compare the bytes at 1 with the search string before writing. A write there would
        // give " xyabc", and the final file content would show it.
        all ? engine.ReplaceAll1() : engine.Replace();
        EXPECT_EQ(rec.beeps, 1);
        EXPECT_TRUE(rec.messages.empty());
        EXPECT_EQ(engine.LastFound, 3) << "searched for \"ab\" again";
        EXPECT_EQ(rec.drawnIn(Colour::DarkRed), "ab");
        // One from Find, one from the check after the first Replace, one from the repeated search
        // for "ab".
        EXPECT_EQ(engine.txtXX, "3");
        // Now on a real match: written there.
        all ? engine.ReplaceAll1() : engine.Replace();
        engine.Save1();
        EXPECT_EQ(readFile(p), " acxyc");
        engine.CloseFile();
    }
}

// The new text has to have at least as many bytes as the search string: "Bob" has 3 against 8 and
// is refused as a whole, neither padded nor written in part.
TEST_F(EngineTest, ShorterReplacementIsRefusedAndNothingWritten) {
    const auto p = file("s.bin", "Player 1 and Player 1");
    find(p, "Player 1");
    engine.txtReplace = "Bob";
    rec.reset();
    engine.ReplaceAll1();
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].title, "! STRING REPLACEMENT ERROR !");
    EXPECT_EQ(rec.messages[0].icon, Icon::Warning);
    // Compared exactly, spelling and line breaks included, so a change to the engine's wording has
    // to be made here as well.
    EXPECT_EQ(rec.messages[0].text, "Lenght of the new string can not be less than lenght of "
                                    "current string !\r\rTry again ...");
    // Callers read this marker to learn that a name was refused: the naming run further down saves
    // only when it is not set, and clears it itself before the next name.
    EXPECT_EQ(engine.txtError, "Err");
    // Exactly 8 bytes, the shortest text that is accepted. The refusal kept the match at 0, so
    // Replace works without a new Find.
    engine.txtReplace = "Bobby123";
    engine.Replace(); // a good replacement later does not clear the marker
    EXPECT_EQ(engine.txtError, "Err");
    engine.Text1 = p.string();
    engine.Save1();
    EXPECT_EQ(readFile(p), "Bobby123 and Player 1");
}

// An action that can't run answers with one beep, no message and no write. The beep totals are
// added up over several calls, so a call added to this test changes the numbers after it.
TEST_F(EngineTest, ActionsWithoutTheirPreconditionsOnlyBeep) {
    const auto p = file("b.bin", "abcabc");
    // Nothing open.
    engine.Replace();
    engine.ReplaceAll1();
    engine.FindNext();
    engine.Save1();
    engine.SaveAs();
    // Close beeps when nothing is open, unlike CloseFile below, which stays silent.
    engine.Close();
    EXPECT_EQ(rec.beeps, 6);
    engine.CloseFile(); // changes nothing, not even a beep
    EXPECT_EQ(rec.beeps, 6);
    EXPECT_TRUE(rec.messages.empty());
    // Open but no match, or an empty search string.
    find(p, "zz");
    engine.txtReplace = "yy";
    // Sets the six beeps from above back to 0.
    rec.reset();
    engine.Replace();
    engine.ReplaceAll1();
    engine.FindNext();
    engine.Text2 = "";
    engine.cmdFind1();
    EXPECT_EQ(engine.LastFound, 0); // the empty string matches at offset 0
    engine.Replace();
    engine.ReplaceAll1();
    // Three calls without a match and two on the empty match. The Find for the empty string
    // between them succeeds and adds no beep.
    EXPECT_EQ(rec.beeps, 5);
    EXPECT_TRUE(rec.messages.empty());
    // Save with a blank file-name box.
    engine.Text1 = "  ";
    engine.Save1();
    EXPECT_EQ(rec.beeps, 6);
    engine.Text1 = p.string();
    engine.Save1();
    // Saving writes the open copy over the file, so a "yy" written by one of the refused calls
    // would show up here.
    EXPECT_EQ(readFile(p), "abcabc");
}

// Replace All reads the search box again when it runs, so the search string can differ from the
// one that gave the current match. Its length then decides: 4 bytes against the 3 of "xyz" is
// refused, 2 bytes takes "xy".
TEST_F(EngineTest, ReplaceAllAfterTheSearchBoxChanged) {
    const auto p = file("c.bin", "abcd abcd");
    find(p, "abc");
    engine.txtReplace = "xyz";
    engine.Text2 = "abcd"; // longer than the replacement was fitted to
    engine.ReplaceAll1();
    EXPECT_EQ(engine.txtError, "Err");
    engine.txtError.clear();
    engine.Text2 = "abc";
    // Searches the open copy again from the start, to stand on a match at 0 before the next
    // attempt.
    engine.cmdFind1();
    engine.Text2 = "   "; // empty: it would match forever, so nothing is written
    engine.ReplaceAll1();
    EXPECT_TRUE(engine.txtError.empty());
    engine.Text2 = "abc";
    engine.cmdFind1();
    engine.Text2 = "ab"; // shorter: its matches get the first bytes of the replacement
    engine.ReplaceAll1();
    EXPECT_TRUE(engine.txtError.empty());
    engine.Save1();
    // Both places still end in "cd" and hold nothing but "xy" as new bytes, so the two earlier
    // attempts left the copy as it was.
    EXPECT_EQ(readFile(p), "xycd xycd");
}

// Runs each failure and compares the messages in order, with title and icon, then the beeps and
// whether the file stays open. A refused search or replacement leaves it open; a failure to open
// does not.
TEST_F(EngineTest, FailureMessages) {
    using Setup = std::function<void(EngineTest&)>;
    struct Case {
        const char* what;
        Setup run;
        // "DIR/" stands for the temporary folder and "NOTED" for the name in `noted`. The second
        // is known only once the case has run, so both are filled in when the texts are compared.
        std::vector<std::tuple<std::string, std::string, Icon>> expected; // text, title, icon
        bool openAfter;
    };
    const std::string one = "File size is 1 byte !\r\rFile can not open for string searching !";
    const Case cases[] = {
        {"blank file name",
         [](EngineTest& t) {
             t.engine.Text1 = "   ";
             t.engine.cmdFind1();
         },
         {{"Enter name of the file to be searched...", kTitle, Icon::None}},
         false},
        {"missing file",
         [](EngineTest& t) { t.find(t.dir / "nope.bin", "a"); },
         {{"File not found !", kTitle, Icon::Warning}},
         false},
        {"one-byte file",
         [](EngineTest& t) { t.find(t.file("one.bin", "x"), "a"); },
         {{one, kTitle, Icon::Warning}, {"File could not open !", kTitle, Icon::Warning}},
         false},
        {"empty file",
         [](EngineTest& t) { t.find(t.file("zero.bin", ""), "a"); },
         {{"File size is 0 byte !\r\rFile can not open for string searching !", kTitle,
           Icon::Warning},
          {"File could not open !", kTitle, Icon::Warning}},
         false},
        {"temporary copy cannot be made",
         [](EngineTest& t) {
             // Every name the copy could have is taken (by folders): none is
             // taken over.
             const auto p = t.file("t.bin", "abc");
             // The names tried are "t.bin.PID.tmp" and then "-2" to "-100" before ".tmp", 1 + 99 =
             // 100 in all. If the engine tried more names, the copy would succeed and this case
             // would fail.
             const std::string base = p.string() + "." + std::to_string(processId());
             // The inner folder keeps the blocking folder from being empty, so a plain delete
             // can't remove it.
             fs::create_directories(base + ".tmp/inside");
             for (int n = 2; n <= 100; ++n) {
                 std::string name = base;
                 name += '-';
                 name += std::to_string(n);
                 name += ".tmp/inside";
                 fs::create_directories(name);
             }
             t.find(p, "a");
             EXPECT_EQ(copiesOf(p).size(), 100u);
             EXPECT_TRUE(fs::is_directory(base + ".tmp/inside"));
         },
         {{"Temporary file creation failed !\r\rThe copy of \"DIR/t.bin\" could not be made: "
           "a file of that name exists already.",
           "! ERROR !", Icon::Warning},
          {"File could not open !", kTitle, Icon::Warning}},
         false},
        {"open while a file is open",
         [](EngineTest& t) {
             t.find(t.file("o.bin", "abc"), "a");
             t.engine.OpenByName();
             // The refusal has to come before the dialog: no answer is queued, and an open dialog
             // would fail the test as unexpected.
             t.engine.OpenByDialog();
         },
         {{"Close current file before open a file!", kTitle, Icon::Warning},
          {"Close current file before open a file!", kTitle, Icon::Warning}},
         true},
        {"temporary copy cannot be deleted",
         [](EngineTest& t) {
             const auto p = t.file("d.bin", "abc");
             t.find(p, "a");
#ifdef _WIN32
             // Windows does not delete a file that is open: another handle
             // that does not share deletion keeps the copy in place.
             t.noted = t.tempOf().string();
             const HANDLE holder =
                 CreateFileW(t.tempOf().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
             ASSERT_NE(holder, INVALID_HANDLE_VALUE);
             t.engine.CloseFile();
             // The handle has to be closed before the copy is removed, because it doesn't share
             // deletion.
             CloseHandle(holder);
             fs::remove(t.noted);
#else
             // Elsewhere a player cannot delete a file from a folder that is
             // not writable.
             t.noted = t.tempOf().string();
             fs::create_directories(t.dir / "locked");
             const auto p2 = t.file("locked/d.bin", "abc");
             // The first file has to be closed here. With it open, the next Find would search its
             // copy and make none in "locked".
             t.engine.CloseFile();
             t.find(p2, "a");
             t.noted = t.tempOf().string();
             // Write permission goes only after the copy exists, since making it needs a writable
             // folder.
             fs::permissions(t.dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
             {
                 // Root ignores permission bits, so without this the copy would be deleted and no
                 // message would come. The block ends the lowered rights before the cleanup.
                 PlayerRights player;
                 // Starts the record afresh, so that only the messages and beeps of this CloseFile
                 // are compared.
                 t.rec.reset();
                 t.engine.CloseFile();
             }
             // Gives the folder back its write permission, which the removal below and the cleanup
             // in TearDown need.
             fs::permissions(t.dir / "locked", fs::perms::owner_all);
             EXPECT_TRUE(fs::exists(t.noted));
             fs::remove(t.noted);
#endif
         },
         {{"Temporay file \"NOTED\" could not be deleted!\r\r"
#ifndef _WIN32
           "Access is denied."
#endif
           ,
           "! ERROR !", Icon::Warning}},
         false},
        {"search text outside Windows-1252",
         [](EngineTest& t) { t.find(t.file("u.bin", "abc"), "\xCE\xA9"); },
         {{"The search string holds a character that is not in the Windows-1252 code page !\r\r"
           "Nothing has been searched.",
           kTitle, Icon::Warning}},
         true},
        {"search string longer than 32767 bytes",
         [](EngineTest& t) {
             // The limit is the largest value of the 16-bit SearchLen and counts the prepared
             // string: 32769 characters in the box pass because two are quotes, while 32768
             // without quotes are refused.
             t.find(t.file("long.bin", "abc"),
                    "\"" + std::string(32767, 'a') + "\""); // fits without its quotes
             t.engine.Text2 = std::string(32768, 'a');
             t.engine.cmdFind1();
         },
         {{"The search string is longer than 32767 characters !\r\rNothing has been searched.",
           kTitle, Icon::Warning}},
         true},
        {"replacement outside Windows-1252",
         [](EngineTest& t) {
             // Replace All needs a current match; without it there would be a beep and no message.
             t.find(t.file("v.bin", "abc"), "ab");
             t.engine.txtReplace = "a\xE2\x86\x92";
             t.engine.ReplaceAll1();
         },
         {{"The new string holds a character that is not in the Windows-1252 code page !\r\r"
           "Nothing has been replaced.",
           "! STRING REPLACEMENT ERROR !", Icon::Warning}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rec.reset();
        c.run(*this);
        // Stops on a wrong count, because the loop below uses the same index for both lists.
        ASSERT_EQ(rec.messages.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            std::string text = std::get<0>(c.expected[i]);
            const auto dirAt = text.find("DIR/");
            if (dirAt != std::string::npos) text.replace(dirAt, 4, (dir / "").string());
            // Joining an empty name gives the folder with the platform's separator at its end,
            // which takes the place of all 4 characters of "DIR/".
            const auto notedAt = text.find("NOTED");
            if (notedAt != std::string::npos) text.replace(notedAt, 5, noted);
            // A text that ends in its blank line is followed by the host's
            // reason, worded as the host gives it.
            if (text.ends_with("\r\r")) {
                // Applies to the Windows wording of the deletion failure. Elsewhere the expected
                // text ends in "Access is denied." and is compared in full.
                EXPECT_TRUE(rec.messages[i].text.starts_with(text)) << rec.messages[i].text;
                EXPECT_GT(rec.messages[i].text.size(), text.size());
            } else {
                EXPECT_EQ(rec.messages[i].text, text);
            }
            EXPECT_EQ(rec.messages[i].title, std::get<1>(c.expected[i]));
            EXPECT_EQ(rec.messages[i].icon, std::get<2>(c.expected[i]));
        }
        // One beep comes with each message; the recorder adds none by itself. The refused
        // replacement outside Windows-1252 gives one more.
        EXPECT_EQ(rec.beeps,
                  static_cast<int>(c.expected.size()) +
                      (std::string(c.what) == "replacement outside Windows-1252" ? 1 : 0));
        EXPECT_EQ(engine.isOpen(), c.openAfter);
        // The next case has to start with nothing open, or its Find would search this case's copy.
        if (engine.isOpen()) engine.CloseFile();
    }
}

// The copy is always a new file of the engine's own: a user's file named
// like a temporary copy, and a copy left by an earlier run of the same
// process id, are neither taken over nor deleted.
TEST_F(EngineTest, TwoByteFileIsAcceptedAndTemporaryCopyIsFresh) {
    const auto p = file("two.bin", "ab");
    const fs::path users = p.string() + ".tmp";
    const fs::path earlier = p.string() + "." + std::to_string(processId()) + ".tmp";
    writeFile(users, "a user's file");
    writeFile(earlier, "stale copy from an earlier run");
    find(p, "b");
    ASSERT_TRUE(engine.isOpen());
    EXPECT_EQ(engine.FileSize, 2);
    EXPECT_EQ(engine.LastFound, 1);
    // The plain process id name is taken by the earlier copy, so the engine moves on to the next
    // number.
    EXPECT_EQ(tempOf(), fs::path(p.string() + "." + std::to_string(processId()) + "-2.tmp"));
    EXPECT_EQ(readFile(tempOf()), "ab");
    engine.txtReplace = "c";
    engine.ReplaceAll1();
    engine.Save1();
    engine.CloseFile();
    EXPECT_EQ(readFile(p), "ac");
    EXPECT_EQ(readFile(users), "a user's file");
    EXPECT_EQ(readFile(earlier), "stale copy from an earlier run");
    // Its own "-2" copy is gone. The user's file doesn't appear because copiesOf wants digits
    // between the file name and ".tmp".
    EXPECT_EQ(copiesOf(p), std::vector<fs::path>{earlier});
}

// While a file is open, Find ignores the file-name box and the file on disk and searches the copy
// made at opening.
TEST_F(EngineTest, FindAgainWorksOnTheOpenCopy) {
    const auto p = file("f.bin", "..ab..");
    find(p, "ab");
    writeFile(p, "ab....");      // the file changes on disk
    engine.Text1 = "other name"; // and the box names another file
    engine.cmdFind1();
    // The copy has "ab" at 2; a fresh read of the changed file would give 0.
    EXPECT_EQ(engine.LastFound, 2);
    EXPECT_EQ(engine.FileName, p.string());
    EXPECT_EQ(engine.txtXX, "2");
}

// The exception to searching the open copy: a blank name makes Find close the file and delete the
// copy before it asks for a name.
TEST_F(EngineTest, FindWithBlankNameClosesTheOpenFile) {
    const auto p = file("g.bin", "abc");
    find(p, "b");
    ASSERT_EQ(copiesOf(p).size(), 1u);
    engine.Text1 = "";
    engine.cmdFind1();
    EXPECT_FALSE(engine.isOpen());
    EXPECT_TRUE(copiesOf(p).empty());
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text, "Enter name of the file to be searched...");
}

// Saving under a new name moves the work there: FileName and the box follow, and the temporary
// copy now lies beside the new file, with the old one removed.
TEST_F(EngineTest, SaveUnderAnotherNameAndKeepWorking) {
    const auto p = file("orig.bin", "Player 1 x");
    find(p, "Player 1");
    engine.txtReplace = "Kathrine";
    engine.ReplaceAll1();
    const auto other = dir / "copy.bin";
    engine.Text1 = other.string();
    engine.Save1();
    EXPECT_EQ(readFile(p), "Player 1 x"); // untouched
    EXPECT_EQ(readFile(other), "Kathrine x");
    EXPECT_EQ(engine.FileName, other.string());
    EXPECT_EQ(engine.Text1, other.string());
    // Saving drops the current match, so another Find is needed before the next Replace.
    EXPECT_EQ(engine.LastFound, -1);
    EXPECT_EQ(rec.status, "File has been saved as " + other.string());
    EXPECT_TRUE(copiesOf(p).empty());
    EXPECT_EQ(copiesOf(other), std::vector<fs::path>{tempOf()});
    EXPECT_EQ(readFile(tempOf()), "Kathrine x");
    engine.CloseFile();
    EXPECT_TRUE(copiesOf(other).empty());
    EXPECT_TRUE(engine.Text1.empty());
}

TEST_F(EngineTest, SaveAsUsesTheDialogAndCancelSavesNothing) {
    const auto p = file("h.bin", "abcd");
    find(p, "bc");
    engine.txtReplace = "XY";
    engine.Replace();
    // Answers are used in order: the first dialog is cancelled, the second returns the path.
    rec.saveAnswers = {std::nullopt, (dir / "new.bin").string()};
    engine.SaveAs();
    EXPECT_FALSE(fs::exists(dir / "new.bin"));
    engine.SaveAs();
    EXPECT_EQ(readFile(dir / "new.bin"), "aXYd");
    EXPECT_EQ(readFile(p), "abcd");
    ASSERT_EQ(rec.dialogTitles.size(), 2u);
    // The dialog starts with the name of the open file as its suggestion.
    EXPECT_EQ(rec.dialogTitles[0],
              "SAVE FILE|" + std::string(EditorPresenter::kFileFilter) + "|" + p.string());
}

// A save that fails has to leave both the target and the edited copy alone, since the copy is the
// only place that holds the replacements.
TEST_F(EngineTest, FailedSaveKeepsTheTargetAndTheCopy) {
    const auto p = file("k.bin", "name");
    find(p, "name");
    engine.txtReplace = "NAME";
    engine.ReplaceAll1();
    const auto blocked = dir / "blocked";
    fs::create_directories(blocked / "inside"); // a folder cannot be replaced by a file
    engine.Text1 = blocked.string();
    rec.reset();
    engine.Save1();
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].title, "! ERROR !");
    EXPECT_TRUE(rec.messages[0].text.starts_with("The file \"" + blocked.string() +
                                                 "\" has not been saved !"))
        << rec.messages[0].text;
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    EXPECT_TRUE(engine.isOpen());
    EXPECT_NE(rec.status.find("Vostrel Name Editor [ F10= HELP ]"), std::string::npos);
    // The replacements are still there for a save that works.
    engine.Text1 = p.string();
    // Succeeds without a new Find or Replace, which shows that the copy survived the failed save
    // with "NAME" in it.
    engine.Save1();
    EXPECT_EQ(readFile(p), "NAME");
}

TEST_F(EngineTest, OpenByDialogAndByName) {
    const auto p = file("m.bin", "hello");
    rec.openAnswers = {std::nullopt};
    engine.OpenByDialog();
    EXPECT_FALSE(engine.isOpen());
    // The box began as "tempnames.ini", so a cancelled dialog leaves it empty rather than with its
    // old name.
    EXPECT_TRUE(engine.Text1.empty());
    EXPECT_EQ(rec.dialogTitles.at(0), "OPEN FILE|" + std::string(EditorPresenter::kFileFilter));
    rec.openAnswers = {p.string()};
    engine.OpenByDialog();
    EXPECT_TRUE(engine.isOpen());
    EXPECT_EQ(engine.Text1, p.string());
    // Needed before the next open, which is refused while a file is open.
    engine.CloseFile();
    rec.reset();
    engine.Text1 = "  ";
    engine.OpenByName();
    // A blank name here gives just a beep, while Find with a blank name shows a message.
    EXPECT_EQ(rec.beeps, 1);
    EXPECT_TRUE(rec.messages.empty());
    engine.Text1 = (dir / "missing").string();
    engine.OpenByName();
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text, "File not found !");
    engine.Text1 = " " + p.string() + " ";
    engine.OpenByName();
    EXPECT_TRUE(engine.isOpen());
    // The spaces around the name in the box are not part of the name that is opened.
    EXPECT_EQ(engine.FileName, p.string());
    EXPECT_EQ(rec.focused.back(), EditorView::Field::Text2);
}

// Plays a whole run of eight names on one file, setting the boxes, searching, replacing, and
// saving unless the marker is set. The expected bytes are worked out separately with plain string
// operations.
TEST_F(EngineTest, NamingRunOnTheWorkingCopy) {
    // The callers' order for each name, on "tempnames.ini" in the current folder.
    const auto previous = fs::current_path();
    // The file is opened by its bare name, so the current folder has to be the temporary one.
    fs::current_path(dir);
    std::string seed;
    // Every "Player N" occurs twice, so a run that replaced just the first one would show in the
    // result.
    for (int i = 1; i <= 8; ++i)
        seed += "[slot]Player " + std::to_string(i) + "\r\nPlayer " + std::to_string(i) + '\0';
    writeFile("tempnames.ini", seed);
    // After trimming, "Aldric" has 6 bytes and "Cwen" 4, so both are refused. "Eldritch" has
    // exactly 8 without its spaces, and "Hroaldurson" is cut to "Hroaldur".
    const char* names[] = {"Aldric  ",   "Brannoch", "Cwen",     "Dagobert",
                           "  Eldritch", "Faolanne", "Gisbertx", "Hroaldurson"};
    std::string expected = seed;
    for (int i = 1; i <= 8; ++i) {
        engine.Text1 = "tempnames.ini";
        engine.Text2 = "Player " + std::to_string(i);
        engine.txtReplace = names[i - 1];
        engine.cmdFind1();
        engine.ReplaceAll1();
        if (engine.txtError != "Err") engine.Save1();
        std::string name = names[i - 1];
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        while (!name.empty() && name.front() == ' ')
            name.erase(0, 1);
        // The same rule as the engine's: "Player N" has 8 bytes, so shorter names change nothing
        // and longer ones lose the rest.
        if (name.size() >= 8) {
            name.resize(8);
            for (std::size_t at;
                 (at = expected.find("Player " + std::to_string(i))) != std::string::npos;)
                expected.replace(at, 8, name);
        }
        // A later good name doesn't clear the marker, so leaving it set would stop the saves of
        // the names that follow.
        engine.txtError.clear();
    }
    engine.CloseFile();
    EXPECT_EQ(readFile("tempnames.ini"), expected);
    EXPECT_TRUE(copiesOf("tempnames.ini").empty());
    EXPECT_EQ(rec.messages.size(), 2u); // two names too short
    // Back to the old folder before TearDown removes this one; Windows doesn't remove a folder
    // that is some process's current one.
    fs::current_path(previous);
}

TEST_F(EngineTest, BufferedAccessAcrossWindowBoundaries) {
    // Matches straddling the buffer edges, and a near miss whose failed
    // attempt crosses one, against the plain byte rules.
    const std::int64_t w = ByteFile::kWindow;
    std::string bytes(static_cast<std::size_t>(3 * w + 100), '.');
    // Overwrites as many bytes as it puts in, so the offsets of the other pieces stay valid.
    auto put = [&](std::int64_t at, const std::string& s) {
        bytes.replace(static_cast<std::size_t>(at), s.size(), s);
    };
    put(w - 3, "Player 1");             // crosses the first edge
    // The failed attempt starts at 2w - 4 and differs at the "X" at 2w + 2, past the edge. The
    // scan then has to go on at 2w + 3 to meet the match at 2w + 4.
    put(2 * w - 4, "PlayerX1Player 1"); // near miss then a match over the second edge
    // 3w + 92 + 8 is the file size, so this match ends with the last byte.
    put(3 * w + 92, "Player 1");        // the very end
    const auto p = file("big.bin", bytes);
    find(p, "Player 1");
    EXPECT_EQ(engine.LastFound, w - 3);
    engine.FindNext();
    EXPECT_EQ(engine.LastFound, 2 * w + 4);
    engine.FindNext();
    EXPECT_EQ(engine.LastFound, 3 * w + 92);
    // Returns to the first match, because Replace All leaves alone what lies before the current
    // one.
    engine.cmdFind1();
    engine.txtReplace = "Zebulon!";
    engine.ReplaceAll1();
    engine.Save1();
    std::string expected = bytes;
    for (std::int64_t at : {w - 3, 2 * w + 4, 3 * w + 92})
        expected.replace(static_cast<std::size_t>(at), 8, "Zebulon!");
    // Compared as a condition, so that a failure doesn't print two buffers of this size.
    EXPECT_TRUE(readFile(p) == expected);
    // Case-insensitive over the first edge as well.
    engine.Check1 = false;
    engine.Text2 = "ZEBULON!";
    engine.cmdFind1();
    EXPECT_EQ(engine.LastFound, w - 3);
}

// Checks positions with the recorder's fixed sizes: 100 twips for a byte, 200 for a line. The
// recorder goes back to left 0 at a line break, so a left of 100 after one means the margin was
// set again.
TEST_F(EngineTest, DrawingOfAMatchAndOfEof) {
    // 'AB' at 0 in a 4-byte file: no following bytes (A - 1 = 1 is not more than 2).
    const auto p = file("AB.bin", "ABcd");
    find(p, "AB");
    ASSERT_GE(rec.drawn.size(), 3u);
    EXPECT_EQ(rec.drawn[0].bytes, "Byte :0\r\n");
    EXPECT_EQ(rec.drawn[0].colour, Colour::Black);
    EXPECT_EQ(rec.drawn[0].left, 100);
    EXPECT_EQ(rec.drawn[0].top, 2000);
    EXPECT_EQ(rec.drawnIn(Colour::DarkRed), "AB");
    EXPECT_EQ(rec.drawn[1].left, 100);
    // 2000 + 200 for "\r\n", which counts as one break, + 200 for the empty line.
    EXPECT_EQ(rec.drawn[1].top, 2400); // after the line break and the empty line
    EXPECT_EQ(rec.drawnIn(Colour::DarkBlue), "");
    engine.CloseFile();

    // A match followed by 1000 bytes draws 512 - L of them.
    std::string big = "xxKEY";
    for (int i = 0; i < 1000; ++i)
        big += static_cast<char>('a' + i % 26);
    const auto q = file("follow.bin", big);
    find(q, "KEY");
    // The following bytes begin at 2 + 3 = 5, and 512 - 3 = 509 of them are drawn.
    EXPECT_EQ(rec.drawnIn(Colour::DarkBlue), big.substr(5, 509));
    engine.Text2 = "none";
    // Find Next takes the changed search box as well; the miss draws the file size and the end
    // mark in place of a match.
    engine.FindNext();
    ASSERT_EQ(rec.drawn.size(), 3u);
    EXPECT_EQ(rec.drawn[0].bytes, "FILE SIZE : 1005 bytes\r\n");
    EXPECT_EQ(rec.drawn[0].top, 1700);
    EXPECT_EQ(rec.drawn[0].colour, Colour::Green);
    EXPECT_EQ(rec.drawn[1].bytes, "\n");
    // Lines of 200 from 1700 never reach 2000, so this position was set and not arrived at by
    // printing.
    EXPECT_EQ(rec.drawn[1].top, 2000);
    EXPECT_EQ(rec.drawn[2].bytes, "[EOF]");
    EXPECT_EQ(rec.drawn[2].left, 100);
    EXPECT_EQ(rec.drawn[2].colour, Colour::Green);
    engine.CloseFile();

    // Line breaks after the match: every following byte starts at left 100 or further.
    const auto r = file("lines.bin", "KEY\r\nab\ncd\r\nef0123456789");
    find(r, "KEY");
    std::string blue;
    for (const auto& d : rec.drawn)
        if (d.colour == Colour::DarkBlue) {
            EXPECT_GE(d.left, 100) << d.bytes;
            blue += d.bytes;
        }
    // The file has 24 bytes, 21 of them after "KEY", and 17 are drawn, so the last four digits
    // stay out.
    EXPECT_EQ(blue, "\r\nab\ncd\r\nef012345"); // A - 1 - L = 21 - 1 - 3 bytes
}

TEST(Cp1252, RoundTripAndRefusal) {
    // Covers the byte values without a character in Windows-1252 too: each needs a UTF-8 form of
    // its own that leads back to the same byte, or file contents would change on the way through a
    // box.
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        const auto back = cp1252::fromUtf8(cp1252::toUtf8(one));
        ASSERT_TRUE(back.has_value()) << b;
        EXPECT_EQ(*back, one) << b;
    }
    // The first three are valid characters outside the code page; the others are broken UTF-8: a
    // lead byte with nothing after it, an overlong zero and a lone continuation byte.
    for (const char* bad :
         {"\xCE\xA9", "\xE2\x86\x92", "\xF0\x9F\x98\x80", "\xC3", "\xC0\x80", "\x80"})
        EXPECT_FALSE(cp1252::fromUtf8(bad).has_value()) << bad;
    EXPECT_EQ(cp1252::upper('a'), 'A');
    EXPECT_EQ(cp1252::upper(0xE9), 0xC9);
    EXPECT_EQ(cp1252::upper(0xF7), 0xF7); // division sign
    // Upper-casing is not always a step of 0x20: that would turn 0xFF into 0xDF, a different
    // letter. The capital lies at 0x9F.
    EXPECT_EQ(cp1252::upper(0xFF), 0x9F);
    EXPECT_EQ(cp1252::upper(0xB5), 0xB5); // micro sign has no upper case here
}
