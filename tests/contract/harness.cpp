/*
 * Runs a layout's command, plainly or under strace, and judges what it left on disk. Each target
 * is classed as old, new, missing or other, and the checks made after a run also feed one
 * process-wide tally that is printed at the end. To stop a program at a chosen moment, HoldAt
 * first traces a complete probe run, finds the call that matters and turns it into a strace delay.
 * A TracedChild started with those options is then polled through /proc until one of its threads
 * sits in that call. Its trace file must be read through Wait before the object goes, because the
 * destructor deletes it.
 */
#include "harness.h"

#include "fixtures.h"

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace contract {
namespace {

// Looks in three fixed places rather than in PATH; an empty path means that none of them holds an
// executable strace.
fs::path StracePath() {
    for (const char* p : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"})
        if (::access(p, X_OK) == 0) return p;
    return {};
}

// The process id separates test processes running side by side, the counter separates traces
// within one.
fs::path NewTraceFile() {
    static int traces = 0;
    return fs::temp_directory_path() /
           ("contract-trace-" + std::to_string(::getpid()) + "-" + std::to_string(++traces));
}

// Copies the layout's command so that its folder and other settings stay, then rebuilds the
// argument list: strace, the trace options, `extra`, and after "--" the program with its own
// arguments. The "--" keeps strace from reading the program's options as its own.
Command TracedCommand(const Layout& l, const fs::path& traceFile,
                      const std::vector<std::string>& extra) {
    Command c = l.command;
    c.argv = {StracePath().string()};
    for (const std::string& o : TraceOptions(traceFile))
        c.argv.push_back(o);
    c.argv.insert(c.argv.end(), extra.begin(), extra.end());
    c.argv.push_back("--");
    c.argv.insert(c.argv.end(), l.command.argv.begin(), l.command.argv.end());
    return c;
}

// Every target judged after a run, and those lost: missing though they
// existed, or holding neither their old nor their complete new bytes. The
// figures are printed when the suite ends.
struct Tally {
    long checked = 0;
    long lost = 0;
};
// The static lives inside the function, so it is set up on first use, whatever the order of other
// initialisers.
Tally& Targets() {
    static Tally tally;
    return tally;
}

class TallyReport : public testing::Environment {
  public:
    void TearDown() override {
        std::printf("targets judged after a run: %ld, lost: %ld\n", Targets().checked,
                    Targets().lost);
    }
};
// Registered during static initialisation, before the tests start. GoogleTest takes ownership of
// the object, so it must not be deleted here.
[[maybe_unused]] testing::Environment* const kTallyReport =
    testing::AddGlobalTestEnvironment(new TallyReport);

} // namespace

// Must be constructed while a test is running, since the folder is named after that test. Slashes
// in the names of parameterised tests become dashes: "Paths/DiskContract" turns into
// "Paths-DiskContract", which keeps the name to one folder level.
TestFolder::TestFolder() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name)
        if (c == '/') c = '-';
    static int folders = 0;
    path_ = fs::temp_directory_path() / ("contract-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(++folders) + "-" + name);
    fs::remove_all(path_);
    fs::create_directories(path_);
    // Resolves symbolic links in the temporary path, which needs the folder to exist already.
    // AtHold compares paths with those the kernel reports under /proc, and these are resolved.
    path_ = fs::canonical(path_);
}

TestFolder::~TestFolder() {
    // The error-code overloads are used because an exception must not leave a destructor. Links
    // are passed over below, as changing permissions would follow them to a file that may lie
    // outside the folder.
    std::error_code ec;
    // A read-only file or folder left by a case must not keep it from going.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (!it->is_symlink())
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

fs::path TestFolder::Fresh(const std::string& name) const {
    const fs::path p = path_ / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

namespace {

// New is tested before Old, so a target whose old bytes already count as new is judged New.
// ExpectAllOld would then fail, which means fixtures need old and new contents that differ.
Held Judge(const Layout& l, const Target& t) {
    const fs::path p = l.command.folder / t.name;
    std::error_code ec;
    // Looks at the entry itself, so a dangling link is not taken for a missing file.
    if (!fs::exists(fs::symlink_status(p, ec))) return Held::Missing;
    const std::string bytes = ReadFile(p);
    if (t.isNew(bytes)) return Held::New;
    if (t.oldBytes && bytes == *t.oldBytes) return Held::Old;
    return Held::Other;
}

} // namespace

// Leaves the tally alone, so it can be asked repeatedly without changing the printed figures.
Held TargetHolds(const Layout& l, const Target& t) {
    return Judge(l, t);
}

// The judgement after a run, counted: after a success anything but the new
// bytes is a lost file.
static Held Counted(const Layout& l, const Target& t, bool successReported) {
    const Held h = Judge(l, t);
    ++Targets().checked;
    // After a reported success even intact old bytes count as lost. Otherwise a missing target is
    // a loss just when it had old bytes: a new file that was not made is no loss.
    const bool lost =
        successReported ? h != Held::New : h == Held::Other || (h == Held::Missing && t.oldBytes);
    if (lost) ++Targets().lost;
    return h;
}

const char* Describe(Held h) {
    switch (h) {
    case Held::Old:
        return "its old bytes";
    case Held::New:
        return "its new bytes";
    case Held::Missing:
        return "nothing (it is missing)";
    case Held::Other:
        return "neither its old nor its complete new bytes";
    }
    return "?";
}

// GoogleTest finds this through Held's namespace and prints the words instead of a raw value.
void PrintTo(Held h, std::ostream* os) {
    *os << Describe(h);
}

void ExpectEachOldOrNew(const Layout& l, const std::string& what) {
    for (const Target& t : l.targets) {
        const Held h = Counted(l, t, false);
        // For a target with no old bytes, being absent is the old state.
        const bool fine = h == Held::New || (t.oldBytes ? h == Held::Old : h == Held::Missing);
        EXPECT_TRUE(fine) << what << ": " << t.name << " holds " << Describe(h);
    }
}

void ExpectAllNew(const Layout& l, const std::string& what, bool succeeded) {
    for (const Target& t : l.targets) {
        // `succeeded` affects the tally alone; the expectation below asks for the new bytes either
        // way.
        const Held h = Counted(l, t, succeeded);
        EXPECT_EQ(h, Held::New) << what << ": " << t.name << " holds " << Describe(h);
    }
}

void ExpectAllOld(const Layout& l, const std::string& what) {
    for (const Target& t : l.targets) {
        const Held h = Counted(l, t, false);
        EXPECT_EQ(h, t.oldBytes ? Held::Old : Held::Missing)
            << what << ": " << t.name << " holds " << Describe(h);
    }
}

// Compares file names without their folders, so a message may give a relative or an absolute path.
// Standard output and error are searched together, and a kept input or working file counts as well
// as a target.
bool NamesARunFile(const Outcome& o, const Layout& l, const WritePath& p) {
    const std::string said = o.out + o.err;
    auto named = [&](const std::string& name) {
        return said.find(fs::path(name).filename().string()) != std::string::npos;
    };
    for (const Target& t : l.targets)
        if (named(t.name)) return true;
    for (const auto& [name, bytes] : l.keep)
        if (named(name)) return true;
    for (const std::string& name : p.workingNames)
        if (named(name)) return true;
    return false;
}

void ExpectWriteFailure(const Outcome& o, const Layout& l, const WritePath& p,
                        const std::string& what) {
    EXPECT_TRUE(o.exitedWith(p.status.writeFailure))
        << what << ": the documented write-failure status is " << p.status.writeFailure << "; "
        << o.describe();
    EXPECT_TRUE(NamesARunFile(o, l, p)) << what << ": no message names the file: " << o.describe();
}

// Lists folders as well as files, at any depth, relative to `folder`. The root of a fresh ext4
// disk therefore yields "lost+found" too. An unreadable folder gives an empty list rather than an
// exception.
std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        found.push_back(it->path().lexically_relative(folder).generic_string());
    return found;
}

void ExpectNothingElse(const Layout& l, const WritePath& p, int pid, const std::string& what,
                       const std::function<bool(const std::string&)>& allowed) {
    std::set<std::string> known(l.byproducts.begin(), l.byproducts.end());
    for (const Target& t : l.targets)
        known.insert(t.name);
    for (const auto& [name, bytes] : l.keep)
        known.insert(name);
    for (const std::string& name : Entries(l.command.folder)) {
        if (known.count(name) != 0) continue;
        // In a working folder only the program's fixed working files stay.
        bool working = false;
        // rfind with position 0 matches at the start alone, so this asks whether the path begins
        // with the working folder's.
        for (const fs::path& work : l.workingFolders)
            working = working || (l.command.folder / name).string().rfind(work.string(), 0) == 0;
        const std::string leaf = fs::path(name).filename().string();
        if (working &&
            std::find(p.workingNames.begin(), p.workingNames.end(), leaf) != p.workingNames.end())
            continue;
        // A folder itself is tolerated, but files in it are still judged, because Entries descends
        // into it.
        if (fs::is_directory(fs::symlink_status(l.command.folder / name))) continue;
        if (allowed && allowed(name)) continue;
        ADD_FAILURE() << what << ": a file was left in the folder: " << name
                      << (p.ownTemporary(name, pid) ? " (the run's own temporary file)" : "");
    }
    // Comparing to a bool keeps a failure from printing the whole contents of both files.
    for (const auto& [name, bytes] : l.keep)
        EXPECT_EQ(ReadFile(l.command.folder / name) == bytes, true)
            << what << ": " << name << " was changed";
}

std::string TracingUnavailable() {
    const fs::path strace = StracePath();
    if (strace.empty()) return "strace is not installed (scripts/deps.sh installs it)";
    // An installed strace can still be denied ptrace, for instance in a container, so a trivial
    // program is really traced.
    Command probe;
    probe.argv = {strace.string(), "-f", "-q", "-o", "/dev/null", "--", "/bin/true"};
    probe.folder = fs::temp_directory_path();
    probe.deadline = 20s;
    const Outcome o = RunCommand(probe);
    if (!o.exitedWith(0)) return "strace cannot trace a program here (ptrace?): " + o.describe();
    return {};
}

// Drops lines that mention system folders, largely the loader's work at start-up, to keep failure
// messages readable. `text` itself stays whole.
std::string TracedRun::shown() const {
    std::istringstream lines(text);
    std::string line, kept;
    while (std::getline(lines, line))
        if (line.find("/etc/") == std::string::npos && line.find("/lib") == std::string::npos &&
            line.find("/usr/") == std::string::npos)
            kept += line + "\n";
    return kept;
}

void PrintTo(const WritePath& p, std::ostream* os) {
    *os << p.name;
}

TracedRun RunTraced(const Layout& l, const std::vector<std::string>& extra) {
    const fs::path traceFile = NewTraceFile();
    TracedRun r;
    r.outcome = RunCommand(TracedCommand(l, traceFile, extra));
    r.text = ReadFile(traceFile);
    r.trace = ParseTrace(r.text, l.command.folder);
    std::error_code ec;
    fs::remove(traceFile, ec);
    return r;
}

// The child's command is built from traceFile_, so the class must declare traceFile_ before
// child_: members are initialised in declaration order.
TracedChild::TracedChild(const Layout& l, const std::vector<std::string>& extra)
    : traceFile_(NewTraceFile()), folder_(l.command.folder),
      child_(TracedCommand(l, traceFile_, extra)) {}

TracedChild::~TracedChild() {
    std::error_code ec;
    fs::remove(traceFile_, ec);
}

// The process started here is strace; the program is its child, read as the first entry in the
// kernel's list. The result is 0 while there is no such child yet, or when the list cannot be
// read.
int TracedChild::ProgramPid() {
    if (!child_.started()) return 0;
    std::ifstream children("/proc/" + std::to_string(child_.pid()) + "/task/" +
                           std::to_string(child_.pid()) + "/children");
    int pid = 0;
    children >> pid;
    return pid;
}

namespace {

// The raw words of /proc/TID/syscall: the call's number, then its arguments.
std::vector<std::string> SyscallWords(const fs::path& task) {
    std::ifstream in(task / "syscall");
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// The string at `address` in the task's memory.
std::string StringAt(const fs::path& task, const std::string& address) {
    // Opening this file needs the right to ptrace the task. The buffer is zeroed and one byte
    // larger than the read, so the text is always terminated.
    const int fd = ::open((task / "mem").c_str(), O_RDONLY);
    if (fd < 0) return {};
    char text[4097] = {};
    const ssize_t n =
        ::pread(fd, text, sizeof text - 1, static_cast<off_t>(std::stoul(address, nullptr, 16)));
    ::close(fd);
    return n > 0 ? std::string(text) : std::string();
}

// True when the stopped task is at the hold: a rename or link that names a
// file like the target, or a flush of a file beside the target (its
// temporary file) or of a whole file system. x86-64 numbers.
bool AtHold(const fs::path& task, const Hold& hold) {
    const std::vector<std::string> w = SyscallWords(task);
    // A running task shows the single word "running", and one blocked outside a call shows just
    // three words; neither is at a hold.
    if (w.size() < 6) return false;
    long number = -1;
    try {
        number = std::stol(w[0]);
    } catch (...) {
        return false;
    }
    const std::string leaf = hold.target.filename().string();
    if (hold.point == HoldPoint::Placement) {
        // rename and link take (old, new); renameat, linkat and renameat2
        // (dirfd, old, dirfd, new, ...).
        const int newName = number == 82 || number == 86                      ? 2
                            : number == 264 || number == 265 || number == 316 ? 4
                                                                              : 0;
        // Word 0 is the call's number, so argument n is word n. Just the last path component is
        // compared, because the argument may be relative to a folder descriptor.
        return newName != 0 && fs::path(StringAt(task, w[newName])).filename() == leaf;
    }
    if (number == 306) return true;                 // syncfs
    if (number != 74 && number != 75) return false; // fsync, fdatasync
    std::error_code ec;
    // The descriptor is printed in hexadecimal: 0xb leads to the link fd/11, which names the open
    // file.
    const fs::path file =
        fs::read_symlink(task / "fd" / std::to_string(std::stol(w[1], nullptr, 16)), ec);
    // A flush of the folder itself does not match, since its parent is one level higher.
    return !ec && file.parent_path() == hold.target.parent_path() && file != hold.target;
}

} // namespace

// Polls each thread of the program about every millisecond, so the injected delay must last well
// beyond that to be noticed. False means that the limit passed or the child ended first.
bool TracedChild::WaitHeld(const Hold& hold, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until && !child_.ended()) {
        if (const int pid = ProgramPid(); pid > 0) {
            std::error_code ec;
            for (const auto& task :
                 fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
                if (AtHold(task.path(), hold)) return true;
        }
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

TracedRun TracedChild::Wait() {
    TracedRun r;
    // The trace is complete once strace has ended, so waiting comes before reading.
    r.outcome = child_.wait();
    r.text = ReadFile(traceFile_);
    r.trace = ParseTrace(r.text, folder_);
    return r;
}

// The probe run must make its calls in the same order as the later run, because the hold is found
// by counting. On failure `why` is set and `strace` stays empty. `target` is not filled in here,
// yet AtHold needs it.
Hold HoldAt(HoldPoint point, const WritePath& p, const Options& o, const fs::path& probe,
            std::chrono::microseconds delay) {
    const Layout l = p.layOut(probe, o);
    const TracedRun r = RunTraced(l);
    Hold hold;
    hold.point = point;
    const std::string target = (l.command.folder / l.targets.front().name).string();
    const std::vector<Placement> placements = Placements(r.trace);
    const Placement* place = nullptr;
    for (const Placement& candidate : placements)
        if (candidate.to == target && place == nullptr) place = &candidate;
    if (place == nullptr) {
        hold.why = "a traced run did not put " + target + " in place: " + r.outcome.describe();
        return hold;
    }
    const Call* held = place->call;
    if (point == HoldPoint::Flush) {
        const Call* flush = nullptr;
        // Stops at the placement and keeps overwriting `flush`, so the last matching flush before
        // it wins: one of the file about to be moved, or a syncfs.
        for (const Call& c : r.trace.calls) {
            if (&c == place->call) break;
            const bool ofFile = (c.name == "fsync" || c.name == "fdatasync") && !c.args.empty() &&
                                DecodeArg(c.args[0]) == place->from;
            if (ofFile || c.name == "syncfs") flush = &c;
        }
        // Without such a flush the hold moves to the placement, so callers should go by hold.point
        // and not by the point they asked for.
        if (flush != nullptr)
            held = flush;
        else
            hold.point = HoldPoint::Placement;
    }
    // Counts calls of the same name by the same thread, up to and including the held one. For
    // fsync, write, fsync with the second fsync held, `when` is 2, and a delay of 5000 gives
    // "inject=fsync:delay_enter=5000:when=2".
    int when = 0;
    for (const Call& c : r.trace.calls) {
        if (c.tid == held->tid && c.name == held->name) ++when;
        if (&c == held) break;
    }
    hold.syscall = held->name;
    hold.strace = {"-e", "inject=" + held->name + ":delay_enter=" + std::to_string(delay.count()) +
                             ":when=" + std::to_string(when)};
    return hold;
}

std::set<std::string> TargetLeaves(const Layout& l) {
    std::set<std::string> leaves;
    for (const Target& t : l.targets)
        leaves.insert(fs::path(t.name).filename().string());
    return leaves;
}

// Waits until the process catches or blocks `sig`, so that sending it no longer triggers the
// default action at once. The kernel's masks are hexadecimal with signal 1 in bit 0: SIGTERM, 15,
// is bit 14, or 0x4000. A process that is gone has no status file, so the wait runs to its limit
// and gives false.
bool WaitUntilHandled(int pid, int sig, std::chrono::microseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    const unsigned long long bit = 1ull << (sig - 1);
    while (std::chrono::steady_clock::now() < until) {
        // Opened anew in each round to get the current masks.
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if ((line.rfind("SigCgt:", 0) == 0 || line.rfind("SigBlk:", 0) == 0) &&
                (std::stoull(line.substr(7), nullptr, 16) & bit))
                return true;
        std::this_thread::sleep_for(200us);
    }
    return false;
}

} // namespace contract
