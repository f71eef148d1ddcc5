// The map tool's file layer against real files, in the process: names of
// temporary files that fit beside the longest name, the names the clean-up
// takes for its own, the lock that keeps two runs apart, the check right
// before the rename, links followed once, permissions and hard links of a
// replaced file, read-only files, and what an interrupt leaves behind.
#include "host/ownfiles.h"
#include "host/safewrite.h"
#include "host/tempnames.h"
#include "host/utf8.h"
#include "host/writetarget.h"

#include "host_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace seedwright::host;
using seedwright::host_test::TempFolder;

namespace {

// No process has this id: it is above the largest a system gives out.
constexpr unsigned long kGone = 2147483646;

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace

// ---- temporary names -----------------------------------------------------------

TEST(TemporaryNames, FitBesideTheLongestNameAndKeepWholeCharacters) {
    struct Case {
        const char* what;
        std::string target; // UTF-8
        int attempt;
        std::string_view suffix;
        std::string expected;
    };
    const std::string part(kPartSuffix), copy(kCopySuffix);
    std::vector<Case> cases{
        {"a short name", "map.scn", 1, kPartSuffix, "map.scn.4711.seedwright-part"},
        {"a later attempt", "map.scn", 3, kCopySuffix, "map.scn.4711-3.tmp"},
        {"250 bytes, cut", std::string(246, 'a') + ".scn", 1, kPartSuffix,
         std::string(234, 'a') + ".4711" + part},
        {"255 bytes, cut", std::string(251, 'a') + ".scn", 2, kCopySuffix,
         std::string(244, 'a') + ".4711-2" + copy},
        {"just fits", std::string(234, 'b'), 1, kPartSuffix,
         std::string(234, 'b') + ".4711" + part},
    };
#ifdef _WIN32
    // 255 UTF-16 units; a character outside the first plane takes two, and
    // the name is never cut between them.
    const std::string face = "\xF0\x9F\x98\x80";
    // Built by appending (GCC 12 warns wrongly on "a" + text).
    std::string target(1, 'a'), expected(1, 'a');
    target += repeated(face, 127);
    expected += repeated(face, 115);
    expected += ".4711-2";
    expected += part;
    cases.push_back({"cut before a pair of surrogates", target, 2, kPartSuffix, expected});
#else
    // 255 bytes; the euro sign takes three, and the name is never cut
    // inside one.
    const std::string euro = "\xE2\x82\xAC";
    cases.push_back({"cut before a three-byte character", repeated(euro, 85), 2, kPartSuffix,
                     repeated(euro, 77) + ".4711-2" + part});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path name = temporaryName(pathFromUtf8(c.target), 4711, c.attempt, c.suffix);
        EXPECT_LE(name.native().size(), kMaxNameLength);
        const std::string text = utf8FromPath(name);
        EXPECT_TRUE(seedwright::utf8::decode(text).has_value()) << "whole characters only";
        EXPECT_EQ(text, c.expected);
    }
}

