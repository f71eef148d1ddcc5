#include "texture/files.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quillmere::files {

namespace {

// Bytes moved at a time when streaming a file.
constexpr std::size_t kBlock = std::size_t(1) << 20;

struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, Closer>;

std::error_code lastError() {
    const int e = errno;
    return e ? std::error_code(e, std::generic_category())
             : std::make_error_code(std::errc::io_error);
}

File openFile(const fs::path& path, std::error_code& error) {
    errno = 0;
#ifdef _WIN32
    std::FILE* f = _wfopen(path.c_str(), L"rb");
#else
    std::FILE* f = std::fopen(path.c_str(), "rb");
#endif
    if (!f) error = lastError();
    return File(f);
}

bool seekTo(std::FILE* f, std::uint64_t offset) {
#ifdef _WIN32
    return _fseeki64(f, static_cast<long long>(offset), SEEK_SET) == 0;
#else
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

// Renames `from` to `to`. Only when `replace` (the target existed when the
// write began) may it replace a file; otherwise a file another program made
// under that name meanwhile is kept and the rename fails ("File exists").
std::error_code renameOver(const fs::path& from, const fs::path& to, bool replace) {
#ifdef _WIN32
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (MoveFileExW(from.c_str(), to.c_str(), flags)) return {};
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
#else
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (!replace) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return {};
        // File systems without the flag say so; they get the plain rename.
        if (errno != EINVAL && errno != ENOSYS) return lastError();
    }
#endif
    std::error_code error;
    fs::rename(from, to, error);
    return error;
#endif
}

// Follows symbolic links from `path` to the file they lead to (which may not
// exist yet); `path` itself when it is no link.
fs::path followLinks(const fs::path& path) {
    fs::path at = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(at, error)) return at;
        const fs::path to = fs::read_symlink(at, error);
        if (error) return at;
        at = to.is_absolute() ? to : at.parent_path() / to;
    }
    return at;
}

// Number of part files this process has made so far: with the process id,
// it makes every part file's name one that no other run and no user file has.
std::atomic<unsigned> partsMade{0};

// Creates a new part file beside `target`, under a name no file had: an
// existing file of that name is never opened, a fresh name is tried instead.
File createPart(const fs::path& target, fs::path& part, std::error_code& error) {
#ifdef _WIN32
    const unsigned long pid = GetCurrentProcessId();
#else
    const unsigned long pid = static_cast<unsigned long>(::getpid());
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
        part = target;
        std::string suffix(1, '.');
        suffix += std::to_string(pid);
        suffix += '-';
        suffix += std::to_string(partsMade++);
        suffix += ".quillmere-part";
        part += suffix;
        errno = 0;
#ifdef _WIN32
        const int fd =
            _wopen(part.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        std::FILE* f = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
#else
        const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        std::FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
#endif
        if (f) return File(f);
        error = lastError();
        if (fd >= 0) { // opened, but no stream for it
#ifdef _WIN32
            _close(fd);
#else
            ::close(fd);
#endif
            std::error_code ignored;
            fs::remove(part, ignored);
            return nullptr;
        }
        if (error != std::errc::file_exists) return nullptr;
    }
    return nullptr;
}

// Flushes a written file (to the disk, when `sync`: a device or a pipe has
// no disk to reach).
bool flushOut(std::FILE* f, bool sync) {
    errno = 0;
    if (std::fflush(f) != 0) return false;
    if (!sync) return true;
#ifdef _WIN32
    return _commit(_fileno(f)) == 0;
#else
    return ::fsync(::fileno(f)) == 0;
#endif
}

#ifndef _WIN32
// Opens a device or a pipe for writing as it is: not created, not cut, not
// replaced. A pipe that no program reads from is refused rather than waited on.
File openSpecial(const fs::path& file, std::error_code& error) {
    errno = 0;
    const int fd = ::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = lastError();
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        error = lastError();
        ::close(fd);
    }
    return File(f);
}
#endif

