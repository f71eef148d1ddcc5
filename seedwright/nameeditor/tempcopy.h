#pragma once
// The Name Editor engine's temporary copy and the stamp that tells whether a
// file was changed by another program since it was opened. The files
// themselves are the host layer's (host/hostfile.h, host/ownfiles.h): the
// copy is one of the run's own temporary files, made in a folder opened
// once, under a name no other file has.

#include "host/fileidentity.h"
#include "host/hostfile.h"
#include "host/ownfiles.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace seedwright::nameeditor {

// A UTF-8 name exactly as given, as a path the host opens: on Windows a
// full path of 248 characters or more gets the "\\?\" prefix (or "\\?\UNC\"
// for a share), which lifts the classic limit of 260 characters.
std::filesystem::path hostPath(const std::string& utf8);

// What the engine knows of a file at one moment.
struct FileStamp {
    host::FileIdentity identity;
    std::uintmax_t size = 0;
    std::int64_t modified = 0;
    std::optional<std::uint64_t> hash; // of the content, for files up to kHashedSize
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Files up to this size are also compared by a hash of their content, so a
// change that keeps the size and falls within the clock's resolution is seen.
inline constexpr std::uintmax_t kHashedSize = 16u << 20;

// The stamp of the regular file `name` of `folder` now (a link at the name
// is not followed); false when there is none or it cannot be read.
bool stampOf(const host::Folder& folder, const std::filesystem::path& name, FileStamp& stamp);

// The stamp of the open regular file `file` now, its content hashed as read
// from this handle; false when it cannot be read.
bool stampOf(host::HostFile& file, FileStamp& stamp);

// Copies the open file `source` of `size` bytes (read from its start) into
// a new temporary copy in `folder`, named for `forName` ("<forName>.<pid>.tmp",
// then "-2", "-3" ... after the id while such a name is taken; cut to fit):
// the copy is created only under a name no file has, so no other file is
// ever taken over or deleted, and it is writable whatever the file's mode.
// Blocks of zeros are skipped over rather than written, so the copy of a
// sparse file stays sparse. `stamp` gets the source as it was copied. On
// failure no copy is left.
std::error_code makeTempCopy(host::HostFile& source, std::uintmax_t size,
                             const host::Folder& folder, const std::filesystem::path& forName,
                             host::TempFile& copy, FileStamp& stamp);

} // namespace seedwright::nameeditor
