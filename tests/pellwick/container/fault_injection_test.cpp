// The write paths of pellwick broken at every file-system call in turn
// (fault_injection.h): an error returned from each call, or the program
// killed as it enters it. After every run the named output holds its old
// bytes or the complete new ones, no success is claimed after an error on
// an output, and nothing is left in the folder but the inputs, the outputs
// and, after a kill, the program's own part files (NAME.PID.pellwick-part,
// which the caller that killed it removes).
#include "fault_injection.h"
#include "implode_encoder.h"
#include "program_run.h"
#include "sample_data.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using test_support::ExpectedOutput;
using test_support::FaultPlan;
using test_support::FaultRun;
using test_support::OutputRule;

std::string AsText(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

void WriteFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string Container(const Bytes& plain) {
    return AsText(implode_test::MakeContainer(
        implode_test::Compress(plain, implode_test::LiteralMode::kAscii, 6),
        static_cast<std::uint32_t>(plain.size())));
}

// The part files pellwick documents: the target's name, the process id, and
// "pellwick-part".
bool IsPartFile(const std::string& name) {
    static const std::regex part(R"(.*\.[0-9]+\.pellwick-part)");
    return std::regex_match(name, part);
}

// Every call that can write, create, replace or remove a file, and the
// reads of the input.
const std::vector<test_support::InjectedError> kErrors{
    {"openat", "EACCES"},       {"openat", "ENOSPC"},   {"read", "EIO"},
    {"write", "ENOSPC"},        {"write", "EIO"},       {"fsync", "EIO"},
    {"fdatasync", "EIO"},       {"close", "EIO"},       {"rename", "EACCES"},
    {"renameat", "EACCES"},     {"renameat2", "EXDEV"}, {"unlink", "EACCES"},
    {"unlinkat", "EACCES"},     {"ftruncate", "EIO"},   {"mkdir", "ENOSPC"},
    {"fchmod", "EPERM"},        {"linkat", "EEXIST"},   {"syncfs", "EIO"},
    {"sync_file_range", "EIO"},
};
const std::vector<std::string> kKills{
    "openat", "write",    "fsync",     "fdatasync", "syncfs",   "sync_file_range", "close",
    "rename", "renameat", "renameat2", "unlink",    "unlinkat", "mkdir",           "linkat"};

class PellwickFaults : public testing::Test {
  protected:
    void SetUp() override {
        if (const std::string why = test_support::FaultInjectionUnavailable(); !why.empty())
            GTEST_SKIP() << why;
        program_ = test_support::BuiltProgram("pellwick");
        ASSERT_FALSE(program_.empty()) << "BIN_DIR is not set (run through CTest)";
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("pellwick-faults-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Lays out exactly `files` (relative name -> bytes) in the folder.
    void LayOut(const std::map<std::string, std::string>& files) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        for (const auto& [name, bytes] : files)
            WriteFile(dir_ / name, bytes);
    }

    void Report(const std::string& what, const test_support::FaultReport& report) {
        std::cout << "fault injection, " << what << ": " << report.Summary() << "\n";
        RecordProperty("faults_injected", static_cast<int>(report.injected));
    }

    // Breaks `pellwick in.pk out.bin` everywhere, over an existing out.bin
    // or into a new one.
    void SingleFileFaults(const Bytes& plain, bool over, const std::string& what);

    fs::path program_;
    fs::path dir_;
};

// A small stream (decoded on one thread) and one big enough to be decoded
// in pieces on several threads, read by one thread and written by another,
// where the machine has more than one processor.
TEST_F(PellwickFaults, SingleFileKeepsTheOldOutputOrWritesTheWholeNewOne) {
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "in pieces" : "one thread");
        const Bytes plain = big ? implode_test::MakeMixed(std::size_t{10} << 20, 7)
                                : implode_test::MakeText(20000, 7);
        SingleFileFaults(plain, true, big ? "pellwick IN OUT, in pieces" : "pellwick IN OUT");
    }
    SingleFileFaults(implode_test::MakeText(20000, 8), false, "pellwick IN OUT, a new OUT");
}