// Fills a file opened for writing through `fill`, flushes it and closes it.
template <class Fill> Status fillAndClose(File out, const fs::path& shown, bool sync, Fill& fill) {
    Status filled = fill(out.get());
    if (filled.ok && !flushOut(out.get(), sync))
        filled = Status::failure(describe("write", shown, lastError()));
    errno = 0;
    const bool closed = std::fclose(out.release()) == 0;
    if (filled.ok && !closed) filled = Status::failure(describe("write", shown, lastError()));
    return filled;
}

// Writes `path` through `fill`: a regular file (or none yet) is written
// beside itself into a new part file, flushed and renamed over; a link is
// followed and the file it leads to is replaced, the link kept; a device or
// a pipe is written into as it is. A folder or a read-only file is refused.
template <class Fill> Status replaceWith(const fs::path& path, Fill fill) {
    WriteTarget target;
    if (Status s = checkWriteTarget(path, target); !s) return s;
    std::error_code error;
#ifndef _WIN32
    if (target.special) {
        File out = openSpecial(target.file, error);
        if (!out) {
            if (error == std::errc::no_such_device_or_address)
                return Status::failure("Cannot write " + displayPath(path) +
                                       ": it is a pipe that no program reads from.");
            return Status::failure(describe("write", path, error));
        }
        return fillAndClose(std::move(out), path, false, fill);
    }
#endif
    fs::path part;
    File out = createPart(target.file, part, error);
    if (!out) return Status::failure(describe("write", path, error));
#ifndef _WIN32
    // The new file keeps the permissions of the one it replaces.
    if (target.exists) ::fchmod(::fileno(out.get()), target.mode);
#endif
    Status filled = fillAndClose(std::move(out), path, true, fill);
    if (filled.ok) {
        error = renameOver(part, target.file, target.exists);
        if (error) filled = Status::failure(describe("write", path, error));
    }
    if (!filled.ok) {
        std::error_code ignored;
        fs::remove(part, ignored);
    }
    return filled;
}

Status writeBytes(std::FILE* out, const Byte* data, std::size_t size, const fs::path& target) {
    errno = 0;
    if (size > 0 && std::fwrite(data, 1, size, out) != size)
        return Status::failure(describe("write", target, lastError()));
    return Status::success();
}

} // namespace

std::string displayPath(const fs::path& path) {
    fs::path shown = path;
    shown.make_preferred();
    std::u8string text = shown.u8string();
#ifdef _WIN32
    if (text.rfind(u8"\\\\?\\UNC\\", 0) == 0)
        text.replace(0, 8, u8"\\\\");
    else if (text.rfind(u8"\\\\?\\", 0) == 0)
        text.erase(0, 4);
#endif
    return std::string(text.begin(), text.end());
}

fs::path longPathForm(const fs::path& path) {
#ifdef _WIN32
    // The limit of a folder name is 248 characters: from there on the prefix.
    constexpr std::size_t kFrom = 248;
    const std::wstring given = path.wstring();
    if (given.empty() || given.rfind(L"\\\\?\\", 0) == 0 || given.rfind(L"\\\\.\\", 0) == 0)
        return path;
    std::error_code error;
    fs::path full = fs::absolute(path, error);
    if (error) return path;
    full.make_preferred();
    const std::wstring text = full.wstring();
    if (text.size() < kFrom) return path;
    if (text.rfind(L"\\\\", 0) == 0) return fs::path(L"\\\\?\\UNC\\" + text.substr(2));
    return fs::path(L"\\\\?\\" + text);
#else
    return path;
#endif
}

