// The map-file core's write paths that the windows use, broken at every
// file-system call in turn (fault_injection.h): an error returned from each
// call, or the program killed as it enters it. After every run the target
// holds its old bytes or the complete new ones, no success is claimed after
// an error on the target, the inputs are untouched, and nothing is left in
// the folder but the inputs, the target and, after a kill, the safe write's
// own part file (TARGET.PID.seedwright-part), which the next operation on
// that target or the start-up sweep removes once the process is gone.
#include "fault_injection.h"

#include "../support/traced_order.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::ExpectedOutput;
using test_support::FaultPlan;
using test_support::FaultRun;
using test_support::OutputRule;

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

bool IsPartFile(const std::string& name) {
    static const std::regex part(R"(.*\.[0-9]+(-[0-9]+)?\.seedwright-part)");
    return std::regex_match(name, part);
}

// Every call that can create, write, flush, replace or remove a file, and the
// reads of the source.
const std::vector<test_support::InjectedError> kErrors{
    {"openat", "EACCES"},   {"openat", "ENOSPC"},    {"read", "EIO"},         {"write", "ENOSPC"},
    {"write", "EIO"},       {"fsync", "EIO"},        {"fdatasync", "EIO"},    {"close", "EIO"},
    {"rename", "EACCES"},   {"renameat", "EACCES"},  {"renameat2", "EXDEV"},  {"unlink", "EACCES"},
    {"unlinkat", "EACCES"}, {"renameat2", "EACCES"}, {"renameat2", "EEXIST"}, {"flock", "EIO"},
    {"fchmod", "EIO"},      {"newfstatat", "EIO"},
};
// The look-ups that decide whether to ask: an error on any of them must
// never let a write replace the player's file without the question.
const std::vector<test_support::InjectedError> kLookupErrors{
    {"newfstatat", "EIO"}, {"statx", "EIO"},  {"newfstatat", "EACCES"}, {"lstat", "EIO"},
    {"stat", "EIO"},       {"access", "EIO"}, {"openat", "EIO"},
};
const std::vector<std::string> kKills{"openat", "write",    "fsync",     "close",
                                      "rename", "renameat", "renameat2", "unlink"};

// A map with a default name in it and bytes of every kind.
std::string MapBytes(const std::string& tag) {
    std::string bytes = "DMSC" + tag + std::string("\0\x01\x80\xffPlayer 1\r\n", 13);
    for (int i = 0; i < 3000; ++i)
        bytes += static_cast<char>((i * 7 + static_cast<int>(tag.size())) & 0xff);
    return bytes;
}

struct WritePath {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> inputs; // kept as they are
    std::string output;                        // the file written
    std::string newBytes;
};

class MapToolFaults : public testing::Test {
  protected:
    void SetUp() override {
        if (const std::string why = test_support::FaultInjectionUnavailable(); !why.empty())
            GTEST_SKIP() << why;
        program_ = WRITE_PATHS_PROGRAM;
        dir_ = fs::temp_directory_path() /
               ("seedwright-faults-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    void LayOut(const std::map<std::string, std::string>& files) {
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "Scenarios");
        fs::create_directories(dir_ / "Saved Games");
        for (const auto& [name, bytes] : files)
            WriteFile(dir_ / name, bytes);
    }

    fs::path program_;
    fs::path dir_;
};

// Every write path of the map-file core that the windows use.
std::vector<WritePath> EveryWritePath() {
    const std::string scenario = MapBytes("scenario");
    const std::string savedGame = MapBytes("saved game");
    const std::string names = MapBytes("working copy with names");
    const std::string apex = MapBytes("premade apex");
    const std::string seed = MapBytes("seed");
    return {
        {"save as a multiplayer map",
         {"save-as-multiplayer", "Lake.scn"},
         {{"Scenarios/Lake.scn", scenario}},
         "Saved Games/Lake.ees",
         scenario},
        {"copy to the editor's folder",
         {"copy-to-editor", "Hill.ees"},
         {{"Saved Games/Hill.ees", savedGame}},
         "Scenarios/Hill.scn",
         savedGame},
        {"generate",
         {"generate", "Arena"},
         {{"tempnames.ini", names}},
         "Scenarios/Arena.scn",
         names},
        {"save to play",
         {"save-to-play", "Friday Night"},
         {{"tempnames.ini", names}},
         "Saved Games/Friday Night.ees",
         names},
        {"keep as a Quick Name map",
         {"quick-name", "Lake.scn"},
         {{"Scenarios/Lake.scn", scenario}},
         "Lake.bak",
         scenario},
        {"premade, editable",
         {"premade-editable"},
         {{"4PGVa.ini", apex}},
         "Scenarios/4P_Geovale_Ax.scn",
         apex},
        {"the working copy",
         {"working-copy", "Dunmarrow2PM0.ini"},
         {{"Dunmarrow2PM0.ini", seed}},
         "tempnames.ini",
         seed},
        {"a settings file",
         {"settings", "D:\\Games\\Dunmarrow\\Data\\Scenarios"},
         {},
         "Vostrel1.ini",
         "D:\\Games\\Dunmarrow\\Data\\Scenarios\r\n"},
    };
}

