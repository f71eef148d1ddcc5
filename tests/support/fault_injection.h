// Fault injection for console programs (Linux only, through strace).
//
// A write path is proven safe by breaking it at every file-system call in
// turn: the program is run once under `strace -f` to count the calls it
// makes (per thread, as strace counts them), then once more for each listed
// call number N with either an error returned from the N-th call
// (`inject=SYSCALL:error=ENOSPC:when=N`) or the process killed as it enters
// that call (`inject=SYSCALL:signal=KILL:when=N`). Before every run the test
// lays its files out again; after every run it checks them.
//
// Use from any GoogleTest suite (link `test_fault_injection`; it is defined
// only where strace can run, never in the Windows pass):
//
//   if (const std::string why = test_support::FaultInjectionUnavailable(); !why.empty())
//       GTEST_SKIP() << why;
//   test_support::FaultPlan plan;
//   plan.program = test_support::BuiltProgram("pellwick");
//   plan.args = {"in.pk", "out.bin"};
//   plan.folder = dir;
//   plan.errors = {{"write", "ENOSPC"}, {"fsync", "EIO"}, {"renameat2", "EACCES"}};
//   plan.kills = {"write", "renameat2"};
//   test_support::OutputRule rule;
//   rule.outputs = {{"out.bin", oldBytes, newBytes}};
//   rule.keep = {{"in.pk", inputBytes}};
//   rule.leftAfterKill = [](const std::string& name) { return IsPartName(name); };
//   const auto report = test_support::InjectFaults(
//       plan, [&] { LayOutFiles(); },
//       [&](const test_support::FaultRun& r) { test_support::ExpectNothingLost(r, rule, dir); });
//   ASSERT_TRUE(report.failure.empty()) << report.failure;
//   EXPECT_GT(report.injected, 0u);
//
// What ExpectNothingLost checks after each run (the rules every write path
// of the project keeps):
//   - each named output holds its old bytes or its complete new bytes
//     (an output that did not exist may also still be missing);
//   - a success status (0) only when every output holds its new bytes, and
//     never after an injected error on a call that touched an output (a
//     call whose traced line names one of `outputs` or matches
//     `touchesOutput`), unless the program takes that fault another way
//     round (`recoveredFrom`);
//   - every file of `keep` holds its bytes (the inputs are never touched);
//   - no file in the folder but the outputs and `keep`: an error never
//     leaves a stray file, and a kill may leave only files that
//     `leftAfterKill` accepts (the part files the program documents as the
//     caller's to sweep after killing it). Such leftovers are removed before
//     the next run by the test's own `prepare`.
//
// The report says how many runs were made and how many faults were really
// injected (the traced "(INJECTED)" calls and the kills), so a test can
// assert that its faults met the write path and print the figure.
#pragma once

#include "program_run.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace test_support {

// Empty when strace is installed and may trace a child here; otherwise why
// not (for GTEST_SKIP).
std::string FaultInjectionUnavailable();

struct InjectedError {
    std::string syscall; // as strace names it: "write", "openat", "renameat2", ...
    std::string error;   // an errno name: "ENOSPC", "EIO", "EACCES", ...
};

struct FaultPlan {
    std::filesystem::path program;
    std::vector<std::string> args;
    std::filesystem::path folder;      // the working folder of every run
    std::vector<InjectedError> errors; // each error at each call of its syscall in turn
    std::vector<std::string> kills;    // SIGKILL at each call of these syscalls in turn
};

// One run with one fault.
struct FaultRun {
    std::string syscall;
    int when = 0;                      // the call number (per thread)
    std::string fault;                 // the errno name, or "SIGKILL"
    std::vector<std::string> injected; // traced lines of the calls that got the error (-y form)
    bool killed = false;               // the program ended by the injected SIGKILL
    ProgramRun run;                    // status, out, err of the program itself
    std::string Describe() const;      // "write #3 ENOSPC", for traces
};

struct FaultReport {
    std::string failure;              // non-empty: the plan could not be carried out
    std::map<std::string, int> calls; // syscall -> most calls made by one thread
    std::size_t runs = 0;             // runs made with a fault planned
    std::size_t injected = 0;         // runs in which the fault really happened
    std::size_t errorsInjected = 0;   // of those, errors returned
    std::size_t kills = 0;            // of those, kills
    std::string Summary() const;      // one line with the figures
};

// Counts the calls, then runs the plan: `prepare` before every run (the
// counting run included), `check` after every run with a fault.
FaultReport InjectFaults(const FaultPlan& plan, const std::function<void()>& prepare,
                         const std::function<void(const FaultRun&)>& check);

// Runs the plan's program once under strace without a fault, tracing the
// calls the plan names (its errors' and kills' syscalls), and returns the
// trace: one line per call, the thread id first, paths of descriptors shown
// (strace -f -y).
std::string TraceRun(const FaultPlan& plan, ProgramRun& run);

// The expected state of the folder after a faulted run.
struct ExpectedOutput {
    std::string name;                    // relative to the folder
    std::optional<std::string> oldBytes; // nullopt: the output did not exist before
    std::string newBytes;
};

struct OutputRule {
    std::vector<ExpectedOutput> outputs;
    std::map<std::string, std::string> keep; // other files that stay as they are: name -> bytes
    // True for a file a kill may leave behind (relative name with "/").
    std::function<bool(const std::string&)> leftAfterKill;
    // Extra test for a traced call that touched an output (e.g. its part
    // file, when its name does not contain the output's name).
    std::function<bool(const std::string&)> touchesOutput;
    // Faults the program takes another way round, as "SYSCALL ERRNO" (the
    // map tool copies across volumes after "renameat2 EXDEV"): after one of
    // them a success is right, provided every output holds its new bytes.
    std::set<std::string> recoveredFrom;
};

// Every regular file under `folder`, by relative name with "/", with its bytes.
std::map<std::string, std::string> FolderFiles(const std::filesystem::path& folder);

// GoogleTest expectations for the rules listed at the top.
void ExpectNothingLost(const FaultRun& r, const OutputRule& rule,
                       const std::filesystem::path& folder);

} // namespace test_support
