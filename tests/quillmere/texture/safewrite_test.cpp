// The studio's one way of writing a file (files.h), from the inside: what
// happens when another program or another run of ours meets a write half
// way, how long names are, what a replaced file keeps, what the clean-up
// removes, and what an interrupt or the file size limit leaves behind.

#include "texture/files.h"
#include "texture_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace quillmere;
using namespace quillmere::testsupport;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> entriesOf(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Writes `bytes` to `target` in two halves, running `meanwhile` between them
// (another program at work while the write is under way).
files::Status writeInterrupted(const fs::path& target, const Bytes& bytes,
                               const std::function<void()>& meanwhile) {
    return files::writeStreamed(target, [&](const files::Sink& sink) {
        const std::size_t half = bytes.size() / 2;
        if (files::Status s = sink(bytes.data(), half); !s) return s;
        meanwhile();
        return sink(bytes.data() + half, bytes.size() - half);
    });
}

#ifndef _WIN32
// The id of a process that has ended (a child that exited at once).
unsigned long endedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<unsigned long>(child);
}
#endif

} // namespace

// A name as long as the file system allows (255 bytes) is written, new and
// replaced: the part file's name is cut so that it fits beside it, never in
// the middle of a character.
TEST(SafeWrite, TheLongestNamesAreWrittenAndTheirPartNamesFit) {
    TempFolder dir;
    std::vector<std::string> names = {std::string(246, 'a') + ".tga",
                                      std::string(251, 'b') + ".tga"};
#ifndef _WIN32
    // Two- and three-byte characters up to the limit.
    std::string accents, han;
    while (accents.size() + 2 <= 250)
        accents += "\xC3\xA9"; // e with an acute accent
    while (han.size() + 3 <= 251)
        han += "\xE4\xB8\xAD";
    names.push_back(accents + ".sst");
    names.push_back(han + ".tga");
#endif
    for (const std::string& name : names) {
        SCOPED_TRACE(std::to_string(name.size()) + " bytes");
        const fs::path target = dir / name;
        ASSERT_TRUE(files::writeAll(target, text("new file"))) << "a new file";
        const files::Status replaced = files::writeAll(target, text("replaced"));
        EXPECT_TRUE(replaced) << replaced.message;
        EXPECT_EQ(readBytes(target), text("replaced"));
        EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{name}) << "no part file left";
        fs::remove(target);

#ifndef _WIN32
        const std::string part = files::privateName(target).filename().native();
        EXPECT_LE(part.size(), 255u);
        EXPECT_TRUE(files::isOwnPrivateName(part)) << part;
        const std::size_t kept = part.find(".quillmere-part");
        const std::size_t idAt = part.rfind('.', kept - 1);
        ASSERT_NE(idAt, std::string::npos);
        // What is kept of the name is its start, cut before a character.
        EXPECT_EQ(name.compare(0, idAt, part, 0, idAt), 0) << part;
        if (idAt < name.size()) {
            EXPECT_NE(static_cast<unsigned char>(name[idAt]) & 0xC0, 0x80) << part;
        }
#endif
    }
}