std::string reason(const std::error_code& error) {
    const std::error_condition c = error.default_error_condition();
    if (c == std::errc::no_space_on_device) return "the disk is full";
    if (c == std::errc::permission_denied || c == std::errc::operation_not_permitted)
        return "access denied";
    if (c == std::errc::no_such_file_or_directory) return "it does not exist";
    if (c == std::errc::read_only_file_system) return "the disk is write-protected";
    if (c == std::errc::is_a_directory) return "it is a folder";
    if (c == std::errc::filename_too_long) return "the name is too long";
    if (c == std::errc::file_too_large) return "the file is too large";
    if (c == std::errc::not_a_directory) return "a part of the path is not a folder";
    return error.message();
}

std::string describe(const char* action, const fs::path& path, const std::error_code& error) {
    // Windows answers "access denied" when a folder is opened as a file.
    std::error_code ignored;
    const bool folder = error.default_error_condition() == std::errc::permission_denied &&
                        fs::is_directory(path, ignored);
    return std::string("Cannot ") + action + " " + displayPath(path) + ": " +
           (folder ? std::string("it is a folder") : reason(error)) + ".";
}

Status checkRegularFile(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status)) {
        if (!error) error = std::make_error_code(std::errc::no_such_file_or_directory);
        return Status::failure(describe("read", path, error));
    }
    if (fs::is_directory(status))
        return Status::failure("Cannot read " + displayPath(path) + ": it is a folder.");
    if (!fs::is_regular_file(status))
        return Status::failure("Cannot read " + displayPath(path) +
                               ": it is not a regular file (a device or a pipe).");
    return Status::success();
}

Status checkWriteTarget(const fs::path& path, WriteTarget& target) {
    target = WriteTarget{};
    target.file = followLinks(path);
    std::error_code error;
    const fs::file_status status = fs::status(target.file, error);
    if (error && error != std::errc::no_such_file_or_directory)
        return Status::failure(describe("write", path, error));
    if (!fs::exists(status)) return Status::success();
    if (fs::is_directory(status))
        return Status::failure("Cannot write " + displayPath(path) + ": it is a folder.");
    if (!fs::is_regular_file(status)) {
#ifdef _WIN32
        return Status::failure("Cannot write " + displayPath(path) +
                               ": it is not a regular file (a device or a pipe).");
#else
        target.special = true;
        return Status::success();
#endif
    }
    target.exists = true;
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(target.file.c_str());
    const bool readOnly =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
#else
    // The system's answer for this user; a file without any write permission
    // counts as read-only for an administrator too.
    struct stat info {};
    const bool known = ::stat(target.file.c_str(), &info) == 0;
    target.mode = known ? static_cast<unsigned>(info.st_mode & 07777) : 0644u;
    errno = 0;
    const bool denied = ::access(target.file.c_str(), W_OK) != 0;
    if (denied && errno == EROFS)
        return Status::failure(
            describe("write", path, std::make_error_code(std::errc::read_only_file_system)));
    const bool readOnly = denied || (known && (info.st_mode & 0222) == 0);
#endif
    if (readOnly)
        return Status::failure("Cannot write " + displayPath(path) + ": the file is read-only.");
    return Status::success();
}

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    if (fs::exists(a, error) && fs::exists(b, error)) {
        const bool same = fs::equivalent(a, b, error);
        if (!error) return same;
    }
    const fs::path left = fs::weakly_canonical(fs::absolute(a, error), error);
    const fs::path right = fs::weakly_canonical(fs::absolute(b, error), error);
    return !error && left == right;
}

Status fileSize(const fs::path& path, std::uint64_t& size) {
    if (Status s = checkRegularFile(path); !s) return s;
    std::error_code error;
    size = fs::file_size(path, error);
    if (error) return Status::failure(describe("read", path, error));
    return Status::success();
}

namespace {

// Opens a regular file for reading at `offset`.
Status openForReading(const fs::path& path, std::uint64_t offset, File& in) {
    if (Status s = checkRegularFile(path); !s) return s;
    std::error_code error;
    in = openFile(path, error);
    if (!in) return Status::failure(describe("read", path, error));
    if (offset > 0 && !seekTo(in.get(), offset))
        return Status::failure(describe("read", path, lastError()));
    return Status::success();
}

} // namespace