TEST(TemporaryNames, PartFilesAreToldFromEveryOtherName) {
    struct Case {
        std::string name;
        std::optional<unsigned long> process;
    };
    const Case cases[] = {
        {"Arena.scn.4711.seedwright-part", 4711},
        {"Arena.scn.4711-2.seedwright-part", 4711},
        {"a.b.c.99.seedwright-part", 99},
        {"Arena.scn.part", std::nullopt},
        {"Arena.scn.part2", std::nullopt},
        {"Shared_Map.scn.part", std::nullopt},
        {"Arena.scn.tmp", std::nullopt},
        {"Arena.scn.4711.tmp", std::nullopt},
        {"Arena.scn.seedwright-part", std::nullopt},
        {".4711.seedwright-part", std::nullopt},
        {"Arena.scn.47a1.seedwright-part", std::nullopt},
        {"Arena.scn.4711-.seedwright-part", std::nullopt},
        {"Arena.scn.4711-x.seedwright-part", std::nullopt},
        {"Arena.scn.4711.seedwright-partx", std::nullopt},
        {"Arena.scn.4711.Seedwright-part", std::nullopt},
        {"Arena.scn.0.seedwright-part", std::nullopt},
        {"Arena.scn.99999999999.seedwright-part", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(partFileProcess(c.name), c.process);
    }
    const std::string longName = std::string(250, 'a') + ".scn";
    const std::string cutPart =
        utf8FromPath(temporaryName(pathFromUtf8(longName), 12, 1, kPartSuffix));
    EXPECT_TRUE(partFileFor("Arena.scn.4711.seedwright-part", "Arena.scn"));
    EXPECT_TRUE(partFileFor("Arena.scn.4711-3.seedwright-part", "Arena.scn"));
    EXPECT_TRUE(partFileFor(cutPart, longName));
    EXPECT_FALSE(partFileFor("Arena.scn.4711.seedwright-part", "Arena.sc"));
    EXPECT_FALSE(partFileFor("Arena.scn.4711.seedwright-part", "Arena.scn.bak"));
    EXPECT_FALSE(partFileFor("Arena.scn.part", "Arena.scn"));
}

TEST(TemporaryNames, OnlyAnEndedProcessIsGone) {
    EXPECT_FALSE(processGone(currentProcessId()));
    EXPECT_TRUE(processGone(kGone));
#ifndef _WIN32
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(processGone(static_cast<unsigned long>(child)));
    EXPECT_FALSE(processGone(static_cast<unsigned long>(::getppid())));
#endif
}

// ---- one target, two runs ----------------------------------------------------------

using FileSafety = TempFolder;

namespace {

// The whole of an open file, read by offset.
std::string contentOf(HostFile& file) {
    const auto info = file.info();
    if (!info) return "(cannot be read)";
    std::string bytes(static_cast<std::size_t>(info->size), '\0');
    std::int64_t got = 0;
    if (!file.readAt(0, bytes.data(), static_cast<std::int64_t>(bytes.size()), got))
        return "(cannot be read)";
    return bytes;
}

// A finished part file for `target` holding `bytes`.
void finishedPart(const WriteTarget& target, TempFile& part, const std::string& bytes) {
    ASSERT_FALSE(part.create(target.folder(), target.name(), TempFile::Kind::Part));
    ASSERT_TRUE(part.file().write(bytes.data(), bytes.size()));
}

} // namespace

// While one run holds the file, a second one waits; once the first has put
// its file in place, the second locks that one (the name leads there now)
// and reads the first run's bytes. A run that cannot wait long enough is
// refused.
TEST_F(FileSafety, ASecondRunWaitsForTheFirstAndWorksOnItsResult) {
    const fs::path file = write("map.scn", "first version");
    WriteTarget first;
    ASSERT_FALSE(first.resolve(file));
    std::error_code ec;
    ASSERT_EQ(first.lock(kLockWait, ec), WriteTarget::Lock::Held) << ec.message();

    WriteTarget impatient;
    ASSERT_FALSE(impatient.resolve(file));
    EXPECT_EQ(impatient.lock(std::chrono::milliseconds(50), ec), WriteTarget::Lock::Busy);

    WriteTarget second;
    ASSERT_FALSE(second.resolve(file));
    WriteTarget::Lock got = WriteTarget::Lock::Failed;
    std::string seen;
    std::thread waiting([&] {
        std::error_code error;
        got = second.lock(std::chrono::seconds(30), error);
        if (HostFile* locked = second.file()) seen = contentOf(*locked);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    TempFile part;
    finishedPart(first, part, "second version");
    const PutResult put = putInPlace(part, first);
    waiting.join();
    EXPECT_TRUE(put.done()) << put.error.message();
    EXPECT_EQ(got, WriteTarget::Lock::Held);
    EXPECT_EQ(seen, "second version");
    EXPECT_EQ(second.found().identity, *fileIdentity(file));
    EXPECT_EQ(entries(), std::vector<std::string>{"map.scn"});
}

// Right before the rename the target must still be the file found when the
// write began (the same file, size and time): whatever another program did
// to it meanwhile, the write is refused, the target stays as the other
// program left it, and the part is still there for the caller to remove.
TEST_F(FileSafety, TheLastCheckRefusesATargetChangedByAnotherProgram) {
    struct Case {
        const char* what;
        bool existed;
        std::function<void(const fs::path&)> change;
        PutResult::Outcome outcome;
        bool stillSame = true; // the caller's own check
    };
    std::vector<Case> cases{
        {"rewritten in place", true,
         [](const fs::path& p) { std::ofstream(p, std::ios::binary) << "another program's"; },
         PutResult::Outcome::Changed},
        {"made while it was missing", false,
         [](const fs::path& p) { std::ofstream(p, std::ios::binary) << "another program's"; },
         PutResult::Outcome::Failed},
        {"the caller's own check", true, [](const fs::path&) {}, PutResult::Outcome::Changed,
         false},
    };
#ifndef _WIN32
    // Windows refuses to replace or remove a file that a run holds open.
    cases.push_back({"replaced by another file", true,
                     [](const fs::path& p) {
                         std::ofstream(p.string() + ".theirs", std::ios::binary)
                             << "another program's";
                         fs::rename(p.string() + ".theirs", p);
                     },
                     PutResult::Outcome::Changed});
    cases.push_back(
        {"removed", true, [](const fs::path& p) { fs::remove(p); }, PutResult::Outcome::Changed});
    cases.push_back({"a link to another file put in its place", true,
                     [](const fs::path& p) {
                         fs::create_symlink("victim", p.string() + ".link");
                         fs::rename(p.string() + ".link", p);
                     },
                     PutResult::Outcome::Changed});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root);
        fs::create_directories(root);
        write("victim", "the victim's own bytes");
        const fs::path file = root / "map.scn";
        if (c.existed) write("map.scn", "old");
        WriteTarget target;
        ASSERT_FALSE(target.resolve(file));
        std::error_code ec;
        target.lock(kLockWait, ec);
        TempFile part;
        finishedPart(target, part, "the run's new bytes");
        c.change(file);
        const std::string left = fs::exists(file) ? read(file) : "(none)";
        const PutResult put = putInPlace(part, target, [&] { return c.stillSame; });
        EXPECT_EQ(put.outcome, c.outcome);
        EXPECT_FALSE(put.placed());
        EXPECT_EQ(fs::exists(file) ? read(file) : "(none)", left);
        EXPECT_EQ(read(root / "victim"), "the victim's own bytes");
        EXPECT_EQ(read(part.path()), "the run's new bytes");
    }
}

// A link at the target's name is followed once, when the write starts: its
// file gets the bytes and the link stays a link.
TEST_F(FileSafety, ALinkIsFollowedOnceWhenTheWriteStarts) {
    fs::create_directories(root / "real");
    write("real/target.scn", "old");
    std::error_code ec;
    fs::create_symlink(fs::path("real") / "target.scn", root / "link.scn", ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    WriteTarget target;
    ASSERT_FALSE(target.resolve(root / "link.scn"));
    EXPECT_TRUE(target.followedLink());
    EXPECT_EQ(target.name(), fs::path("target.scn"));
    EXPECT_EQ(target.folder().identity(), fileIdentity(root / "real"));
    ASSERT_TRUE(writeFileReplacing(root / "link.scn", "new").ok);
    EXPECT_TRUE(fs::is_symlink(root / "link.scn"));
    EXPECT_EQ(read(root / "real" / "target.scn"), "new");
    EXPECT_EQ(entries(), (std::vector<std::string>{"link.scn", "real"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "real"), fs::directory_iterator()), 1);
}

// ---- what a replaced file keeps ----------------------------------------------------

#ifndef _WIN32
// Mode bits, and owner and group where the process may set them (as root:
// another user's file stays that user's, set-id bits and all).
TEST_F(FileSafety, AReplacedFileKeepsItsPermissions) {
    struct Case {
        const char* what;
        mode_t mode;
        bool otherOwner;
    };
    std::vector<Case> cases{{"private", 0600, false},
                            {"shared with the group", 0664, false},
                            {"read by the group", 0640, false},
                            {"executable", 0751, false}};
    if (::geteuid() == 0) {
        cases.push_back({"another user's", 0644, true});
        cases.push_back({"another user's, set-group-id", 02775, true});
    }
    const fs::path source = write("source.scn", "new bytes");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool copy : {false, true}) {
            const fs::path file = write("map.scn", "old");
            if (c.otherOwner) {
                ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
            }
            ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
            const FileResult r =
                copy ? copyFileExact(source, file) : writeFileReplacing(file, "new bytes");
            ASSERT_TRUE(r.ok) << r.reason;
            EXPECT_EQ(read(file), "new bytes");
            struct stat st {};
            ASSERT_EQ(::stat(file.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.mode);
            if (c.otherOwner) {
                EXPECT_EQ(st.st_uid, 65534u);
                EXPECT_EQ(st.st_gid, 65534u);
            } else {
                EXPECT_EQ(st.st_uid, ::geteuid());
            }
            fs::remove(file);
        }
    }
}

// Read-only is the system's answer or a mode without any write bit, so root
// is refused too.
TEST_F(FileSafety, AFileWithoutAnyWriteBitIsReadOnlyForRootToo) {
    const fs::path source = write("source.scn", "new bytes");
    for (const mode_t mode : {0444, 0400, 0555, 0000}) {
        SCOPED_TRACE(mode);
        const fs::path file = write("map.scn", "old");
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        EXPECT_EQ(whyNotReplaceable(file), std::optional<std::string>("it is read-only"));
        const FileResult written = writeFileReplacing(file, "new bytes");
        const FileResult copied = copyFileExact(source, file);
        EXPECT_FALSE(written.ok);
        EXPECT_FALSE(copied.ok);
        EXPECT_NE(copied.reason.find("it is read-only"), std::string::npos) << copied.reason;
        ::chmod(file.c_str(), 0600);
        EXPECT_EQ(read(file), "old");
        fs::remove(file);
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"source.scn"});
}
#else
TEST_F(FileSafety, AReplacedFileKeepsItsAttributes) {
    const DWORD kept =
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const fs::path file = write("map.scn", "old");
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), kept));
    // What the file system keeps of them (Wine drops some).
    const DWORD before = GetFileAttributesW(file.c_str()) & kept;
    ASSERT_NE(before & FILE_ATTRIBUTE_HIDDEN, 0u);
    ASSERT_TRUE(writeFileReplacing(file, "new bytes").ok);
    EXPECT_EQ(read(file), "new bytes");
    EXPECT_EQ(GetFileAttributesW(file.c_str()) & (kept | FILE_ATTRIBUTE_READONLY), before);
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FileSafety, AFileMarkedReadOnlyIsNeverReplaced) {
    const fs::path file = write("map.scn", "old");
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(whyNotReplaceable(file), std::optional<std::string>("it is read-only"));
    EXPECT_FALSE(writeFileReplacing(file, "new bytes").ok);
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(read(file), "old");
}
#endif

