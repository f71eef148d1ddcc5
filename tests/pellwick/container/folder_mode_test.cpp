// The folder form (`pellwick -r INDIR OUTDIR`) through the real program, on
// real trees in a temporary folder: what lands where, the refusals that
// leave everything untouched, --force, --only-compressed, the failures in
// the summary and the exit statuses.
#include "implode_encoder.h"
#include "player_run.h"
#include "program_run.h"
#include "sample_data.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using implode_test::LiteralMode;

// Exit statuses as the tests below expect them. 9 goes with runs that leave the output folder as
// it was, while 10 goes with runs that wrote the good files and list the failed ones.
constexpr int kOk = 0;
constexpr int kUsage = 1;
constexpr int kRefused = 9;
constexpr int kSomeFailed = 10;
constexpr int kInterrupted = 11;

// Goes through u8string so that the bytes are taken as UTF-8 on each platform. A path built from a
// plain std::string would use the system code page on Windows and misname files such as
// "Ωmega/sound.wav".
fs::path Path(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// A file that is missing or cannot be opened gives an empty vector, the same as an empty file, so
// a test that must tell them apart has to check existence or compare whole trees.
Bytes ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates the parent folders first, so a test can place a file at any depth in one call; an
// existing file is truncated and replaced.
void WriteBytes(const fs::path& p, const Bytes& b) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// The length passed beside the packed stream is that of the plain bytes, not of the stream. It is
// narrowed to 32 bits, so `plain` has to stay below 4 GiB.
Bytes Container(const Bytes& plain) {
    return implode_test::MakeContainer(implode_test::Compress(plain, LiteralMode::kBinary, 6),
                                       static_cast<std::uint32_t>(plain.size()));
}

// Every file under `root` with its bytes, by relative path with "/".
std::map<std::string, Bytes> Tree(const fs::path& root) {
    std::map<std::string, Bytes> files;
    // A folder that was never created counts as an empty tree; the iterator below would throw on
    // it.
    if (!fs::exists(root)) return files;
    // By default the iterator does not enter linked folders, so files behind such a link are
    // missing from the map.
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        // Folders are left out, so an empty folder does not show in a comparison. The test follows
        // links, so a link to a file is listed under its own name with the bytes of its target.
        if (!e.is_regular_file()) continue;
        const std::u8string rel = e.path().lexically_relative(root).generic_u8string();
        files[std::string(rel.begin(), rel.end())] = ReadBytes(e.path());
    }
    return files;
}

// Gives each test its own working folder with an "in" tree. Tests fill it through MakeTree, Put or
// WriteBytes, start the real program there with Run, and compare Tree of the output folder with
// expected_.
class PellwickFolders : public testing::Test {
  protected:
    void SetUp() override {
        program_ = test_support::BuiltProgram("pellwick");
        ASSERT_FALSE(program_.empty()) << "BIN_DIR is not set (run through CTest)";
        ASSERT_TRUE(fs::exists(program_)) << program_;
#ifdef _WIN32
        const unsigned long pid = GetCurrentProcessId();
#else
        const unsigned long pid = static_cast<unsigned long>(::getpid());
#endif
        // The process id and the test name together keep tests that run at the same time out of
        // each other's folders.
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("pellwick-folders-" + std::to_string(pid) + "-" + info->name());
        std::error_code ec;
        // A leftover from an earlier process with the same id would spoil the exact tree
        // comparisons. The error code keeps the usual case, nothing to remove, from mattering.
        fs::remove_all(dir_, ec);
        // Creates "in" but not "out", so a test can take the existence of "out" as proof that the
        // program created something.
        fs::create_directories(dir_ / "in");
    }
    // Called even when SetUp or the test body failed. The error_code overload keeps a file that
    // cannot be removed from throwing here and hiding the real result.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // dir_ is the program's working folder, which is why the tests can pass short relative names
    // such as "in" and "out".
    test_support::ProgramRun Run(const std::vector<std::string>& args) {
        return test_support::RunProgram(program_, args, dir_);
    }

