/*
 * Brings the file calls of Windows and POSIX to one set of results. HostFile moves bytes through
 * one open handle, answers true or false and keeps the reason in error_, while Folder works on the
 * entries of one opened folder and returns the reason as an error code. What either system tells
 * of a file passes through infoOf() into the same FileInfo. Folder::createNew() and openFile()
 * leave the new handle in the caller's HostFile, which owns it from then on. Open a Folder before
 * using its entries: on POSIX those steps go through its descriptor, on Windows through the path
 * that open() resolved.
 */
#include "host/hostfile.h"

#include <algorithm>
#include <utility>

#ifdef _WIN32
#include "host/win32.h"
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace seedwright::host {

// Call it straight after the failed call, since another system call in between may replace the
// error. On POSIX the generic category lets an EEXIST compare equal to std::errc::file_exists,
// which TempFile::create() relies on to try its next name.
std::error_code lastHostError() {
#ifdef _WIN32
    return {static_cast<int>(GetLastError()), std::system_category()};
#else
    return {errno, std::generic_category()};
#endif
}

unsigned long currentProcessId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(::getpid());
#endif
}

namespace {

#ifdef _WIN32
// Windows hands out 64-bit values as two 32-bit halves, joined here with the high half shifted up:
// high 1 and low 2 give 4294967298.
FileInfo infoOf(const BY_HANDLE_FILE_INFORMATION& data) {
    FileInfo info;
    info.identity = {data.dwVolumeSerialNumber,
                     (static_cast<std::uint64_t>(data.nFileIndexHigh) << 32) | data.nFileIndexLow};
    info.attributes = data.dwFileAttributes;
    // The folder test comes first because a junction carries both attributes; it is reported as a
    // Folder, and Link is left for reparse points that are not folders.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        info.kind = FileKind::Folder;
    else if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        info.kind = FileKind::Link;
    else
        info.kind = FileKind::Regular;
    info.size = (static_cast<std::uintmax_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    info.modified = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
        data.ftLastWriteTime.dwLowDateTime);
    info.links = data.nNumberOfLinks;
    return info;
}

// The position `offset` bytes into a file, for ReadFile and WriteFile.
OVERLAPPED at(std::int64_t offset) {
    // The offset is split into two 32-bit halves: 5368709120 (5 GiB) becomes OffsetHigh 1 and
    // Offset 1073741824. The braces zero the other fields, so no event is attached.
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    position.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return position;
}

std::optional<FileInfo> infoOfHandle(HANDLE handle) {
    // Pipes, consoles and the like have no file information to ask for. They come back as kind
    // Other with the default values, not as nullopt, which is kept for a query that failed.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        FileInfo other;
        other.kind = FileKind::Other;
        return other;
    }
    BY_HANDLE_FILE_INFORMATION data{};
    if (!GetFileInformationByHandle(handle, &data)) return std::nullopt;
    return infoOf(data);
}
#else
FileInfo infoOf(const struct stat& st) {
    FileInfo info;
    info.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    if (S_ISREG(st.st_mode))
        info.kind = FileKind::Regular;
    else if (S_ISDIR(st.st_mode))
        info.kind = FileKind::Folder;
    else if (S_ISLNK(st.st_mode))
        info.kind = FileKind::Link;
    else
        info.kind = FileKind::Other;
    info.size = static_cast<std::uintmax_t>(st.st_size);
    // Seconds and nanoseconds become one count, so 2 s and 5 ns give 2000000005. The cast to 64
    // bits comes before the multiplication, which would overflow a 32-bit time.
    info.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    info.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
    info.owner = static_cast<std::uint32_t>(st.st_uid);
    info.group = static_cast<std::uint32_t>(st.st_gid);
    info.links = static_cast<std::uint64_t>(st.st_nlink);
    return info;
}
#endif

} // namespace

// ---- HostFile ----------------------------------------------------------------

HostFile::HostFile(HostFile&& other) noexcept {
    *this = std::move(other);
}