// Another program that changes, replaces or makes the target while our
// write is under way keeps what it wrote: the write is refused right before
// its rename, says why, and leaves no part file. A link put in the target's
// place is never followed: the file it leads to stays as it was.
TEST(SafeWrite, AnotherProgramsChangeDuringTheWriteIsKept) {
    struct Case {
        const char* what;
        bool existed; // the target existed before the write
        // Links (a player may not make them on Windows), or a rename over a
        // file that is open (Windows refuses it): not on Windows.
        bool posixOnly;
        std::function<void(const fs::path&)> meddle; // what the other program does
        std::string says;                            // the refusal
        std::function<void(const fs::path&)> check;  // what must hold afterwards
    };
    const std::string changed = "another program changed or replaced it meanwhile";
    const std::string made = "another program made a file of that name meanwhile";
    const Case cases[] = {
        {"changed in place", true, false,
         [](const fs::path& t) { writeBytes(t, text("theirs, longer than before")); }, changed,
         [](const fs::path& t) { EXPECT_EQ(readBytes(t), text("theirs, longer than before")); }},
        {"replaced by a rename", true, true,
         [](const fs::path& t) {
             writeBytes(t.parent_path() / "theirs", text("theirs"));
             fs::rename(t.parent_path() / "theirs", t);
         },
         changed, [](const fs::path& t) { EXPECT_EQ(readBytes(t), text("theirs")); }},
        {"replaced by a link", true, true,
         [](const fs::path& t) {
             fs::remove(t);
             fs::create_symlink(t.parent_path() / "victim", t);
         },
         changed,
         [](const fs::path& t) {
             EXPECT_TRUE(fs::is_symlink(t));
             EXPECT_EQ(readBytes(t.parent_path() / "victim"), text("victim"));
         }},
        {"made while a new file was written", false, false,
         [](const fs::path& t) { writeBytes(t, text("theirs")); }, made,
         [](const fs::path& t) { EXPECT_EQ(readBytes(t), text("theirs")); }},
        {"a link made while a new file was written", false, true,
         [](const fs::path& t) { fs::create_symlink(t.parent_path() / "victim", t); }, made,
         [](const fs::path& t) {
             EXPECT_TRUE(fs::is_symlink(t));
             EXPECT_EQ(readBytes(t.parent_path() / "victim"), text("victim"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
#ifdef _WIN32
        if (c.posixOnly) continue;
#endif
        TempFolder dir;
        const fs::path target = dir / "out.tga";
        writeBytes(dir / "victim", text("victim"));
        if (c.existed) writeBytes(target, text("old"));
        const files::Status s =
            writeInterrupted(target, text("our new bytes"), [&] { c.meddle(target); });
        EXPECT_FALSE(s);
        EXPECT_EQ(s.message, "Cannot write " + files::displayPath(target) + ": " + c.says +
                                 ". It was left as " +
                                 (c.existed ? "that program wrote it." : "it is."));
        c.check(target);
        EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"out.tga", "victim"}));
    }
}

// Two of our writes of one file take turns: the second waits while the first
// holds the file, then replaces what the first wrote; nothing is lost and
// both say what happened.
TEST(SafeWrite, OurOwnRunsOnOneFileTakeTurns) {
    TempFolder dir;
    const fs::path target = dir / "shared.tai";
    writeBytes(target, text("old"));
    std::optional<files::TargetHold> first(std::in_place);
    ASSERT_TRUE(first->take(target));
    std::atomic<bool> secondDone{false};
    files::Status second;
    std::thread other([&] {
        second = files::writeAll(target, text("second"));
        secondDone = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(secondDone) << "the second write waits for the first";
    EXPECT_EQ(readBytes(target), text("old"));
    ASSERT_TRUE(files::writeAll(target, text("first"))) << "the holder writes through its hold";
    EXPECT_EQ(readBytes(target), text("first"));
    first.reset();
    other.join();
    EXPECT_TRUE(second) << second.message;
    EXPECT_EQ(readBytes(target), text("second"));
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"shared.tai"});
}

// A run that finds the file held longer than the wait gives up, naming it.
TEST(SafeWrite, ARunThatWaitsTooLongIsRefused) {
    TempFolder dir;
    const fs::path target = dir / "shared.tga";
    writeBytes(target, text("old"));
    files::TargetHold holder;
    ASSERT_TRUE(holder.take(target));
    files::Status late;
    const auto start = std::chrono::steady_clock::now();
    std::thread other([&] { late = files::writeAll(target, text("late")); });
    other.join();
    EXPECT_GE(std::chrono::steady_clock::now() - start, files::kLockWait);
    EXPECT_FALSE(late);
    EXPECT_EQ(late.message, "Cannot write " + files::displayPath(target) +
                                ": another run of Quillmere is writing it. Try again when it is "
                                "done.");
    EXPECT_EQ(readBytes(target), text("old"));
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"shared.tga"});
}

// A replaced file that has other names: the name written gets the new
// bytes, the other names keep the old ones.
TEST(SafeWrite, HardLinksAreSplit) {
    TempFolder dir;
    writeBytes(dir / "a.tai", text("old"));
    std::error_code ec;
    fs::create_hard_link(dir / "a.tai", dir / "b.tai", ec);
    if (ec) GTEST_SKIP() << "no hard links here: " << ec.message();
    ASSERT_TRUE(files::writeAll(dir / "a.tai", text("new")));
    EXPECT_EQ(readBytes(dir / "a.tai"), text("new"));
    EXPECT_EQ(readBytes(dir / "b.tai"), text("old"));
}

#ifdef _WIN32
// On Windows the replaced file keeps its attributes.
TEST(SafeWrite, AReplacedFileKeepsItsAttributes) {
    TempFolder dir;
    const fs::path target = dir / "out.sst";
    writeBytes(target, text("old"));
    const DWORD given = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    ASSERT_TRUE(SetFileAttributesW(target.c_str(), given));
    if ((GetFileAttributesW(target.c_str()) & given) != given)
        GTEST_SKIP() << "this disk does not keep these attributes";
    const files::Status s = files::writeAll(target, text("new"));
    ASSERT_TRUE(s) << s.message;
    EXPECT_EQ(GetFileAttributesW(target.c_str()) & (given | FILE_ATTRIBUTE_ARCHIVE), given);
    EXPECT_EQ(readBytes(target), text("new"));
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"out.sst"});
}
#endif

