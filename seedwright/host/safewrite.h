#pragma once
// The one way the map tool writes a file. The target is resolved once when
// the write starts (a link at its name is followed to its file; writetarget.h):
// its folder is opened, and an existing file is locked against the map
// tool's other runs (a second run waits up to 10 s, then is refused) and
// checked: folders, FIFOs, devices and read-only files are never replaced.
// The new content goes into a part file of the run's own in that folder
// ("<name>.<pid>.seedwright-part", cut to fit; created only under a name no
// file has), gets the old file's permissions, is flushed to the disk and
// closed; right before the rename the target must still be the file found
// at the start, or the write is refused as changed by another program; then
// one rename (which never replaces a file that another program made
// meanwhile under a name that was free at the start) and a flush of the
// folder. The target is therefore always either its old or its complete
// new self, and on the disk once the write reports success. A replaced file
// with other hard links is split: the name written gets the new bytes, the
// other names keep the old ones. Every writer of the map tool goes through
// here or through putInPlace() (writetarget.h): settings files, the copies
// between the folders, the Name Editor's save.

#include "host/host.h"
#include "host/writetarget.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace seedwright::host {

// Why the existing file at `target` (followed through links) may not be
// replaced, in a player's words (WriteTarget::whyNotReplaceable); nullopt
// when it may be, or when there is no file there yet.
std::optional<std::string> whyNotReplaceable(const std::filesystem::path& target);

// The reason a write gives when another run of the map tool held the target
// for the whole wait.
inline constexpr const char* kBusyReason = "another run of the map tool is writing it";

// Copies `from` to `to` byte for byte, replacing an existing `to`. Refuses a
// copy onto the source itself, a source that is not a regular file, and a
// target that is read-only or not a file. `placed`, when given, gets the
// file that now has the name `to` (the part file that was renamed).
FileResult copyFileExact(const std::filesystem::path& from, const std::filesystem::path& to,
                         FileIdentity* placed = nullptr);

// The same from the open file `source`, read from its start, with
// `stillSame` as the caller's last check before the rename (putInPlace):
// false refuses as changed, and `to` stays as it was.
FileResult copyFileExact(HostFile& source, const std::filesystem::path& to,
                         const std::function<bool()>& stillSame, FileIdentity* placed = nullptr);

// Writes `bytes` as the whole content of `target`, replacing it. Refuses a
// target that is read-only or not a file.
FileResult writeFileReplacing(const std::filesystem::path& target, const std::string& bytes);

// Writes the `size` bytes of the open file `source` (from its start) as the
// whole content of the resolved `target`, through a part file beside it,
// with `stillSame` as the last check before the rename (putInPlace).
PutResult copyInto(HostFile& source, std::uintmax_t size, WriteTarget& target,
                   const std::function<bool()>& stillSame = {});

// Why a put-in-place did not end in Done, in a player's words.
std::string whyNotPut(const PutResult& put);

// Removes the part files this program left in `folder` (all of them, or
// only those made for the file named `target`) whose process is gone and
// that nothing has written to for half a minute. Nothing else is ever
// removed: not "NAME.part", "NAME.part2", "NAME.tmp", nor a part file of a
// run still going. Returns how many were removed.
int removeLeftoverParts(const std::filesystem::path& folder,
                        const std::optional<std::filesystem::path>& target = std::nullopt);

} // namespace seedwright::host
