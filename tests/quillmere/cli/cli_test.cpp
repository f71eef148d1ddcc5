// The console program through its real executables: quillmere-cli, and
// quillmere with arguments, which runs the same commands without a window.

#include "texture/image/imageexport.h"
#include "texture/image/imageimport.h"
#include "texture_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#ifndef _WIN32
#include <sys/wait.h>
#endif

using namespace quillmere;
using namespace quillmere::testsupport;
namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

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
    if (fs::exists(binDir() / studio)) list.emplace_back("quillmere");
    return list;
}

int lineCount(const std::string& s) {
    int n = 0;
    for (char c : s)
        n += c == '\n';
    return n;
}

class Cli : public ::testing::Test {
  protected:
    void SetUp() override {
        if (binDir().empty()) GTEST_SKIP() << "BIN_DIR is not set";
    }

    // Runs `program` from the build's bin folder with `args`; standard output
    // and error are caught in files.
    Outcome run(const std::string& program, const std::vector<std::string>& args) {
        fs::path exe = binDir() / program;
#ifdef _WIN32
        exe += ".exe";
        std::string command = "\"" + quoted(exe.string());
#else
        // A program that wrongly opened a window would wait for ever.
        std::string command = "timeout 60 " + quoted(exe.string());
#endif
        for (const auto& a : args)
            command += " " + quoted(a);
        command +=
            " >" + quoted((dir / "stdout").string()) + " 2>" + quoted((dir / "stderr").string());
#ifdef _WIN32
        command += " <NUL\""; // the command processor drops the outer quotes
#else
        command += " </dev/null";
#endif
        Outcome r;
        const int raw = std::system(command.c_str());
#ifdef _WIN32
        r.status = raw;
#else
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
        r.out = readText(dir / "stdout");
        r.err = readText(dir / "stderr");
        return r;
    }
    std::string at(const char* name) const {
        return (dir / name).string();
    }

    TempFolder dir;
    const Bytes tex = makeTexture(5, 2, 32, numberedPixels32(10, [](int n) { return n * 25; }));
};

} // namespace

// Standard output with its line ends as "\n" (a Windows console writes "\r\n").
std::string lines(std::string text) {
    std::erase(text, '\r');
    return text;
}

TEST_F(Cli, CommandsWriteTheSameBytesAsTheCore) {
    writeBytes(dir / "a.sst", tex);
    writeBytes(dir / "b.tga", makeTga(2, 1, 24, 0, {1, 2, 3, 4, 5, 6}));
    const Byte rgba[] = {10, 20, 30, 255, 40, 50, 60, 128};
    const Bytes png = texture::image::encodePng(rgba, 2, 1, 4);
    writeBytes(dir / "c.png", png);
    for (const std::string& program : programs()) {
        fs::remove(dir / "a.tga");
        Outcome r = run(program, {"--export-tga", at("a.sst"), at("a.tga")});
        EXPECT_EQ(r.status, 0) << program << r.err;
        EXPECT_EQ(readBytes(dir / "a.tga"), Bytes(tex.begin() + 15, tex.end())) << program;

        r = run(program, {"--preview-bmp", at("a.sst"), at("a.bmp"), "--show-mask"});
        EXPECT_EQ(r.status, 0) << program << r.err;
        EXPECT_EQ(readBytes(dir / "a.bmp"),
                  texture::buildPreview(tex, texture::View::AlphaMask).bitmap)
            << program;

        r = run(program, {"--to-sst", at("b.tga"), at("b.sst")});
        EXPECT_EQ(r.status, 0) << program << r.err;
        const Bytes built = readBytes(dir / "b.sst");
        ASSERT_EQ(built.size(), 33u + 6) << program;
        EXPECT_EQ(Bytes(built.begin() + 33, built.end()), (Bytes{1, 2, 3, 4, 5, 6}));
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
        ASSERT_TRUE(texture::image::exportPng(dir / "a.sst", dir / "core.png").ok);
        EXPECT_EQ(readBytes(dir / "a.png"), readBytes(dir / "core.png")) << program;
    }
}

