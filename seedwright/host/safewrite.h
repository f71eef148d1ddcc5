#pragma once
// The one way the map tool replaces a file: the new content is written
// beside the target into a file of a name no other file has (the target's
// name, ".part" and the process id; created only if it does not exist, so
// no file is ever taken over), flushed to disk, and renamed over the target
// in one step (on Windows with MoveFileExW and MOVEFILE_WRITE_THROUGH). The
// target is therefore always either its old or its complete new self. A
// target that did not exist when the write began is put in place without
// replacing anything (RENAME_NOREPLACE; on Windows without
// MOVEFILE_REPLACE_EXISTING): a file another program made under that name
// meanwhile stays, and the write fails. A
// target that is a symbolic link is written through: the file it leads to is
// replaced and the link stays a link. Folders, FIFOs, devices and read-only
// files are never replaced. Every
// writer of the map tool goes through here: settings files, copies that
// replace, the Name Editor's save.

#include "host/host.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace seedwright::host {

// The file a chain of symbolic links at `target` ends at (`target` itself
// when it is no link). A link that leads nowhere gives the name the file
// will be made at. Replacing a link replaces the file it leads to.
std::filesystem::path followLinks(const std::filesystem::path& target);
// The same, with the host's error when a link on the way cannot be read.
std::filesystem::path followLinks(const std::filesystem::path& target, std::error_code& ec);

// Why the existing file at `target` (followed through links) may not be
// replaced, in a player's words: "it is a folder", "it is not a regular
// file" (a FIFO, a device), "it is read-only", or the host's reason when it
// cannot be looked at; nullopt when it may be, or when there is no file
// there yet. Read-only is the system's answer for
// this process (access with its ids on POSIX; on Windows the read-only
// attribute or an open for writing that is refused), and a file marked
// read-only (no owner write bit) counts as read-only for every user.
std::optional<std::string> whyNotReplaceable(const std::filesystem::path& target);

// Flushes the finished file `finished` to disk and puts it in the place of
// `target` (followed through links) in one step. `replace` says whether the
// caller found a file at `target` (and may replace it); without it a file
// that appeared there meanwhile is kept and the call fails. When the two
// lie on different volumes the bytes are copied beside the target first,
// and `finished` is removed after the rename. On failure `target` is as it
// was and `finished` is still there. Returns the host's error.
std::error_code putInPlace(const std::filesystem::path& finished,
                           const std::filesystem::path& target, bool replace);

// Copies `from` to `to` byte for byte, replacing an existing `to`. Refuses a
// copy onto the source itself, a source that is not a regular file, and a
// target that is read-only or not a file.
FileResult copyFileExact(const std::filesystem::path& from, const std::filesystem::path& to);

// Writes `bytes` as the whole content of `target`, replacing it. Refuses a
// target that is read-only or not a file.
FileResult writeFileReplacing(const std::filesystem::path& target, const std::string& bytes);

} // namespace seedwright::host