TEST_F(MapToolFaults, EveryWritePathKeepsTheOldFileOrWritesTheWholeNewOne) {
    const std::vector<WritePath> paths = EveryWritePath();
    std::size_t injected = 0, errors = 0, kills = 0;
    for (const WritePath& path : paths) {
        SCOPED_TRACE(path.what);
        // Over an existing file (after the user's Yes) and as a new file.
        for (const bool existing : {true, false}) {
            std::map<std::string, std::string> files = path.inputs;
            std::optional<std::string> old;
            if (existing) {
                old = "the player's old " + path.output + ", which must not be lost";
                files[path.output] = *old;
            }
            OutputRule rule;
            rule.outputs = {ExpectedOutput{path.output, old, path.newBytes}};
            rule.keep = path.inputs;
            rule.leftAfterKill = IsPartFile;

            FaultPlan plan;
            plan.program = program_;
            plan.args = path.args;
            plan.folder = dir_;
            plan.errors = kErrors;
            plan.kills = kKills;
            const auto report = test_support::InjectFaults(
                plan, [&] { LayOut(files); },
                [&](const FaultRun& r) { test_support::ExpectNothingLost(r, rule, dir_); });
            ASSERT_TRUE(report.failure.empty()) << report.failure;
            std::cout << "fault injection, " << path.what
                      << (existing ? " (replacing)" : " (new file)") << ": " << report.Summary()
                      << "\n";
            EXPECT_GT(report.errorsInjected, 0u);
            EXPECT_GT(report.kills, 0u);
            injected += report.injected;
            errors += report.errorsInjected;
            kills += report.kills;
        }
    }
    std::cout << "fault injection, map tool write paths in all: " << injected << " faults ("
              << errors << " errors, " << kills << " kills)\n";
    RecordProperty("faults_injected", static_cast<int>(injected));
}

// Each write path, over an existing file and as a new one, traced: the part
// file lies beside the target, is flushed before it is renamed onto it, and
// the folder is flushed after the rename.
TEST_F(MapToolFaults, EveryWritePathFlushesThePartThenRenamesThenFlushesTheFolder) {
    for (const WritePath& path : EveryWritePath()) {
        SCOPED_TRACE(path.what);
        for (const bool existing : {true, false}) {
            SCOPED_TRACE(existing ? "replacing" : "new file");
            std::map<std::string, std::string> files = path.inputs;
            if (existing) files[path.output] = "the player's old file";
            LayOut(files);
            seedwright::traced::expectFlushRenameFlushOf(program_, path.args, dir_, path.output);
            EXPECT_EQ(ReadFile(dir_ / path.output), path.newBytes);
        }
    }
}