// The file held so far is closed first, and the source is left with no handle, so the two objects
// cannot close the same one twice. The move constructor comes through here too; its members
// already have their "not open" defaults, so close() does nothing there.
HostFile& HostFile::operator=(HostFile&& other) noexcept {
    if (this != &other) {
        close();
#ifdef _WIN32
        handle_ = std::exchange(other.handle_, nullptr);
#else
        fd_ = std::exchange(other.fd_, -1);
#endif
        error_ = other.error_;
    }
    return *this;
}

// Keeps the host's reason and returns false, so a caller can write "return failed();". It reads
// the system's last error and must therefore run before another call changes it.
bool HostFile::failed() {
    error_ = lastHostError();
    return false;
}

bool HostFile::isOpen() const {
#ifdef _WIN32
    return handle_ != nullptr;
#else
    return fd_ >= 0;
#endif
}

#ifdef _WIN32
// Takes ownership of an open handle, after closing the one held before. The caller must not close
// it as well.
void HostFile::adopt(void* handle) {
    close();
    handle_ = handle;
}
#else
void HostFile::adopt(int fd) {
    close();
    fd_ = fd;
}
#endif

// A file still open is closed first, and a failure of that close does not stop the new open. Only
// existing files are opened; new ones come from Folder::createNew().
bool HostFile::open(const fs::path& path, Access access) {
    close();
#ifdef _WIN32
    const DWORD rights = access == Access::Read    ? GENERIC_READ
                         : access == Access::Write ? GENERIC_WRITE
                                                   : GENERIC_READ | GENERIC_WRITE;
    const HANDLE h =
        CreateFileW(path.c_str(), rights, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // INVALID_HANDLE_VALUE is not null, so it must not reach handle_: isOpen() would take it for
    // an open file.
    if (h == INVALID_HANDLE_VALUE) return failed();
    handle_ = h;
#else
    const int flags = access == Access::Read ? O_RDONLY
                      : access == Access::Write ? O_WRONLY
                                                : O_RDWR;
    fd_ = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd_ < 0) return failed();
#endif
    return true;
}

long long HostFile::read(char* data, std::size_t size) {
#ifdef _WIN32
    DWORD got = 0;
    // ReadFile counts in 32 bits, so one call asks for at most 1 GiB. A larger request gives a
    // short read, and the caller goes on until it gets 0.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!ReadFile(handle_, data, want, &got, nullptr)) {
        failed();
        return -1;
    }
    return got;
#else
    for (;;) {
        const ssize_t got = ::read(fd_, data, size);
        // A signal that arrives before any byte was read gives EINTR; nothing is lost and the read
        // is simply repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failed();
        return got;
    }
#endif
}

bool HostFile::readAt(std::int64_t offset, char* data, std::int64_t count, std::int64_t& got) {
    got = 0;
    // One call may deliver less than asked: with count 10 and 6 bytes read, the next round asks
    // for 4 bytes at offset + 6. On failure `got` still tells how many bytes at the start of
    // `data` are valid.
    while (got < count) {
#ifdef _WIN32
        // The handles opened here are synchronous, and on those a read at a given offset also
        // moves the current position, unlike pread(). Do not count on the position for read() or
        // write() after this.
        OVERLAPPED position = at(offset + got);
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::int64_t>(count - got, 1 << 30));
        if (!ReadFile(handle_, data + got, want, &n, &position)) return failed();
#else
        const ssize_t n = ::pread(fd_, data + got, static_cast<std::size_t>(count - got),
                                  static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed();
#endif
        if (n == 0) { // the file is shorter than it was
            // A read of 0 bytes is no error to the system, so no reason is waiting to be fetched
            // and one is set by hand.
            error_ = std::make_error_code(std::errc::io_error);
            return false;
        }
        got += static_cast<std::int64_t>(n);
    }
    return true;
}

