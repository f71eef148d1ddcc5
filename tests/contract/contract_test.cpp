// The file-safety contract, case by case, against every write path of the
// three programs (write_paths.h): each case is written once and runs for
// each path it applies to, by the path's command line, from outside.
#include "fixtures.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace contract {
namespace {

std::string PathName(const testing::TestParamInfo<WritePath>& info) {
    return info.param.name;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines)
        s += "\n  " + l;
    return s;
}

fs::path TargetPath(const Layout& l, const Target& t) {
    return l.command.folder / t.name;
}

// Sets a file's times to `age` ago, as a file left there earlier.
void MakeOld(const fs::path& p, std::chrono::seconds age) {
    timeval times[2];
    ::gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= static_cast<time_t>(age.count());
    times[1] = times[0];
    ASSERT_EQ(::lutimes(p.c_str(), times), 0) << p << ": " << std::strerror(errno);
}

// Puts the targets back as they were before the run (as a user retrying).
void Restore(const Layout& l) {
    for (const Target& t : l.targets) {
        std::error_code ec;
        if (t.oldBytes)
            WriteFile(TargetPath(l, t), *t.oldBytes);
        else
            fs::remove(TargetPath(l, t), ec);
    }
}

bool ValidUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80         ? 1
                              : (c >> 5) == 6  ? 2
                              : (c >> 4) == 14 ? 3
                              : (c >> 3) == 30 ? 4
                                               : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += n;
    }
    return true;
}

class WriteContract : public testing::TestWithParam<WritePath> {
  protected:
    const WritePath& path() const { return GetParam(); }
    Layout LayOut(const fs::path& folder, const Options& o = {}) const {
        return path().layOut(folder, o);
    }
    void RequireTracing() {
        if (const std::string why = TracingUnavailable(); !why.empty()) GTEST_SKIP() << why;
    }
    TestFolder folder_;
};

class ReplacingContract : public WriteContract {};

// --- 1 and 2: the bytes reach the disk before the name, the name before success

// The temporary file is flushed after its last write and before the rename
// or link that gives it the target's name, the target's folder is flushed
// after that and before the program exits with success, and the target's
// name is never opened for writing (so it never names a file being written).
TEST_P(WriteContract, FlushThenRenameThenFlushTheFolder) {
    RequireTracing();
    const Layout l = LayOut(folder_.path());
    const TracedRun r = RunTraced(l);
    ASSERT_TRUE(r.outcome.exitedWith(path().status.success)) << r.outcome.describe();
    ExpectAllNew(l, "the traced run");
    for (const Target& t : l.targets) {
        const std::string target = TargetPath(l, t).string();
        EXPECT_EQ(CheckFlushOrder(r.trace, target), "") << "trace:\n" << r.shown();
        const std::vector<std::string> direct = DirectWrites(r.trace, target);
        EXPECT_TRUE(direct.empty())
            << t.name << " was opened for writing by its own name:" << Joined(direct);
    }
    ExpectNothingElse(l, path(), r.trace.mainPid, "the traced run");
}

// --- 8: working files are private to each run

// Every file the run makes under a name in its folders carries the process
// id, so no two runs ever pass bytes through one file.
TEST_P(WriteContract, EveryFileItMakesCarriesItsProcessId) {
    RequireTracing();
    const Layout l = LayOut(folder_.path());
    const TracedRun r = RunTraced(l);
    ASSERT_TRUE(r.outcome.exitedWith(path().status.success)) << r.outcome.describe();
    std::vector<fs::path> folders = l.workingFolders;
    folders.push_back(l.command.folder);
    for (const std::string& made : CreatedFiles(r.trace)) {
        bool ours = false;
        for (const fs::path& f : folders) {
            const std::string prefix = f.string() + "/";
            ours = ours || made.rfind(prefix, 0) == 0;
        }
        if (!ours) continue;
        EXPECT_TRUE(path().ownTemporary(made, r.trace.mainPid))
            << "the run (pid " << r.trace.mainPid << ") made " << made
            << ", a name without its process id and its own marker " << path().marker;
    }
}

