#pragma once
// The one way the map tool replaces a file: the new content is written
// beside the target into a file of a name no other file has (the target's
// name, ".part" and the process id; created only if it does not exist, so
// no file is ever taken over), flushed to disk, and renamed over the target
// in one step (on Windows with MoveFileExW and MOVEFILE_WRITE_THROUGH). The
// target is therefore always either its old or its complete new self. Every
// writer of the map tool goes through here: settings files, copies that
// replace, the Name Editor's save.

#include "host/host.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace seedwright::host {

// Flushes the finished file `finished` to disk and puts it in the place of
// `target` in one step, replacing it. On failure `target` is as it was and
// `finished` is still there. Returns the host's error.
std::error_code putInPlace(const std::filesystem::path& finished,
                           const std::filesystem::path& target);

// Copies `from` to `to` byte for byte, replacing an existing `to`. Refuses a
// copy onto the source itself, a source that is not a regular file, and a
// target that is read-only or not a file.
FileResult copyFileExact(const std::filesystem::path& from, const std::filesystem::path& to);

// Writes `bytes` as the whole content of `target`, replacing it. Refuses a
// target that is read-only or not a file.
FileResult writeFileReplacing(const std::filesystem::path& target, const std::string& bytes);

} // namespace seedwright::host