void PellwickFaults::SingleFileFaults(const Bytes& plain, bool over, const std::string& what) {
    const std::string input = Container(plain);
    const std::optional<std::string> old =
        over ? std::optional<std::string>("the old output, which must not be lost") : std::nullopt;

    FaultPlan plan;
    plan.program = program_;
    plan.args = {"in.pk", "out.bin"};
    plan.folder = dir_;
    plan.errors = kErrors;
    plan.kills = kKills;
    OutputRule rule;
    rule.outputs = {ExpectedOutput{"out.bin", old, AsText(plain)}};
    rule.keep = {{"in.pk", input}};
    rule.leftAfterKill = IsPartFile;

    const auto report = test_support::InjectFaults(
        plan,
        [&] {
            if (old) {
                LayOut({{"in.pk", input}, {"out.bin", *old}});
            } else {
                LayOut({{"in.pk", input}});
            }
        },
        [&](const FaultRun& r) { test_support::ExpectNothingLost(r, rule, dir_); });
    ASSERT_TRUE(report.failure.empty()) << report.failure;
    Report(what, report);
    EXPECT_GT(report.errorsInjected, 0u);
    EXPECT_GT(report.kills, 0u);
}

// The folder form, one worker (so that the calls come in the same order in
// every run): new outputs, and with --force existing ones, each old or new
// after every fault.
TEST_F(PellwickFaults, FolderRunKeepsEveryOutputOldOrNew) {
    const Bytes text = implode_test::MakeText(12000, 3);
    const Bytes binary = implode_test::MakeBinary(9000, 4);
    const std::string plain = "a plain file, copied as it is\n";
    const std::map<std::string, std::string> inputs{
        {"in/units/archer.tai", Container(text)},
        {"in/textures/grass.sst", Container(binary)},
        {"in/readme.txt", plain},
    };
    const std::map<std::string, std::string> decoded{
        {"out/units/archer.tai", AsText(text)},
        {"out/textures/grass.sst", AsText(binary)},
        {"out/readme.txt", plain},
    };
    for (const bool force : {false, true}) {
        SCOPED_TRACE(force ? "--force over existing outputs" : "new outputs");
        std::map<std::string, std::string> files = inputs;
        OutputRule rule;
        for (const auto& [name, bytes] : decoded) {
            std::optional<std::string> old;
            if (force) {
                old = "old " + name;
                files[name] = *old;
            }
            rule.outputs.push_back(ExpectedOutput{name, old, bytes});
        }
        rule.keep = inputs;
        rule.leftAfterKill = IsPartFile;

        FaultPlan plan;
        plan.program = program_;
        plan.args = {"-r", "--jobs", "1", "in", "out"};
        if (force) plan.args.insert(plan.args.begin() + 1, "--force");
        plan.folder = dir_;
        plan.errors = kErrors;
        plan.kills = kKills;
        const auto report = test_support::InjectFaults(
            plan, [&] { LayOut(files); },
            [&](const FaultRun& r) { test_support::ExpectNothingLost(r, rule, dir_); });
        ASSERT_TRUE(report.failure.empty()) << report.failure;
        Report(force ? "pellwick -r --force" : "pellwick -r", report);
        EXPECT_GT(report.errorsInjected, 0u);
        EXPECT_GT(report.kills, 0u);
    }
}

