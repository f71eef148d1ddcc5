#pragma once
// The map tool's one file layer on the host: an owning handle of an open
// file and a folder opened once, with every step of a write relative to it.
// All the map tool's file work below the safe write and the Name Editor's
// temporary copy goes through these two classes; nothing else in the map
// tool calls the host's file functions for writing.
//
// Every call says whether it worked; the host's reason for the last failure
// is kept in error() (HostFile) or returned (Folder). A HostFile closes its
// handle when it goes; close() says whether the host took the data.

#include "host/fileidentity.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

namespace seedwright::host {

enum class FileKind { Regular, Folder, Link, Other };

// What the host says of a file at one moment.
struct FileInfo {
    FileIdentity identity;
    FileKind kind = FileKind::Other;
    std::uintmax_t size = 0;
    std::int64_t modified = 0;    // nanoseconds (POSIX) or 100-ns ticks (Windows)
    std::uint32_t mode = 0;       // POSIX permission bits, 07777
    std::uint32_t owner = 0;      // POSIX user id
    std::uint32_t group = 0;      // POSIX group id
    std::uint32_t attributes = 0; // Windows file attributes
    std::uint64_t links = 1;      // names the file has
};

class HostFile {
  public:
    enum class Access { Read, Write, ReadWrite };

    HostFile() = default;
    ~HostFile() { close(); }
    HostFile(HostFile&& other) noexcept;
    HostFile& operator=(HostFile&& other) noexcept;
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;

    // Opens an existing file by its path.
    bool open(const std::filesystem::path& path, Access access);
    bool isOpen() const;

    // Bytes read from the current position (0 at the end), or -1.
    long long read(char* data, std::size_t size);
    // Reads `count` bytes at `offset`; false when fewer could be read.
    bool readAt(std::int64_t offset, char* data, std::int64_t count, std::int64_t& got);
    // Writes all of `data` at the current position.
    bool write(const char* data, std::size_t size);
    // Writes all of `data` at `offset`.
    bool writeAt(std::int64_t offset, const char* data, std::int64_t count);
    // Moves on by `size` bytes without writing them: a hole, read as zeros.
    // False where the host does not keep holes (Windows): write the zeros.
    bool skip(std::size_t size);
    bool setSize(std::uintmax_t size);
    // Flushes the file's data to the disk (fsync; FlushFileBuffers).
    bool sync();
    // Closes the handle; false when the host reports a failure at the close.
    bool close();

    std::optional<FileInfo> info();
    // The host's reason for the last failed call.
    const std::error_code& error() const { return error_; }

#ifdef _WIN32
    void* handle() const {
        return handle_;
    }
    void adopt(void* handle);
#else
    int fd() const {
        return fd_;
    }
    void adopt(int fd);
#endif

  private:
    bool failed();

#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
    std::error_code error_;
};

// A folder opened once. Names handed to it are single entries of it (no
// separators); a symbolic link at such a name is never followed, so a link
// put there by another program is treated as an entry of its own.
class Folder {
  public:
    Folder() = default;
    ~Folder();
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    std::error_code open(const std::filesystem::path& path);
    bool isOpen() const;
    // The folder's path as opened (on Windows its final path, as the system
    // resolved it when it was opened).
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path child(const std::filesystem::path& name) const { return path_ / name; }
    std::optional<FileIdentity> identity() const;

    // Creates `name` as a new file, opened for reading and writing; fails
    // with "file exists" when anything has that name.
    std::error_code createNew(const std::filesystem::path& name, HostFile& file) const;
    // Opens the existing file `name` (never through a link at the name).
    std::error_code openFile(const std::filesystem::path& name, HostFile::Access access,
                             HostFile& file) const;
    // What is at `name` now, a link not followed; nullopt and no error when
    // there is nothing.
    std::optional<FileInfo> look(const std::filesystem::path& name, std::error_code& ec) const;
    // Whether this process may write the file `name` (the system's answer).
    std::error_code mayWrite(const std::filesystem::path& name) const;
    // Renames `from` to `to` in `toFolder` in one step. Without `replace`
    // an entry that has the name `to` is never replaced ("file exists").
    std::error_code rename(const std::filesystem::path& from, const Folder& toFolder,
                           const std::filesystem::path& to, bool replace) const;
    std::error_code remove(const std::filesystem::path& name) const;
    // Flushes the folder's entries to the disk (a no-op on Windows, where
    // every rename of the map tool is written through).
    std::error_code sync() const;

#ifdef _WIN32
    void* handle() const {
        return handle_;
    }
#else
    int fd() const {
        return fd_;
    }
#endif

  private:
    void closeHandle();

#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
    std::filesystem::path path_;
};

// The host's last error as an error code.
std::error_code lastHostError();

// The id of this process.
unsigned long currentProcessId();

} // namespace seedwright::host