bool HostFile::write(const char* data, std::size_t size) {
    while (size > 0) {
#ifdef _WIN32
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        if (!WriteFile(handle_, data, chunk, &written, nullptr)) return failed();
#else
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return failed();
#endif
        // No progress and no error: without this exit the loop would repeat the same call for
        // ever.
        if (written == 0) {
            error_ = std::make_error_code(std::errc::io_error);
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool HostFile::writeAt(std::int64_t offset, const char* data, std::int64_t count) {
    std::int64_t done = 0;
    // Works like readAt(): a partial write is continued behind the bytes already taken. If it
    // fails midway, the earlier parts stay in the file.
    while (done < count) {
#ifdef _WIN32
        OVERLAPPED position = at(offset + done);
        DWORD n = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::int64_t>(count - done, 1 << 30));
        if (!WriteFile(handle_, data + done, chunk, &n, &position)) return failed();
#else
        const ssize_t n = ::pwrite(fd_, data + done, static_cast<std::size_t>(count - done),
                                   static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed();
#endif
        if (n == 0) {
            error_ = std::make_error_code(std::errc::io_error);
            return false;
        }
        done += static_cast<std::int64_t>(n);
    }
    return true;
}

bool HostFile::skip(std::size_t size) {
#ifdef _WIN32
    (void)size;
    // error_ is left as it was, so this false means "write the zeros yourself" and error() does
    // not explain it.
    return false; // Windows files are written whole
#else
    // Moving the position does not change the file's size. A hole at the end becomes part of the
    // file only through a later write() or setSize().
    if (::lseek(fd_, static_cast<off_t>(size), SEEK_CUR) < 0) return failed();
    return true;
#endif
}

bool HostFile::setSize(std::uintmax_t size) {
#ifdef _WIN32
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(size);
    LARGE_INTEGER was{};
    const LARGE_INTEGER none{};
    // SetEndOfFile() cuts or extends at the current position, so the position is noted, moved to
    // the new size and put back: at position 100, setSize(4096) ends at position 100 again.
    // ftruncate() leaves the position alone and needs none of this.
    if (!SetFilePointerEx(handle_, none, &was, FILE_CURRENT)) return failed();
    if (!SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_))
        return failed();
    if (!SetFilePointerEx(handle_, was, nullptr, FILE_BEGIN)) return failed();
    return true;
#else
    for (;;) {
        if (::ftruncate(fd_, static_cast<off_t>(size)) == 0) return true;
        if (errno != EINTR) return failed();
    }
#endif
}

bool HostFile::sync() {
#ifdef _WIN32
    if (!FlushFileBuffers(handle_)) return failed();
#else
    for (;;) {
        if (::fsync(fd_) == 0) break;
        if (errno != EINTR) return failed();
    }
#endif
    return true;
}

// Closing a file that is not open succeeds, so the destructor may follow an explicit close(). The
// handle is forgotten before the result is looked at, so a failed close is not tried again.
bool HostFile::close() {
    if (!isOpen()) return true;
#ifdef _WIN32
    const bool ok = CloseHandle(handle_) != 0;
    handle_ = nullptr;
#else
    // The descriptor is gone after close() whatever it returns (also EINTR):
    // it is never closed a second time.
    const bool ok = ::close(fd_) == 0;
    fd_ = -1;
#endif
    if (!ok) return failed();
    return true;
}

std::optional<FileInfo> HostFile::info() {
#ifdef _WIN32
    auto info = infoOfHandle(handle_);
    if (!info) failed();
    return info;
#else
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        failed();
        return std::nullopt;
    }
    return infoOf(st);
#endif
}

// ---- Folder ------------------------------------------------------------------

Folder::~Folder() {
    closeHandle();
}

Folder::Folder(Folder&& other) noexcept {
    *this = std::move(other);
}

// A TempFile keeps a pointer to its Folder, and on POSIX the list of own files keeps the folder's
// descriptor. So do not move, reopen or destroy a Folder while a temporary file made in it still
// exists.
Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        closeHandle();
#ifdef _WIN32
        handle_ = std::exchange(other.handle_, nullptr);
#else
        fd_ = std::exchange(other.fd_, -1);
#endif
        path_ = std::move(other.path_);
    }
    return *this;
}

void Folder::closeHandle() {
#ifdef _WIN32
    if (handle_) CloseHandle(handle_);
    handle_ = nullptr;
#else
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
#endif
}

bool Folder::isOpen() const {
#ifdef _WIN32
    return handle_ != nullptr;
#else
    return fd_ >= 0;
#endif
}

#ifdef _WIN32

// FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder at all. It opens plain files
// as well, so the directory attribute is checked afterwards.
std::error_code Folder::open(const fs::path& path) {
    closeHandle();
    const fs::path folder = path.empty() ? fs::path(L".") : path;
    // Nobody may rename or remove the folder while the run holds it.
    const HANDLE h = CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return lastHostError();
    BY_HANDLE_FILE_INFORMATION data{};
    if (!GetFileInformationByHandle(h, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        CloseHandle(h);
        return std::make_error_code(std::errc::not_a_directory);
    }
    handle_ = h;
    // Every later step names the folder by the path the system resolved now.
    std::wstring final(MAX_PATH, L'\0');
    // With room enough the call returns the length without the closing null, which is less than
    // the buffer size. Otherwise it returns the size needed, and the buffer grows for another try.
    // A result of 0 is a failure of the lookup only: the folder stays open under the name it was
    // given.
    for (;;) {
        const DWORD n = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) {
            // The folder as it was named (a "\\?\" path as it is: the C++
            // library's absolute() does not keep it).
            std::error_code ec;
            const bool literal = folder.native().rfind(LR"(\\?\)", 0) == 0;
            path_ = literal ? folder : fs::absolute(folder, ec);
            if (ec) path_ = folder;
            return {};
        }
        if (n < final.size()) {
            final.resize(n);
            break;
        }
        final.resize(n + 1);
    }
    path_ = fs::path(final);
    return {};
}

std::optional<FileIdentity> Folder::identity() const {
    BY_HANDLE_FILE_INFORMATION data{};
    if (!handle_ || !GetFileInformationByHandle(handle_, &data)) return std::nullopt;
    return infoOf(data).identity;
}

std::error_code Folder::createNew(const fs::path& name, HostFile& file) const {
    const fs::path at = child(name);
    const HANDLE h = CreateFileW(at.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Saved at once, because GetFileAttributesW() below may replace the last error.
        const DWORD why = GetLastError();
        // A folder of that name refuses the creation as access denied.
        if (why == ERROR_FILE_EXISTS || why == ERROR_ALREADY_EXISTS ||
            (why == ERROR_ACCESS_DENIED &&
             GetFileAttributesW(at.c_str()) != INVALID_FILE_ATTRIBUTES))
            return std::make_error_code(std::errc::file_exists);
        return {static_cast<int>(why), std::system_category()};
    }
    file.adopt(h);
    return {};
}

std::error_code Folder::openFile(const fs::path& name, HostFile::Access access,
                                 HostFile& file) const {
    if (!file.open(child(name), access)) return file.error();
    return {};
}

// FILE_FLAG_OPEN_REPARSE_POINT opens a link itself and not its target, and
// FILE_FLAG_BACKUP_SEMANTICS lets folders be looked at too. Check `ec` when the result is nullopt:
// only an empty one means that nothing has the name.
std::optional<FileInfo> Folder::look(const fs::path& name, std::error_code& ec) const {
    ec.clear();
    const fs::path at = child(name);
    const HANDLE h = CreateFileW(
        at.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD why = GetLastError();
        if (why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND) return std::nullopt;
        ec = {static_cast<int>(why), std::system_category()};
        return std::nullopt;
    }
    auto info = infoOfHandle(h);
    // The reason is fetched before CloseHandle(), which could replace it.
    if (!info) ec = lastHostError();
    CloseHandle(h);
    return info;
}

// Finds out by really opening the file for writing and closing it again. OPEN_EXISTING neither
// creates nor empties it, so its content stays untouched.
std::error_code Folder::mayWrite(const fs::path& name) const {
    const fs::path at = child(name);
    const HANDLE h = CreateFileW(at.c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return lastHostError();
    CloseHandle(h);
    return {};
}

std::error_code Folder::rename(const fs::path& from, const Folder& toFolder, const fs::path& to,
                               bool replace) const {
    // MOVEFILE_WRITE_THROUGH makes the call return only once the move is on the disk, which is why
    // sync() has nothing to do here. Without MOVEFILE_COPY_ALLOWED a move to another volume fails
    // and is not turned into a copy.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(child(from).c_str(), toFolder.child(to).c_str(), flags)) {
        const DWORD why = GetLastError();
        if (!replace && (why == ERROR_ALREADY_EXISTS || why == ERROR_FILE_EXISTS))
            return std::make_error_code(std::errc::file_exists);
        return {static_cast<int>(why), std::system_category()};
    }
    return {};
}

