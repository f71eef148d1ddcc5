#include "host/safewrite.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <vector>

#ifdef _WIN32
#include "host/win32.h"
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace seedwright::host {

namespace {

std::error_code lastError() {
#ifdef _WIN32
    return {static_cast<int>(GetLastError()), std::system_category()};
#else
    return {errno, std::generic_category()};
#endif
}

unsigned long processId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

// Puts `from` in the place of `to` in one step. The only rename of the map
// tool. With `replace` an existing `to` is replaced; without it (a target
// that did not exist when the write began) the rename fails with "a file of
// that name exists already" if another program made `to` meanwhile, where
// the system can tell.
std::error_code moveIntoPlace(const fs::path& from, const fs::path& to, bool replace) {
    std::error_code ec;
#ifdef _WIN32
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(from.c_str(), to.c_str(), flags)) ec = lastError();
#else
    bool moved = false;
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (!replace) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
            moved = true;
        } else if (errno != EINVAL && errno != ENOSYS) {
            // File systems without the flag say EINVAL; they get the plain rename.
            return lastError();
        }
    }
#endif
    if (!moved) fs::rename(from, to, ec);
    if (!ec) {
        // The folder's new entry goes to disk as well; a folder that cannot
        // be opened for that keeps the rename, which has happened.
        const fs::path folder = to.has_parent_path() ? to.parent_path() : fs::path(".");
        const int fd = ::open(folder.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            (void)::fsync(fd);
            ::close(fd);
        }
    }
#endif
    return ec;
}

// True when a file is at `file` (links already followed). When the look-up
// fails the answer is false: the rename then replaces nothing, and fails if
// a file is there after all.
bool somethingAt(const fs::path& file) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(file, ec);
    return !ec && status.type() != fs::file_type::not_found;
}

// A new file beside a target, created under a name no file had: the
// target's name, ".part" and the process id (and a number when this process
// already has one there). Removed again unless kept.
class PartFile {
  public:
    explicit PartFile(const fs::path& target) {
        const std::string stem = ".part" + std::to_string(processId());
        for (int n = 0; n < 1000; ++n) {
            path_ = target;
            path_ += n == 0 ? stem : stem + std::to_string(n);
#ifdef _WIN32
            handle_ = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle_ != INVALID_HANDLE_VALUE) return;
            error_ = lastError();
            if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
                break;
#else
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ >= 0) return;
            error_ = lastError();
            if (errno != EEXIST) break;
#endif
        }
        path_.clear();
    }
    ~PartFile() {
        closeHandle();
        if (!kept_ && !path_.empty()) {
            std::error_code ignored;
            fs::remove(path_, ignored);
        }
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    bool created() const {
        return !path_.empty();
    }
    const fs::path& path() const {
        return path_;
    }
    std::error_code error() const {
        return error_;
    }

    bool write(const char* data, std::size_t size) {
        while (size > 0) {
#ifdef _WIN32
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
            if (!WriteFile(handle_, data, chunk, &written, nullptr) || written == 0) {
                error_ = lastError();
                return false;
            }
#else
            const ssize_t written = ::write(fd_, data, size);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                error_ = written < 0 ? lastError() : std::make_error_code(std::errc::io_error);
                return false;
            }
#endif
            data += written;
            size -= static_cast<std::size_t>(written);
        }
        return true;
    }

    // Flushes the written bytes to disk and closes the file.
    bool finish() {
#ifdef _WIN32
        const bool flushed = FlushFileBuffers(handle_) != 0;
#else
        const bool flushed = ::fsync(fd_) == 0;
#endif
        if (!flushed) error_ = lastError();
        return closeHandle() && flushed;
    }

    void keep() {
        kept_ = true;
    }

  private:
    bool closeHandle() {
#ifdef _WIN32
        if (handle_ == INVALID_HANDLE_VALUE) return true;
        const bool ok = CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
#else
        if (fd_ < 0) return true;
        const bool ok = ::close(fd_) == 0;
        fd_ = -1;
#endif
        if (!ok) error_ = lastError();
        return ok;
    }

    fs::path path_;
#ifdef _WIN32
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
#endif
    std::error_code error_;
    bool kept_ = false;
};

// Why `target` may not be replaced (a folder, a FIFO or device, a read-only
// file), or nullopt.
std::optional<FileResult> refuseReplacing(const fs::path& target) {
    if (auto why = whyNotReplaceable(target))
        return FileResult::failure(utf8FromPath(target) + ": " + *why);
    return std::nullopt;
}

// Flushes the finished part and puts it in the place of `target`; `replace`
// tells whether the target existed when the write began.
FileResult finishInto(PartFile& part, const fs::path& target, bool replace) {
    if (!part.finish())
        return FileResult::failure(utf8FromPath(target) + ": " + reasonInWords(part.error()));
    if (const auto ec = moveIntoPlace(part.path(), followLinks(target), replace))
        return FileResult::failure(utf8FromPath(target) + ": " + reasonInWords(ec));
    part.keep();
    return FileResult::success();
}

FileResult notCreated(const PartFile& part, const fs::path& target) {
    return FileResult::failure(utf8FromPath(target) + ": cannot be written (" +
                               reasonInWords(part.error()) + ")");
}