    // A tree with compressed files at several depths, a plain file and an
    // empty one; `expected_` holds what OUTDIR must get.
    void MakeTree() {
        // Four containers and two plain files. The totals in the tests rest on this: "Decoded 4,
        // copied 2" of 6 files, and 9 files when a test adds three bad ones. Adding or removing a
        // Put here means changing those numbers.
        const Bytes text = implode_test::MakeText(70000, 1);
        const Bytes binary = implode_test::MakeBinary(9000, 2);
        const Bytes noise = implode_test::MakeNoise(5000, 3);
        const Bytes plain = implode_test::MakeText(3000, 4);
        Put("units/archer.tai", Container(text), text);
        Put("textures/terrain/grass.sst", Container(binary), binary);
        Put("textures/terrain/deep/er/noise.bin", Container(noise), noise);
        Put("readme.txt", plain, plain);
        Put("empty.dat", Bytes{}, Bytes{});
        Put("Ωmega/sound.wav", Container(text), text);
    }
    // Writes the input and records what must come out for it. Files that must fail are written
    // with WriteBytes instead, so they stay out of expected_ and any output for them breaks the
    // comparison.
    void Put(const std::string& rel, const Bytes& input, const Bytes& output) {
        WriteBytes(dir_ / "in" / Path(rel), input);
        expected_[rel] = output;
    }

    fs::path program_;
    fs::path dir_;
    // Keyed by relative UTF-8 path with "/", the same form as the result of Tree, so the two can
    // be compared directly.
    std::map<std::string, Bytes> expected_;
};