// What reaches the disk before a rename. An output that replaces a file is
// flushed (fsync, or the folder form's syncfs) before the rename that puts it
// over the old one, so that not even a crash of the system leaves neither;
// a new output is put in place with a call that never replaces a file
// (RENAME_NOREPLACE, or on Linux the linkat that names a file made without
// a name), so that a file another program made meanwhile is never replaced.
TEST_F(PellwickFaults, ReplacingOutputsAreOnTheDiskBeforeTheirRename) {
    const Bytes plain = implode_test::MakeText(5000, 9);
    const std::string input = Container(plain);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::map<std::string, std::string> files;
        std::string replaced; // the output that exists before the run
        std::string fresh;    // the output that does not
    };
    const std::vector<Case> cases{
        {"IN OUT over an existing OUT", {"in.pk", "old.bin"}, {{"old.bin", "old"}}, "old.bin", ""},
        {"IN OUT to a new OUT", {"in.pk", "new.bin"}, {}, "", "new.bin"},
        {"-r --force, one output existing",
         {"-r", "--force", "--jobs", "1", "in", "out"},
         {{"in/a.pk", input}, {"in/b.pk", input}, {"out/a.pk", "old"}},
         "out/a.pk",
         "out/b.pk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, std::string> files = c.files;
        files["in.pk"] = input;
        LayOut(files);
        FaultPlan plan;
        plan.program = program_;
        plan.args = c.args;
        plan.folder = dir_;
        plan.kills = {"fsync", "fdatasync", "syncfs", "rename", "renameat", "renameat2", "linkat"};
        test_support::ProgramRun run;
        const std::string trace = test_support::TraceRun(plan, run);
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<std::string> lines;
        std::istringstream in(trace);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        // The line of the call that put `name` in place (by its path, or by
        // its name in its folder opened before), and of the first flush.
        const auto renameOf = [&](const std::string& name) {
            const fs::path full = dir_ / name;
            const std::string inFolder =
                full.parent_path().string() + ">, \"" + full.filename().string() + "\"";
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if ((lines[i].find("rename") != std::string::npos ||
                     lines[i].find("linkat") != std::string::npos) &&
                    (lines[i].find("\"" + name + "\"") != std::string::npos ||
                     lines[i].find(inFolder) != std::string::npos))
                    return static_cast<long>(i);
            }
            return -1L;
        };
        long firstFlush = -1;
        for (std::size_t i = 0; i < lines.size() && firstFlush < 0; ++i) {
            if (lines[i].find("sync") != std::string::npos &&
                lines[i].find("pellwick-part") != std::string::npos)
                firstFlush = static_cast<long>(i);
        }
        if (!c.replaced.empty()) {
            const long renamed = renameOf(c.replaced);
            ASSERT_GE(renamed, 0) << trace;
            EXPECT_GE(firstFlush, 0) << trace;
            EXPECT_LT(firstFlush, renamed) << trace;
            EXPECT_EQ(test_support::FolderFiles(dir_)[c.replaced], AsText(plain));
        }
        if (!c.fresh.empty()) {
            const long renamed = renameOf(c.fresh);
            ASSERT_GE(renamed, 0) << trace;
            EXPECT_TRUE(lines[renamed].find("RENAME_NOREPLACE") != std::string::npos ||
                        lines[renamed].find("linkat") != std::string::npos)
                << trace;
            EXPECT_EQ(test_support::FolderFiles(dir_)[c.fresh], AsText(plain));
        }
    }
}

// A folder run looks at its outputs once, when it begins. An output that
// had no file then is written as a new file: a file another program makes in
// its place afterwards (here while the run makes the output's folder, a
// call the tracer holds for a moment) is kept, that output fails and the
// others are written; with --force too, which replaces only the outputs
// that existed when the run began.
TEST_F(PellwickFaults, AFileMadeInAnOutputsPlaceAfterTheRunLookedIsKept) {
    const Bytes plain = implode_test::MakeText(6000, 12);
    const std::string input = Container(plain);
    for (const bool force : {false, true}) {
        SCOPED_TRACE(force ? "--force" : "without --force");
        LayOut({{"in/sub/a.pk", input}, {"in/sub/b.pk", input}});
        fs::create_directories(dir_ / "out"); // out/sub is made by the run
        std::vector<std::string> args{"-c",
                                      "exec strace \"$@\"",
                                      "strace",
                                      "-f",
                                      "-qq",
                                      "-o",
                                      "/dev/null",
                                      "-e",
                                      "inject=mkdir:delay_exit=1500000",
                                      "--",
                                      program_.string(),
                                      "-r",
                                      "--jobs",
                                      "1"};
        if (force) args.push_back("--force");
        args.insert(args.end(), {"in", "out"});
        test_support::ProgramRun run;
        std::thread traced([&] { run = test_support::RunProgram("/bin/sh", args, dir_); });
        // The run's folder is there while its mkdir is held: the other
        // program's file goes in now.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fs::is_directory(dir_ / "out/sub") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const bool madeInTime = fs::is_directory(dir_ / "out/sub");
        if (madeInTime) WriteFile(dir_ / "out/sub/a.pk", "another program's file");
        traced.join();
        ASSERT_TRUE(madeInTime) << run.out << run.err;
        EXPECT_EQ(run.status, 10) << run.out << run.err;
        EXPECT_NE(run.out.find("failed: sub/a.pk: "), std::string::npos) << run.out;
        auto files = test_support::FolderFiles(dir_);
        std::string names;
        for (const auto& [name, bytes] : files)
            names += name + " ";
        EXPECT_EQ(names, "in/sub/a.pk in/sub/b.pk out/sub/a.pk out/sub/b.pk ");
        EXPECT_TRUE(files["out/sub/a.pk"] == "another program's file")
            << "the other program's out/sub/a.pk was replaced";
        EXPECT_TRUE(files["out/sub/b.pk"] == AsText(plain)) << "out/sub/b.pk is not decoded";
        EXPECT_TRUE(files["in/sub/a.pk"] == input && files["in/sub/b.pk"] == input);
    }
}

