/*
 * Runs a program under strace again and again, each time with one system call set to fail or to
 * kill it, and judges the folder it leaves. InjectFaults makes a plain run first, and CountCalls
 * turns its trace into the number of runs each fault needs. Traced does each of those runs: it
 * builds the strace command line, starts it through RunProgram and reads the trace file back. The
 * caller's check receives each FaultRun, and ExpectNothingLost can serve there by comparing the
 * folder's files with an OutputRule. The runs follow one another strictly, because they share the
 * plan's folder.
 */
#include "fault_injection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <system_error>

#ifdef _WIN32
#error "fault injection traces Linux system calls; the Windows pass does not build it"
#endif

#include <unistd.h>

namespace fs = std::filesystem;

namespace test_support {
namespace {

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// strace from PATH, empty when there is none.
fs::path StracePath() {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty entry in PATH means the current folder: "/usr/bin::/bin" tries /usr/bin/strace,
        // ./strace and /bin/strace in that order.
        const fs::path candidate = fs::path(dir.empty() ? "." : dir) / "strace";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// A trace file of this test process, unique per run.
fs::path NewTraceFile() {
    static int traces = 0;
    return fs::temp_directory_path() /
           ("fault-trace-" + std::to_string(::getpid()) + "-" + std::to_string(++traces) + ".txt");
}

// The syscalls of the plan, once each, comma-separated for -e trace=.
std::string TraceSet(const FaultPlan& plan) {
    // The set drops a syscall listed under both errors and kills, and sorts: errors on write and
    // fsync with a kill on write give "fsync,write".
    std::set<std::string> names(plan.kills.begin(), plan.kills.end());
    for (const InjectedError& e : plan.errors)
        names.insert(e.syscall);
    std::string list;
    for (const std::string& n : names)
        list += (list.empty() ? "" : ",") + n;
    return list;
}

// Runs the program under strace with `inject` ("" for none); the trace
// (strace -f -y, one line per call, each with the thread id first) comes back
// in `trace`.
ProgramRun Traced(const fs::path& strace, const FaultPlan& plan, const std::string& inject,
                  std::string& trace) {
    const fs::path traceFile = NewTraceFile();
    // -s 0 leaves out the data of reads and writes; paths are printed whole.
    std::vector<std::string> args{
        "-f", "-qq", "-y", "-s", "0", "-o", traceFile.string(), "-e", "trace=" + TraceSet(plan)};
    if (!inject.empty()) args.insert(args.end(), {"-e", "inject=" + inject});
    // Ends strace's own options, so arguments of the program that start with a dash are not taken
    // as strace's.
    args.push_back("--");
    args.push_back(plan.program.string());
    args.insert(args.end(), plan.args.begin(), plan.args.end());
    // strace ends as its program ended, with the same exit status or by the same signal, so this
    // result can be read as the program's own.
    ProgramRun run = RunProgram(strace, args, plan.folder);
    trace = ReadAll(traceFile);
    std::error_code ignored;
    fs::remove(traceFile, ignored);
    return run;
}

} // namespace

std::string TraceRun(const FaultPlan& plan, ProgramRun& run) {
    std::string trace;
    run = Traced(StracePath(), plan, "", trace);
    return trace;
}

namespace {

// The largest number of calls of each syscall made by one thread.
std::map<std::string, int> CountCalls(const std::string& trace) {
    // strace counts when=N separately for each thread, so calls are not summed over threads: 3
    // writes in one thread and 5 in another give 5, the highest N that can still hit a call.
    std::map<std::pair<std::string, std::string>, int> perThread; // (tid, name) -> calls
    std::istringstream lines(trace);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string tid;
        fields >> tid >> std::ws;
        std::string rest;
        std::getline(fields, rest);
        // "<... write resumed>", "+++ exited with 0 +++" and "--- SIGCHLD ..." are no new calls.
        const std::size_t paren = rest.find('(');
        if (paren == std::string::npos || paren == 0 || rest[0] == '<' || rest[0] == '+' ||
            rest[0] == '-')
            continue;
        // A line "4711 write(3</tmp/a>, ..." counts under thread 4711 and the name "write". A call
        // interrupted by another thread's line counts once, at its unfinished line.
        ++perThread[{tid, rest.substr(0, paren)}];
    }
    std::map<std::string, int> most;
    for (const auto& [key, n] : perThread)
        most[key.second] = std::max(most[key.second], n);
    return most;
}

std::vector<std::string> InjectedLines(const std::string& trace) {
    std::vector<std::string> found;
    std::istringstream lines(trace);
    std::string line;
    while (std::getline(lines, line))
        if (line.find("(INJECTED)") != std::string::npos) found.push_back(line);
    return found;
}

} // namespace

std::string FaultRun::Describe() const {
    return syscall + " #" + std::to_string(when) + " " + fault;
}

std::string FaultReport::Summary() const {
    std::string text = std::to_string(runs) + " runs with a fault planned, " +
                       std::to_string(injected) + " faults injected (" +
                       std::to_string(errorsInjected) + " errors, " + std::to_string(kills) +
                       " kills); calls counted:";
    for (const auto& [name, n] : calls)
        text += " " + name + " " + std::to_string(n);
    return text;
}

std::string FaultInjectionUnavailable() {
    const fs::path strace = StracePath();
    if (strace.empty()) return "strace is not installed (scripts/deps.sh installs it)";
    // strace needs ptrace, which containers and hardened kernels may forbid.
    const ProgramRun probe =
        RunProgram(strace, {"-f", "-qq", "-o", "/dev/null", "--", "/bin/true"}, fs::current_path());
    if (!probe.started || probe.status != 0) {
        return "strace cannot trace a program here (ptrace not permitted?): " + probe.failure +
               " " + probe.err;
    }
    return {};
}

FaultReport InjectFaults(const FaultPlan& plan, const std::function<void()>& prepare,
                         const std::function<void(const FaultRun&)>& check) {
    FaultReport report;
    const fs::path strace = StracePath();
    if (strace.empty()) {
        report.failure = "strace is not installed";
        return report;
    }
    // The counting run changes the folder like any other, so it too needs the files laid out, or
    // its counts would not fit the later runs.
    prepare();
    std::string trace;
    const ProgramRun plain = Traced(strace, plan, "", trace);
    // A failed start or an end by a signal stops the plan here; any other exit status passes,
    // since the calls were still made and counted.
    if (!plain.started) {
        report.failure = "the run without faults did not complete: " + plain.failure + plain.err;
        return report;
    }
    report.calls = CountCalls(trace);

    struct Planned {
        std::string syscall;
        std::string fault; // errno name or "SIGKILL"
    };
    std::vector<Planned> planned;
    for (const InjectedError& e : plan.errors)
        planned.push_back({e.syscall, e.error});
    for (const std::string& k : plan.kills)
        planned.push_back({k, "SIGKILL"});

    for (const Planned& p : planned) {
        const auto count = report.calls.find(p.syscall);
        // A syscall the plain run did not make gets no runs at all; one made 3 times, with one
        // error and one kill planned, gets 6.
        const int calls = count == report.calls.end() ? 0 : count->second;
        for (int when = 1; when <= calls; ++when) {
            prepare();
            const std::string action = p.fault == "SIGKILL" ? "signal=KILL" : "error=" + p.fault;
            FaultRun r;
            r.syscall = p.syscall;
            r.when = when;
            r.fault = p.fault;
            // The last part reads for example "write:error=ENOSPC:when=3" or
            // "write:signal=KILL:when=3".
            r.run = Traced(strace, plan, p.syscall + ":" + action + ":when=" + std::to_string(when),
                           trace);
            r.injected = InjectedLines(trace);
            r.killed = r.run.signal == SIGKILL;
            ++report.runs;
            // A kill shows in how the run ended, an error in its marked trace line. Thread timing
            // may keep a run from reaching call N, so `injected` can stay below `runs`.
            if (p.fault == "SIGKILL" ? r.killed : !r.injected.empty()) {
                ++report.injected;
                ++(r.killed ? report.kills : report.errorsInjected);
            }
            check(r);
        }
    }
    return report;
}

std::map<std::string, std::string> FolderFiles(const fs::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    // With an error code in place of exceptions, a folder that cannot be opened gives an empty
    // map, and an error on the way ends the walk.
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        files[it->path().lexically_relative(folder).generic_string()] = ReadAll(it->path());
    }
    return files;
}

