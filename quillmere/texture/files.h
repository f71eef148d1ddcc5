#pragma once
// The file work of the studio's cores: every operation says whether it
// succeeded and, when not, which file failed and the system's reason, in a
// sentence that a window or a console shows as it is.
//
// Only regular files are read: a folder, a device or a pipe is refused before
// it is opened, so that nothing blocks on it.
//
// Every file is written one way (replaceWith in files.cpp): into a new part
// file beside it, named with the process id and a counter so that no user's
// file is ever opened or removed in its place, flushed to the disk, then
// renamed over the target; a failure removes the part file and leaves the
// target as it was. A symbolic link is followed and the file it leads to is
// replaced (the link stays a link); a device or a pipe is written into as it
// is (never replaced by a file); a folder and a read-only file are refused.

#include "base/bytes.h"

#include <cstdint>
#include <filesystem>
#include <functional>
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
// long-path prefix of Windows.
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

} // namespace quillmere::files
