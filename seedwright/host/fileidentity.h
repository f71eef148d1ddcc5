#pragma once
// Which file a path names at this moment, so that a program can tell later
// whether the file it made was removed or replaced by another one under the
// same name. The one place of the map tool that asks the host for it.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace seedwright::host {

struct FileIdentity {
    std::uint64_t volume = 0; // device (POSIX) or volume serial number (Windows)
    std::uint64_t index = 0;  // inode (POSIX) or file index (Windows)
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the existing file at `path`, or nullopt when there is none.
std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path);

} // namespace seedwright::host