// A replaced file that has another name keeps its old bytes under that name:
// the name written gets the new ones.
TEST_F(FileSafety, HardLinksAreSplit) {
    const fs::path file = write("map.scn", "old");
    std::error_code ec;
    fs::create_hard_link(file, root / "other.scn", ec);
    if (ec) GTEST_SKIP() << "no hard links here: " << ec.message();
    ASSERT_TRUE(writeFileReplacing(file, "new").ok);
    EXPECT_EQ(read(file), "new");
    EXPECT_EQ(read(root / "other.scn"), "old");
    EXPECT_EQ(fs::hard_link_count(root / "other.scn"), 1u);
}

// Names of 250 and 255 bytes (the longest there is), new and replaced, by
// both writes: the part file's name is cut to fit beside them.
TEST_F(FileSafety, NamesOfTheLongestLengthCanBeWritten) {
    const fs::path source = write("source.scn", "copied bytes");
    for (const std::size_t length : {250u, 255u}) {
        SCOPED_TRACE(length);
        const fs::path file = root / (std::string(length - 4, 'n') + ".scn");
        const FileResult made = writeFileReplacing(file, "first");
        ASSERT_TRUE(made.ok) << made.reason;
        EXPECT_EQ(read(file), "first");
        const FileResult replaced = writeFileReplacing(file, "second");
        ASSERT_TRUE(replaced.ok) << replaced.reason;
        EXPECT_EQ(read(file), "second");
        const FileResult copied = copyFileExact(source, file);
        ASSERT_TRUE(copied.ok) << copied.reason;
        EXPECT_EQ(read(file), "copied bytes");
        EXPECT_EQ(entries(),
                  (std::vector<std::string>{utf8FromPath(file.filename()), "source.scn"}));
        fs::remove(file);
    }
}

