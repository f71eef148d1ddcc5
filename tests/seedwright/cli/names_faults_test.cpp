// seedwright-names rename broken at every file-system call in turn
// (fault_injection.h): an error returned from each call, or the program
// killed as it enters it, in place and into OUT (new and with --force over
// an existing one). This is the engine's save that the Name Editor window
// and the naming runs use: temporary copy, replacements, one safe write.
// After every run the named output holds its old bytes or the complete new
// ones, no success is claimed after an error on it, FILE is untouched when
// OUT is named, and nothing is left but the files of the test and, after a
// kill, the run's own temporary copy (FILE.PID.tmp, which whoever killed the
// run removes).
#include "fault_injection.h"
#include "program_run.h"

#include "../support/traced_order.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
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

// A map-like file with two names to replace, large enough for several reads.
std::string mapBytes() {
    std::string s;
    for (int i = 0; i < 3000; ++i)
        s += i % 97 == 0 ? "Player 1" : i % 89 == 0 ? "Player 2" : "\x01\x02 tile ";
    return s;
}

std::string renamed(std::string s) {
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"Player 1", "Kathrine"}, {"Player 2", "Bob     "}})
        for (std::size_t at; (at = s.find(from)) != std::string::npos;)
            s.replace(at, from.size(), to);
    return s;
}

// The run's temporary copies: the file's name, the process id, ".tmp".
bool isTemporaryCopy(const std::string& name) {
    static const std::regex copy(R"(.*\.[0-9]+(-[0-9]+)?\.tmp)");
    return std::regex_match(name, copy);
}

const std::vector<test_support::InjectedError> kErrors{
    {"openat", "EACCES"},  {"openat", "ENOSPC"},    {"read", "EIO"},
    {"write", "ENOSPC"},   {"write", "EIO"},        {"pwrite64", "EIO"},
    {"lseek", "EIO"},      {"fsync", "EIO"},        {"close", "EIO"},
    {"rename", "EACCES"},  {"renameat", "EACCES"},  {"renameat2", "EXDEV"},
    {"unlink", "EACCES"},  {"unlinkat", "EACCES"},  {"ftruncate", "EIO"},
    {"newfstatat", "EIO"}, {"faccessat2", "EROFS"}, {"renameat2", "EACCES"},
    {"flock", "EIO"},      {"fchmod", "EIO"},       {"fchown", "EPERM"},
};
const std::vector<std::string> kKills{"openat",   "write",     "fsync",  "close",    "rename",
                                      "renameat", "renameat2", "unlink", "unlinkat", "ftruncate"};

class NamesFaults : public testing::Test {
  protected:
    void SetUp() override {
        if (const std::string why = test_support::FaultInjectionUnavailable(); !why.empty())
            GTEST_SKIP() << why;
        program_ = test_support::BuiltProgram("seedwright-names");
        ASSERT_FALSE(program_.empty()) << "BIN_DIR is not set (run through CTest)";
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("seedwright-names-faults-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    void layOut(const std::map<std::string, std::string>& files) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        for (const auto& [name, bytes] : files) {
            std::ofstream out(dir_ / name, std::ios::binary);
            out << bytes;
        }
    }

    test_support::FaultReport inject(const std::vector<std::string>& args,
                                     const std::map<std::string, std::string>& files,
                                     const OutputRule& rule) {
        FaultPlan plan;
        plan.program = program_;
        plan.args = args;
        plan.folder = dir_;
        plan.errors = kErrors;
        plan.kills = kKills;
        return test_support::InjectFaults(
            plan, [&] { layOut(files); },
            [&](const FaultRun& r) { test_support::ExpectNothingLost(r, rule, dir_); });
    }

    fs::path program_;
    fs::path dir_;
};

TEST_F(NamesFaults, EveryOutputIsOldOrNewAndNothingIsLeft) {
    const std::string bytes = mapBytes();
    const std::string named = renamed(bytes);
    const std::string old = "an OUT of the user's, replaced only whole";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::map<std::string, std::string> files;
        std::vector<ExpectedOutput> outputs;
        std::map<std::string, std::string> keep;
    };
    const std::vector<std::string> pairs{"Player 1=Kathrine", "Player 2=\"Bob     \""};
    auto args = [&](std::vector<std::string> more) {
        std::vector<std::string> all{"rename", "map.scn"};
        all.insert(all.end(), pairs.begin(), pairs.end());
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const Case cases[] = {
        {"in place", args({}), {{"map.scn", bytes}}, {{"map.scn", bytes, named}}, {}},
        {"into a new OUT",
         args({"-o", "out.scn"}),
         {{"map.scn", bytes}},
         {{"out.scn", std::nullopt, named}},
         {{"map.scn", bytes}}},
        {"over an existing OUT",
         args({"-o", "out.scn", "--force"}),
         {{"map.scn", bytes}, {"out.scn", old}},
         {{"out.scn", old, named}},
         {{"map.scn", bytes}}},
    };
    std::size_t total = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OutputRule rule;
        rule.outputs = c.outputs;
        rule.keep = c.keep;
        rule.leftAfterKill = isTemporaryCopy;
        const auto report = inject(c.args, c.files, rule);
        ASSERT_TRUE(report.failure.empty()) << report.failure;
        std::cout << "fault injection, seedwright-names rename " << c.what << ": "
                  << report.Summary() << "\n";
        EXPECT_GT(report.errorsInjected, 0u);
        EXPECT_GT(report.kills, 0u);
        total += report.injected;
    }
    RecordProperty("faults_injected", static_cast<int>(total));
}

// In place, into a new OUT and over an existing one, traced: the temporary
// copy lies beside the file written, is flushed before it is renamed onto
// it, and the folder is flushed after the rename.
TEST_F(NamesFaults, TheCopyIsFlushedThenRenamedThenTheFolderIsFlushed) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string output;
        bool outExists;
    };
    const Case cases[] = {
        {"in place", {"rename", "map.scn", "Player 1=Kathrine"}, "map.scn", false},
        {"into a new OUT",
         {"rename", "map.scn", "Player 1=Kathrine", "-o", "sub/out.scn"},
         "sub/out.scn",
         false},
        {"over an existing OUT",
         {"rename", "map.scn", "Player 1=Kathrine", "-o", "sub/out.scn", "--force"},
         "sub/out.scn",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, std::string> files{{"map.scn", mapBytes()}};
        layOut(files);
        fs::create_directories(dir_ / "sub");
        if (c.outExists) std::ofstream(dir_ / "sub" / "out.scn") << "old";
        seedwright::traced::expectFlushRenameFlushOf(program_, c.args, dir_, c.output);
    }
}

} // namespace
