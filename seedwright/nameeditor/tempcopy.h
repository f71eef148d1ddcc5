#pragma once
// The files of the Name Editor's engine on the host: names as the system
// needs them (long paths on Windows), the temporary copy made under a name
// no other file has, and the stamp that tells whether a file was changed by
// another program since it was opened.

#include "host/fileidentity.h"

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
    std::filesystem::file_time_type modified{};
    std::optional<std::uint64_t> hash; // of the content, for files up to kHashedSize
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Files up to this size are also compared by a hash of their content, so a
// change that keeps the size and falls within the clock's resolution is seen.
inline constexpr std::uintmax_t kHashedSize = 16u << 20;

// The stamp of the regular file at `path` now; false when there is none or
// it cannot be read.
bool stampOf(const std::filesystem::path& path, FileStamp& stamp);

struct TempCopy {
    std::string name; // UTF-8, beside the file
    FileStamp stamp;  // of the file as it was copied
    std::error_code error;
    [[nodiscard]] bool made() const { return !error; }
};

// Copies the file `name` (UTF-8), which has `size` bytes, into a new file
// beside it named `name` + "." + the process id + ".tmp" (then "-2", "-3"
// ... after the id while such a name is taken). The copy is created only
// under a name no file has, so no other file is ever taken over or
// deleted; it is writable whatever the file's mode. Blocks of zeros are
// skipped over rather than written, so the copy of a sparse file stays
// sparse. On failure no copy is left.
TempCopy makeTempCopy(const std::string& name, std::uintmax_t size);

} // namespace seedwright::nameeditor
