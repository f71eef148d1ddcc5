// What every case of the contract suite does around a write path: a folder
// of its own, the run (plain, traced, or with its limits), and the judgement
// of what the folder holds afterwards.
#pragma once

#include "process.h"
#include "trace.h"
#include "write_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace contract {

// A fresh folder under the system's temporary folder, named after the
// running test, removed when the object goes (also after a failure).
class TestFolder {
  public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // A new empty subfolder (one per trial of a case).
    std::filesystem::path Fresh(const std::string& name) const;

  private:
    std::filesystem::path path_;
};

// The state of a target after a run.
enum class Held { Old, New, Missing, Other };
Held TargetHolds(const Layout& l, const Target& t);
const char* Describe(Held h);
void PrintTo(Held h, std::ostream* os);

// GoogleTest checks of the folder after a run. `what` says which run. Each
// target judged is counted, and each lost (see harness.cpp); the suite
// prints both figures at its end.
void ExpectEachOldOrNew(const Layout& l, const std::string& what);
// `succeeded`: whether the run reported success (then anything but the new
// bytes counts as a lost file).
void ExpectAllNew(const Layout& l, const std::string& what, bool succeeded = true);
void ExpectAllOld(const Layout& l, const std::string& what);
// No file in the run's folder but its targets, inputs and byproducts, the
// program's fixed working files in its working folders, and those `allowed`
// accepts. `pid` is the run's, to say which leftovers are its own.
void ExpectNothingElse(const Layout& l, const WritePath& p, int pid, const std::string& what,
                       const std::function<bool(const std::string&)>& allowed = {});

// True when the output of a run names one of its files (by file name): a
// target, an input, or a working file the failure may have met first.
bool NamesARunFile(const Outcome& o, const Layout& l, const WritePath& p);

// The documented write-failure status and a message naming a file of the run.
void ExpectWriteFailure(const Outcome& o, const Layout& l, const WritePath& p,
                        const std::string& what);

// Every entry under `folder` (files, links, folders), by relative name.
std::vector<std::string> Entries(const std::filesystem::path& folder);

// GoogleTest prints a path by its name.
void PrintTo(const WritePath& p, std::ostream* os);

// Empty when strace can trace a child here, else why not.
std::string TracingUnavailable();

struct TracedRun {
    Outcome outcome;
    Trace trace;
    std::string text; // the raw trace
    // The trace without the program's loading (libraries, caches), for messages.
    std::string shown() const;
};
// Runs the layout's command under strace, with `extra` options (e.g. an
// injection) before the program.
TracedRun RunTraced(const Layout& l, const std::vector<std::string>& extra = {});

// A started run under strace with `extra` options; the traced program's pid
// is found once it has started.
struct Hold;

class TracedChild {
  public:
    TracedChild(const Layout& l, const std::vector<std::string>& extra);
    ~TracedChild();
    // The pid of the program under strace (0 until it is known).
    int ProgramPid();
    // Waits until the program is held at `hold` (see Hold), up to `limit`;
    // false if it never was.
    bool WaitHeld(const struct Hold& hold, std::chrono::milliseconds limit);
    TracedRun Wait();

  private:
    std::filesystem::path traceFile_;
    std::filesystem::path folder_;
    Child child_;
};

// Where a run is held: at the flush of the temporary file that becomes its
// first target (between that flush and the rename), or at the rename or
// link that puts it in place.
enum class HoldPoint { Flush, Placement };

struct Hold {
    HoldPoint point = HoldPoint::Placement;
    std::vector<std::string> strace; // "-e", "inject=SYSCALL:delay_enter=US:when=N"
    std::string syscall;             // the call held
    std::filesystem::path target;    // the first target, as the layout names it
    std::string why;                 // set when no such call was found
};

// Finds the call from a traced run of the same write path laid out in
// `probe` (a folder of its own): strace counts each system call per thread,
// so the hold falls on that call and no other. A run without a flush before
// its rename is held at the rename.
Hold HoldAt(HoldPoint point, const WritePath& p, const Options& o,
            const std::filesystem::path& probe, std::chrono::microseconds delay);

// The file names (without folders) of a layout's targets.
std::set<std::string> TargetLeaves(const Layout& l);

// Waits until process `pid` takes signal `sig` itself: a handler caught it,
// or it is blocked for a thread that waits for it (sigwait), as
// /proc/PID/status shows; up to `limit`, false if it does not by then.
bool WaitUntilHandled(int pid, int sig, std::chrono::microseconds limit);

} // namespace contract