// Before the question: each write path run over the player's existing file
// without a Yes, with an error at every look-up in turn. It may fail, and it
// may stop to ask (status 3), but it never writes: the file keeps its bytes
// and no success is reported.
TEST_F(MapToolFaults, NoLookupErrorLetsAWriteSkipTheQuestion) {
    const std::string names = MapBytes("working copy with names");
    const std::string scenario = MapBytes("scenario");
    const std::string old = "the player's own file";
    const WritePath paths[] = {
        {"save as a multiplayer map",
         {"--ask", "save-as-multiplayer", "Lake.scn"},
         {{"Scenarios/Lake.scn", scenario}},
         "Saved Games/Lake.ees",
         old},
        {"generate",
         {"--ask", "generate", "Arena"},
         {{"tempnames.ini", names}},
         "Scenarios/Arena.scn",
         old},
        {"save to play",
         {"--ask", "save-to-play", "Friday Night"},
         {{"tempnames.ini", names}},
         "Saved Games/Friday Night.ees",
         old},
        {"keep as a Quick Name map",
         {"--ask", "quick-name", "Lake.scn"},
         {{"Scenarios/Lake.scn", scenario}},
         "Lake.bak",
         old},
    };
    std::size_t injected = 0;
    for (const WritePath& path : paths) {
        SCOPED_TRACE(path.what);
        std::map<std::string, std::string> files = path.inputs;
        files[path.output] = old;
        OutputRule rule;
        rule.outputs = {ExpectedOutput{path.output, old, old}};
        rule.keep = path.inputs;

        FaultPlan plan;
        plan.program = program_;
        plan.args = path.args;
        plan.folder = dir_;
        plan.errors = kLookupErrors;
        const auto report = test_support::InjectFaults(
            plan, [&] { LayOut(files); },
            [&](const FaultRun& r) {
                test_support::ExpectNothingLost(r, rule, dir_);
                EXPECT_NE(r.run.status, 0) << "a write without a Yes reported success";
            });
        ASSERT_TRUE(report.failure.empty()) << report.failure;
        std::cout << "fault injection, " << path.what
                  << " before the question: " << report.Summary() << "\n";
        EXPECT_GT(report.errorsInjected, 0u);
        injected += report.injected;
    }
    std::cout << "fault injection, look-ups before the question in all: " << injected
              << " faults\n";
}

// The check that the working copy is still the window's own is made last,
// after the copy is flushed, right before its rename: another program that
// changes the working copy while it is being copied out (here during a
// flush held back for 1.5 s, once the part file is there) gets nothing of
// it into the game's folders. The same run without the change succeeds.
TEST_F(MapToolFaults, AWorkingCopyChangedWhileItIsCopiedOutIsNotWritten) {
    const std::string names = MapBytes("working copy with names");
    const std::string script =
        "strace -f -qq -o /dev/null -e trace=fsync -e inject=fsync:delay_enter=1500000:when=1 "
        "\"$0\" \"$@\" & run=$!\n"
        "i=0\n"
        "until [ -n \"$(find . -name '*.seedwright-part')\" ] || [ $i -ge 1000 ]; do\n"
        "  i=$((i + 1)); sleep 0.005\n"
        "done\n"
        "[ -n \"$CHANGE\" ] && printf '%s' \"$CHANGE\" | dd of=tempnames.ini bs=1 seek=4 "
        "conv=notrunc 2>/dev/null\n"
        "wait $run\n";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string output;
    };
    const Case cases[] = {
        {"generate", {"generate", "Arena"}, "Scenarios/Arena.scn"},
        {"save to play", {"save-to-play", "Friday Night"}, "Saved Games/Friday Night.ees"},
    };
    for (const Case& c : cases) {
        for (const bool change : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (change ? ", changed" : ", unchanged"));
            LayOut({{"tempnames.ini", names}});
            std::vector<std::string> args{
                "-c", (change ? "CHANGE=Kathrine; " : "CHANGE=; ") + script, program_.string()};
            args.insert(args.end(), c.args.begin(), c.args.end());
            const test_support::ProgramRun run = test_support::RunProgram("/bin/sh", args, dir_);
            ASSERT_TRUE(run.started) << run.failure;
            if (change) {
                EXPECT_EQ(run.status, 1) << run.err;
                EXPECT_NE(run.err.find("tempnames.ini: another program changed it"),
                          std::string::npos)
                    << run.err;
                EXPECT_FALSE(fs::exists(dir_ / c.output));
                EXPECT_NE(ReadFile(dir_ / "tempnames.ini"), names) << "the change was made";
            } else {
                EXPECT_EQ(run.status, 0) << run.err;
                EXPECT_EQ(ReadFile(dir_ / c.output), names);
            }
            for (const auto& [name, bytes] : test_support::FolderFiles(dir_))
                EXPECT_FALSE(IsPartFile(name)) << name << " was left";
        }
    }
}

} // namespace