// ---- interrupts ----------------------------------------------------------------------

#ifndef _WIN32
namespace {

// Runs `body` in a child process and returns its exit status (-1 when a
// signal ended it).
int inChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// SIGINT, SIGTERM and SIGHUP remove every temporary file of the run and end
// it with the status given; files of other names stay.
TEST_F(FileSafety, AnInterruptRemovesTheRunsOwnTemporaryFiles) {
    write("map.scn.tmp", "the user's own file");
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const int status = inChild([&] {
            installInterruptHandling(7, "");
            Folder folder;
            if (folder.open(root)) return 1;
            TempFile copy, part;
            if (copy.create(folder, "map.scn", TempFile::Kind::Copy) ||
                part.create(folder, "out.scn", TempFile::Kind::Part))
                return 2;
            if (!copy.file().write("half", 4) || !part.file().write("half", 4)) return 3;
            ::kill(::getpid(), signal);
            ::sleep(10);
            return 4;
        });
        EXPECT_EQ(status, 7);
        EXPECT_EQ(entries(), std::vector<std::string>{"map.scn.tmp"});
    }
}

// Once the run's last write is in place, an interrupt lets the run end as
// it would: the file stays written and the status is the run's own.
TEST_F(FileSafety, AfterTheLastWriteAnInterruptLetsTheRunEnd) {
    const fs::path file = write("map.scn", "old");
    const int status = inChild([&] {
        installInterruptHandling(7, "");
        lastWriteAhead();
        if (!writeFileReplacing(file, "new").ok) return 1;
        ::kill(::getpid(), SIGTERM);
        ::usleep(300000);
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read(file), "new");
    EXPECT_EQ(entries(), std::vector<std::string>{"map.scn"});
}

// A write past the file-size limit fails (EFBIG, said in words) instead of
// killing the program, and leaves no part file.
TEST_F(FileSafety, AWriteBeyondTheFileSizeLimitFailsInWords) {
    const fs::path file = write("map.scn", "old");
    const int status = inChild([&] {
        installInterruptHandling(7, "");
        const rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
        const FileResult r = writeFileReplacing(file, std::string(100000, 'x'));
        if (r.ok) return 2;
        return r.reason.find("the file is too large") != std::string::npos ? 0 : 3;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read(file), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"map.scn"});
}
#endif