TEST_F(PellwickFolders, DecodesCompressedFilesAndCopiesTheRestIntoTheSameRelativePaths) {
    MakeTree();
    // Taken before the run and compared at the end, to show that decoding changes nothing in the
    // input folder.
    const auto inBefore = Tree(dir_ / "in");
    // Relative folder names, resolved against the working folder.
    const auto run = Run({"-r", "in", "out/new"});
    ASSERT_TRUE(run.started) << run.failure;
    EXPECT_EQ(run.status, kOk) << run.out << run.err;
    EXPECT_EQ(Tree(dir_ / "out/new"), expected_);
    EXPECT_NE(run.out.find("Decoded 4, copied 2, skipped 0, failed 0 of 6 files"),
              std::string::npos)
        << run.out;
    // The summary contains "failed 0" even in a good run; the colon limits the search to the lines
    // that list single failures.
    EXPECT_EQ(run.out.find("failed:"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Tree(dir_ / "in"), inBefore);
}

TEST_F(PellwickFolders, OnlyCompressedSkipsPlainFiles) {
    MakeTree();
    const auto run = Run({"-r", "--only-compressed", "in", "out"});
    ASSERT_TRUE(run.started) << run.failure;
    EXPECT_EQ(run.status, kOk) << run.out << run.err;
    // Skipped files still count in the total of 6, but they must have no output at all, not even
    // an empty one for empty.dat.
    expected_.erase("readme.txt");
    expected_.erase("empty.dat");
    EXPECT_EQ(Tree(dir_ / "out"), expected_);
    EXPECT_NE(run.out.find("Decoded 4, copied 0, skipped 2, failed 0 of 6 files"),
              std::string::npos)
        << run.out;
}

// Three workers may finish the files in any order, so the names are collected and sorted before
// they are compared, while the counters must still rise in the order of the lines.
TEST_F(PellwickFolders, ProgressLinesCountEveryFileOnceAndEndAtTheTotal) {
    MakeTree();
    const auto run = Run({"--progress-lines", "-r", "--jobs", "3", "in", "out"});
    ASSERT_TRUE(run.started) << run.failure;
    EXPECT_EQ(run.status, kOk) << run.out << run.err;
    std::istringstream lines(run.out);
    std::string line;
    // Holds the count the next progress line must show. It starts at 1 and goes up once per line,
    // so after six files it ends at 7.
    std::size_t expectDone = 1;
    unsigned long long lastBytes = 0;
    unsigned long long totalBytes = 0;
    std::vector<std::string> seen;
    while (std::getline(lines, line)) {
        // The summary shares standard output with the progress lines and is passed over here.
        if (line.rfind("progress ", 0) != 0) continue;
        // 9 is the length of "progress " with its space. What remains is: files done, files in
        // all, bytes done, bytes in all, the result, and the name.
        std::istringstream fields(line.substr(9));
        std::size_t done = 0;
        std::size_t total = 0;
        unsigned long long bytes = 0;
        std::string result;
        std::string rel;
        fields >> done >> total >> bytes >> totalBytes >> result;
        // The name is the last field and is read to the end of the line, so a name with spaces in
        // it stays whole.
        std::getline(fields >> std::ws, rel);
        EXPECT_EQ(done, expectDone++) << line;
        EXPECT_EQ(total, 6u) << line;
        // Equal values are allowed, because a file such as empty.dat has no bytes to add.
        EXPECT_GE(bytes, lastBytes) << line;
        lastBytes = bytes;
        EXPECT_EQ(result, rel == "readme.txt" || rel == "empty.dat" ? "copied" : "decoded");
        seen.push_back(rel);
    }
    EXPECT_EQ(expectDone, 7u) << run.out;
    // totalBytes still holds the value from the last line read, so this checks that the byte count
    // also reaches its total.
    EXPECT_EQ(lastBytes, totalBytes);
    std::sort(seen.begin(), seen.end());
    std::vector<std::string> all;
    for (const auto& [rel, bytes] : expected_)
        all.push_back(rel);
    // The map already yields its names in sorted order. Comparing whole lists catches a file
    // reported twice as well as one left out.
    EXPECT_EQ(seen, all);
}

TEST_F(PellwickFolders, FailuresAreListedWithTheirReasonAndTheOthersAreWritten) {
    MakeTree();
    const Bytes good = implode_test::MakeText(40000, 9);
    Bytes cut = Container(good);
    // Half the container still has a whole header, so the file passes the header check and fails
    // only during decoding.
    cut.resize(cut.size() / 2);
    WriteBytes(dir_ / "in/maps/cut.scn", cut);
    // Seven bytes that begin with the magic: too short for the 12-byte header, yet a failure and
    // not a plain file to copy.
    WriteBytes(dir_ / "in/maps/short.scn", Bytes{'P', 'K', '0', '1', 1, 2, 3});
    Bytes badDictionary = Container(good);
    // The header takes offsets 0 to 11, so 13 is the second byte of the packed stream. In the
    // implode format it gives the dictionary size as 4, 5 or 6; 9 is none of these, so decoding
    // stops before the first output byte.
    badDictionary[13] = 9;
    WriteBytes(dir_ / "in/maps/baddict.scn", badDictionary);

    const auto run = Run({"-r", "in", "out"});
    ASSERT_TRUE(run.started) << run.failure;
    EXPECT_EQ(run.status, kSomeFailed) << run.out << run.err;
    EXPECT_EQ(Tree(dir_ / "out"), expected_) << "failed files leave no output";
    EXPECT_NE(run.out.find("Decoded 4, copied 2, skipped 0, failed 3 of 9 files"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("failed: maps/baddict.scn: damaged or cut short after 0 bytes"),
              std::string::npos)
        << run.out;
    // The byte count is left open because it depends on where the cut falls in the packed stream,
    // unlike the bad dictionary, which must report 0.
    EXPECT_NE(run.out.find("failed: maps/cut.scn: damaged or cut short after "), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("failed: maps/short.scn: too short: it has 7 bytes"), std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("3 of 9 files failed"), std::string::npos) << run.err;
}

TEST_F(PellwickFolders, TheEndOfStandardInputStopsARunThatWatchesIt) {
    // The test's standard input is the null device, so it ends at once: the
    // run stops before the work is done, keeps only whole files and removes
    // the temporary ones.
    const Bytes plain = implode_test::MakeMixed(std::size_t{1} << 19, 5);
    // Each file unpacks to 512 KiB, so 64 of them make 32 MiB for a single worker. That is what
    // gives the stop time to arrive before the work is done; a much smaller set could finish first
    // and fail the test.
    const Bytes packed = Container(plain);
    for (int i = 0; i < 64; ++i)
        WriteBytes(dir_ / "in" / (std::to_string(i) + ".dat"), packed);

    const auto run = Run({"-r", "--stop-on-input", "--jobs", "1", "in", "out"});
    ASSERT_TRUE(run.started) << run.failure;
    EXPECT_EQ(run.status, kInterrupted) << run.out << run.err;
    EXPECT_NE(run.out.find("Interrupted: "), std::string::npos) << run.out;
    const auto written = Tree(dir_ / "out");
    // How many files get done depends on timing, so the test asks only for fewer than all; none at
    // all is also accepted.
    EXPECT_LT(written.size(), 64u);
    for (const auto& [name, bytes] : written) {
        EXPECT_EQ(name.find("pellwick-part"), std::string::npos) << name << " was left behind";
        EXPECT_TRUE(bytes == plain) << name << " is not whole";
    }
}

TEST_F(PellwickFolders, ExistingOutputsAreReplacedOnlyWithForce) {
    MakeTree();
    WriteBytes(dir_ / "out/units/archer.tai", Bytes{'o', 'l', 'd'});
    const auto refused = Run({"-r", "in", "out"});
    ASSERT_TRUE(refused.started) << refused.failure;
    EXPECT_EQ(refused.status, kRefused) << refused.out << refused.err;
    EXPECT_NE(refused.err.find("1 output file exists"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("nothing was written"), std::string::npos) << refused.err;
    const std::map<std::string, Bytes> before{{"units/archer.tai", Bytes{'o', 'l', 'd'}}};
    EXPECT_EQ(Tree(dir_ / "out"), before) << "nothing else may be written";

    const auto forced = Run({"-r", "--force", "in", "out"});
    EXPECT_EQ(forced.status, kOk) << forced.out << forced.err;
    EXPECT_EQ(Tree(dir_ / "out"), expected_);
}

#ifndef _WIN32
// Every output holds a few files open until it is in place, so a run keeps
// its open files within the process's limit: 300 files, new and replaced,
// all written at `ulimit -n 64` and at the default jobs (one per core).
TEST_F(PellwickFolders, ManyFilesAreWrittenUnderALowLimitOfOpenFiles) {
    std::map<std::string, Bytes> expected;
    for (int i = 0; i < 300; ++i) {
        const Bytes plain =
            implode_test::MakeText(200 + 7 * static_cast<std::size_t>(i), static_cast<unsigned>(i));
        char rel[32];
        std::snprintf(rel, sizeof rel, "d%d/f%d.tai", i % 3, i);
        WriteBytes(dir_ / "in" / rel, Container(plain));
        expected[rel] = plain;
    }
    for (const bool force : {false, true}) {
        SCOPED_TRACE(force ? "-r --force over every output" : "-r, new outputs");
        std::vector<std::string> args{"-c", "ulimit -n 64 && exec \"$0\" \"$@\"", program_.string(),
                                      "-r"};
        if (force) args.push_back("--force");
        args.insert(args.end(), {"in", "out"});
        const auto run = test_support::RunProgram("/bin/sh", args, dir_);
        ASSERT_TRUE(run.started) << run.failure;
        EXPECT_EQ(run.status, kOk) << run.out << run.err;
        EXPECT_NE(run.out.find("failed 0 of 300 files"), std::string::npos) << run.out;
        EXPECT_EQ(Tree(dir_ / "out"), expected);
    }
}
#endif

TEST_F(PellwickFolders, RefusalsWriteNothing) {
    MakeTree();
    // The input of the "input inside the output" case must really exist, or the run would be
    // refused as a missing input and the nesting would go untested.
    fs::create_directories(dir_ / "elsewhere/inner");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* says;
    };
    // The cases share one tree, which works because each must leave it unchanged. --force does not
    // lift the refusal when both folders are the same, and "in/readme.txt", which also lies inside
    // the input, must be reported as not being a folder.
    const std::vector<Case> cases = {
        {"output inside the input", {"-r", "in", "in/out"}, "lies inside the input folder"},
        {"output is the input", {"-r", "--force", "in", "in"}, "lies inside the input folder"},
        {"output reached through ..", {"-r", "in", "elsewhere/../in/x"}, "lies inside the input"},
        {"input inside the output",
         {"-r", "elsewhere/inner", "elsewhere"},
         "lies inside the output folder"},
        {"no such input", {"-r", "missing", "out"}, "does not exist or is not a folder"},
        {"output is a file", {"-r", "in", "in/readme.txt"}, "exists and is not a folder"},
    };
    const auto inBefore = Tree(dir_ / "in");
    for (const Case& c : cases) {
        const auto run = Run(c.args);
        ASSERT_TRUE(run.started) << run.failure;
        EXPECT_EQ(run.status, kRefused) << c.what << "\n" << run.out << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.what << ": " << run.err;
        EXPECT_EQ(Tree(dir_ / "in"), inBefore) << c.what;
        // Checks the folders themselves, since Tree would not show an output folder that was
        // created and left empty.
        EXPECT_FALSE(fs::exists(dir_ / "out")) << c.what;
        EXPECT_FALSE(fs::exists(dir_ / "in/out")) << c.what;
        EXPECT_FALSE(fs::exists(dir_ / "in/x")) << c.what;
    }
}

#ifndef _WIN32
// A folder of OUTDIR that links back into INDIR would place outputs over
// inputs; so would an output file that is a link to its own input.
TEST_F(PellwickFolders, OutputsThatWouldReplaceAnInputThroughALinkAreRefused) {
    MakeTree();
    const auto inBefore = Tree(dir_ / "in");
    fs::create_directories(dir_ / "out");
    fs::create_directory_symlink(dir_ / "in/units", dir_ / "out/units");
    // Through the link, out/units/archer.tai already exists. With --force that alone is no reason
    // to refuse, so the status must come from the link.
    auto run = Run({"-r", "--force", "in", "out"});
    EXPECT_EQ(run.status, kRefused) << run.out << run.err;
    EXPECT_NE(run.err.find("lies inside the input folder"), std::string::npos) << run.err;
    EXPECT_EQ(Tree(dir_ / "in"), inBefore);

    // Removes the link itself; the files in in/units stay.
    fs::remove(dir_ / "out/units");
    fs::create_directories(dir_ / "out/units");
    // A hard link has no target path to resolve: its name lies properly under "out", and only the
    // identity of the file shows that it is the input.
    fs::create_hard_link(dir_ / "in/units/archer.tai", dir_ / "out/units/archer.tai");
    run = Run({"-r", "--force", "in", "out"});
    EXPECT_EQ(run.status, kRefused) << run.out << run.err;
    EXPECT_NE(run.err.find("is the input file itself"), std::string::npos) << run.err;
    EXPECT_EQ(Tree(dir_ / "in"), inBefore);
}
#endif

// --skip-existing finishes a run that was stopped: the outputs that exist
// stay as they are (reported skipped, so the count covers the whole
// folder), the missing ones are written.
TEST_F(PellwickFolders, SkipExistingWritesOnlyTheMissingOutputs) {
    MakeTree();
    WriteBytes(dir_ / "out/units/archer.tai", Bytes{'o', 'l', 'd'});
    const auto run = Run({"-r", "--skip-existing", "--progress-lines", "in", "out"});
    ASSERT_TRUE(run.started) << run.failure;
    EXPECT_EQ(run.status, kOk) << run.out << run.err;
    std::map<std::string, Bytes> expected = expected_;
    expected["units/archer.tai"] = Bytes{'o', 'l', 'd'};
    EXPECT_EQ(Tree(dir_ / "out"), expected);
    const std::size_t files = expected_.size();
    EXPECT_NE(run.out.find(" skipped units/archer.tai\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("progress " + std::to_string(files) + " " + std::to_string(files)),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("skipped 1, failed 0 of " + std::to_string(files) + " files"),
              std::string::npos)
        << run.out;
}

TEST_F(PellwickFolders, BadFolderArgumentsPrintTheUsageAndTheSingleFileFormIsUnchanged) {
    MakeTree();
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{"--force", "in", "out"}, "need -r"},
        {{"-r", "in", "out", "more"}, "expected 2 folders"},
        {{"-r", "--jobs", "0", "in", "out"}, "--jobs needs a number"},
        {{"-r", "--bogus", "in", "out"}, "unknown option --bogus"},
        // The output folder forgotten: not a file named "-r" to decode.
        {{"-r", "in"}, "expected 2 folders, the input and the output, but got 1"},
        {{"--force", "in"}, "need -r"},
        {{"-r", "--force", "--skip-existing", "in", "out"}, "exclude each other"},
    };
    for (const Case& c : cases) {
        const auto run = Run(c.args);
        EXPECT_EQ(run.status, kUsage) << run.out << run.err;
        EXPECT_NE(run.out.find("Usage: pellwick -r"), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(dir_ / "out"));
    }
    // Two arguments whose first is no folder option remain the single-file
    // form, even when it starts with a dash; "./-r" names a file "-r".
    WriteBytes(dir_ / "-x", Container(Bytes{'a', 'b', 'c'}));
    WriteBytes(dir_ / "-r", Container(Bytes{'d', 'e', 'f'}));
    const auto single = Run({"-x", "single.out"});
    EXPECT_EQ(single.status, kOk) << single.out << single.err;
    EXPECT_EQ(ReadBytes(dir_ / "single.out"), (Bytes{'a', 'b', 'c'}));
    EXPECT_NE(single.out.find("Decoding from -x to single.out\n"), std::string::npos);
    const auto dotted = Run({"./-r", "dotted.out"});
    EXPECT_EQ(dotted.status, kOk) << dotted.out << dotted.err;
    EXPECT_EQ(ReadBytes(dir_ / "dotted.out"), (Bytes{'d', 'e', 'f'}));
    // Three plain arguments still print the single-file usage.
    const auto three = Run({"a", "b", "c"});
    EXPECT_EQ(three.status, kUsage);
    EXPECT_NE(three.out.find("Usage: pellwick [infile] [outfile]\n\n"), std::string::npos);
}

// Linked folders are not followed (no loop can form), but the summary says
// so and the run does not claim success.
TEST_F(PellwickFolders, LinkedFoldersAreListedAndTheRunFails) {
    MakeTree();
    fs::create_directories(dir_ / "elsewhere/maps");
    WriteBytes(dir_ / "elsewhere/maps/far.scn", Bytes{'f', 'a', 'r'});
    std::error_code ec;
    fs::create_directory_symlink(dir_ / "elsewhere/maps", dir_ / "in/linked maps", ec);
    // Where the system or the account does not allow folder links there is nothing to test, so the
    // test is skipped instead of failing.
    if (ec) GTEST_SKIP() << "no folder links here: " << ec.message();
    const auto run = Run({"-r", "in", "out"});
    ASSERT_TRUE(run.started) << run.failure;
    EXPECT_EQ(run.status, kSomeFailed) << run.out << run.err;
    // The link counts as one failed entry, which makes 7 of the 6 files in MakeTree.
    EXPECT_NE(run.out.find("Decoded 4, copied 2, skipped 0, failed 1 of 7 files"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("failed: linked maps: a link to a folder, not followed\n"),
              std::string::npos)
        << run.out;
    // expected_ has nothing under "linked maps", so this also shows that far.scn was not reached
    // through the link.
    EXPECT_EQ(Tree(dir_ / "out"), expected_) << "the other files are written";
}

// Not even --force replaces a file the user cannot write: the run is
// refused before anything is written, and the file keeps its bytes and mode.
TEST_F(PellwickFolders, ReadOnlyOutputsAreRefusedEvenWithForce) {
    MakeTree();
    WriteBytes(dir_ / "out/units/archer.tai", Bytes{'o', 'l', 'd'});
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read;
    // On POSIX systems a rename over a read-only file succeeds when the folder is writable, so the
    // refusal cannot be left to the file system; the program has to look at the mode itself.
    fs::permissions(dir_ / "out/units/archer.tai", readOnly);
    const auto run = pellwick_test::RunAsPlayer(program_, {"-r", "--force", "in", "out"}, dir_);
    ASSERT_TRUE(run.started) << run.failure;
    EXPECT_EQ(run.status, kRefused) << run.out << run.err;
    EXPECT_NE(run.err.find("archer.tai cannot be replaced: it is read-only; nothing was written"),
              std::string::npos)
        << run.err;
    const std::map<std::string, Bytes> before{{"units/archer.tai", Bytes{'o', 'l', 'd'}}};
    EXPECT_EQ(Tree(dir_ / "out"), before);
    EXPECT_EQ(fs::status(dir_ / "out/units/archer.tai").permissions() & fs::perms::owner_write,
              fs::perms::none);
    // Write permission is given back because Windows does not delete read-only files, and TearDown
    // would leave the folder behind.
    fs::permissions(dir_ / "out/units/archer.tai", fs::perms::owner_write, fs::perm_options::add);
}

#ifndef _WIN32
// Names are printed one per line: control characters (and "\\") escaped.
TEST_F(PellwickFolders, ControlCharactersInNamesAreEscapedInEveryLine) {
    const Bytes a = implode_test::MakeText(3000, 5);
    WriteBytes(dir_ / "in/two\nlines.tai", Container(a));
    // A tab, the delete character 0x7F and a backslash in one name. The backslash is doubled in
    // the output, so a name that really contains the text "\x09" cannot be mistaken for an escaped
    // tab.
    WriteBytes(dir_ / "in/tab\tand\x7f\\back.txt", a);
    WriteBytes(dir_ / "in/bad\rname.scn", Bytes{'P', 'K', '0', '1', 1});
    const auto run = Run({"-r", "--progress-lines", "--jobs", "1", "in", "out"});
    ASSERT_TRUE(run.started) << run.failure;
    EXPECT_EQ(run.status, kSomeFailed) << run.out << run.err;
    // The space in front and the line feed behind tie the match to the end of one progress line,
    // so a name broken over two lines would not be found.
    EXPECT_NE(run.out.find(" decoded two\\x0Alines.tai\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" copied tab\\x09and\\x7F\\\\back.txt\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" failed bad\\x0Dname.scn\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nfailed: bad\\x0Dname.scn: too short"), std::string::npos) << run.out;
    // Every line is a whole line of the report.
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        // A raw line feed cannot be looked for here, as getline has already split on it; the exact
        // matches above cover that case.
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
        EXPECT_EQ(line.find('\t'), std::string::npos) << line;
    }
    // Escaping is for printing only: the file on the disk keeps the real line feed in its name.
    EXPECT_EQ(ReadBytes(dir_ / "out/two\nlines.tai"), a);
}

// An output that is a link is written through when it leads outside the
// input (the link stays a link), refused when it leads into the input.
TEST_F(PellwickFolders, OutputLinksAreWrittenThroughUnlessTheyLeadIntoTheInput) {
    MakeTree();
    const auto inBefore = Tree(dir_ / "in");
    fs::create_directories(dir_ / "out/units");
    fs::create_directories(dir_ / "kept");
    WriteBytes(dir_ / "kept/archer.tai", Bytes{'o', 'l', 'd'});
    // The link leads to a different input file than the one decoded into it, so comparing an
    // output with its own input would not be enough to refuse it.
    fs::create_symlink(dir_ / "in/readme.txt", dir_ / "out/units/archer.tai");
    auto run = Run({"-r", "--force", "in", "out"});
    EXPECT_EQ(run.status, kRefused) << run.out << run.err;
    EXPECT_NE(run.err.find("archer.tai lies inside the input folder"), std::string::npos)
        << run.err;
    EXPECT_EQ(Tree(dir_ / "in"), inBefore);

    fs::remove(dir_ / "out/units/archer.tai");
    fs::create_symlink(dir_ / "kept/archer.tai", dir_ / "out/units/archer.tai");
    run = Run({"-r", "--force", "in", "out"});
    EXPECT_EQ(run.status, kOk) << run.out << run.err;
    // Putting a new file in place by renaming it over the link would pass the byte checks below
    // but turn the link into a regular file.
    EXPECT_TRUE(fs::is_symlink(dir_ / "out/units/archer.tai"));
    EXPECT_EQ(ReadBytes(dir_ / "kept/archer.tai"), expected_["units/archer.tai"]);
    // Tree follows links to files, so archer.tai appears here with the decoded bytes that were
    // written to "kept".
    EXPECT_EQ(Tree(dir_ / "out"), expected_);
    EXPECT_EQ(Tree(dir_ / "in"), inBefore);
}
#else
// The system's own answer decides whether the output lies inside the
// input: a link or junction to it, its 8.3 name, other letter case and
// trailing dots all name the input folder.
TEST_F(PellwickFolders, OutputInsideTheInputUnderEveryWindowsSpellingIsRefused) {
    fs::create_directories(dir_ / "input-folder-long-name");
    // The input has a real "sub" folder, so the spellings that end in it name an existing folder
    // the system can resolve.
    const Bytes plain = implode_test::MakeText(4000, 6);
    WriteBytes(dir_ / "input-folder-long-name/sub/a.txt", plain);
    WriteBytes(dir_ / "input-folder-long-name/a.txt", Container(plain));
    const auto inBefore = Tree(dir_ / "input-folder-long-name");
    std::vector<std::string> outputs{"INPUT-FOLDER-LONG-NAME\\sub", "input-folder-long-name.\\sub",
                                     "Input-Folder-Long-Name.",
                                     (dir_ / "input-folder-long-name" / "sub").string()};
    std::wstring shortName(MAX_PATH, L'\0');
    const DWORD n =
        GetShortPathNameW((dir_ / "input-folder-long-name").c_str(), shortName.data(), MAX_PATH);
    // On success the call returns the length without the final zero; 0 means failure, and a value
    // of MAX_PATH or more means the buffer was too small.
    if (n > 0 && n < MAX_PATH) {
        shortName.resize(n);
        const fs::path shortPath(shortName);
        // On a volume without 8.3 names the call returns the long name again, which would add no
        // new spelling.
        if (shortPath.filename() != "input-folder-long-name")
            outputs.push_back(shortPath.filename().string() + "\\sub");
    }
    // A folder link, made the way the system makes one (the library's own
    // call is missing in this runtime); 2 = no privilege needed where the
    // system allows that. Wine answers success and makes none, so the link
    // counts only when "sub" can be reached through it.
    CreateSymbolicLinkW((dir_ / "lnk").c_str(), (dir_ / "input-folder-long-name").c_str(),
                        SYMBOLIC_LINK_FLAG_DIRECTORY | 2);
    std::error_code ec;
    const bool linked = fs::is_directory(dir_ / "lnk" / "sub", ec);
    if (linked) outputs.push_back("lnk\\sub");
    for (const std::string& output : outputs) {
        SCOPED_TRACE(output);
        // With --force, output files that already exist are no ground for refusal, so the position
        // of the folder must be the reason.
        const auto run = Run({"-r", "--force", "input-folder-long-name", output});
        ASSERT_TRUE(run.started) << run.failure;
        EXPECT_EQ(run.status, kRefused) << run.out << run.err;
        EXPECT_NE(run.err.find("lies inside the input folder"), std::string::npos) << run.err;
        EXPECT_EQ(Tree(dir_ / "input-folder-long-name"), inBefore);
    }
    // Four spellings are always tried; the short name and the link bring it to six where the
    // system offers them, so the number is recorded to show what a given machine covered.
    RecordProperty("spellings", static_cast<int>(outputs.size()));
    std::cout << "spellings tried: " << outputs.size()
              << (linked ? "" : " (no folder link could be made here)") << "\n";
}
#endif

} // namespace
