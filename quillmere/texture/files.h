#pragma once
// The file work of the studio's cores: every operation says whether it
// succeeded and, when not, which file failed and the system's reason, in a
// sentence that a window or a console shows as it is.
//
// Only regular files are read: a folder, a device or a pipe is refused before
// it is opened, so that nothing blocks on it.
//
// Every file is written one way (replaceWith in files.cpp), the same for the
// console program, the windows and the texture browser:
//   - the target is resolved once, when the write (or the run holding it,
//     TargetHold) begins: a symbolic link is followed to the file it leads
//     to, whose folder is opened then; every later step works relative to
//     that folder, so a link swapped in for the name later is replaced as an
//     entry and never followed;
//   - an existing file is locked against our own other runs for the whole
//     write (a second run waits up to kLockWait, then is refused naming the
//     file): an advisory lock on the file where the system has them, on
//     Windows a mutex named after the file's final path (Windows cannot
//     replace a file that any handle holds open);
//   - the new bytes go into a part file beside the target, named
//     `NAME.<pid>-<n>.quillmere-part` (NAME cut at a character boundary so
//     the whole fits in 255 bytes), created new so that no other file is
//     ever opened in its place; it keeps the old file's mode, owner and
//     group (on Windows its attributes);
//   - the part file is flushed to the disk, the target checked to be the
//     file found at the start (same file, size and time: no other program
//     changed it meanwhile), then renamed over the target in one step
//     (a new target: a rename that never replaces a file made meanwhile),
//     and the folder flushed; only then the write reports success;
//   - any failure removes the part file and leaves the target as it was.
// A replaced file that has other hard links gets the new bytes under the
// name written; its other names keep the old bytes. A device or a pipe is
// written into as it is (never replaced by a file); a folder and a
// read-only file are refused (read-only: the system says so, or the file
// has no write permission at all, for an administrator too).
//
// The program's private working files (privateName) are written the same
// way but are never flushed: they are removed at the end of the run and
// nothing is ever reported written through them.

#include "base/bytes.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace quillmere::files {

namespace fs = std::filesystem;
// The studio's byte types (base/bytes.h), also under the file layer's name
// that its callers use.
using quillmere::Byte;
using quillmere::Bytes;

// What an operation did. `message` is set on failure.
struct Status {
    bool ok = true;
    std::string message;
    explicit operator bool() const { return ok; }
    static Status success() { return {}; }
    static Status failure(std::string message) { return {false, std::move(message)}; }
};

// A path as the user knows it: the system's separators, UTF-8, without the
// long-path prefix of Windows; a private working file of this run under the
// name of the working file it stands for.
std::string displayPath(const fs::path& path);

// On Windows, `path` in the form the system opens at any length: a path of
// 248 characters or more as a full path with "\\?\" ("\\?\UNC\" for a
// share); shorter paths as they are. Elsewhere `path` as it is.
fs::path longPathForm(const fs::path& path);

// The system's reason in a few words: "the disk is full", "access denied", ...
std::string reason(const std::error_code& error);

// "Cannot <action> <path>: <reason>."
std::string describe(const char* action, const fs::path& path, const std::error_code& error);

// Refuses anything but an existing regular file (also through a link).
Status checkRegularFile(const fs::path& path);

// What writing a path would meet.
struct WriteTarget {
    fs::path file;        // the file written: the path, or where its links lead
    bool exists = false;  // a regular file is there and would be replaced
    bool special = false; // a device or a pipe, written into as it is
    unsigned mode = 0644; // the permissions of the existing file
};

// Checks that `path` can be written and says what is there: refused, naming
// the file and the reason, when it is a folder or a read-only file (also
// where a link leads).
Status checkWriteTarget(const fs::path& path, WriteTarget& target);

// How long a write waits for another run of ours that writes the same file.
inline constexpr std::chrono::seconds kLockWait{10};

// Holds a target for a whole run: resolves `path` once (as a write does),
// checks it as checkWriteTarget does and locks an existing file against our
// other runs, so that nothing between the start of the run and its write can
// slip in. The first write of `path` that the same thread makes while the
// hold lives uses what was resolved here (the same folder, file and lock);
// the lock ends after that write's rename, or with the hold.
class TargetHold {
  public:
    TargetHold();
    ~TargetHold();
    TargetHold(const TargetHold&) = delete;
    TargetHold& operator=(const TargetHold&) = delete;