std::error_code Folder::remove(const fs::path& name) const {
    if (!DeleteFileW(child(name).c_str())) return lastHostError();
    return {};
}

std::error_code Folder::sync() const {
    return {};
}

#else

// The descriptor stays with this folder even if it is renamed later, while path() and child() keep
// using the name given here. path_ is set even when the open fails, so ask isOpen() and not the
// path.
std::error_code Folder::open(const fs::path& path) {
    closeHandle();
    path_ = path.empty() ? fs::path(".") : path;
    fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return lastHostError();
    return {};
}

std::optional<FileIdentity> Folder::identity() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
    return infoOf(st).identity;
}

std::error_code Folder::createNew(const fs::path& name, HostFile& file) const {
    // O_EXCL makes the check and the creation one step and fails with EEXIST if the name is taken,
    // even by a dangling link. The process's umask takes its bits off the 0666.
    const int fd =
        ::openat(fd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return lastHostError();
    file.adopt(fd);
    return {};
}

std::error_code Folder::openFile(const fs::path& name, HostFile::Access access,
                                 HostFile& file) const {
    // O_NOFOLLOW, added below, makes the open fail when the name itself is a symbolic link.
    const int flags = access == HostFile::Access::Read ? O_RDONLY
                      : access == HostFile::Access::Write ? O_WRONLY
                                                          : O_RDWR;
    // A FIFO put at the name does not block the open.
    const int fd = ::openat(fd_, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return lastHostError();
    file.adopt(fd);
    return {};
}

std::optional<FileInfo> Folder::look(const fs::path& name, std::error_code& ec) const {
    ec.clear();
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // Only ENOENT means that nothing is there. Other failures, such as a folder that may not
        // be searched, go to `ec`, so they are not taken for a free name.
        if (errno != ENOENT) ec = lastHostError();
        return std::nullopt;
    }
    return infoOf(st);
}

std::error_code Folder::mayWrite(const fs::path& name) const {
    // AT_EACCESS asks for the effective user and group, the ones a real open would be judged by;
    // without it the real ids would count.
    if (::faccessat(fd_, name.c_str(), W_OK, AT_EACCESS) != 0) return lastHostError();
    return {};
}

std::error_code Folder::rename(const fs::path& from, const Folder& toFolder, const fs::path& to,
                               bool replace) const {
    if (!replace) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
        // The kernel checks and renames in one step here, and a taken name comes back as EEXIST,
        // which equals "file exists".
        if (::renameat2(fd_, from.c_str(), toFolder.fd_, to.c_str(), RENAME_NOREPLACE) == 0)
            return {};
        // File systems without the flag say EINVAL: looked at, then renamed.
        if (errno != EINVAL && errno != ENOSYS) return lastHostError();
#endif
        std::error_code ec;
        // Both outcomes stop the rename: an entry that was found gives "file exists", and a look
        // that failed gives its own reason.
        if (toFolder.look(to, ec) || ec)
            return ec ? ec : std::make_error_code(std::errc::file_exists);
    }
    if (::renameat(fd_, from.c_str(), toFolder.fd_, to.c_str()) != 0) return lastHostError();
    return {};
}

std::error_code Folder::remove(const fs::path& name) const {
    // With flags 0 unlinkat() removes files and links but refuses a folder.
    if (::unlinkat(fd_, name.c_str(), 0) != 0) return lastHostError();
    return {};
}

// A rename or a new name lives in the folder's own data, so flushing the file alone does not make
// it last through a power cut; this flushes the folder.
std::error_code Folder::sync() const {
    for (;;) {
        if (::fsync(fd_) == 0) return {};
        if (errno == EINTR) continue;
        // File systems that keep no folder data to flush say so.
        if (errno == EINVAL || errno == ENOTSUP) return {};
        return lastHostError();
    }
}

#endif

} // namespace seedwright::host
