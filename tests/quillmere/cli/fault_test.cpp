// Every write path of quillmere-cli, and the cores' save paths that the
// windows use (run by quillmere_core_writes), broken at each file-system
// call in turn with an error or a kill: the named output holds its old bytes
// or its complete new bytes, no success is reported after an error, and no
// stray file stays behind.

#include "fault_injection.h"
#include "text/document.h"
#include "texture/image/imageexport.h"
#include "texture/image/imageimport.h"
#include "texture_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace quillmere;
using namespace quillmere::testsupport;
namespace fs = std::filesystem;

namespace {

std::string str(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

bool isPart(const std::string& name) {
    const std::string tail = ".quillmere-part";
    return name.size() > tail.size() &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

struct WritePath {
    const char* what;
    std::string program;
    std::vector<std::string> args;
    std::map<std::string, std::string> inputs; // name -> bytes, laid out before each run
    std::vector<test_support::ExpectedOutput> outputs;
};

class Faults : public ::testing::Test {
  protected:
    void SetUp() override {
        if (test_support::BuiltProgram("quillmere-cli").empty())
            GTEST_SKIP() << "BIN_DIR is not set";
        if (const std::string why = test_support::FaultInjectionUnavailable(); !why.empty())
            GTEST_SKIP() << why;
        // The console program keeps its working files in the per-user data
        // folder: this test's own.
        ::setenv("XDG_DATA_HOME", programs.path().c_str(), 1);
    }
    void TearDown() override { ::unsetenv("XDG_DATA_HOME"); }

    // Breaks `path` at every call of the planned kinds; returns the faults
    // that really happened.
    std::size_t breakEverywhere(const WritePath& path) {
        test_support::FaultPlan plan;
        // A copy in a folder of its own, so that the conversion's working
        // file is this test's alone.
        plan.program = programs / path.program;
        if (!fs::exists(plan.program))
            fs::copy_file(test_support::BuiltProgram(path.program), plan.program);
        plan.args = path.args;
        plan.folder = dir.path();
        // A new output is put in place by renameat2 (it never replaces a
        // file), one that replaces a file by rename or renameat; a working
        // file gets its fixed name by linkat and renameat.
        plan.errors = {{"openat", "ENOSPC"},   {"read", "EIO"},        {"write", "ENOSPC"},
                       {"fsync", "EIO"},       {"close", "EIO"},       {"rename", "EACCES"},
                       {"renameat", "EACCES"}, {"renameat2", "EXDEV"}, {"renameat2", "EEXIST"},
                       {"linkat", "EIO"}};
        plan.kills = {"openat", "write", "fsync", "rename", "renameat", "renameat2"};
        test_support::OutputRule rule;
        rule.outputs = path.outputs;
        rule.keep = path.inputs;
        rule.leftAfterKill = isPart;
        // A part file beside an output; the private working files in the
        // working folder are the program's own, read and written like inputs.
        rule.touchesOutput = [this](const std::string& line) {
            return line.find(".quillmere-part") != std::string::npos &&
                   line.find(work.string()) == std::string::npos;
        };
        const auto prepare = [&] {
            for (const auto& folder : {dir.path(), work})
                for (const auto& e : fs::directory_iterator(folder))
                    fs::remove_all(e.path());
            for (const auto& [name, bytes] : path.inputs)
                writeBytes(dir / name, Bytes(bytes.begin(), bytes.end()));
            for (const auto& o : path.outputs)
                if (o.oldBytes)
                    writeBytes(dir / o.name, Bytes(o.oldBytes->begin(), o.oldBytes->end()));
        };
        const auto report =
            test_support::InjectFaults(plan, prepare, [&](const test_support::FaultRun& r) {
                SCOPED_TRACE(std::string(path.what) + ": " + r.Describe());
                test_support::ExpectNothingLost(r, rule, dir.path());
                // The working folder holds the working files and, after a
                // kill, part files at most.
                for (const auto& e : fs::directory_iterator(work)) {
                    const std::string name = e.path().filename().string();
                    const bool working =
                        name == "tmptga.sst" || name == "tmptga2.sst" || name == "tmpsst.tga";
                    EXPECT_TRUE(working || (r.killed && isPart(name))) << "stray file " << name;
                }
            });
        EXPECT_TRUE(report.failure.empty()) << path.what << ": " << report.failure;
        EXPECT_GT(report.injected, 0u) << path.what;
        std::cout << path.what << ": " << report.Summary() << "\n";
        return report.injected;
    }

    // The texture the conversion core writes for `tga` when nothing goes
    // wrong, into a working file that is not there yet (prefix bytes zero).
    std::string convertedWithoutFaults() {
        const fs::path folder = programs / "conversion";
        fs::create_directories(folder);
        writeBytes(folder / "b.tga", tga);
        texture::image::Imported imported;
        EXPECT_TRUE(
            texture::image::importImage(folder / "b.tga", folder / "tmptga.sst", imported).ok);
        return str(readBytes(folder / "tmptga.sst"));
    }

    TempFolder dir;
    TempFolder programs;
    // The working folder of the console program and of the windows' save
    // paths: the per-user data folder, never where the user's files are.
    const fs::path work = [this] {
        fs::create_directories(programs / "Quillmere");
        return programs / "Quillmere";
    }();
    const Bytes texture = makeTexture(5, 2, 32, numberedPixels32(10, [](int n) { return n * 25; }));
    const Bytes tga = makeTga(2, 1, 24, 0, {1, 2, 3, 4, 5, 6});
    const std::string old = "the user's old file";
};

} // namespace

TEST_F(Faults, NoWritePathOfTheConsoleProgramLosesAFile) {
    const std::string exported = str(Bytes(texture.begin() + 15, texture.end()));
    const std::string bitmap = str(texture::buildPreview(texture, texture::View::Picture).bitmap);
    // The conversion's working folder holds no working file at first: the
    // texture prefix is zero.
    const std::string converted = convertedWithoutFaults();
    ASSERT_GT(converted.size(), 33u);
    // The PNG as the core writes it when nothing goes wrong.
    writeBytes(programs / "a.sst", texture);
    EXPECT_TRUE(texture::image::exportPng(programs / "a.sst", programs / "expected.png").ok);
    const std::string png = str(readBytes(programs / "expected.png"));
    ASSERT_GT(png.size(), 8u);
    const WritePath paths[] = {
        {"--export-tga",
         "quillmere-cli",
         {"--export-tga", "a.sst", "out.tga", "--force"},
         {{"a.sst", str(texture)}},
         {{"out.tga", old, exported}}},
        {"--export-tga, new output",
         "quillmere-cli",
         {"--export-tga", "a.sst", "out.tga"},
         {{"a.sst", str(texture)}},
         {{"out.tga", std::nullopt, exported}}},
        {"--export-png",
         "quillmere-cli",
         {"--export-png", "a.sst", "out.png", "--force"},
         {{"a.sst", str(texture)}},
         {{"out.png", old, png}}},
        {"--preview-bmp",
         "quillmere-cli",
         {"--preview-bmp", "a.sst", "out.bmp", "--force"},
         {{"a.sst", str(texture)}},
         {{"out.bmp", old, bitmap}}},
        {"--to-sst",
         "quillmere-cli",
         {"--to-sst", "b.tga", "out.sst", "--force"},
         {{"b.tga", str(tga)}},
         {{"out.sst", old, converted}}},
    };
    std::size_t total = 0;
    for (const WritePath& path : paths)
        total += breakEverywhere(path);
    std::cout << "quillmere-cli: " << total << " faults injected\n";
}

TEST_F(Faults, NoSavePathOfTheWindowsLosesAFile) {
    const std::string textIn = "first\r\nsecond\nthird";
    const auto document = text::TextDocument::fromBytes(textIn);
    auto lines = document.texts();
    lines.push_back("added");
    const std::string textOut = *document.save(lines).bytes;
    const std::string exported = str(Bytes(texture.begin() + 15, texture.end()));
    const std::string converted = convertedWithoutFaults();
    ASSERT_GT(converted.size(), 33u);
    // The PNG as the core writes it when nothing goes wrong.
    writeBytes(programs / "a.sst", texture);
    EXPECT_TRUE(texture::image::exportPng(programs / "a.sst", programs / "expected.png").ok);
    const std::string png = str(readBytes(programs / "expected.png"));
    ASSERT_GT(png.size(), 8u);
    const WritePath paths[] = {
        {"text save",
         "quillmere_core_writes",
         {"text", "in.tai", "out.tai"},
         {{"in.tai", textIn}},
         {{"out.tai", old, textOut}}},
        {"texture export",
         "quillmere_core_writes",
         {"export", "a.sst", "out.tga", work.string()},
         {{"a.sst", str(texture)}},
         {{"out.tga", old, exported}}},
        {"texture conversion",
         "quillmere_core_writes",
         {"convert", "b.tga", "out.sst", work.string()},
         {{"b.tga", str(tga)}},
         {{"out.sst", old, converted}}},
        {"browser export as TGA",
         "quillmere_core_writes",
         {"browser-tga", "a.sst", "out.tga"},
         {{"a.sst", str(texture)}},
         {{"out.tga", old, exported}}},
        {"browser export as PNG",
         "quillmere_core_writes",
         {"browser-png", "a.sst", "out.png"},
         {{"a.sst", str(texture)}},
         {{"out.png", old, png}}},
    };
    std::size_t total = 0;
    for (const WritePath& path : paths)
        total += breakEverywhere(path);
    std::cout << "the windows' save paths: " << total << " faults injected\n";
}

namespace {

// Runs `program args` in `folder` under strace, which holds the run for a
// second as it enters each fsync (a part file is then written, not yet in
// place); sends `signal` to the run as soon as a part file shows in `folder`.
// Returns the run's exit status, or -1 when it did not end normally.
int interruptAtTheFlush(const fs::path& program, const std::vector<std::string>& args,
                        const fs::path& folder, int signal) {
    std::vector<std::string> argv = {"strace",
                                     "-f",
                                     "-qq",
                                     "-o",
                                     "/dev/null",
                                     "-e",
                                     "trace=fsync",
                                     "-e",
                                     "inject=fsync:delay_enter=1000000",
                                     program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(folder.c_str()) != 0) ::_exit(120);
        std::vector<char*> raw;
        for (auto& a : argv)
            raw.push_back(a.data());
        raw.push_back(nullptr);
        ::execvp("strace", raw.data());
        ::_exit(121);
    }
    // The run's process id is in its part file's name.
    unsigned long run = 0;
    for (int tries = 0; tries < 1000 && run == 0; ++tries) {
        for (const auto& e : fs::directory_iterator(folder)) {
            const std::string name = e.path().filename().string();
            if (!isPart(name)) continue;
            const std::string id = name.substr(0, name.rfind(".quillmere-part"));
            run = std::stoul(id.substr(id.rfind('.') + 1));
        }
        if (run == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (run != 0) ::kill(static_cast<pid_t>(run), signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (run == 0) return -2; // no part file showed
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// Ctrl+C, SIGTERM and SIGHUP while a part file is being written: the run
// removes it, ends with its documented status 3, and the target keeps its
// old bytes; the console program and the windows' save paths alike.
TEST_F(Faults, AnInterruptedRunRemovesItsPartFileAndEndsWithThree) {
    struct Case {
        const char* what;
        std::string program;
        std::vector<std::string> args;
        std::string input, inputBytes, output;
    };
    const Case cases[] = {
        {"--export-tga",
         "quillmere-cli",
         {"--export-tga", "a.sst", "out.tga", "--force"},
         "a.sst",
         str(texture),
         "out.tga"},
        {"--to-sst",
         "quillmere-cli",
         {"--to-sst", "b.tga", "out.sst", "--force"},
         "b.tga",
         str(tga),
         "out.sst"},
        {"text save",
         "quillmere_core_writes",
         {"text", "in.tai", "out.tai"},
         "in.tai",
         "first\r\nsecond",
         "out.tai"},
    };
    for (const Case& c : cases)
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(c.what) + ", signal " + std::to_string(signal));
            for (const auto& e : fs::directory_iterator(dir.path()))
                fs::remove_all(e.path());
            writeBytes(dir / c.input, Bytes(c.inputBytes.begin(), c.inputBytes.end()));
            writeBytes(dir / c.output, Bytes(old.begin(), old.end()));
            const int status = interruptAtTheFlush(test_support::BuiltProgram(c.program), c.args,
                                                   dir.path(), signal);
            EXPECT_EQ(status, 3);
            EXPECT_EQ(str(readBytes(dir / c.output)), old);
            std::vector<std::string> names;
            for (const auto& e : fs::directory_iterator(dir.path()))
                names.push_back(e.path().filename().string());
            std::sort(names.begin(), names.end());
            std::vector<std::string> expected = {c.input, c.output};
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(names, expected) << "nothing left beside the files";
            for (const auto& e : fs::directory_iterator(work))
                EXPECT_FALSE(isPart(e.path().filename().string()))
                    << "left in the working folder: " << e.path().filename();
        }
}