// --- 4: a replaced file keeps its permissions

struct Ownership {
    mode_t mode;
    bool nobody; // owner nobody, group nogroup (else root's)
};

TEST_P(ReplacingContract, KeepsModeOwnerAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the target another owner";
    const Ownership cases[] = {{0600, false}, {0664, false}, {0640, true}, {02664, true}};
    int trial = 0;
    for (const Ownership& c : cases) {
        const Layout l = LayOut(folder_.Fresh("case" + std::to_string(++trial)));
        const uid_t uid = c.nobody ? 65534 : 0;
        const gid_t gid = c.nobody ? 65534 : 0;
        for (const Target& t : l.targets) {
            ASSERT_EQ(::chown(TargetPath(l, t).c_str(), uid, gid), 0);
            ASSERT_EQ(::chmod(TargetPath(l, t).c_str(), c.mode), 0);
        }
        const Outcome o = RunCommand(l.command);
        char what[64];
        std::snprintf(what, sizeof what, "mode %04o, owner %u:%u", static_cast<unsigned>(c.mode),
                      uid, gid);
        ASSERT_TRUE(o.exitedWith(path().status.success)) << what << ": " << o.describe();
        ExpectAllNew(l, what);
        for (const Target& t : l.targets) {
            struct stat st {};
            ASSERT_EQ(::stat(TargetPath(l, t).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.mode) << what << ": " << t.name;
            EXPECT_EQ(st.st_uid, uid) << what << ": " << t.name;
            EXPECT_EQ(st.st_gid, gid) << what << ": " << t.name;
        }
    }
}

// --- 5: the target is resolved once, when the run starts

// A link in the target's place when the run starts is followed to its file:
// the file gets the new bytes, the link stays a link.
TEST_P(ReplacingContract, LinkInTheTargetsPlaceIsWrittenThrough) {
    const Layout l = LayOut(folder_.path());
    fs::create_directories(folder_.path() / "elsewhere");
    std::vector<fs::path> files;
    for (const Target& t : l.targets) {
        std::string flat = t.name;
        for (char& c : flat)
            if (c == '/') c = '_';
        const fs::path file = folder_.path() / "elsewhere" / flat;
        fs::rename(TargetPath(l, t), file);
        fs::create_symlink(file, TargetPath(l, t));
        files.push_back(file);
    }
    const Outcome o = RunCommand(l.command);
    ASSERT_TRUE(o.exitedWith(path().status.success)) << o.describe();
    for (std::size_t i = 0; i < l.targets.size(); ++i) {
        const fs::path link = TargetPath(l, l.targets[i]);
        EXPECT_TRUE(fs::is_symlink(link)) << link << " is no longer a link";
        EXPECT_EQ(fs::read_symlink(link), files[i]);
        EXPECT_TRUE(l.targets[i].isNew(ReadFile(files[i]))) << files[i] << " lacks the new bytes";
    }
    ExpectNothingElse(l, path(), o.pid, "through a link", [&](const std::string& name) {
        for (const fs::path& f : files)
            if (folder_.path() / name == f) return true;
        return false;
    });
}

// The name replaced by a link to another file between the flush of the
// temporary file and its rename (the program held 300 ms at that flush):
// the link's file is never written; a success means the name now holds the
// new bytes itself.
TEST_P(WriteContract, LinkSwappedInBeforeTheRenameIsNotFollowed) {
    RequireTracing();
    Hold hold = HoldAt(HoldPoint::Flush, path(), {}, folder_.Fresh("probe"), 300ms);
    ASSERT_TRUE(hold.why.empty()) << hold.why;
    const Layout l = LayOut(folder_.Fresh("run"));
    hold.target = TargetPath(l, l.targets.front());
    const fs::path victim = folder_.path() / "victim.txt";
    const std::string victimBytes = "a file nobody asked to change\n";
    WriteFile(victim, victimBytes);
    ::chmod(victim.c_str(), 0640);
    TracedChild run(l, hold.strace);
    ASSERT_TRUE(run.WaitHeld(hold, 30s))
        << "the program never reached the " << hold.syscall << " before its target's rename";
    // Targets a folder run has put in place already are left as they are.
    std::vector<Target> swapped;
    for (const Target& t : l.targets) {
        if (TargetHolds(l, t) == Held::New) continue;
        std::error_code ec;
        fs::remove(TargetPath(l, t), ec);
        fs::create_symlink(victim, TargetPath(l, t));
        swapped.push_back(t);
    }
    const TracedRun r = run.Wait();
    ASSERT_FALSE(r.outcome.timedOut) << r.outcome.describe();
    EXPECT_TRUE(ReadFile(victim) == victimBytes)
        << "the link's file was written: " << r.outcome.describe();
    struct stat st {};
    ASSERT_EQ(::stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    const Statuses& s = path().status;
    if (r.outcome.exitedWith(s.success)) {
        for (const Target& t : swapped) {
            EXPECT_FALSE(fs::is_symlink(TargetPath(l, t)))
                << "success reported, but " << t.name << " is still the link";
            EXPECT_EQ(TargetHolds(l, t), Held::New) << t.name;
        }
    } else {
        EXPECT_TRUE(r.outcome.exitedWith(s.refused) || r.outcome.exitedWith(s.writeFailure))
            << r.outcome.describe();
    }
    ExpectNothingElse(l, path(), r.trace.mainPid, "after the swap");
}

// --- 11: interrupts and kills at random moments

// The moments are drawn from a seeded generator (the seed is printed), each
// within a clean run's time, so most land while the program writes. The
// program must show that it takes the signal itself (/proc/PID/status: a
// handler, or the signal blocked for a thread that waits for it); the
// signal is sent no earlier than that, since before then the system's
// default action ends it.
class Moments {
  public:
    explicit Moments(const std::string& name) : seed_(std::hash<std::string>{}(name) % 100000) {
        std::printf("moments drawn with seed %u\n", seed_);
        rng_.seed(seed_);
    }
    std::chrono::microseconds Next(std::chrono::microseconds run) {
        std::uniform_real_distribution<double> d(0.05, 0.95);
        return std::chrono::microseconds(
            static_cast<long>(d(rng_) * static_cast<double>(run.count())));
    }

  private:
    unsigned seed_;
    std::mt19937 rng_;
};

// The shortest of three clean runs (the first one also warms the caches).
std::chrono::microseconds CleanRunTime(const WritePath& p, const TestFolder& folder) {
    std::chrono::microseconds shortest = std::chrono::hours(1);
    for (int run = 0; run < 3; ++run) {
        const Layout l = p.layOut(folder.Fresh("clean"), Large());
        const Outcome o = RunCommand(l.command);
        EXPECT_TRUE(o.exitedWith(p.status.success)) << "a clean run: " << o.describe();
        ExpectAllNew(l, "a clean run", o.exitedWith(p.status.success));
        shortest = std::min(shortest, o.took);
    }
    return shortest;
}

TEST_P(WriteContract, InterruptLeavesOldOrNewAndNothingElse) {
    const std::chrono::microseconds clean = CleanRunTime(path(), folder_);
    Moments moments(path().name + "interrupt");
    const Statuses& s = path().status;
    int trial = 0, interrupted = 0, finished = 0;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        for (int i = 0; i < 3; ++i) {
            const Layout l = LayOut(folder_.Fresh("t" + std::to_string(++trial)), Large());
            const auto at = moments.Next(clean);
            Child child(l.command);
            const auto begun = std::chrono::steady_clock::now();
            // Not before the program can take the signal: until its handler
            // is in place the system's default ends it.
            const bool caught = WaitUntilHandled(child.pid(), sig, clean);
            std::this_thread::sleep_until(begun + at);
            child.signal(sig);
            const Outcome o = child.wait();
            const std::string what =
                std::string(::sigabbrev_np(sig)) + " after " + std::to_string(at.count()) + " us";
            ASSERT_FALSE(o.timedOut) << what;
            EXPECT_TRUE(caught) << what << ": the program never took the signal itself";
            ExpectEachOldOrNew(l, what);
            bool allNew = true;
            for (const Target& t : l.targets)
                allNew = allNew && TargetHolds(l, t) == Held::New;
            interrupted += o.exitedWith(s.interrupted) ? 1 : 0;
            finished += o.exitedWith(s.success) ? 1 : 0;
            EXPECT_TRUE(o.exitedWith(s.interrupted) || (o.exitedWith(s.success) && allNew))
                << what << ": the documented status is " << s.interrupted << "; " << o.describe();
            ExpectNothingElse(l, path(), child.pid(), what);
        }
    }
    std::printf("%d runs interrupted, %d had finished first (a clean run takes %ld us)\n",
                interrupted, finished, static_cast<long>(clean.count()));
}

// A kill leaves the target old or new and nothing but the run's own
// temporary files; the next run succeeds and never takes a user's files
// that look like part files.
TEST_P(WriteContract, KillLeavesOldOrNewAndTheNextRunKeepsOthersFiles) {
    const std::chrono::microseconds clean = CleanRunTime(path(), folder_);
    Moments moments(path().name + "kill");
    for (int trial = 1; trial <= 4; ++trial) {
        const Layout l = LayOut(folder_.Fresh("t" + std::to_string(trial)), Large());
        std::map<std::string, std::string> planted;
        for (const Target& t : l.targets)
            for (const char* ending : {".part", ".part2"})
                planted[t.name + ending] = "a download in progress: " + t.name + ending;
        for (const auto& [name, bytes] : planted) {
            WriteFile(l.command.folder / name, bytes);
            MakeOld(l.command.folder / name, 120s);
        }
        const auto at = moments.Next(clean);
        Child child(l.command);
        std::this_thread::sleep_for(at);
        child.signal(SIGKILL);
        const Outcome o = child.wait();
        const std::string what = "SIGKILL after " + std::to_string(at.count()) + " us";
        ExpectEachOldOrNew(l, what);
        Layout withPlanted = l;
        for (const auto& [name, bytes] : planted)
            withPlanted.keep[name] = bytes;
        const int killed = child.pid();
        ExpectNothingElse(withPlanted, path(), killed, what, [&](const std::string& name) {
            return path().ownTemporary(name, killed);
        });

        Restore(l);
        const Outcome next = RunCommand(l.command);
        EXPECT_TRUE(next.exitedWith(path().status.success))
            << what << ", the next run: " << next.describe();
        ExpectAllNew(l, what + ", the next run", next.exitedWith(path().status.success));
        ExpectNothingElse(
            withPlanted, path(), next.pid, what + ", the next run",
            [&](const std::string& name) { return path().ownTemporary(name, killed); });
    }
}

// --- 3: every write, flush and close checked

// Over `ulimit -f`: the write fails with EFBIG (SIGXFSZ ignored), reported in
// words with the documented write-failure status; nothing is left.
TEST_P(WriteContract, FileSizeLimitIsAWriteFailure) {
    Layout l = LayOut(folder_.path());
    std::size_t smallest = SIZE_MAX;
    for (const Target& t : l.targets)
        smallest = std::min(smallest, t.newSize);
    l.command.fileSizeLimit = smallest / 2;
    const Outcome o = RunCommand(l.command);
    ExpectWriteFailure(o, l, path(), "over the size limit");
    ExpectAllOld(l, "over the size limit");
    ExpectNothingElse(l, path(), o.pid, "over the size limit");
}

// A flush that fails (fsync, fdatasync and syncfs all give EIO): the
// documented write-failure status, the target as it was, nothing left.
TEST_P(WriteContract, FailedFlushIsAWriteFailure) {
    RequireTracing();
    const Layout l = LayOut(folder_.path());
    const TracedRun r = RunTraced(l, {"-e", "inject=fsync,fdatasync,syncfs:error=EIO"});
    ExpectWriteFailure(r.outcome, l, path(), "with every flush failing");
    ExpectAllOld(l, "with every flush failing");
    ExpectNothingElse(l, path(), r.trace.mainPid, "with every flush failing");
}

// --- 7: temporary names fit beside any name the file system allows

// Target names of 250 and 255 bytes, and one of 255 bytes of two-byte
// characters (a temporary name cut in the middle of one would not be
// UTF-8): written, and every temporary name is at most 255 bytes.
TEST_P(WriteContract, LongestNamesAreWritten) {
    RequireTracing();
    const std::string ending = fs::path(LayOut(folder_.Fresh("probe")).targets[0].name).extension();
    struct Case {
        std::size_t bytes;
        bool twoByte;
    };
    int trial = 0;
    for (const Case c : {Case{250, false}, Case{255, false}, Case{255, true}}) {
        std::string name;
        while (name.size() + ending.size() < c.bytes)
            name += c.twoByte && name.size() + ending.size() + 2 <= c.bytes ? "\xc3\xa9" : "x";
        name += ending;
        const std::string what =
            std::to_string(c.bytes) + "-byte name" + (c.twoByte ? " of é" : "");
        const Layout l = LayOut(folder_.Fresh("n" + std::to_string(++trial)), Named(name));
        const TracedRun r = RunTraced(l);
        EXPECT_TRUE(r.outcome.exitedWith(path().status.success))
            << what << ": " << r.outcome.describe();
        ExpectAllNew(l, what, r.outcome.exitedWith(path().status.success));
        for (const std::string& made : CreatedFiles(r.trace)) {
            const std::string leaf = fs::path(made).filename().string();
            EXPECT_LE(leaf.size(), 255u) << what << ": " << made;
            EXPECT_TRUE(ValidUtf8(leaf))
                << what << ": a temporary name cut inside a character: " << made;
        }
        ExpectNothingElse(l, path(), r.trace.mainPid, what);
    }
}

// --- 12: a read-only target is refused, also for root

TEST_P(ReplacingContract, ReadOnlyTargetIsRefused) {
    int trial = 0;
    for (mode_t mode : {0444, 0400, 0555}) {
        const Layout l = LayOut(folder_.Fresh("m" + std::to_string(++trial)));
        for (const Target& t : l.targets)
            ASSERT_EQ(::chmod(TargetPath(l, t).c_str(), mode), 0);
        const Outcome o = RunCommand(l.command);
        char what[32];
        std::snprintf(what, sizeof what, "mode %04o", static_cast<unsigned>(mode));
        EXPECT_TRUE(o.exitedWith(path().status.refused))
            << what << ": the documented refusal is " << path().status.refused << "; "
            << o.describe();
        ExpectAllOld(l, what);
        for (const Target& t : l.targets) {
            struct stat st {};
            ASSERT_EQ(::stat(TargetPath(l, t).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, mode) << what;
        }
        ExpectNothingElse(l, path(), o.pid, what);
    }
}

// --- 6: hard links are split

// A replaced file with a second hard link: the name written gets the new
// bytes, the other name keeps the old ones.
TEST_P(ReplacingContract, HardLinksAreSplit) {
    const Layout l = LayOut(folder_.path());
    for (const Target& t : l.targets)
        fs::create_hard_link(TargetPath(l, t), TargetPath(l, t).string() + ".twin");
    const Outcome o = RunCommand(l.command);
    ASSERT_TRUE(o.exitedWith(path().status.success)) << o.describe();
    ExpectAllNew(l, "with a second link");
    for (const Target& t : l.targets) {
        const fs::path twin = TargetPath(l, t).string() + ".twin";
        EXPECT_EQ(ReadFile(twin), *t.oldBytes) << twin << " does not keep the old bytes";
        EXPECT_EQ(fs::hard_link_count(twin), 1u);
        EXPECT_EQ(fs::hard_link_count(TargetPath(l, t)), 1u);
    }
    ExpectNothingElse(l, path(), o.pid, "with a second link", [](const std::string& name) {
        return name.size() > 5 && name.compare(name.size() - 5, 5, ".twin") == 0;
    });
}

// --- 10: clean-up removes only provably own files

// Files beside the target that only look like leftovers, all two minutes
// old: a download's part files, a ".tmp", one with the program's marker and
// a live process id (this test's), one with a dead process id but another
// marker. A successful run leaves every one as it was.
TEST_P(WriteContract, RunKeepsFilesItDidNotMake) {
    const Layout l = LayOut(folder_.path());
    const std::string live = std::to_string(::getpid());
    const std::string dead = std::to_string(DeadPid());
    std::map<std::string, std::string> planted;
    for (const Target& t : l.targets)
        for (const std::string& ending :
             {std::string(".part"), std::string(".part2"), std::string(".tmp"),
              "." + live + path().marker, "." + live + ".tmp", "." + dead + ".part",
              ".part" + dead})
            planted[t.name + ending] = "not this run's: " + ending;
    for (const auto& [name, bytes] : planted) {
        WriteFile(l.command.folder / name, bytes);
        MakeOld(l.command.folder / name, 120s);
    }
    const Outcome o = RunCommand(l.command);
    ASSERT_TRUE(o.exitedWith(path().status.success)) << o.describe();
    ExpectAllNew(l, "beside files that look like leftovers");
    for (const auto& [name, bytes] : planted)
        EXPECT_EQ(ReadFile(l.command.folder / name), bytes) << name << " was removed or changed";
}

INSTANTIATE_TEST_SUITE_P(Paths, WriteContract, testing::ValuesIn(AllWritePaths()), PathName);
INSTANTIATE_TEST_SUITE_P(Paths, ReplacingContract, testing::ValuesIn(ReplacingWritePaths()),
                         PathName);

// --- the statuses and the hard-link rule are documented

struct Help {
    std::string program;
    std::vector<std::string> phrases;
};

std::vector<Help> Helps() {
    std::vector<Help> helps;
    for (const WritePath& p : AllWritePaths()) {
        if (p.program.empty()) continue;
        bool seen = false;
        for (const Help& h : helps)
            seen = seen || h.program == p.program;
        if (!seen) helps.push_back({p.program, p.helpPhrases});
    }
    return helps;
}

void PrintTo(const Help& h, std::ostream* os) {
    *os << h.program;
}

class Documented : public testing::TestWithParam<Help> {};

TEST_P(Documented, HelpGivesTheStatusesAndTheHardLinkRule) {
    Command c;
    c.argv = {Program(GetParam().program).string(), "--help"};
    c.folder = fs::temp_directory_path();
    const Outcome o = RunCommand(c);
    ASSERT_TRUE(o.exitedWith(0)) << o.describe();
    auto lower = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string help = lower(o.out + o.err);
    for (const std::string& phrase : GetParam().phrases)
        EXPECT_NE(help.find(lower(phrase)), std::string::npos)
            << "--help does not say \"" << phrase << "\":\n"
            << o.out;
}

INSTANTIATE_TEST_SUITE_P(Programs, Documented, testing::ValuesIn(Helps()),
                         [](const testing::TestParamInfo<Help>& info) {
                             std::string n;
                             for (char c : info.param.program)
                                 if (std::isalnum(static_cast<unsigned char>(c))) n += c;
                             return n;
                         });

// --- 14: folder runs keep their open files bounded

TEST(FolderRuns, WorkUnderALowOpenFileLimit) {
    struct Case {
        const char* path;
        rlim_t limit;
    };
    TestFolder folder;
    int trial = 0;
    for (const Case c : {Case{"PellwickFolder", 64}, Case{"PellwickFolderForce", 64},
                         Case{"PellwickFolderForce", 256}}) {
        const WritePath& p = FindWritePath(c.path);
        Layout l = p.layOut(folder.Fresh("c" + std::to_string(++trial)), Many(300));
        l.command.openFileLimit = c.limit;
        const Outcome o = RunCommand(l.command);
        const std::string what = std::string(c.path) + " at ulimit -n " + std::to_string(c.limit);
        EXPECT_TRUE(o.exitedWith(0)) << what << ": " << o.describe();
        ExpectAllNew(l, what, o.exitedWith(0));
        ExpectNothingElse(l, p, o.pid, what);
    }
}

} // namespace
} // namespace contract