Status readPart(const fs::path& path, std::uint64_t offset, std::size_t count, Bytes& out) {
    out.clear();
    File in;
    if (Status s = openForReading(path, offset, in); !s) return s;
    // Never more room than the file can fill: a count taken from a damaged
    // header may be huge.
    std::error_code sizeError;
    const std::uint64_t size = fs::file_size(path, sizeError);
    if (!sizeError)
        count = static_cast<std::size_t>(
            std::min<std::uint64_t>(count, size > offset ? size - offset : 0));
    out.resize(count);
    errno = 0;
    const std::size_t got = count ? std::fread(out.data(), 1, count, in.get()) : 0;
    if (got < count && std::ferror(in.get()))
        return Status::failure(describe("read", path, lastError()));
    out.resize(got);
    return Status::success();
}

Status readBlocks(const fs::path& path, std::uint64_t offset, std::uint64_t count, std::size_t unit,
                  const Sink& take) {
    File in;
    if (Status s = openForReading(path, offset, in); !s) return s;
    unit = std::max<std::size_t>(unit, 1);
    constexpr std::size_t kAbout = 64 * 1024;
    const std::size_t perBlock = std::max<std::size_t>(1, kAbout / unit) * unit;
    Bytes block(static_cast<std::size_t>(std::min<std::uint64_t>(perBlock, count)));
    while (count > 0) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(perBlock, count));
        errno = 0;
        const std::size_t got = std::fread(block.data(), 1, want, in.get());
        if (got < want) {
            if (std::ferror(in.get())) return Status::failure(describe("read", path, lastError()));
            return Status::failure("Cannot read " + displayPath(path) + ": it ended early.");
        }
        if (Status s = take(block.data(), got); !s) return s;
        count -= got;
    }
    return Status::success();
}

Status readAll(const fs::path& path, Bytes& out) {
    std::uint64_t size = 0;
    if (Status s = fileSize(path, size); !s) return s;
    if (size > static_cast<std::uint64_t>(SIZE_MAX / 2))
        return Status::failure(
            describe("read", path, std::make_error_code(std::errc::file_too_large)));
    return readPart(path, 0, static_cast<std::size_t>(size), out);
}

Status writeJoined(const fs::path& path, const Bytes& head, const fs::path& source,
                   std::uint64_t sourceOffset) {
    File in;
    if (!source.empty()) {
        if (Status s = openForReading(source, sourceOffset, in); !s) return s;
    }
    return replaceWith(path, [&](std::FILE* out) -> Status {
        if (Status s = writeBytes(out, head.data(), head.size(), path); !s) return s;
        if (!in) return Status::success();
        Bytes block(kBlock);
        for (;;) {
            errno = 0;
            const std::size_t got = std::fread(block.data(), 1, block.size(), in.get());
            if (got < block.size() && std::ferror(in.get()))
                return Status::failure(describe("read", source, lastError()));
            if (Status s = writeBytes(out, block.data(), got, path); !s) return s;
            if (got < block.size()) return Status::success();
        }
    });
}

Status writeStreamed(const fs::path& path, const std::function<Status(const Sink&)>& fill) {
    return replaceWith(path, [&](std::FILE* out) -> Status {
        const Sink sink = [&](const Byte* data, std::size_t size) {
            return writeBytes(out, data, size, path);
        };
        return fill(sink);
    });
}

Status writeAll(const fs::path& path, const Bytes& bytes) {
    return writeJoined(path, bytes, fs::path(), 0);
}

Status copyReplacing(const fs::path& from, const fs::path& to) {
    if (Status s = checkRegularFile(from); !s) return s;
    if (sameFile(from, to))
        return Status::failure("Cannot copy " + displayPath(from) +
                               " onto itself: the source and the target are the same file.");
    return writeJoined(to, {}, from, 0);
}

} // namespace quillmere::files