// A new output is named by its descriptor where the system allows that
// (linkat with AT_EMPTY_PATH), and through /proc/self/fd where it answers
// ENOENT to that, as older Linux does for a process that may not look up
// every file. Refused at any output, the run names it the other way and
// every output is written. The same for a file system that cannot make a
// file without a name (openat with O_TMPFILE answers EOPNOTSUPP): that
// output goes through a part file, put in place without replacing anything,
// and no part file is left.
TEST_F(PellwickFaults, NewOutputsAreNamedAnotherWayWhereALinkByDescriptorIsRefused) {
    const Bytes text = implode_test::MakeText(7000, 13);
    const std::string input = Container(text);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::map<std::string, std::string> inputs;
        std::map<std::string, std::string> outputs;
    };
    const std::vector<Case> cases{
        {"pellwick IN OUT", {"in.pk", "new.bin"}, {{"in.pk", input}}, {{"new.bin", AsText(text)}}},
        {"pellwick -r",
         {"-r", "--jobs", "1", "in", "out"},
         {{"in/a.pk", input}, {"in/sub/b.pk", input}, {"in/c.txt", "plain"}},
         {{"out/a.pk", AsText(text)}, {"out/sub/b.pk", AsText(text)}, {"out/c.txt", "plain"}}},
    };
    // The refused call, its error, and what in its traced line shows that it
    // was the quick way (any other call refused is a plain failure).
    struct Refusal {
        const char* what;
        test_support::InjectedError error;
        const char* quickWay;
    };
    const std::vector<Refusal> refusals{
        {"a link by descriptor refused", {"linkat", "ENOENT"}, "AT_EMPTY_PATH"},
        {"a file without a name refused", {"openat", "EOPNOTSUPP"}, "O_TMPFILE"},
    };
    for (const Refusal& refusal : refusals) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(refusal.what);
            FaultPlan plan;
            plan.program = program_;
            plan.args = c.args;
            plan.folder = dir_;
            plan.errors = {refusal.error};
            const std::string recovered = refusal.error.syscall + " " + refusal.error.error;
            std::size_t madeAnotherWay = 0;
            const auto report = test_support::InjectFaults(
                plan, [&] { LayOut(c.inputs); },
                [&](const FaultRun& r) {
                    OutputRule rule;
                    for (const auto& [name, bytes] : c.outputs)
                        rule.outputs.push_back(ExpectedOutput{name, std::nullopt, bytes});
                    rule.keep = c.inputs;
                    const bool quickWay =
                        !r.injected.empty() &&
                        r.injected.front().find(refusal.quickWay) != std::string::npos;
                    if (quickWay) rule.recoveredFrom = {recovered};
                    test_support::ExpectNothingLost(r, rule, dir_);
                    if (!quickWay) return;
                    ++madeAnotherWay;
                    EXPECT_EQ(r.run.status, 0) << r.Describe() << "\n" << r.run.out << r.run.err;
                    auto files = test_support::FolderFiles(dir_);
                    for (const auto& [name, bytes] : c.outputs)
                        EXPECT_TRUE(files[name] == bytes) << name << " after " << r.Describe();
                    for (const auto& [name, bytes] : files)
                        EXPECT_FALSE(IsPartFile(fs::path(name).filename().string()))
                            << name << " left after " << r.Describe();
                });
            ASSERT_TRUE(report.failure.empty()) << report.failure;
            Report(std::string(c.what) + ", " + refusal.what, report);
            EXPECT_GT(madeAnotherWay, 0u) << "the quick way was never refused";
        }
    }
}

} // namespace