#ifndef _WIN32

// The replaced file keeps its mode (set-id bits too), and its owner and
// group where the process may set them.
TEST(SafeWrite, AReplacedFileKeepsItsModeOwnerAndGroup) {
    const bool root = ::geteuid() == 0;
    struct Case {
        mode_t mode;
        bool otherOwner; // owned by nobody:nogroup (only an administrator can give it)
    };
    const Case cases[] = {{0600, false}, {0664, false}, {0640, true}, {02750, true}, {0604, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.otherOwner ? " nobody's" : " own"));
        if (c.otherOwner && !root) continue;
        TempFolder dir;
        const fs::path target = dir / "out.sst";
        writeBytes(target, text("old"));
        const uid_t uid = c.otherOwner ? 65534 : ::geteuid();
        const gid_t gid = c.otherOwner ? 65534 : ::getegid();
        ASSERT_EQ(::chown(target.c_str(), uid, gid), 0);
        ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
        const files::Status s = files::writeAll(target, text("new"));
        ASSERT_TRUE(s) << s.message;
        struct stat info {};
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.mode);
        EXPECT_EQ(info.st_uid, uid);
        EXPECT_EQ(info.st_gid, gid);
        EXPECT_EQ(readBytes(target), text("new"));
    }
}

// The clean-up removes only what is provably ours: our marker and a process
// id whose process has ended. A write into a folder also clears such
// leftovers there (a killed earlier write), once per folder.
TEST(SafeWrite, CleanUpRemovesOnlyFilesOfOurRunsThatHaveEnded) {
    const std::string ended = std::to_string(endedProcess());
    const std::string parent = std::to_string(::getppid());
    const std::string own = std::to_string(::getpid());
    struct Case {
        std::string name;
        bool removed;
    };
    const Case cases[] = {
        {"map.scn." + ended + "-0.quillmere-part", true},
        {"tmptga.sst." + ended + ".quillmere-part", true},
        {"o.tga." + parent + "-3.quillmere-part", false}, // a run still going
        {"o.tga." + own + "-900.quillmere-part", false},  // this run's own
        {"Shared_Map.scn.part", false},
        {"Campaign.ees.part2", false},
        {"map.scn.tmp", false},
        {"map.scn.quillmere-part", false},
        {"map.scn.abc.quillmere-part", false},
        {"map.scn." + ended + "-0.quillmere-partial", false},
        {"map.scn." + ended + "-0.pellwick-part", false},
        {"map.scn." + ended + "-x.quillmere-part", false},
    };
    for (bool byWrite : {false, true}) {
        SCOPED_TRACE(byWrite ? "a write into the folder" : "removeStaleParts");
        TempFolder dir;
        std::vector<std::string> kept;
        for (const Case& c : cases) {
            writeBytes(dir / c.name, text("someone's"));
            if (!c.removed) kept.push_back(c.name);
        }
        if (byWrite) {
            ASSERT_TRUE(files::writeAll(dir / "new.tga", text("new")));
            kept.push_back("new.tga");
        } else {
            EXPECT_EQ(files::removeStaleParts(dir.path()), 2u);
        }
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(entriesOf(dir.path()), kept);
    }
}

// An interrupt in the middle of a write removes the part file and the run's
// private working files, leaves the target as it was, and ends the run with
// the status it was given. A write past the file size limit fails in words
// instead of killing the run.
TEST(SafeWrite, AnInterruptOrTheFileSizeLimitLeavesNothingBehind) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        TempFolder dir;
        writeBytes(dir / "out.tga", text("old"));
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            files::removeOwnFilesOnInterrupt(3);
            files::PrivateFile working(dir / "tmptga.sst");
            if (!files::writeAll(working.path(), Bytes(100, 1))) ::_exit(10);
            writeInterrupted(dir / "out.tga", Bytes(1000, 2), [&] { ::raise(signal); });
            ::_exit(11); // the interrupt did not end the run
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 3);
        EXPECT_EQ(readBytes(dir / "out.tga"), text("old"));
        EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"out.tga"});
    }

    TempFolder dir;
    writeBytes(dir / "out.tga", text("old"));
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        files::removeOwnFilesOnInterrupt(3);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const files::Status s = files::writeAll(dir / "out.tga", Bytes(100000, 7));
        const std::string expected = "Cannot write " + files::displayPath(dir / "out.tga") +
                                     ": the file is larger than the disk or the file size limit "
                                     "allows.";
        ::_exit(!s && s.message == expected ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write failed with the file size message";
    EXPECT_EQ(readBytes(dir / "out.tga"), text("old"));
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"out.tga"});
}

#endif
