// The console program through its real executables: quillmere-cli, and
// quillmere with arguments, which runs the same commands without a window.

#include "program_run.h"
#include "texture/image/imageexport.h"
#include "texture/image/imageimport.h"
#include "texture_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace quillmere;
using namespace quillmere::testsupport;
namespace fs = std::filesystem;

namespace {

// What one run left behind. The status stays -1 when the run did not end by itself, a value that
// no test expects.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads in binary mode so that line ends arrive as the program wrote them; withoutCr deals with
// them later. A file that cannot be opened gives an empty string, not an error.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Makes one shell word of a string. In a POSIX shell nothing is special inside single quotes but
// the quote itself, so that one closes the word, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'. On Windows double quotes are enough for file names, which cannot contain one.
std::string quoted(const std::string& s) {
#ifdef _WIN32
    return "\"" + s + "\"";
#else
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
#endif
}

// An unset BIN_DIR gives an empty path, which SetUp takes as the sign to skip the test.
fs::path binDir() {
    const char* bin = std::getenv("BIN_DIR");
    return bin ? fs::path(bin) : fs::path();
}

// quillmere-cli, and quillmere when the windows were built.
std::vector<std::string> programs() {
    std::vector<std::string> list = {"quillmere-cli"};
#ifdef _WIN32
    const char* studio = "quillmere.exe";
#else
    const char* studio = "quillmere";
#endif
    // The windowed program is optional in a build, so it joins the list only when its file is
    // there. The list holds the name without .exe, because run() adds the ending and the messages
    // are compared with the bare name.
    if (fs::exists(binDir() / studio)) list.emplace_back("quillmere");
    return list;
}

// Drops a CR only where an LF follows, so a stray CR inside a line still shows up in a comparison.
// After the erase the search goes on at the LF that moved into the place of the CR.
std::string withoutCr(std::string s) {
    std::string::size_type at = 0;
    while ((at = s.find("\r\n", at)) != std::string::npos)
        s.erase(at, 1);
    return s;
}

// Counts line ends, not lines of text: a last line without its "\n" is not counted, so a count of
// 1 also proves that the message was ended properly.
int lineCount(const std::string& s) {
    int n = 0;
    for (char c : s)
        n += c == '\n';
    return n;
}

// Sorted, because a directory iterator gives its entries in no set order and the tests compare
// whole lists. A missing folder throws, which fails the test that asked.
std::vector<std::string> entriesOf(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Gives each test a working folder and a data folder of its own and points the per-user data
// variable at the latter. The variable belongs to the whole test process and is inherited by the
// programs that run() starts, so SetUp sets it before the first run and TearDown puts the old
// value back for the tests that follow.
class Cli : public ::testing::Test {
  protected:
    void SetUp() override {
        if (binDir().empty()) GTEST_SKIP() << "BIN_DIR is not set";
            // The programs keep their working files in the per-user data folder:
            // this test's own.
#ifdef _WIN32
        _putenv_s("APPDATA", data.path().string().c_str());
#else
        ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
#endif
    }
    // Also runs after a skipped SetUp, where it merely writes the old value again. On POSIX an
    // empty saved value stands for a variable that was not set, and so the variable is removed
    // instead of being set to nothing.
    void TearDown() override {
#ifdef _WIN32
        _putenv_s("APPDATA", savedData.c_str());
#else
        if (savedData.empty())
            ::unsetenv("XDG_DATA_HOME");
        else
            ::setenv("XDG_DATA_HOME", savedData.c_str(), 1);
#endif
    }
    // Read while the fixture is being constructed, which comes before SetUp changes the variable;
    // read any later, it would hold the test's own folder.
    const std::string savedData = [] {
#ifdef _WIN32
        const char* v = std::getenv("APPDATA");
#else
        const char* v = std::getenv("XDG_DATA_HOME");
#endif
        return std::string(v ? v : "");
    }();

    // Runs `program` from the build's bin folder with `args`; standard output
    // and error are caught in files.
    Outcome run(const std::string& program, const std::vector<std::string>& args) {
        fs::path exe = binDir() / program;
#ifdef _WIN32
        exe += ".exe";
        // This opening quote has its partner at the very end of the command. The command processor
        // strips the first and the last quote of a line like this one, so without the extra pair
        // it would take them from the program's path and from the last file name.
        std::string command = "\"" + quoted(exe.string());
#else
        // A program that wrongly opened a window would wait for ever.
        std::string command = "timeout 60 " + quoted(exe.string());
#endif
        for (const auto& a : args)
            command += " " + quoted(a);
        // Each run gets files of its own for its output: under Wine the
        // command processor of the next run could find the last run's files
        // still held ("Sharing violation.") and not run the program at all.
        ++runs;
        const fs::path out = dir / ("stdout." + std::to_string(runs));
        const fs::path err = dir / ("stderr." + std::to_string(runs));
        command += " >" + quoted(out.string()) + " 2>" + quoted(err.string());
#ifdef _WIN32
        command += " <NUL\""; // the command processor drops the outer quotes
#else
        command += " </dev/null";
#endif
        Outcome r;
        // On POSIX the result is a wait status that must be unpacked. A program stopped by timeout
        // gives 124, which matches none of the expected statuses 0, 1 and 2, so a hanging program
        // fails its test instead of blocking it.
        const int raw = std::system(command.c_str());
#ifdef _WIN32
        r.status = raw;
#else
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
        // Windows console programs end their lines with CR LF.
        r.out = withoutCr(readText(out));
        r.err = withoutCr(readText(err));
        return r;
    }
    std::string at(const char* name) const {
        return (dir / name).string();
    }
    // The folder's entries but the runs' own output files.
    std::vector<std::string> entriesBesideTheRuns() const {
        // The files of run() are told apart by their prefix with the dot, as in "stdout.3". A file
        // called plain "stdout" is not filtered out and would appear in the list.
        std::vector<std::string> names = entriesOf(dir.path());
        std::erase_if(names, [](const std::string& n) {
            return n.rfind("stdout.", 0) == 0 || n.rfind("stderr.", 0) == 0;
        });
        return names;
    }

    TempFolder dir;
    TempFolder data; // the per-user data folder of the runs
    // Numbers the output files, starting at 1 for the first run of a test.
    unsigned runs = 0;
    // A picture of 5 x 2 pixels, hence 10 numbered pixels of 4 bytes. The values n * 25 reach 225
    // at most and so fit a byte, and they differ from pixel to pixel, so a swapped or shifted
    // pixel would be noticed.
    const Bytes tex = makeTexture(5, 2, 32, numberedPixels32(10, [](int n) { return n * 25; }));
};

} // namespace

// Standard output with its line ends as "\n" (a Windows console writes "\r\n").
std::string lines(std::string text) {
    // Removes each CR, not just those before an LF, so the expected sentences can be written with
    // "\n" on any platform.
    std::erase(text, '\r');
    return text;
}

// Compares the files the programs write with the results of the library functions called directly.
// Both programs work on the same inputs, so a difference between the two also shows up here.
TEST_F(Cli, CommandsWriteTheSameBytesAsTheCore) {
    writeBytes(dir / "a.sst", tex);
    writeBytes(dir / "b.tga", makeTga(2, 1, 24, 0, {1, 2, 3, 4, 5, 6}));
    // The second pixel has alpha 128. That one value is what makes the program report transparency
    // and choose a 32-bit texture further down.
    const Byte rgba[] = {10, 20, 30, 255, 40, 50, 60, 128};
    const Bytes png = texture::image::encodePng(rgba, 2, 1, 4);
    writeBytes(dir / "c.png", png);
    for (const std::string& program : programs()) {
        // The commands run without --force and refuse to replace a file, so what the previous
        // program made has to go first.
        for (const char* made : {"a.tga", "a.bmp", "b.sst", "c.sst", "a.png"})
            fs::remove(dir / made);
        Outcome r = run(program, {"--export-tga", at("a.sst"), at("a.tga")});
        EXPECT_EQ(r.status, 0) << program << r.err;
        // From byte 15 on the texture is laid out as a TGA file, so the export must equal the
        // texture without its first 15 bytes.
        EXPECT_EQ(readBytes(dir / "a.tga"), Bytes(tex.begin() + 15, tex.end())) << program;

        r = run(program, {"--preview-bmp", at("a.sst"), at("a.bmp"), "--show-mask"});
        EXPECT_EQ(r.status, 0) << program << r.err;
        EXPECT_EQ(readBytes(dir / "a.bmp"),
                  texture::buildPreview(tex, texture::View::AlphaMask).bitmap)
            << program;

        r = run(program, {"--to-sst", at("b.tga"), at("b.sst")});
        EXPECT_EQ(r.status, 0) << program << r.err;
        const Bytes built = readBytes(dir / "b.sst");
        // 15 bytes and the 18-byte TGA header make 33, followed by 2 pixels of 3 bytes: 39 in all.
        // This must be an ASSERT, since the lines after it index into the bytes.
        ASSERT_EQ(built.size(), 33u + 6) << program;
        EXPECT_EQ(Bytes(built.begin() + 33, built.end()), (Bytes{1, 2, 3, 4, 5, 6}));
        // The width stands at byte 12 of a TGA header, so at 15 + 12 = 27 in the texture.
        EXPECT_EQ(le16(built, 27), 2);
        EXPECT_EQ(lines(r.out), at("b.tga") +
                                    ": a true-colour TGA image (24 bits per pixel) of 2 x 1 "
                                    "pixels, kept as stored: a 24-bit texture\n");

        // A PNG with a half-transparent pixel: a 32-bit texture, and its line says so.
        r = run(program, {"--to-sst", at("c.png"), at("c.sst")});
        EXPECT_EQ(r.status, 0) << program << r.err;
        EXPECT_EQ(readBytes(dir / "c.sst"), texture::image::buildTexture(png, {}).texture);
        EXPECT_EQ(lines(r.out), at("c.png") +
                                    ": an 8-bit colour-and-alpha PNG image of 2 x 1 pixels "
                                    "with transparency: a 32-bit texture\n");

        fs::remove(dir / "a.png");
        r = run(program, {"--export-png", at("a.sst"), at("a.png")});
        EXPECT_EQ(r.status, 0) << program << r.err;
        // The reference file comes from the library's own export of the same texture. Comparing
        // with it avoids fixing the compressed bytes of a PNG in the test.
        ASSERT_TRUE(texture::image::exportPng(dir / "a.sst", dir / "core.png").ok);
        EXPECT_EQ(readBytes(dir / "a.png"), readBytes(dir / "core.png")) << program;
    }
}

TEST_F(Cli, HelpAndVersionPrintAndSucceed) {
    for (const std::string& program : programs()) {
        Outcome r = run(program, {"--help"});
        EXPECT_EQ(r.status, 0) << program;
        EXPECT_NE(r.out.find("Usage:"), std::string::npos) << program << r.out;
        // The usage must show the name of the program that was started, so the same help text has
        // to differ between the two programs.
        EXPECT_NE(r.out.find(program + " --to-sst IN.tga|IN.png|IN.bmp OUT.sst"), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find(program + " --export-png IN.sst OUT.png"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "") << program;
        r = run(program, {"--version"});
        EXPECT_EQ(r.status, 0) << program;
        // A search backwards from position 0 can match only at the start, so this asks whether the
        // output begins with the program's name.
        EXPECT_EQ(r.out.rfind(program + " ", 0), 0u) << r.out;
        // A command followed by --help prints help and succeeds, although the command's file names
        // are absent; without --help that would be a wrong number of arguments and status 2.
        r = run(program, {"--to-sst", "--help"});
        EXPECT_EQ(r.status, 0) << program;
        EXPECT_NE(r.out.find("Uncompressed true-colour TGA images"), std::string::npos) << r.out;
    }
}

// Covers errors found in the arguments themselves, which give status 2 and the usage, as opposed
// to status 1 for a command that was understood but failed.
TEST_F(Cli, AWrongCommandLinePrintsTheUsageAndExitsWithTwo) {
    writeBytes(dir / "a.sst", tex);
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // The input a.sst is real in the cases that name it, so the refusal can come only from the
    // arguments. A bare file name counts as an unknown command, not as a file to open.
    const Case cases[] = {
        {{"--frobnicate"}, "unknown command --frobnicate"},
        {{"a.sst"}, "unknown command a.sst"},
        {{"--export-tga", at("a.sst")}, "wrong number of arguments"},
        {{"--export-tga", at("a.sst"), at("x.tga"), at("y.tga")}, "wrong number of arguments"},
        {{"--export-tga", at("a.sst"), at("x.tga"), "--sepia"}, "unknown option --sepia"},
        {{"--preview-bmp", at("a.sst"), at("x.bmp"), "--show-mask", "--enable-mask"},
         "either --show-mask or --enable-mask"},
        {{"--version", "extra"}, "takes no arguments"},
    };
    for (const std::string& program : programs())
        for (const auto& c : cases) {
            const Outcome r = run(program, c.args);
            EXPECT_EQ(r.status, 2) << program << " " << c.args[0];
            EXPECT_NE(r.err.find(c.says), std::string::npos) << program << ": " << r.err;
            // The search starts at the first line end, so the program's name in the error sentence
            // itself cannot satisfy it: the usage has to follow on a later line.
            EXPECT_NE(r.err.find(program + " --", r.err.find('\n')), std::string::npos)
                << "with the usage: " << r.err;
            EXPECT_EQ(r.out, "") << program;
        }
    // A wrong option at the end of an otherwise complete command must be noticed before any output
    // is made.
    for (const char* name : {"x.tga", "y.tga", "x.bmp"})
        EXPECT_FALSE(fs::exists(dir / name)) << name;
}

// Each case must give status 1 and a single line that starts with the program's name. The inputs
// are written once and shared by the cases and both programs, which works because no failing
// command may change them; the checks at the end prove it for the two files that are also named as
// outputs.
TEST_F(Cli, FailuresExitWithOneAndOneLineAndNeverWriteOverTheInput) {
    writeBytes(dir / "a.sst", tex);
    const Bytes tga = makeTga(2, 1, 24, 0, {1, 2, 3, 4, 5, 6});
    writeBytes(dir / "e.tga", tga);
    fs::create_directories(dir / "sub");
    std::error_code ec;
    // Making a link can be forbidden, for example to an ordinary Windows user, so a failure here
    // only leaves out the case that needs the link.
    fs::create_symlink(dir / "a.sst", dir / "link.sst", ec);
    const bool haveLink = !ec;
    // Bytes 1 and 2 of a TGA header are the colour map type and the image type. Type 10 means
    // run-length packets: the first pixel byte, 1, announces 2 raw pixels of 6 bytes, but only 5
    // bytes are left. Type 1 means colour-mapped, with the entry size in the header left at 0.
    Bytes rle = tga, palette = makeTga(2, 1, 8, 0, Bytes(2 + 768, 0));
    rle[2] = 10; // its pixels read as packets end too soon
    palette[1] = 1;
    palette[2] = 1; // a colour map of 0-bit entries
    writeBytes(dir / "rle.tga", rle);
    writeBytes(dir / "palette.tga", palette);
    // The PNG signature and the length 13 of the first chunk, with nothing behind them.
    writeBytes(dir / "cut.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13});
    writeBytes(dir / "short.sst", Bytes(20, 1));
    // Starts with the JPEG marker FF D8 FF under a PNG name, so the message shows that the kind of
    // image is taken from the content and not from the file name.
    writeBytes(dir / "photo.png", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I',  'F',  0, 1,
                                   1,    0,    0,    1,    0, 1,    0,   0,   0xFF, 0xDB, 0, 0x43});
    // Begins with the "PK01" of a compressed container, which must be reported as compressed and
    // not as a damaged texture.
    writeBytes(dir / "packed.sst", {'P', 'K', '0', '1', 1, 2, 3});
    // Textures an export cannot write whole.
    writeBytes(dir / "rows.sst", makeTexture(4, 4, 24, Bytes(4 * 3 * 2, 9)));
    // The 30 bytes would be right for 5 x 2 pixels, so the negative width is the one thing wrong
    // with this file.
    writeBytes(dir / "width.sst", makeTexture(-5, 2, 24, Bytes(30, 9)));
    writeBytes(dir / "header.sst", makeTexture(2, 2, 24, {}));
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // The same input file is named as the output under several spellings: directly, through
    // "sub/..", through "." and, where possible, through a link. A comparison of the path texts
    // would miss the last three. A new case needs three arguments, since the failure message below
    // prints args[1] and args[2].
    std::vector<Case> cases = {
        {{"--export-tga", at("a.sst"), at("a.sst")}, "it is the input file"},
        {{"--export-tga", at("a.sst"), (dir / "sub" / ".." / "a.sst").string()},
         "it is the input file"},
        {{"--to-sst", at("e.tga"), at("e.tga")}, "it is the input file"},
        {{"--preview-bmp", at("a.sst"), (dir / "." / "a.sst").string()}, "it is the input file"},
        {{"--to-sst", at("rle.tga"), at("x.sst")}, "rle.tga is cut short: its packed pixels end"},
        {{"--to-sst", at("palette.tga"), at("x.sst")}, "whose colour map has 0-bit entries"},
        {{"--to-sst", at("cut.png"), at("x.sst")}, "cut.png is cut short"},
        {{"--to-sst", at("photo.png"), at("x.sst")},
         "photo.png is a JPEG image; the studio reads TGA, PNG and BMP."},
        {{"--export-png", at("short.sst"), at("x.png")}, "short.sst"},
        {{"--export-png", at("a.sst"), at("a.sst")}, "it is the input file"},
        {{"--export-tga", at("short.sst"), at("x.tga")}, "too short to be a texture"},
        {{"--export-tga", at("rows.sst"), at("x.tga")},
         "rows.sst is cut short: it holds 2 of its 4 rows. It cannot be exported as an image."},
        {{"--export-tga", at("width.sst"), at("x.tga")},
         "width.sst has no picture: its size is -5 x 2. It cannot be exported as an image."},
        {{"--export-tga", at("header.sst"), at("x.tga")},
         "header.sst is cut short: it holds 0 of its 2 rows. It cannot be exported as an image."},
        {{"--export-png", at("rows.sst"), at("x.png")}, "rows.sst is cut short"},
        {{"--export-tga", at("absent.sst"), at("x.tga")}, "it does not exist"},
        {{"--export-tga", at("packed.sst"), at("x.tga")}, "is compressed"},
        {{"--export-tga", at("a.sst"), (dir / "nowhere" / "x.tga").string()}, "Cannot write"},
        {{"--preview-bmp", at("a.sst"), (dir / "nowhere" / "x.bmp").string()},
         "x.bmp: it does not exist"},
    };
    if (haveLink) cases.push_back({{"--export-tga", at("a.sst"), at("link.sst")}, "input file"});
    for (const std::string& program : programs())
        for (const auto& c : cases) {
            const Outcome r = run(program, c.args);
            EXPECT_EQ(r.status, 1) << program << " " << c.args[1] << " " << c.args[2];
            EXPECT_NE(r.err.find(c.says), std::string::npos) << program << ": " << r.err;
            // The line begins with the program's name and a colon, so in the output of a script it
            // is clear who is speaking.
            EXPECT_EQ(r.err.rfind(program + ": ", 0), 0u) << r.err;
            EXPECT_EQ(lineCount(r.err), 1) << r.err;
        }
    // The two inputs that were also given as outputs still hold their bytes, after the runs of
    // both programs.
    EXPECT_EQ(readBytes(dir / "a.sst"), tex);
    EXPECT_EQ(readBytes(dir / "e.tga"), tga);
    for (const char* name : {"x.tga", "x.sst", "x.png"})
        EXPECT_FALSE(fs::exists(dir / name)) << name;
}

// The entries of a folder, by name.
TEST_F(Cli, AnExistingOutputIsReplacedOnlyWithForce) {
    writeBytes(dir / "a.sst", tex);
    writeBytes(dir / "b.tga", makeTga(2, 1, 24, 0, {1, 2, 3, 4, 5, 6}));
    // Four bytes that are neither a TGA, a BMP nor a texture, so any write by the program is easy
    // to tell from the user's own content.
    const Bytes mine = {'m', 'i', 'n', 'e'};
    struct Case {
        std::vector<std::string> args;
        const char* out;
    };
    const Case cases[] = {
        {{"--export-tga", at("a.sst"), at("out.tga")}, "out.tga"},
        {{"--preview-bmp", at("a.sst"), at("out.bmp")}, "out.bmp"},
        {{"--to-sst", at("b.tga"), at("out.sst")}, "out.sst"},
    };
    for (const std::string& program : programs())
        for (const auto& c : cases) {
            // Written afresh for each program, because the forced run at the end of the previous
            // round has replaced it.
            writeBytes(dir / c.out, mine);
            Outcome r = run(program, c.args);
            EXPECT_EQ(r.status, 1) << program << " " << c.out;
            EXPECT_EQ(r.err, program + ": Cannot write " + at(c.out) +
                                 ": it already exists. Give --force to replace it.\n")
                << program;
            EXPECT_EQ(readBytes(dir / c.out), mine) << program << " " << c.out;

            // The same command with nothing but --force added, so the option alone accounts for
            // the different result.
            std::vector<std::string> forced = c.args;
            forced.push_back("--force");
            r = run(program, forced);
            EXPECT_EQ(r.status, 0) << program << " " << c.out << r.err;
            EXPECT_NE(readBytes(dir / c.out), mine) << program << " " << c.out;
            // A changed file could still be empty or cut off; a size above 6 rules out an output
            // with no more than the 6 pixel bytes of b.tga. The texture made from it, for example,
            // has 33 + 6 = 39 bytes.
            EXPECT_GT(readBytes(dir / c.out).size(), 6u) << program << " " << c.out;
        }
    EXPECT_EQ(entriesBesideTheRuns(),
              (std::vector<std::string>{"a.sst", "b.tga", "out.bmp", "out.sst", "out.tga"}))
        << "no part file is left";
}

// Uses outputs that are not plain new files: a neighbour with a tempting name, a folder, a link, a
// read-only file, a pipe and devices. What is already there must keep its kind, and the full list
// of entries at the end shows that nothing else was made or removed.
TEST_F(Cli, OnlyTheNamedFileIsWritten) {
    writeBytes(dir / "a.sst", tex);
    const Bytes exported(tex.begin() + 15, tex.end());
    const Bytes mine = {'m', 'i', 'n', 'e'};
    for (const std::string& program : programs()) {
        // A file of the user's named like a part file is neither used nor removed.
        fs::remove(dir / "b.tga");
        // The name is the output's with ".part" added. A program that used this name for its own
        // temporary file would overwrite the user's bytes or delete them.
        writeBytes(dir / "b.tga.part", mine);
        Outcome r = run(program, {"--export-tga", at("a.sst"), at("b.tga")});
        EXPECT_EQ(r.status, 0) << program << r.err;
        EXPECT_EQ(readBytes(dir / "b.tga"), exported) << program;
        EXPECT_EQ(readBytes(dir / "b.tga.part"), mine) << program;

        // A folder as the output: named with the reason in words.
        fs::create_directories(dir / "folder.tga");
        // With --force the refusal cannot come from the output already existing, so the message
        // has to give the real reason.
        r = run(program, {"--export-tga", at("a.sst"), at("folder.tga"), "--force"});
        EXPECT_EQ(r.status, 1) << program;
        EXPECT_EQ(r.err, program + ": Cannot write " + at("folder.tga") + ": it is a folder.\n");
    }
#ifndef _WIN32
    for (const std::string& program : programs()) {
        // A link is written through: the file it leads to gets the bytes.
        fs::remove(dir / "target.tga");
        fs::remove(dir / "link.tga");
        writeBytes(dir / "target.tga", mine);
        // The link's target is a bare name, which is looked up from the folder of the link.
        // Replacing the output by renaming a finished file over it would turn the link into a
        // plain file and leave the target with its old bytes.
        fs::create_symlink("target.tga", dir / "link.tga");
        Outcome r = run(program, {"--export-tga", at("a.sst"), at("link.tga"), "--force"});
        EXPECT_EQ(r.status, 0) << program << r.err;
        EXPECT_TRUE(fs::is_symlink(dir / "link.tga")) << program << ": the link stays a link";
        EXPECT_EQ(readBytes(dir / "target.tga"), exported) << program;

        // A read-only file is refused, --force or not, also for an administrator.
        writeBytes(dir / "ro.tga", mine);
        ::chmod((dir / "ro.tga").c_str(), 0444);
        // Both messages are the same: the read-only state is reported before the advice to give
        // --force, which would not help here.
        for (bool force : {false, true}) {
            std::vector<std::string> args = {"--export-tga", at("a.sst"), at("ro.tga")};
            if (force) args.push_back("--force");
            r = run(program, args);
            EXPECT_EQ(r.status, 1) << program << force;
            EXPECT_EQ(r.err,
                      program + ": Cannot write " + at("ro.tga") + ": the file is read-only.\n");
            EXPECT_EQ(readBytes(dir / "ro.tga"), mine) << program;
        }
        // The mode must still be 0444, so the program has not lifted the write protection on its
        // way to refusing.
        EXPECT_EQ(fs::status(dir / "ro.tga").permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

        // A pipe is written into as it is, never replaced by a file: without
        // a reader it is refused.
        fs::remove(dir / "pipe.tga");
        // Opening a pipe for writing normally waits until a reader comes. The program has to
        // notice that there is none; if it waited, the timeout in run() would end it with a status
        // other than 1.
        ASSERT_EQ(::mkfifo((dir / "pipe.tga").c_str(), 0644), 0);
        r = run(program, {"--export-tga", at("a.sst"), at("pipe.tga"), "--force"});
        EXPECT_EQ(r.status, 1) << program;
        EXPECT_EQ(r.err, program + ": Cannot write " + at("pipe.tga") +
                             ": it is a pipe that no program reads from.\n");
        EXPECT_TRUE(fs::is_fifo(dir / "pipe.tga")) << program;
    }
    // A device takes the bytes as it is; its write error is reported.
    if (fs::is_character_file("/dev/full")) {
        const Outcome r = run("quillmere-cli", {"--export-tga", at("a.sst"), "/dev/full"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "quillmere-cli: Cannot write /dev/full: the disk is full.\n");
        // The device must not be replaced by a file or removed after the failure, which a run as
        // root would have the right to do.
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
    if (fs::is_character_file("/dev/null")) {
        // No --force here although the path exists: a device is not a file whose content could be
        // lost.
        const Outcome r = run("quillmere-cli", {"--export-tga", at("a.sst"), "/dev/null"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::is_character_file("/dev/null"));
    }
#endif
    // Built from names in two steps because the link, the pipe, the read-only file and the link's
    // target exist only where the POSIX part has run. It is sorted to match the order of
    // entriesBesideTheRuns.
    std::vector<std::string> expected = {"a.sst", "b.tga", "b.tga.part", "folder.tga"};
#ifndef _WIN32
    expected.insert(expected.end(), {"link.tga", "pipe.tga", "ro.tga", "target.tga"});
#endif
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entriesBesideTheRuns(), expected) << "no part file is left";
}

#ifndef _WIN32
// Started from a folder it may not write (an installed program), the
// conversion keeps its working file in the per-user data folder and leaves
// the program's folder as it was.
TEST_F(Cli, AProgramInAClosedFolderKeepsItsWorkingFileInTheUsersDataFolder) {
    const fs::path program = dir / "installed" / "quillmere-cli";
    fs::create_directories(program.parent_path());
    fs::copy_file(binDir() / "quillmere-cli", program);
    // The folder is closed after the copy, as the copy needs to write into it. Root is not held
    // back by these bits, so for root it is the list of entries below that shows whether the
    // program wrote beside itself.
    fs::permissions(program.parent_path(), fs::perms::owner_read | fs::perms::owner_exec |
                                               fs::perms::group_read | fs::perms::group_exec);
    writeBytes(dir / "b.tga", makeTga(2, 1, 24, 0, {1, 2, 3, 4, 5, 6}));
    // The assignment in front of the command holds for this one run and takes the place of the
    // folder set by the fixture. The command is built by hand because run() starts programs from
    // the build folder only.
    const std::string command = "XDG_DATA_HOME=" + quoted(at("data")) + " " +
                                quoted(program.string()) + " --to-sst " + quoted(at("b.tga")) +
                                " " + quoted(at("b.sst")) + " >/dev/null 2>&1 </dev/null";
    const int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
    // The working file stays behind after a successful conversion and holds the same bytes as the
    // output.
    EXPECT_EQ(readBytes(dir / "data" / "Quillmere" / "tmptga.sst"), readBytes(dir / "b.sst"));
    EXPECT_EQ(entriesOf(program.parent_path()), std::vector<std::string>{"quillmere-cli"});
    // Opened again so that its content can be deleted afterwards. The checks above are EXPECTs,
    // which do not leave the test, so a failed one does not keep this line from running.
    fs::permissions(program.parent_path(), fs::perms::owner_all);
}
#endif

// Names in any script, and paths longer than the old 260-character limit,
// reach the files exactly (on Windows through the wide entry point and the
// long-path form); messages name them as typed.
TEST_F(Cli, NamesInAnyScriptAndLongPathsOpenExactlyThatFile) {
    fs::path deep = dir.path();
    // On Windows each round adds 53 characters: a separator, 7 for "folder-", 3 letters, a dash,
    // 40 times x and a digit. At most 6 rounds are needed to reach 300, so the digit never passes
    // 9, and each single name stays below the usual limit of 255.
    for (int i = 0; deep.native().size() < 300; ++i)
        deep /= fs::path(u8"folder-\u03A9\u043B\u4E2D-" + std::u8string(40, u8'x') +
                         std::u8string(1, static_cast<char8_t>(u8'0' + i)));
    // The folders as this test makes them: on Windows in the long-path form.
    const auto made = [](const fs::path& p) {
#ifdef _WIN32
        // The prefix turns off the length limit but also the usual tidying of paths, so the path
        // must be absolute and written with backslashes beforehand. The program itself is given
        // the plain path, so that its own handling of long names is what gets tested.
        return fs::path(L"\\\\?\\" + fs::absolute(p).make_preferred().wstring());
#else
        return p;
#endif
    };
    fs::create_directories(made(deep));
    writeBytes(made(deep / u8"\u03A9mega.sst"), tex);
    // Copies the UTF-8 bytes into a std::string, because the arguments and messages are of that
    // type while u8string gives char8_t. Path::string() would convert to the code page on Windows
    // and could lose letters.
    const auto u8 = [](const fs::path& p) {
        const std::u8string s = p.u8string();
        return std::string(s.begin(), s.end());
    };
    const std::string in = u8(deep / u8"\u03A9mega.sst");
    const std::string out = u8(deep / u8"\u03A9mega.tga");
    const auto program = test_support::BuiltProgram("quillmere-cli");
    // Does not go through the fixture's run(), whose narrow command line cannot carry every letter
    // on Windows.
    auto r = test_support::RunProgram(program, {"--export-tga", in, out}, dir.path());
    ASSERT_TRUE(r.started) << r.failure;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readBytes(made(deep / u8"\u03A9mega.tga")), Bytes(tex.begin() + 15, tex.end()));
    // The same command again, now with the output in place. It shows that the test for an existing
    // file also reaches the long path, and that the name comes back undamaged in the message.
    r = test_support::RunProgram(program, {"--export-tga", in, out}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quillmere-cli: Cannot write " +
                         u8((deep / u8"\u03A9mega.tga").make_preferred()) +
                         ": it already exists. Give --force to replace it.\n");
    // The long folders are removed here in the form that the system accepts at this length. Errors
    // are ignored, since clearing up is not what the test is about.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir.path(), ec))
        if (e.is_directory(ec)) fs::remove_all(made(e.path()), ec);
}

#ifndef _WIN32
// The working files are the player's business nowhere: whichever folder the
// program lies in, writable or not, they go into the per-user data folder
// ($XDG_DATA_HOME, else ~/.local/share), and the program's folder stays as
// it was. No private working file of a run is left there either.
TEST_F(Cli, TheWorkingFilesLiveInTheUsersDataFolderWhereverTheProgramIs) {
    writeBytes(dir / "b.tga", makeTga(2, 1, 24, 0, {1, 2, 3, 4, 5, 6}));
    struct Case {
        const char* what;
        std::string environment; // set for the run
        fs::path dataFolder;     // where the working file must be
    };
    // The second case must take XDG_DATA_HOME out of the environment, as the fixture has set it
    // and it would win over HOME.
    const Case cases[] = {
        {"XDG_DATA_HOME set", "XDG_DATA_HOME=" + quoted(at("xdg")), dir / "xdg" / "Quillmere"},
        {"only HOME", "env -u XDG_DATA_HOME HOME=" + quoted(at("home")),
         dir / "home" / ".local" / "share" / "Quillmere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path program = dir / "portable" / "quillmere-cli";
        fs::create_directories(program.parent_path());
        fs::copy_file(binDir() / "quillmere-cli", program, fs::copy_options::overwrite_existing);
        // The command runs without --force, so the output of the first case would make the second
        // one fail.
        fs::remove(dir / "b.sst");
        const std::string command = c.environment + " " + quoted(program.string()) + " --to-sst " +
                                    quoted(at("b.tga")) + " " + quoted(at("b.sst")) +
                                    " >/dev/null 2>&1 </dev/null";
        const int raw = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
        EXPECT_EQ(entriesOf(program.parent_path()), std::vector<std::string>{"quillmere-cli"});
        // Exactly one entry: the shared working file under its fixed name. A private file left
        // over from the run would make the list longer.
        EXPECT_EQ(entriesOf(c.dataFolder), std::vector<std::string>{"tmptga.sst"});
        EXPECT_EQ(readBytes(c.dataFolder / "tmptga.sst"), readBytes(dir / "b.sst"));
    }
}

// A batch script converts 16 images four at a time: every texture holds the
// picture of its own image and every run says so truthfully, however the
// runs interleave (they share the folder of the working files).
TEST_F(Cli, ConversionsSideBySideEachKeepTheirOwnPicture) {
    std::vector<Bytes> expected;
    for (int i = 0; i < 16; ++i) {
        Bytes rgba;
        for (int p = 0; p < 96 * 96; ++p)
            append(rgba, {i * 16, 255 - i * 16, (i * 7 + p) & 0xFF, 255});
        const Bytes png = texture::image::encodePng(rgba.data(), 96, 96, 4);
        writeBytes(dir / numbered("image", i, ".png"), png);
        const auto built = texture::image::buildTexture(png, {});
        ASSERT_TRUE(built.ok) << built.problem;
        expected.push_back(built.texture);
    }
    // The pattern image*.png does not match the outputs, which end in .png.sst, so later rounds
    // convert the same 16 files; --force lets them replace the earlier textures. With -I each
    // image gets a run of its own, and xargs returns a status other than 0 when one of them fails.
    const std::string command = "cd " + quoted(dir.path().string()) +
                                " && ls image*.png | xargs -P 4 -I{} timeout 60 " +
                                quoted((binDir() / "quillmere-cli").string()) +
                                " --to-sst {} {}.sst --force >/dev/null 2>&1";
    int wrong = 0;
    // Whether runs collide depends on timing, so the batch is repeated: 3 rounds of 16 make the 48
    // results in the last message.
    for (int round = 0; round < 3; ++round) {
        const int raw = std::system(command.c_str());
        EXPECT_EQ(raw, 0) << "every run succeeded: " << command;
        for (int i = 0; i < 16; ++i) {
            const std::string name = numbered("image", i, ".png.sst");
            const Bytes got = readBytes(dir / name);
            if (got == expected[static_cast<std::size_t>(i)]) continue;
            // Counts each wrong texture but describes only the first three, which keeps a broad
            // failure readable.
            if (++wrong <= 3)
                ADD_FAILURE() << "round " << round << ": " << name << " holds " << got.size()
                              << " bytes, not its own picture";
        }
    }
    EXPECT_EQ(wrong, 0) << "textures holding another image's picture, of 48";
}

// Under a file size limit (ulimit -f) a write fails with a sentence and the
// failure status instead of the run being killed; the output is as it was
// and no part file is left, the working file of the conversion included.
TEST_F(Cli, AFileSizeLimitIsAFailureInWords) {
    // Pixels that no PNG packs below the limit.
    Bytes noise(64 * 64 * 4);
    // A fixed seed gives the same noise on each run. The top 8 bits are taken because the low bits
    // of such a generator repeat after a few steps and would pack well.
    std::uint32_t seed = 12345;
    for (Byte& b : noise)
        b = static_cast<Byte>((seed = seed * 1103515245u + 12345u) >> 24);
    writeBytes(dir / "big.sst", makeTexture(64, 64, 32, noise));
    writeBytes(dir / "big.tga", makeTga(64, 64, 32, 8, noise));
    const Bytes mine = {'m', 'i', 'n', 'e'};
    struct Case {
        std::vector<std::string> args;
        const char* out;
        std::string failing; // the file named in the message
    };
    const Case cases[] = {
        {{"--export-tga", at("big.sst"), at("out.tga")}, "out.tga", at("out.tga")},
        {{"--export-png", at("big.sst"), at("out.png")}, "out.png", at("out.png")},
        {{"--preview-bmp", at("big.sst"), at("out.bmp")}, "out.bmp", at("out.bmp")},
        {{"--to-sst", at("big.tga"), at("out.sst")},
         "out.sst",
         (data / "Quillmere" / "tmptga.sst").string()},
    };
    for (const auto& c : cases) {
        writeBytes(dir / c.out, mine);
        // The limit counts blocks of 512 or 1024 bytes, depending on the shell, so 8 blocks are
        // 4096 or 8192 bytes, below the 16384 bytes of pixels. It is set in a shell of its own and
        // so does not touch the test process; exec then puts the program in that shell's place.
        std::string command = "ulimit -f 8; exec " + quoted((binDir() / "quillmere-cli").string());
        for (const auto& a : c.args)
            command += " " + quoted(a);
        command +=
            " --force >" + quoted(at("stdout")) + " 2>" + quoted(at("stderr")) + " </dev/null";
        // The command already contains quoted names and is quoted once more as a whole, so the
        // outer shell passes it on as a single argument to the inner one.
        const int raw = std::system(("sh -c " + ::quoted(command)).c_str());
        ASSERT_TRUE(WIFEXITED(raw)) << c.out;
        // A process that goes over the limit is by default ended by a signal, which would show as
        // a status other than 1.
        EXPECT_EQ(WEXITSTATUS(raw), 1) << c.out << ": not killed, the failure status";
        EXPECT_EQ(readText(dir / "stderr"), "quillmere-cli: Cannot write " + c.failing +
                                                ": the file is larger than the disk or the file "
                                                "size limit allows.\n");
        EXPECT_EQ(readBytes(dir / c.out), mine) << c.out;
        // These names have no dot and number, so entriesBesideTheRuns would list them.
        fs::remove(dir / "stdout");
        fs::remove(dir / "stderr");
    }
    EXPECT_EQ(entriesBesideTheRuns(), (std::vector<std::string>{"big.sst", "big.tga", "out.bmp",
                                                                "out.png", "out.sst", "out.tga"}));
    // The folder must exist, or the iterator throws, and it must be empty: the working file that
    // could not be completed has been removed.
    for (const auto& e : fs::directory_iterator(data / "Quillmere"))
        ADD_FAILURE() << "left in the working folder: " << e.path().filename();
}
#endif
