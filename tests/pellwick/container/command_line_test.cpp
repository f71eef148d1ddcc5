// The command line through the real program ($BIN_DIR/pellwick, or
// pellwick.exe started with CreateProcessW on Windows, see program_run.h),
// run in a temporary folder: its texts, exit statuses and what it does to the
// files.
//
// Names in this file are UTF-8; they become paths through Path() and go back
// to text through Utf8(), so that a name such as "Ωmega.txt" is the same
// file for the test and for the program on every system.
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
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// Built with AddressSanitizer or ThreadSanitizer (the asan and tsan presets),
// as the program under test then is too.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using implode_test::LiteralMode;

fs::path Path(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8(const fs::path& p) {
    const std::u8string u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

#ifdef _WIN32
// The form of `p` the system opens also past 260 characters (the test's own
// file work; the program gets the names as typed).
fs::path Sys(const fs::path& p) {
    const std::wstring& w = p.native();
    if (w.rfind(L"\\\\?\\", 0) == 0 || !p.is_absolute()) return p;
    return fs::path(L"\\\\?\\" + fs::path(w).make_preferred().native());
}

#else
fs::path Sys(const fs::path& p) {
    return p;
}
#endif

const std::string kBanner = "Sorbex v0.4\n"
                            "Dunmarrow(r) file de-compressor\n"
                            "Unpacks the game's PK01 files (implode streams).\n"
                            "Part of the Dunmarrow modding toolkit.\n"
                            "\n";
const std::string kUsage = "Usage: pellwick [infile] [outfile]\n\n";

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
    long peakKiB = 0; // the child's peak resident memory
};

std::string ReadText(const fs::path& p) {
    std::ifstream in(Sys(p), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes ReadBytes(const fs::path& p) {
    const std::string s = ReadText(p);
    return Bytes(s.begin(), s.end());
}

void WriteBytes(const fs::path& p, const Bytes& b) {
    std::ofstream out(Sys(p), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

Bytes Str(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

class PellwickCommandLine : public testing::Test {
  protected:
    void SetUp() override {
        program_ = test_support::BuiltProgram("pellwick");
        ASSERT_FALSE(program_.empty()) << "BIN_DIR is not set (run through CTest)";
#ifdef _WIN32
        const unsigned long pid = GetCurrentProcessId();
#else
        const unsigned long pid = static_cast<unsigned long>(::getpid());
#endif
        ASSERT_TRUE(fs::exists(program_)) << program_;
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("pellwick-cli-" + std::to_string(pid) + "-" + info->name());
        std::error_code ec;
        fs::remove_all(Sys(dir_), ec);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // Read-only files and long paths are made removable first.
        std::error_code ec;
        std::vector<fs::path> all;
        for (auto it = fs::recursive_directory_iterator(Sys(dir_), ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            all.push_back(it->path());
        for (auto p = all.rbegin(); p != all.rend(); ++p) {
            fs::permissions(*p, fs::perms::owner_write, fs::perm_options::add, ec);
            fs::remove(*p, ec);
        }
        fs::remove_all(Sys(dir_), ec);
    }

    // Runs the program in the temporary folder with exactly these arguments.
    Outcome Run(const std::vector<std::string>& args) {
        const test_support::ProgramRun run = test_support::RunProgram(program_, args, dir_);
        EXPECT_TRUE(run.started) << run.failure;
        // On Windows the C runtime writes each line feed as CR LF, as console
        // programs there do; the texts are compared in their line-feed form.
        EXPECT_TRUE(run.lineEndsOk) << "a line feed without CR on Windows: " << run.out;
        return {run.status, run.out, run.err, run.peakKiB};
    }

    // The same as a player, who cannot write a read-only file (player_run.h).
    Outcome RunAsPlayer(const std::vector<std::string>& args) {
        const test_support::ProgramRun run = pellwick_test::RunAsPlayer(program_, args, dir_);
        EXPECT_TRUE(run.started) << run.failure;
        return {run.status, run.out, run.err, run.peakKiB};
    }

    fs::path At(const std::string& name) const {
        return dir_ / Path(name);
    }

    // A file's name in Snapshot(): its path in the system's own spelling.
    static std::string Key(const fs::path& p) {
        std::string key = Utf8(fs::path(p).make_preferred());
        if (key.rfind("\\\\?\\", 0) == 0) key.erase(0, 4);
        return key;
    }

    // Every file in the folder with its bytes and modification time.
    std::map<std::string, std::pair<Bytes, fs::file_time_type>> Snapshot() const {
        std::map<std::string, std::pair<Bytes, fs::file_time_type>> s;
        for (const auto& e : fs::recursive_directory_iterator(Sys(dir_))) {
            if (e.is_regular_file()) {
                s[Key(e.path())] = {ReadBytes(e.path()), fs::last_write_time(e.path())};
            }
        }
        return s;
    }

    // Writes a container of `data` to `name` and returns it.
    Bytes MakeContainerFile(const std::string& name, const Bytes& data,
                            LiteralMode mode = LiteralMode::kAscii, unsigned dict = 6) {
        const Bytes stream = implode_test::Compress(data, mode, dict);
        const Bytes file = implode_test::MakeContainer(
            stream, static_cast<std::uint32_t>(data.size()), 0xDEADBEEF);
        WriteBytes(At(name), file);
        return file;
    }

    static std::string Decoding(const std::string& in, const std::string& out) {
        return kBanner + "Decoding from " + in + " to " + out + "\n\n";
    }

    // Standard error holds exactly one line, from pellwick, containing `what`.
    static void ExpectOneErrorLine(const std::string& err, const std::string& what) {
        EXPECT_EQ(err.rfind("pellwick: ", 0), 0u) << err;
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        EXPECT_NE(err.find(what), std::string::npos) << err;
    }

    fs::path program_;
    fs::path dir_;
};

TEST_F(PellwickCommandLine, WrongArgumentCountsPrintBannerAndUsageAndTouchNothing) {
    MakeContainerFile("a", Str("some data"));
    WriteBytes(At("b"), Str("old output"));
    const auto before = Snapshot();
    const std::vector<std::vector<std::string>> argLists{
        {}, {"a"}, {"a", "b", "c"}, {"a", "b", "c", "d"}};
    for (const auto& args : argLists) {
        SCOPED_TRACE(args.size());
        const Outcome o = Run(args);
        EXPECT_EQ(o.out, kBanner + kUsage);
        EXPECT_EQ(o.status, 1);
        ExpectOneErrorLine(o.err, "expected 2 arguments");
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(PellwickCommandLine, DecodesAValidContainerAndReplacesAnExistingOutput) {
    const Bytes data = implode_test::MakeMixed(300000, 9);
    for (LiteralMode mode : {LiteralMode::kBinary, LiteralMode::kAscii}) {
        for (unsigned dict : {4u, 5u, 6u}) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(mode) << " " << dict);
            MakeContainerFile("in.pk", data, mode, dict);
            WriteBytes(At("out.bin"), Bytes(500000, 'x')); // longer than the result
            const Outcome o = Run({"in.pk", "out.bin"});
            EXPECT_EQ(o.out, Decoding("in.pk", "out.bin") + "Uncompressed file size is 300000\n" +
                                 "Real file size is 300000\n");
            EXPECT_EQ(o.err, "");
            EXPECT_EQ(o.status, 0);
            EXPECT_TRUE(ReadBytes(At("out.bin")) == data);
        }
    }
}

TEST_F(PellwickCommandLine, StoredSizeIsShownSignedAndNeverChecked) {
    const Bytes data = Str("AIAIAIAIAIAIA");
    const Bytes stream{0x00, 0x04, 0x82, 0x24, 0x25, 0x8f, 0x80, 0x7f};
    WriteBytes(At("in.pk"), implode_test::MakeContainer(stream, 0xFFFFFFFF, 0x12345678));
    const Outcome o = Run({"in.pk", "out.txt"});
    EXPECT_EQ(o.out, Decoding("in.pk", "out.txt") + "Uncompressed file size is -1\n" +
                         "Real file size is 13\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(ReadBytes(At("out.txt")), data);
}

TEST_F(PellwickCommandLine, EmptyOutput) {
    MakeContainerFile("empty.pk", {});
    const Outcome o = Run({"empty.pk", "empty.out"});
    EXPECT_EQ(o.out, Decoding("empty.pk", "empty.out") + "Uncompressed file size is 0\n" +
                         "Real file size is 0\n");
    EXPECT_EQ(o.status, 0);
    ASSERT_TRUE(fs::exists(At("empty.out")));
    EXPECT_EQ(fs::file_size(At("empty.out")), 0u);
}

TEST_F(PellwickCommandLine, PathsWithSpaces) {
    const Bytes data = implode_test::MakeText(5000, 3);
    MakeContainerFile("my file.pk", data);
    const Outcome o = Run({"my file.pk", "my output.txt"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, Decoding("my file.pk", "my output.txt") + "Uncompressed file size is 5000\n" +
                         "Real file size is 5000\n");
    EXPECT_TRUE(ReadBytes(At("my output.txt")) == data);
}

TEST_F(PellwickCommandLine, MissingInputCouldNotOpenOnALineOfItsOwn) {
    const Outcome o = Run({"missing.pk", "out.bin"});
    EXPECT_EQ(o.out, Decoding("missing.pk", "out.bin") + "Could not open missing.pk\n");
    EXPECT_EQ(o.status, 2);
    ExpectOneErrorLine(o.err, "cannot open the input file missing.pk");
    EXPECT_FALSE(fs::exists(At("out.bin")));
}

// The command the failure line advises: the arguments after its last
// "pellwick", each given in double quotes (an "-r" as it is).
std::vector<std::string> AdvisedArguments(const std::string& line) {
    std::vector<std::string> args;
    const std::size_t at = line.rfind("pellwick ");
    if (at == std::string::npos || at == 0) return args;
    std::size_t i = at + 9;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\n') {
            ++i;
        } else if (line[i] == '"') {
            const std::size_t end = line.find('"', i + 1);
            if (end == std::string::npos) break;
            args.push_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            const std::size_t end = line.find_first_of(" \n", i);
            args.push_back(line.substr(i, end - i));
            i = end == std::string::npos ? line.size() : end;
        }
    }
    return args;
}

// What the shell or the Command Prompt did to the typed names is said in
// the failure line, and where it advises a command, that command works.
TEST_F(PellwickCommandLine, TheCommandLinesTrapsAreNamedAndTheAdviceWorks) {
    const Bytes archer = implode_test::MakeText(2000, 3);
    MakeContainerFile("Bogenschütze.tai", archer);
    MakeContainerFile("archer.PK", archer);
    fs::create_directories(At("tex/units"));
    MakeContainerFile("tex/units/a.sst", archer);
    const std::string wildcards =
        "no file is named so: the wildcards * and ? were passed on as typed (the Windows "
        "Command Prompt never expands them), and pellwick decodes one file at a time; to decode "
        "every file of a folder, use pellwick -r INDIR OUTDIR";
    const std::string quoteRule = "a backslash right before a closing quote (as in "
                                  "\"C:\\work\\tex\\\") makes the quote part of the name";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string line;        // the whole failure line, without "pellwick: "
        bool adviceRuns = false; // the advised command decodes
    };
    const std::vector<Case> cases = {
        {{"*.pk", "out.bin"}, 2, "cannot open the input file *.pk: " + wildcards},
        {{"unit?.tai", "out.bin"}, 2, "cannot open the input file unit?.tai: " + wildcards},
        // pellwick -r "C:\work\tex\" "C:\work\tex-out\" at a Command Prompt.
        {{"-r", "C:\\work\\tex\" C:\\work\\tex-out\""},
         1,
         "expected 2 folders, the input and the output, but got 1: the double quote in "
         "C:\\work\\tex\" C:\\work\\tex-out\" came from the command line: " +
             quoteRule +
             " and joins what follows to it; type the names without the backslash before their "
             "quote: pellwick -r \"C:\\work\\tex\" \"C:\\work\\tex-out\""},
        // pellwick -r a "tex\" "out\" more: more names than two after the split.
        {{"-r", "a", "tex\" out\"", "more"},
         1,
         "expected 2 folders, the input and the output, but got 3: the double quote in tex\" "
         "out\" came from the command line: " +
             quoteRule +
             " and joins what follows to it; type each name without a backslash before its "
             "quote"},
        // pellwick "tex\units\" a.sst: the single-file form gets one name.
        {{"tex\\units\" a.sst"},
         1,
         "expected 2 arguments, the input and the output path, but got 1: the double quote in "
         "tex\\units\" a.sst came from the command line: " +
             quoteRule +
             " and joins what follows to it; type the names without the backslash before their "
             "quote: pellwick \"tex\\units\" \"a.sst\""},
        // One name, as a file dropped on pellwick.exe gives it.
        {{"Bogenschütze.tai"},
         1,
         "expected 2 arguments, the input and the output path, but got 1: to decode "
         "Bogenschütze.tai, name the file to write too: pellwick \"Bogenschütze.tai\" "
         "\"Bogenschütze-decoded.tai\"",
         true},
        {{"archer.PK"},
         1,
         "expected 2 arguments, the input and the output path, but got 1: to decode archer.PK, "
         "name the file to write too: pellwick \"archer.PK\" \"archer\"",
         true},
        {{"tex"},
         1,
         "expected 2 arguments, the input and the output path, but got 1: to decode the folder "
         "tex, name an output folder too: pellwick -r \"tex\" \"tex-decoded\"",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const auto before = Snapshot();
        const Outcome o = Run(c.args);
        EXPECT_EQ(o.status, c.status) << o.out;
        EXPECT_EQ(o.err, "pellwick: " + c.line + "\n");
        EXPECT_EQ(Snapshot(), before);
        if (!c.adviceRuns) continue;
        const std::vector<std::string> advised = AdvisedArguments(o.err);
        ASSERT_GE(advised.size(), 2u) << o.err;
        const Outcome done = Run(advised);
        EXPECT_EQ(done.status, 0) << done.out << done.err;
        const fs::path written = At(advised.back());
        EXPECT_TRUE(fs::is_directory(written) ? ReadBytes(written / "units" / "a.sst") == archer
                                              : ReadBytes(written) == archer)
            << advised.back();
    }
}

#ifdef _WIN32
// `names` as typed at a Command Prompt after "pellwick": each in double
// quotes, those marked with a backslash before the closing quote.
std::string Typed(const std::vector<std::pair<std::string, bool>>& names) {
    std::string line;
    for (const auto& [name, backslash] : names) {
        if (!line.empty()) line += ' ';
        if (name == "-r") {
            line += name;
            continue;
        }
        line += '"';
        line += name;
        if (backslash) line += '\\';
        line += '"';
    }
    return line;
}

// The same as typed at a Command Prompt: the program's own C runtime splits
// the line, and the folders typed as the advice says decode.
TEST_F(PellwickCommandLine, ATrailingBackslashBeforeAQuoteAtTheCommandPrompt) {
    fs::create_directories(At("tex"));
    const Bytes data = implode_test::MakeText(1500, 2);
    MakeContainerFile("tex\\a.sst", data);
    const std::string in = Utf8(At("tex"));
    const std::string out = Utf8(At("tex-out"));
    const auto run = test_support::RunCommandLine(
        program_, Typed({{"-r", false}, {in, true}, {out, true}}), dir_);
    EXPECT_EQ(run.status, 1);
    ExpectOneErrorLine(run.err, "expected 2 folders, the input and the output, but got 1: the "
                                "double quote in " +
                                    in + "\" " + out + "\" came from the command line");
    const std::vector<std::string> advised = AdvisedArguments(run.err);
    ASSERT_EQ(advised, (std::vector<std::string>{"-r", in, out})) << run.err;
    const auto typedAgain = test_support::RunCommandLine(
        program_, Typed({{"-r", false}, {in, false}, {out, false}}), dir_);
    EXPECT_EQ(typedAgain.status, 0) << typedAgain.out << typedAgain.err;
    EXPECT_EQ(ReadBytes(At("tex-out\\a.sst")), data);
    // Two plain folders of which one kept its quote are refused, not made.
    const auto oneQuote = test_support::RunCommandLine(
        program_, Typed({{"-r", false}, {in, false}, {out + "2", true}}), dir_);
    EXPECT_EQ(oneQuote.status, 1);
    ExpectOneErrorLine(oneQuote.err, "no folder name holds a double quote: the double quote in " +
                                         out + "2\" came from the command line");
    EXPECT_FALSE(fs::exists(At("tex-out2")));
    // The single-file form's output typed so: named, not "Invalid argument".
    const auto single = test_support::RunCommandLine(
        program_, Typed({{Utf8(At("tex\\a.sst")), false}, {out, true}}), dir_);
    EXPECT_EQ(single.status, 6);
    ExpectOneErrorLine(single.err, "cannot open the output file " + out +
                                       "\": the name holds a double quote: a backslash right "
                                       "before a closing quote");
}

// An input another program holds open without sharing it is said to be
// open there (the system's "Permission denied" would send the player to
// the file's permissions), in both forms.
TEST_F(PellwickCommandLine, AnInputHeldOpenByAnotherProgramIsSaidToBe) {
    MakeContainerFile("held.pk", implode_test::MakeText(3000, 4));
    fs::create_directories(At("tree"));
    MakeContainerFile("tree\\held.tai", implode_test::MakeText(500, 1));
    std::vector<HANDLE> holders;
    for (const char* name : {"held.pk", "tree\\held.tai"}) {
        holders.push_back(CreateFileW(At(name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_NE(holders.back(), INVALID_HANDLE_VALUE) << name;
    }
    const Outcome single = Run({"held.pk", "out.bin"});
    const Outcome folder = Run({"-r", "tree", "tree-out"});
    for (HANDLE h : holders)
        CloseHandle(h);
    EXPECT_EQ(single.status, 2);
    EXPECT_EQ(single.out, Decoding("held.pk", "out.bin") + "Could not open held.pk\n");
    EXPECT_EQ(single.err, "pellwick: cannot open the input file held.pk: another program has it "
                          "open\n");
    EXPECT_FALSE(fs::exists(At("out.bin")));
    EXPECT_EQ(folder.status, 10);
    EXPECT_NE((folder.out + folder.err).find("cannot open: another program has it open"),
              std::string::npos)
        << folder.out << folder.err;
    // Without the holder, the same input decodes.
    EXPECT_EQ(Run({"held.pk", "out.bin"}).status, 0);
}
#endif

TEST_F(PellwickCommandLine, InputThatIsAFolderCannotBeRead) {
    fs::create_directory(At("folder"));
    const Outcome o = Run({"folder", "out.bin"});
    EXPECT_EQ(o.out, Decoding("folder", "out.bin") + "Could not open folder\n");
    EXPECT_EQ(o.status, 2);
    EXPECT_FALSE(fs::exists(At("out.bin")));
}

TEST_F(PellwickCommandLine, FilesWithoutTheMagicAreNotCompressedAndTheOutputIsLeftAlone) {
    const std::vector<std::pair<std::string, Bytes>> inputs{
        {"plain.txt", Str("Hello, this file was decompressed already.\r\n")},
        {"empty.bin", {}},
        {"three.bin", Str("PK0")},
        {"pk02.bin", Bytes{'P', 'K', '0', '2', 5, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0x82, 0x24, 0x25}},
    };
    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name);
        WriteBytes(At(name), bytes);
        WriteBytes(At("out.bin"), Str("keep me"));
        const auto before = Snapshot();
        const Outcome o = Run({name, "out.bin"});
        EXPECT_EQ(o.out, Decoding(name, "out.bin") + name + " does not appear to be compressed!\n");
        EXPECT_EQ(o.status, 3);
        ExpectOneErrorLine(o.err, "does not start with \"PK01\"");
        EXPECT_EQ(Snapshot(), before);
    }
    // Without an existing output, none is created.
    fs::remove(At("out.bin"));
    EXPECT_EQ(Run({"plain.txt", "out.bin"}).status, 3);
    EXPECT_FALSE(fs::exists(At("out.bin")));
}

TEST_F(PellwickCommandLine, ContainersShorterThanTheHeaderAreTooShort) {
    WriteBytes(At("out.bin"), Str("keep me"));
    for (std::size_t extra = 0; extra < 8; ++extra) {
        SCOPED_TRACE(extra);
        Bytes file = Str("PK01");
        file.resize(4 + extra, 0x41);
        WriteBytes(At("short.pk"), file);
        const auto before = Snapshot();
        const Outcome o = Run({"short.pk", "out.bin"});
        EXPECT_EQ(o.out, Decoding("short.pk", "out.bin"));
        EXPECT_EQ(o.status, 4);
        ExpectOneErrorLine(o.err, "is too short: it has " + std::to_string(4 + extra) + " bytes");
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(PellwickCommandLine, OutputNamingTheInputIsRefusedAndTheInputKept) {
    const Bytes data = implode_test::MakeText(20000, 5);
    const Bytes file = MakeContainerFile("in.pk", data);
    fs::create_directory(At("sub"));
    fs::create_hard_link(At("in.pk"), At("hard.pk"));
    std::vector<std::string> spellings{"in.pk",        "./in.pk",         Utf8(At("in.pk")),
                                       "sub/../in.pk", "sub/.//../in.pk", "hard.pk"};
#ifdef _WIN32
    // Symbolic links need a privilege that players do not have; the names
    // differ in letter case and separators instead.
    spellings.insert(spellings.end(), {"IN.PK", "sub\\..\\In.Pk", ".\\in.pk"});
    const std::string linkName = "hard.pk";
#else
    fs::create_symlink(At("in.pk"), At("link.pk"));
    spellings.push_back("link.pk");
    const std::string linkName = "link.pk";
#endif
    const auto before = Snapshot();
    for (const std::string& output : spellings) {
        SCOPED_TRACE(output);
        const Outcome o = Run({"in.pk", output});
        EXPECT_EQ(o.out, Decoding("in.pk", output) + "Uncompressed file size is 20000\n");
        EXPECT_EQ(o.status, 5);
        ExpectOneErrorLine(o.err, "names the input file");
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(ReadBytes(At("in.pk")), file);
    }
    // The other way round: the input through the link, the output by name.
    const Outcome o = Run({linkName, "in.pk"});
    EXPECT_EQ(o.status, 5);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(PellwickCommandLine, OutputThatCannotBeOpened) {
    MakeContainerFile("in.pk", Str("data"));
    const Outcome o = Run({"in.pk", "no such folder/out.bin"});
    EXPECT_EQ(o.out, Decoding("in.pk", "no such folder/out.bin") +
                         "Uncompressed file size is 4\nCould not open no such folder/out.bin\n");
    EXPECT_EQ(o.status, 6);
    ExpectOneErrorLine(o.err, "cannot open the output file no such folder/out.bin");
}

TEST_F(PellwickCommandLine, CutShortStreamKeepsThePartialOutputAndFails) {
    const Bytes data = implode_test::MakeMixed(100000, 6);
    Bytes file = MakeContainerFile("in.pk", data, LiteralMode::kBinary, 5);
    file.resize(12 + (file.size() - 12) / 2);
    WriteBytes(At("in.pk"), file);
    const Outcome o = Run({"in.pk", "out.bin"});
    EXPECT_EQ(o.status, 7);
    ExpectOneErrorLine(o.err, "decoder result 4");
    const Bytes out = ReadBytes(At("out.bin"));
    ASSERT_GT(out.size(), 0u);
    ASSERT_LT(out.size(), data.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin()));
    EXPECT_EQ(o.out, Decoding("in.pk", "out.bin") + "Uncompressed file size is 100000\n" +
                         "Real file size is " + std::to_string(out.size()) + "\n");
}

TEST_F(PellwickCommandLine, DamagedStreamHeadersFailWithTheirResultCode) {
    const std::vector<std::pair<Bytes, int>> streams{
        {{0x00, 0x07, 0x82, 0x24, 0x25, 0x8f, 0x80, 0x7f}, 1},
        {{0x02, 0x04, 0x82, 0x24, 0x25, 0x8f, 0x80, 0x7f}, 2},
        {{0x00, 0x04, 0x82, 0x24}, 3},
        {{}, 3},
    };
    for (const auto& [stream, result] : streams) {
        SCOPED_TRACE(result);
        WriteBytes(At("in.pk"), implode_test::MakeContainer(stream, 13));
        WriteBytes(At("out.bin"), Str("old"));
        const Outcome o = Run({"in.pk", "out.bin"});
        EXPECT_EQ(o.out, Decoding("in.pk", "out.bin") + "Uncompressed file size is 13\n" +
                             "Real file size is 0\n");
        EXPECT_EQ(o.status, 7);
        ExpectOneErrorLine(o.err, "decoder result " + std::to_string(result));
        EXPECT_EQ(fs::file_size(At("out.bin")), 0u);
    }
}

TEST_F(PellwickCommandLine, WriteErrorsAreDetected) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full on this system: nothing fails writes on demand";
    MakeContainerFile("in.pk", implode_test::MakeText(10000, 8));
    const Outcome o = Run({"in.pk", "/dev/full"});
    EXPECT_EQ(o.out, Decoding("in.pk", "/dev/full") + "Uncompressed file size is 10000\n" +
                         "Real file size is 0\n");
    EXPECT_EQ(o.status, 8);
    ExpectOneErrorLine(o.err, "cannot write the output file /dev/full");
}

#ifndef _WIN32
// OUT did not exist when the run began, and another program makes it while
// the run is decoding (the input comes through a FIFO, so the run waits in
// the middle): the run must not replace that file. It fails with status 8,
// the other program's file keeps its bytes and no part file is left.
TEST_F(PellwickCommandLine, AnOutputMadeByAnotherProgramMeanwhileIsNotReplaced) {
    const Bytes plain = implode_test::MakeMixed(3u << 20, 5);
    const Bytes stream = implode_test::Compress(plain, LiteralMode::kBinary, 6);
    const Bytes file =
        implode_test::MakeContainer(stream, static_cast<std::uint32_t>(plain.size()));
    ASSERT_EQ(::mkfifo(At("in.fifo").c_str(), 0600), 0);
    Outcome o;
    std::thread run([&] { o = Run({"in.fifo", "out.bin"}); });
    {
        std::ofstream feed(At("in.fifo"), std::ios::binary); // waits for the run to open it
        const std::size_t half = file.size() / 2;
        feed.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(half));
        feed.flush();
        WriteBytes(At("out.bin"), Str("another program's file"));
        feed.write(reinterpret_cast<const char*>(file.data() + half),
                   static_cast<std::streamsize>(file.size() - half));
    }
    run.join();
    EXPECT_EQ(o.status, 8) << o.err;
    ExpectOneErrorLine(o.err, "cannot write the output file out.bin");
    EXPECT_EQ(ReadBytes(At("out.bin")), Str("another program's file"));
    for (const auto& e : fs::directory_iterator(dir_))
        EXPECT_TRUE(e.path().filename() == "in.fifo" || e.path().filename() == "out.bin")
            << e.path();
}
#endif

TEST_F(PellwickCommandLine, PeakMemoryStaysSmallOnALargeOutput) {
    // 32 MiB of output from a cheap token stream: noise, then long repetitions.
    implode_test::StreamEncoder e(LiteralMode::kBinary, 6);
    const Bytes noise = implode_test::MakeNoise(4096, 1);
    for (unsigned char b : noise)
        e.Literal(b);
    std::size_t size = noise.size();
    while (size + 518 <= (32u << 20)) {
        e.Repeat(518, 4096 - static_cast<unsigned>(size % 7));
        size += 518;
    }
    e.EndMarker();
    WriteBytes(At("big.pk"),
               implode_test::MakeContainer(e.Finish(), static_cast<std::uint32_t>(size)));
    const Outcome o = Run({"big.pk", "big.out"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(fs::file_size(At("big.out")), size);
    // The same program on a 4 KiB output: the large file may not cost more.
    MakeContainerFile("small.pk", noise, LiteralMode::kBinary, 6);
    const Outcome small = Run({"small.pk", "small.out"});
    EXPECT_EQ(small.status, 0) << small.err;
    if (o.peakKiB == 0 || small.peakKiB == 0)
        GTEST_SKIP() << "this system does not report the peak memory of an ended process "
                        "(Wine does so only at times)";
    if (kSanitized) GTEST_SKIP() << "a sanitizer's own memory makes the peak figures meaningless";
    EXPECT_LT(o.peakKiB - small.peakKiB, 1024)
        << "peak resident memory in KiB: " << o.peakKiB << " against " << small.peakKiB;
#ifndef _WIN32
    // Under Wine the figure includes the emulated system's own libraries.
    EXPECT_LT(o.peakKiB, 4096) << "peak resident memory in KiB";
#endif
}

// Names with characters outside the ANSI code page open exactly the file they
// name: the look-alike files that a conversion through the code page would
// reach ("Ω" read as "O") are never touched, and the texts show the names.
TEST_F(PellwickCommandLine, NamesOutsideTheCodePageOpenTheirOwnFiles) {
    struct Case {
        std::string input;
        std::string output;
    };
    const std::vector<Case> cases{
        {"in.pk", "Ωmega.txt"},
        {"Ωrder.pk", "order out.txt"},
        {"Карта.pk", "Карта.txt"},
        {"地图.pk", "地图 输出.txt"},
        {"Ordner Ω/Ωrder.pk", "Ordner Ω/Карта 地图.txt"},
    };
    fs::create_directory(At("Ordner Ω"));
    fs::create_directory(At("Ordner O"));
    const Bytes data = implode_test::MakeText(7000, 11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + " -> " + c.output);
        // The look-alikes: what the code page makes of each name.
        const Bytes decoyInput = MakeContainerFile("Order.pk", Str("the wrong file"));
        WriteBytes(At("Ordner O/Order.pk"), decoyInput);
        WriteBytes(At("Omega.txt"), Str("keep me"));
        WriteBytes(At("Ordner O/Omega.txt"), Str("keep me"));
        MakeContainerFile(c.input, data);
        for (const bool absolute : {false, true}) {
            SCOPED_TRACE(absolute ? "absolute paths" : "relative paths");
            fs::remove(At(c.output));
            const std::string in = absolute ? Utf8(At(c.input)) : c.input;
            const std::string out = absolute ? Utf8(At(c.output)) : c.output;
            const auto before = Snapshot();
            const Outcome o = Run({in, out});
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_EQ(o.out, Decoding(in, out) + "Uncompressed file size is 7000\n" +
                                 "Real file size is 7000\n");
            ASSERT_TRUE(fs::exists(At(c.output)));
            EXPECT_TRUE(ReadBytes(At(c.output)) == data);
            // Nothing else in the folder changed.
            auto after = Snapshot();
            after.erase(Key(At(c.output)));
            EXPECT_EQ(after, before);
        }
        fs::remove(At(c.input));
        fs::remove(At(c.output));
    }
}

// A name that is missing under its own spelling fails even when its
// code-page look-alike exists.
TEST_F(PellwickCommandLine, MissingUnicodeInputIsNotReplacedByItsLookAlike) {
    MakeContainerFile("Order.pk", Str("the wrong file"));
    const Outcome o = Run({"Ωrder.pk", "out.txt"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, Decoding("Ωrder.pk", "out.txt") + "Could not open Ωrder.pk\n");
    ExpectOneErrorLine(o.err, "cannot open the input file Ωrder.pk");
    EXPECT_FALSE(fs::exists(At("out.txt")));
}

// A read-only output is refused as the system refuses it: a clear failure,
// the file as it was.
TEST_F(PellwickCommandLine, ReadOnlyOutputIsRefusedAndKept) {
    MakeContainerFile("in.pk", implode_test::MakeText(3000, 2));
    WriteBytes(At("out.bin"), Str("read-only content"));
    fs::permissions(At("out.bin"),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
#ifndef _WIN32
    if (::geteuid() != 0 && std::ofstream(At("out.bin"), std::ios::binary | std::ios::app))
        GTEST_SKIP() << "this user may ignore file permissions";
#endif
    const auto before = Snapshot();
    const Outcome o = RunAsPlayer({"in.pk", "out.bin"});
    EXPECT_EQ(o.status, 6);
    EXPECT_EQ(o.out, Decoding("in.pk", "out.bin") +
                         "Uncompressed file size is 3000\nCould not open out.bin\n");
    ExpectOneErrorLine(o.err, "cannot open the output file out.bin: it is read-only");
    EXPECT_EQ(Snapshot(), before);
}

// A target that another process holds open without sharing it: a clear
// failure, the target intact and nothing left beside it.
TEST_F(PellwickCommandLine, OutputHeldOpenByAnotherProcessIsLeftIntact) {
#ifdef _WIN32
    MakeContainerFile("in.pk", implode_test::MakeText(3000, 4));
    WriteBytes(At("held.bin"), Str("held by another program"));
    const auto before = Snapshot();
    const HANDLE holder = CreateFileW(At("held.bin").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const Outcome o = Run({"in.pk", "held.bin"});
    CloseHandle(holder);
    EXPECT_EQ(o.status, 6);
    EXPECT_EQ(o.out, Decoding("in.pk", "held.bin") +
                         "Uncompressed file size is 3000\nCould not open held.bin\n");
    ExpectOneErrorLine(o.err, "cannot open the output file held.bin");
    EXPECT_EQ(Snapshot(), before);
#else
    GTEST_SKIP() << "this system has no share modes: an open file can always be written";
#endif
}

// Full paths near and past the classic limit of 260 characters, given
// relative to the working folder and absolute.
TEST_F(PellwickCommandLine, PathsNearAndPastTheClassicLimit) {
    const Bytes data = implode_test::MakeText(2000, 6);
    const std::size_t base = Utf8(dir_).size();
    for (const std::size_t length : {250u, 259u, 260u, 261u, 300u, 600u}) {
        SCOPED_TRACE(length);
        ASSERT_GT(length, base + 20);
        // Folders of 100 characters (one name may have at most 255), then a
        // file name that brings the full path to `length`.
        std::string folder;
        std::size_t left = length - base - 1;
        for (char c = 'a'; left > 110; ++c) {
            folder += std::string(100, c) + "/";
            left -= 101;
            fs::create_directory(Sys(At(folder)));
        }
        const std::string input = folder + std::string(left - 3, 'i') + ".pk";
        const std::string output = folder + std::string(left - 4, 'o') + ".txt";
        ASSERT_EQ(Utf8(At(output)).size(), length);
        MakeContainerFile(input, data);
        for (const bool absolute : {false, true}) {
            SCOPED_TRACE(absolute ? "absolute paths" : "relative paths");
            const std::string in = absolute ? Utf8(At(input)) : input;
            const std::string out = absolute ? Utf8(At(output)) : output;
            const Outcome o = Run({in, out});
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_EQ(o.out, Decoding(in, out) + "Uncompressed file size is 2000\n" +
                                 "Real file size is 2000\n");
            EXPECT_TRUE(ReadBytes(At(output)) == data);
            fs::remove(Sys(At(output)));
        }
        // The output may not name the input under a long path either.
        const Outcome same = Run({input, Utf8(At(input))});
        EXPECT_EQ(same.status, 5) << same.out;
    }
}

TEST_F(PellwickCommandLine, HelpAndVersionPrintToStandardOutputAndSucceed) {
    const Outcome help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind(kBanner + "Usage: pellwick [infile] [outfile]\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("pellwick -r [--only-compressed] [--force]"), std::string::npos);
    EXPECT_NE(help.out.find("Exit status: 0"), std::string::npos);
    const Outcome version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "Sorbex v0.4\n");
    EXPECT_EQ(version.err, "");
    EXPECT_TRUE(fs::is_empty(dir_));
}

// Files that look like part files but were not made by this run are
// neither taken over nor removed, whatever the run's outcome.
TEST_F(PellwickCommandLine, OtherPartFilesAreLeftAlone) {
    const Bytes data = implode_test::MakeText(9000, 12);
    const Bytes file = MakeContainerFile("in.pk", data);
    Bytes cut = file;
    cut.resize(file.size() / 2);
    WriteBytes(At("cut.pk"), cut);
    const std::vector<std::string> others{"out.bin.1.pellwick-part", "out.bin.pellwick-part",
                                          "out.bin.99999999.pellwick-part"};
    for (const std::string& name : others)
        WriteBytes(At(name), Str("a user's file named " + name));
    for (const std::string input : {"in.pk", "cut.pk"}) {
        SCOPED_TRACE(input);
        auto before = Snapshot();
        const Outcome o = Run({input, "out.bin"});
        EXPECT_EQ(o.status, input == "in.pk" ? 0 : 7) << o.err;
        auto after = Snapshot();
        after.erase(Key(At("out.bin")));
        before.erase(Key(At("out.bin")));
        EXPECT_EQ(after, before);
    }
}

#ifdef _WIN32
// Reserved device names open the device, not a file: refused with the reason.
TEST_F(PellwickCommandLine, ReservedDeviceNamesAreRefusedAsOutputs) {
    MakeContainerFile("in.pk", implode_test::MakeText(22639, 1));
    fs::create_directory(At("sub"));
    const auto before = Snapshot();
    for (const std::string name : {"NUL.txt", "con", "COM1.x", "nul", "Lpt9.dat", "aux .log",
                                   "sub\\PRN", "NUL..", "CONOUT$"}) {
        SCOPED_TRACE(name);
        const Outcome o = Run({"in.pk", name});
        EXPECT_EQ(o.status, 6);
        EXPECT_EQ(o.out, Decoding("in.pk", name) +
                             "Uncompressed file size is 22639\nCould not open " + name + "\n");
        ExpectOneErrorLine(o.err, "cannot open the output file " + name +
                                      ": it is a reserved device name of Windows");
        EXPECT_EQ(Snapshot(), before);
    }
    // Names that only begin like one are ordinary files.
    const Outcome o = Run({"in.pk", "console.txt"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(fs::file_size(At("console.txt")), 22639u);
}
#else
// A link is written through to its file and stays a link; a FIFO or a
// device is written into as it is, never replaced by a regular file.
TEST_F(PellwickCommandLine, LinksFifosAndDevicesAsOutputsAreWrittenThrough) {
    const Bytes data = implode_test::MakeText(30000, 13);
    MakeContainerFile("in.pk", data);
    fs::create_directory(At("real"));
    WriteBytes(At("real/target.bin"), Str("old target"));
    fs::permissions(At("real/target.bin"), fs::perms(0640));
    fs::create_symlink("real/target.bin", At("link.bin"));
    fs::create_symlink("real/later.bin", At("dangling.bin"));
    for (const std::string link : {"link.bin", "dangling.bin"}) {
        SCOPED_TRACE(link);
        const Outcome o = Run({"in.pk", link});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(fs::is_symlink(At(link)));
        EXPECT_TRUE(ReadBytes(At(link)) == data);
    }
    EXPECT_EQ(fs::status(At("real/target.bin")).permissions(), fs::perms(0640));
    EXPECT_TRUE(ReadBytes(At("real/later.bin")) == data);

    const Outcome null = Run({"in.pk", "/dev/null"});
    EXPECT_EQ(null.status, 0) << null.err;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    ASSERT_EQ(::mkfifo(At("pipe").c_str(), 0600), 0);
    Bytes received;
    std::thread reader([&] { received = ReadBytes(At("pipe")); });
    const Outcome piped = Run({"in.pk", "pipe"});
    reader.join();
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(received == data);
    EXPECT_TRUE(fs::is_fifo(At("pipe")));

    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"dangling.bin", "in.pk", "link.bin", "pipe", "real"}));
}

// A stop signal while the output is being written: the old output stays,
// the part file goes, and the status says the run was interrupted. The
// signal is sent once the part file (named with the program's process id)
// shows up.
TEST_F(PellwickCommandLine, AStopSignalKeepsTheOldOutputAndRemovesThePartFile) {
    implode_test::StreamEncoder e(LiteralMode::kBinary, 6);
    const Bytes noise = implode_test::MakeNoise(4096, 2);
    for (unsigned char b : noise)
        e.Literal(b);
    for (std::size_t size = noise.size(); size + 518 <= (256u << 20); size += 518)
        e.Repeat(518, 4096);
    e.EndMarker();
    WriteBytes(At("big.pk"), implode_test::MakeContainer(e.Finish(), 1));
    WriteBytes(At("out.bin"), Str("the old output"));
    std::atomic<bool> signalled{false};
    std::atomic<bool> done{false};
    std::thread stopper([&] {
        while (!done && !signalled) {
            for (const auto& entry : fs::directory_iterator(dir_)) {
                const std::string name = entry.path().filename().string();
                const std::string tail = ".pellwick-part";
                if (name.size() <= tail.size() ||
                    name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
                    continue;
                const std::string pid = name.substr(8, name.size() - 8 - tail.size());
                ::kill(static_cast<pid_t>(std::stol(pid)), SIGTERM);
                signalled = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const Outcome o = Run({"big.pk", "out.bin"});
    done = true;
    stopper.join();
    ASSERT_TRUE(signalled) << "the run ended before its part file was seen: " << o.err;
    EXPECT_EQ(o.status, 11) << o.err;
    ExpectOneErrorLine(o.err, "interrupted; out.bin was left as it was");
    EXPECT_EQ(ReadBytes(At("out.bin")), Str("the old output"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"big.pk", "out.bin"}));
}
#endif

} // namespace