// copyFileExact, told whether `to` was there when the write began.
FileResult copyExact(const fs::path& from, const fs::path& to, bool replace) {
    std::error_code ec;
    if (!fs::is_regular_file(from, ec))
        return FileResult::failure(utf8FromPath(from) + ": " +
                                   (ec ? reasonInWords(ec) : std::string("not a file")));
    if (sameFile(from, to)) return FileResult::failure("a file cannot be copied onto itself");
    if (auto refused = refuseReplacing(to)) return *refused;
    const auto expected = fileSize(from);
    if (!expected) return FileResult::failure(utf8FromPath(from) + ": size cannot be read");

    std::ifstream in(from, std::ios::binary);
    if (!in) return FileResult::failure(utf8FromPath(from) + ": cannot be opened");
    PartFile part(followLinks(to));
    if (!part.created()) return notCreated(part, to);
    std::vector<char> buffer(64 * 1024);
    std::uintmax_t copied = 0;
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize got = in.gcount();
        if (got <= 0) break;
        if (!part.write(buffer.data(), static_cast<std::size_t>(got)))
            return FileResult::failure(utf8FromPath(to) + ": " + reasonInWords(part.error()));
        copied += static_cast<std::uintmax_t>(got);
    }
    if (!(in.eof() && !in.bad()) || copied != *expected)
        return FileResult::failure(utf8FromPath(to) + ": the copy did not complete");
    return finishInto(part, to, replace);
}

} // namespace

fs::path followLinks(const fs::path& target, std::error_code& ec) {
    fs::path p = target;
    ec.clear();
    for (int hops = 0; hops < 40; ++hops) {
        const fs::file_status status = fs::symlink_status(p, ec);
        if (status.type() == fs::file_type::not_found) ec.clear();
        if (ec || !fs::is_symlink(status)) return p;
        const fs::path next = fs::read_symlink(p, ec);
        if (ec) return p;
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    return p;
}

fs::path followLinks(const fs::path& target) {
    std::error_code ignored;
    return followLinks(target, ignored);
}

std::optional<std::string> whyNotReplaceable(const fs::path& target) {
    std::error_code ec;
    const fs::path file = followLinks(target, ec);
    if (ec) return reasonInWords(ec);
    const fs::file_status status = fs::status(file, ec);
    if (status.type() == fs::file_type::not_found) return std::nullopt;
    if (ec) return reasonInWords(ec);
    if (fs::is_directory(status)) return "it is a folder";
    if (!fs::is_regular_file(status)) return "it is not a regular file";
    if ((status.permissions() & fs::perms::owner_write) == fs::perms::none)
        return "it is read-only";
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return "it is read-only";
    // Opening for writing without changing anything asks the system itself
    // (permissions, another program holding the file).
    const HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED) return "it is read-only";
        return reasonInWords({static_cast<int>(error), std::system_category()});
    }
    CloseHandle(h);
#else
    if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) {
        if (errno == EACCES || errno == EPERM || errno == EROFS) return "it is read-only";
        return reasonInWords(lastError());
    }
#endif
    return std::nullopt;
}

std::error_code putInPlace(const fs::path& finished, const fs::path& target, bool replace) {
#ifdef _WIN32
    const HANDLE h = CreateFileW(finished.c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return lastError();
    const bool flushed = FlushFileBuffers(h) != 0;
    const std::error_code flushError = flushed ? std::error_code() : lastError();
    CloseHandle(h);
    if (!flushed) return flushError;
#else
    const int fd = ::open(finished.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return lastError();
    const bool flushed = ::fsync(fd) == 0;
    const std::error_code flushError = flushed ? std::error_code() : lastError();
    const bool closed = ::close(fd) == 0;
    if (!flushed) return flushError;
    if (!closed) return lastError();
#endif
    std::error_code ec;
    const fs::path file = followLinks(target, ec);
    if (ec) return ec;
    ec = moveIntoPlace(finished, file, replace);
#ifdef _WIN32
    const bool otherVolume = ec.value() == ERROR_NOT_SAME_DEVICE;
#else
    const bool otherVolume = ec.value() == EXDEV;
#endif
    if (!otherVolume) return ec;
    // Another volume: the bytes go beside the target first, then in one step
    // over it; the finished file goes only once that has happened.
    const FileResult copied = copyExact(finished, file, replace);
    if (!copied) return ec;
    std::error_code ignored;
    fs::remove(finished, ignored);
    return {};
}

FileResult copyFileExact(const fs::path& from, const fs::path& to) {
    return copyExact(from, to, somethingAt(followLinks(to)));
}

FileResult writeFileReplacing(const fs::path& target, const std::string& bytes) {
    if (auto refused = refuseReplacing(target)) return *refused;
    const bool replace = somethingAt(followLinks(target));
    PartFile part(followLinks(target));
    if (!part.created()) return notCreated(part, target);
    if (!part.write(bytes.data(), bytes.size()))
        return FileResult::failure(utf8FromPath(target) + ": the data could not be written (" +
                                   reasonInWords(part.error()) + ")");
    return finishInto(part, target, replace);
}

} // namespace seedwright::host