    // Takes `path`; refused (naming it and why) as checkWriteTarget refuses,
    // or when another run of ours kept it locked longer than kLockWait.
    Status take(const fs::path& path);
    // What was found; valid after a successful take().
    const WriteTarget& target() const { return target_; }

    struct Resolved; // the opened folder, the lock and what the file was

  private:
    std::shared_ptr<Resolved> held_;
    WriteTarget target_;
};

// True when both names lead to the same file: another spelling of the path,
// a hard link or a symbolic link. A target that does not exist yet is the
// source only when their absolute, normalised forms are equal.
bool sameFile(const fs::path& a, const fs::path& b);

// The length of a regular file.
Status fileSize(const fs::path& path, std::uint64_t& size);

// Reads `count` bytes from `offset` on (fewer at the end of the file).
Status readPart(const fs::path& path, std::uint64_t offset, std::size_t count, Bytes& out);

// Receives the bytes of a file, piece by piece (reading or writing).
using Sink = std::function<Status(const Byte* data, std::size_t size)>;

// Reads `count` bytes from `offset` on and hands them to `take` in blocks of
// whole `unit`s (about 64 KiB, or a single unit when one is larger), so that
// a big file never sits in memory at once. Fails when the file ends sooner.
Status readBlocks(const fs::path& path, std::uint64_t offset, std::uint64_t count, std::size_t unit,
                  const Sink& take);

// Reads a whole regular file.
Status readAll(const fs::path& path, Bytes& out);

// Replaces `path` with `head` followed by the bytes of `source` from
// `sourceOffset` to its end, streamed in blocks (`source` may be empty: then
// `head` alone is written).
Status writeJoined(const fs::path& path, const Bytes& head, const fs::path& source,
                   std::uint64_t sourceOffset);

// Replaces `path` with the bytes that `fill` hands to its sink.
Status writeStreamed(const fs::path& path, const std::function<Status(const Sink&)>& fill);

// Replaces `path` with `bytes`.
Status writeAll(const fs::path& path, const Bytes& bytes);

// Copies a regular file whole, streamed, replacing the target. A copy onto
// the source itself is refused and touches nothing.
Status copyReplacing(const fs::path& from, const fs::path& to);

// --- The program's own files ----------------------------------------------

// A new name for a private working file of this run beside `fixed` (one of
// the working files the studio keeps under a fixed name): `fixed`'s name
// followed by ".<pid>-<n>.quillmere-part", unique to this process.
fs::path privateName(const fs::path& fixed);

// Whether `name` is a part file or private working file of this process.
bool isOwnPrivateName(const fs::path& name);

// Puts the private working file `from` in place as the fixed working file
// `fixed` (flushed, in one rename, the folder flushed), leaving `from` as it
// is: as a second name of the same file where the disk allows, otherwise as
// a copy.
Status publish(const fs::path& from, const fs::path& fixed);

// A private working file: registered so that an interrupt removes it, and
// removed when the object ends.
class PrivateFile {
  public:
    explicit PrivateFile(const fs::path& fixed);
    ~PrivateFile();
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;
    const fs::path& path() const { return path_; }
    // Removes the file now (it may be written again later).
    void remove();

  private:
    fs::path path_;
    int slot_ = -1; // its place among the files an interrupt removes
};

// Removes from `folder` the part files and private working files that runs
// of this program which have ended left behind (a run that was killed):
// names `NAME.<pid>[-<n>].quillmere-part` whose process no longer exists.
// Nothing else is touched. Returns how many were removed.
std::size_t removeStaleParts(const fs::path& folder);

// From now on an interrupt (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl+C,
// Ctrl+Break and closing the console) removes every part file and private
// working file of this process, then ends it with `status`. A write past
// the file size limit fails with EFBIG and is reported as any failed write
// (SIGXFSZ is ignored).
void removeOwnFilesOnInterrupt(int status);

} // namespace quillmere::files