TEST_F(Cli, HelpAndVersionPrintAndSucceed) {
    for (const std::string& program : programs()) {
        Outcome r = run(program, {"--help"});
        EXPECT_EQ(r.status, 0) << program;
        EXPECT_NE(r.out.find("Usage:"), std::string::npos) << program << r.out;
        EXPECT_NE(r.out.find(program + " --to-sst IN.tga|IN.png|IN.bmp OUT.sst"), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find(program + " --export-png IN.sst OUT.png"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "") << program;
        r = run(program, {"--version"});
        EXPECT_EQ(r.status, 0) << program;
        EXPECT_EQ(r.out.rfind(program + " ", 0), 0u) << r.out;
        r = run(program, {"--to-sst", "--help"});
        EXPECT_EQ(r.status, 0) << program;
        EXPECT_NE(r.out.find("Uncompressed true-colour TGA images"), std::string::npos) << r.out;
    }
}

TEST_F(Cli, AWrongCommandLinePrintsTheUsageAndExitsWithTwo) {
    writeBytes(dir / "a.sst", tex);
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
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
            EXPECT_NE(r.err.find(program + " --", r.err.find('\n')), std::string::npos)
                << "with the usage: " << r.err;
            EXPECT_EQ(r.out, "") << program;
        }
    for (const char* name : {"x.tga", "y.tga", "x.bmp"})
        EXPECT_FALSE(fs::exists(dir / name)) << name;
}

TEST_F(Cli, FailuresExitWithOneAndOneLineAndNeverWriteOverTheInput) {
    writeBytes(dir / "a.sst", tex);
    const Bytes tga = makeTga(2, 1, 24, 0, {1, 2, 3, 4, 5, 6});
    writeBytes(dir / "e.tga", tga);
    fs::create_directories(dir / "sub");
    std::error_code ec;
    fs::create_symlink(dir / "a.sst", dir / "link.sst", ec);
    const bool haveLink = !ec;
    Bytes rle = tga, palette = makeTga(2, 1, 8, 0, Bytes(2 + 768, 0));
    rle[2] = 10; // its pixels read as packets end too soon
    palette[1] = 1;
    palette[2] = 1; // a colour map of 0-bit entries
    writeBytes(dir / "rle.tga", rle);
    writeBytes(dir / "palette.tga", palette);
    writeBytes(dir / "cut.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13});
    writeBytes(dir / "short.sst", Bytes(20, 1));
    writeBytes(dir / "packed.sst", {'P', 'K', '0', '1', 1, 2, 3});
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    std::vector<Case> cases = {
        {{"--export-tga", at("a.sst"), at("a.sst")}, "it is the input file"},
        {{"--export-tga", at("a.sst"), (dir / "sub" / ".." / "a.sst").string()},
         "it is the input file"},
        {{"--to-sst", at("e.tga"), at("e.tga")}, "it is the input file"},
        {{"--preview-bmp", at("a.sst"), (dir / "." / "a.sst").string()}, "it is the input file"},
        {{"--to-sst", at("rle.tga"), at("x.sst")}, "rle.tga is cut short: its packed pixels end"},
        {{"--to-sst", at("palette.tga"), at("x.sst")}, "whose colour map has 0-bit entries"},
        {{"--to-sst", at("cut.png"), at("x.sst")}, "cut.png is cut short"},
        {{"--export-png", at("short.sst"), at("x.png")}, "short.sst"},
        {{"--export-png", at("a.sst"), at("a.sst")}, "it is the input file"},
        {{"--export-tga", at("short.sst"), at("x.tga")}, "too short to be a texture"},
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
            EXPECT_EQ(r.err.rfind(program + ": ", 0), 0u) << r.err;
            EXPECT_EQ(lineCount(r.err), 1) << r.err;
        }
    EXPECT_EQ(readBytes(dir / "a.sst"), tex);
    EXPECT_EQ(readBytes(dir / "e.tga"), tga);
    for (const char* name : {"x.tga", "x.sst", "x.png"})
        EXPECT_FALSE(fs::exists(dir / name)) << name;
}
