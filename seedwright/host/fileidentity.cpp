/*
 * Asks the operating system for the volume and index numbers that together identify the file
 * behind a path. Any failure of the query gives nullopt, not just a missing file.
 */
#include "host/fileidentity.h"

#ifdef _WIN32
#include "host/win32.h"
#else
#include <sys/stat.h>
#endif

namespace seedwright::host {

std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path) {
#ifdef _WIN32
    // Asks for attributes only and shares all access, so a file open elsewhere can usually still
    // be queried. The backup flag lets folders be opened too.
    HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(handle, &info) != 0;
    // Closed before the result is tested, so the failure path releases the handle as well.
    CloseHandle(handle);
    if (!ok) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                            info.nFileIndexLow};
#else
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
#endif
}

} // namespace seedwright::host