void ExpectNothingLost(const FaultRun& r, const OutputRule& rule, const fs::path& folder) {
    SCOPED_TRACE(r.Describe());
    const std::map<std::string, std::string> files = FolderFiles(folder);
    // A program that could not even be loaded ended with status 127: a failure
    // like any other.
    ASSERT_TRUE(r.run.started || r.run.status >= 0 || r.killed) << r.run.failure << "\n"
                                                                << r.run.err;

    bool allNew = true;
    for (const ExpectedOutput& o : rule.outputs) {
        const auto found = files.find(o.name);
        if (found == files.end()) {
            allNew = false;
            // Missing is right only for an output that was not there before the run.
            EXPECT_FALSE(o.oldBytes.has_value()) << o.name << " was lost";
            continue;
        }
        const bool isNew = found->second == o.newBytes;
        const bool isOld = o.oldBytes.has_value() && found->second == *o.oldBytes;
        allNew = allNew && isNew;
        EXPECT_TRUE(isNew || isOld) << o.name << " holds neither its old nor its complete new "
                                    << "bytes (" << found->second.size() << " bytes)";
    }

    // Status 0 is a promise that the work is complete, so the rules below bind only such runs; a
    // reported failure may leave the old bytes.
    if (!r.killed && r.run.status == 0) {
        EXPECT_TRUE(allNew) << "success reported, but an output is not complete";
        // strace -y prints the path behind a descriptor, so an injected line such as
        // "fsync(5</tmp/x/out.bin>)" names its output and a plain text search finds it.
        bool touched = false;
        for (const std::string& line : r.injected) {
            for (const ExpectedOutput& o : rule.outputs)
                touched = touched || line.find(o.name) != std::string::npos;
            touched = touched || (rule.touchesOutput && rule.touchesOutput(line));
        }
        // The key is built like "renameat2 EXDEV". It lifts only this check; the one on allNew
        // above still has to hold.
        if (rule.recoveredFrom.count(r.syscall + " " + r.fault) != 0) touched = false;
        EXPECT_FALSE(touched) << "success reported after an error on an output: "
                              << (r.injected.empty() ? "" : r.injected.front());
    }

    std::set<std::string> allowed;
    for (const auto& [name, bytes] : rule.keep)
        allowed.insert(name);
    for (const ExpectedOutput& o : rule.outputs)
        allowed.insert(o.name);
    for (const auto& [name, bytes] : files) {
        if (allowed.count(name) != 0) continue;
        // An unset leftAfterKill accepts nothing, so a killed run must then leave no extra file
        // either.
        if (r.killed && rule.leftAfterKill && rule.leftAfterKill(name)) continue;
        ADD_FAILURE() << "stray file left in the folder: " << name;
    }
    for (const auto& [name, bytes] : rule.keep) {
        const auto found = files.find(name);
        EXPECT_TRUE(found != files.end() && found->second == bytes) << name << " was changed";
    }
}

} // namespace test_support
