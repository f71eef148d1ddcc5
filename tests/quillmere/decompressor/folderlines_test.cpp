// The studio's side of the decompressor's folder lines, its part files and
// the decoded size check, without Qt and without running the decompressor.

#include "decompressor/decodedsize.h"
#include "decompressor/folderlines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

using namespace quillmere::decompressor;
namespace fs = std::filesystem;

namespace {

// Checks parsing and file lookup against fixed strings and small file trees built for the purpose.
// Some tests hand text straight to the line functions: a splitter turns chunks into lines, a
// parser reads one progress line, and a run object takes lines in order and ties failures to
// earlier progress. The others lay out files with put under a TempDir, call the function and
// compare its result with literal values. The tests share no state, as a TempDir wipes its folder
// both when it is made and when it goes.
class TempDir {
  public:
    // The folder is named after the running test, so a TempDir must be made inside a test, where
    // current_test_info is not null. Two alive in one test would share a folder, and the second
    // would delete the first one's files.
    TempDir() {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        path = fs::temp_directory_path() / (std::string("quillmere-lines-") + info->name());
        // A killed run never reaches the destructor; files it left here would upset the counts and
        // lookups.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing, since an exception leaving
        // a destructor would end the whole test program.
        fs::remove_all(path, ec);
    }
    fs::path path;
};

void put(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the bytes can be read
    // or measured straight after. Binary mode keeps line feeds from growing into two bytes on
    // Windows.
    std::ofstream(p, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

TEST(FolderLines, ProgressLinesAreReadWithWholeCountsAndNames) {
    struct Case {
        const char* line;
        bool valid;
        Progress expected;
    };
    // The counts of 5000000000 and more do not fit 32 bits. Names run to the end of the line,
    // spaces included; \x09, \x0A and a doubled backslash are decoded, while an unknown escape
    // such as \q stays as it is. A missing or negative count, an unknown result word or an empty
    // name makes the whole line invalid.
    const Case cases[] = {
        {"progress 1 106 512 9000 decoded units/archer.tai",
         true,
         {1, 106, 512, 9000, Result::Decoded, "units/archer.tai"}},
        {"progress 5000000000 5000000001 9000000000000 9000000000001 copied a b/c d",
         true,
         {5000000000, 5000000001, 9000000000000, 9000000000001, Result::Copied, "a b/c d"}},
        {"progress 2 3 4 5 skipped ends in spaces  ",
         true,
         {2, 3, 4, 5, Result::Skipped, "ends in spaces  "}},
        {"progress 2 3 4 5 failed tab\\x09here\\\\back\\x0Aline.scn",
         true,
         {2, 3, 4, 5, Result::Failed, "tab\there\\back\nline.scn"}},
        {"progress 2 3 4 5 decoded \\q stays", true, {2, 3, 4, 5, Result::Decoded, "\\q stays"}},
        {"progress 1 2 3 decoded a", false, {}},
        {"progress 1 2 3 4 unpacked a", false, {}},
        {"progress -1 2 3 4 decoded a", false, {}},
        {"progress 1 2 3 4 decoded ", false, {}},
        {"Decoded 1, copied 0, skipped 0, failed 0 of 1 files; 5 B written in 0.0 s", false, {}},
    };
    for (const Case& c : cases) {
        const auto p = parseProgress(c.line);
        // A mismatch ends the test here, so an empty result is never dereferenced below.
        ASSERT_EQ(p.has_value(), c.valid) << c.line;
        if (!p) continue;
        EXPECT_EQ(p->done, c.expected.done) << c.line;
        EXPECT_EQ(p->total, c.expected.total) << c.line;
        EXPECT_EQ(p->bytesDone, c.expected.bytesDone) << c.line;
        EXPECT_EQ(p->bytesTotal, c.expected.bytesTotal) << c.line;
        EXPECT_EQ(p->result, c.expected.result) << c.line;
        EXPECT_EQ(p->name, c.expected.name) << c.line;
    }
}

// A failed line is split after the name its progress line counted, even
// when the name holds ": "; a name no progress line counted is split at the
// first ": ". The reason is shown as printed, backslashes and all.
TEST(FolderLines, FailedLinesAreSplitAfterTheirName) {
    // The order matters: the progress lines come first, so both names they count as failed are
    // known when the failed lines arrive. That is how "maps/odd: name.scn" survives its inner ":
    // ", while "linked maps" has no progress line and is cut at the first one.
    FolderRunLines run;
    for (const char* line : {
             "Sorbex v0.4",
             "progress 1 3 10 30 failed maps/odd: name.scn",
             "progress 2 3 20 30 decoded a.tai",
             "progress 3 3 30 30 failed tab\\x09.scn",
             "Decoded 1, copied 0, skipped 0, failed 3 of 4 files; 5 B written in 0.0 s",
             "failed: linked maps: a link to a folder, not followed",
             "failed: maps/odd: name.scn: damaged or cut short after 40 bytes: decoder result 4",
             "failed: tab\\x09.scn: cannot create the folder C:\\\\server\\share\\x: denied",
             "Interrupted: 7 files not written",
         })
        run.take(line);
    ASSERT_EQ(run.failures().size(), 3u);
    EXPECT_EQ(run.failures()[0].name, "linked maps");
    EXPECT_EQ(run.failures()[0].reason, "a link to a folder, not followed");
    EXPECT_EQ(run.failures()[1].name, "maps/odd: name.scn");
    EXPECT_EQ(run.failures()[1].reason, "damaged or cut short after 40 bytes: decoder result 4");
    EXPECT_EQ(run.failures()[2].name, "tab\t.scn");
    EXPECT_EQ(run.failures()[2].reason, "cannot create the folder C:\\\\server\\share\\x: denied");
    // "linked maps" is the one failure without a progress line. With the two failed progress lines
    // it makes up the 3 failures that the summary line states.
    EXPECT_EQ(run.uncounted(), 1u);
    EXPECT_EQ(run.count(Result::Failed), 2u);
    EXPECT_EQ(run.count(Result::Decoded), 1u);
    ASSERT_TRUE(run.last().has_value());
    EXPECT_EQ(run.last()->done, 3u);
    EXPECT_EQ(run.interrupted(), std::optional<std::uint64_t>(7));
}

TEST(FolderLines, LinesAreSplitAtLineFeedsWithTheirOwnSpaces) {
    // Chunks may break anywhere: "pro", "gress 2 2" and " 4 4 copied b" come out as one line once
    // its line feed arrives. A carriage return before the line feed is dropped, but the space
    // before it stays, as it may belong to a file name. An empty line is still returned.
    LineSplitter s;
    EXPECT_EQ(s.feed("progress 1 2 3 4 decoded a \r\npro"),
              std::vector<std::string>{"progress 1 2 3 4 decoded a "});
    EXPECT_EQ(s.feed("gress 2 2"), std::vector<std::string>{});
    EXPECT_EQ(s.feed(" 4 4 copied b\n\nlast "),
              (std::vector<std::string>{"progress 2 2 4 4 copied b", ""}));
    // The last line has no line feed, so only finish hands it out, and only once.
    EXPECT_EQ(s.finish(), std::optional<std::string>("last "));
    EXPECT_EQ(s.finish(), std::nullopt);
}

TEST(FolderLines, TheRefusalForExistingOutputsIsToldFromTheOthers) {
    struct Case {
        const char* errors;
        std::optional<std::uint64_t> existing;
    };
    // The number is read from both the singular and the plural wording. Refusals for other reasons
    // give no value, even when, like "2 of 5 files failed", they hold a number.
    const Case cases[] = {
        {"pellwick: 1 output file exists (a.tai); --force replaces them; nothing was written\n", 1},
        {"pellwick: 106 output files exist (maps/a b.scn, ...); --force replaces them; nothing "
         "was written\n",
         106},
        {"pellwick: the output out/a.tai is a folder; nothing was written\n", std::nullopt},
        {"pellwick: the output out/x cannot be replaced: read-only; nothing was written\n",
         std::nullopt},
        {"pellwick: 2 of 5 files failed (listed above)\n", std::nullopt},
        {"pellwick: 1 output files exist (a); nothing was written", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(existingOutputs(c.errors), c.existing) << c.errors;
}

// Only part files that a run of this process id made for an input of the
// same folder are its own; a user's file that looks like one is not.
TEST(FolderLines, OnlyTheRunsOwnPartFilesAreFound) {
    TempDir t;
    const fs::path in = t.path / "in", out = t.path / "out";
    put(in / "a.tai", "x");
    put(in / "sub/a long name of a texture.sst", "x");
    // A part name is the input's name, possibly cut short, then the process id, optionally with a
    // counter such as "-2", then the suffix. "a long na" counts because it begins the name of an
    // input in the same subfolder.
    const std::set<fs::path> own = {
        out / "a.tai.4242.pellwick-part", out / "a.tai.4242-2.pellwick-part",
        out / "sub/a long na.4242.pellwick-part", // a name cut short
    };
    for (const fs::path& p : own)
        put(p, "part");
    // 14242 ends in 4242, so the id has to be compared as a whole and not as a tail of the name.
    const fs::path others[] = {
        out / "a.tai.4243.pellwick-part",     // another run
        out / "a.tai.14242.pellwick-part",    // another run
        out / "notes.txt.4242.pellwick-part", // no such input
        out / "sub/a.tai.4242.pellwick-part", // its input is in another folder
        out / "a.tai.4242.pellwick-part.txt", // not a part file
        out / ".4242.pellwick-part",          // no name
    };
    for (const fs::path& p : others)
        put(p, "user");
    fs::create_directories(out / "b.tai.4242.pellwick-part"); // a folder
    std::error_code ec;
    // This name would fit the long input in sub, so only its being a link keeps it out. Where
    // links cannot be made, the error is ignored and the result is the same.
    fs::create_symlink(in / "a.tai", out / "sub/a long name.4242.pellwick-part", ec);

    const auto found = ownPartFiles(in, out, 4242);
    // Compared as sets, because the order in which the files are found does not matter.
    EXPECT_EQ(std::set<fs::path>(found.begin(), found.end()), own);
}

TEST(FolderLines, FilesAreCountedAsTheDecompressorCountsThem) {
    TempDir t;
    put(t.path / "in/a", "1");
    put(t.path / "in/b/c", "2");
    put(t.path / "in/b/d/e", "3");
    put(t.path / "elsewhere/f", "4");
    std::error_code ec;
    fs::create_directory_symlink(t.path / "elsewhere", t.path / "in/link", ec);
    // The three files lie at different depths; following the link would add elsewhere/f and give
    // 4. A missing folder counts as 0 and is no error.
    EXPECT_EQ(countFiles(t.path / "in"), 3u);
    EXPECT_EQ(countFiles(t.path / "missing"), 0u);
}

// The stated size is read from the four bytes after "PK01", lowest byte first: 6C 52 01 00 gives
// 86636. The literal needs its explicit length of 13, as it would otherwise end at the first zero
// byte.
TEST(DecodedSize, AFileShorterOrLongerThanItsContainerStatesIsNamedWithBothSizes) {
    TempDir t;
    // "PK01", 86,636 (0x0001526C), the unused field, a stream byte.
    put(t.path / "in.pk", std::string("PK01\x6C\x52\x01\x00\0\0\0\0\x00", 13));
    put(t.path / "plain.txt", "not a container");
    EXPECT_EQ(statedSize(t.path / "in.pk"), std::optional<std::uint32_t>(86636));
    // A file that is no container and a file that is not there both state no size.
    EXPECT_EQ(statedSize(t.path / "plain.txt"), std::nullopt);
    EXPECT_EQ(statedSize(t.path / "missing"), std::nullopt);

    put(t.path / "short.out", std::string(86635, 'x'));
    put(t.path / "whole.out", std::string(86636, 'x'));
    put(t.path / "one.out", "x");
    // The stated size comes first, then the written file. An equal size gives an empty text;
    // otherwise the text groups digits by thousands and uses the singular for one byte.
    EXPECT_EQ(sizeMismatch(86636, t.path / "short.out"),
              "86,635 bytes were written, but the compressed file states 86,636");
    EXPECT_EQ(sizeMismatch(86636, t.path / "whole.out"), "");
    EXPECT_EQ(sizeMismatch(2, t.path / "one.out"),
              "1 byte was written, but the compressed file states 2");
    // A missing output is reported as 0 bytes written, not as a separate error.
    EXPECT_EQ(sizeMismatch(5, t.path / "missing"),
              "0 bytes were written, but the compressed file states 5");
}
