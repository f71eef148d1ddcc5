/*
 * Identifies a file by a stamp and copies it beside itself under a name that is not in use.
 * makeTempCopy takes the stamp first, opens the source, claims a new name, then moves the bytes
 * block by block while hashing them, so that one pass yields both copy and hash. stampOf builds
 * the same kind of stamp for an existing file, and two stamps can then be compared. HostFile hides
 * the two system interfaces and leaves its error code in the system's last-error slot, so
 * lastError must be called before another system call can replace it.
 */
#include "nameeditor/tempcopy.h"

#include <algorithm>
#include <vector>

#ifdef _WIN32
#include "host/win32.h"
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace seedwright::nameeditor {

namespace {

// 256 KiB (262,144 bytes). This is also the unit in which holes are found: a block is skipped only
// when every byte that was read into it is zero.
constexpr std::size_t kBlock = 1 << 18;

// FNV-1a, 64 bits: enough to tell a changed file from the one opened.
class ContentHash {
  public:
    void add(const char* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            // The cast keeps a byte such as 0xFF at 255. Where char is signed it would otherwise
            // widen to a value with all its high bits set and give a different hash.
            value_ ^= static_cast<unsigned char>(data[i]);
            // The product wraps modulo 2^64, which is defined for unsigned types. Because the
            // state carries over between calls, the hash doesn't depend on how the content is cut
            // into blocks.
            value_ *= 0x100000001b3ull;
        }
    }
    std::uint64_t value() const { return value_; }

  private:
    std::uint64_t value_ = 0xcbf29ce484222325ull;
};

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
    return static_cast<unsigned long>(::getpid());
#endif
}

bool allZero(const char* data, std::size_t size) {
    // An empty range counts as all zero; the copy loop leaves at the end of the file before it
    // could ask about one.
    return std::all_of(data, data + size, [](char c) { return c == 0; });
}

// One open file of the host, read or written a block at a time.
class HostFile {
  public:
    HostFile() = default;
    ~HostFile() { close(); }
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;

    bool openForReading(const fs::path& path) {
#ifdef _WIN32
        // Sharing for reading and writing lets the open succeed while another program holds the
        // file open for writing.
        handle_ = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        return handle_ != INVALID_HANDLE_VALUE;
#else
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        return fd_ >= 0;
#endif
    }
    // Creates a new file; false (and EEXIST or its Windows form) when the name is taken.
    bool createNew(const fs::path& path) {
#ifdef _WIN32
        handle_ = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        return handle_ != INVALID_HANDLE_VALUE;
#else
        // O_EXCL makes the check for the name and the creation one step, so two programs can't
        // both claim it. The mode 0666 is still narrowed by the process's umask.
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return fd_ >= 0;
#endif
    }
    // Bytes read (0 at the end), or -1.
    long long read(char* data, std::size_t size) {
#ifdef _WIN32
        DWORD got = 0;
        if (!ReadFile(handle_, data, static_cast<DWORD>(size), &got, nullptr)) return -1;
        return got;
#else
        for (;;) {
            const ssize_t got = ::read(fd_, data, size);
            // A signal that arrives before any data is no failure, so the read is tried again.
            if (got < 0 && errno == EINTR) continue;
            return got;
        }
#endif
    }
    bool write(const char* data, std::size_t size) {
        // The system may take fewer bytes than offered. Each round moves past what was accepted,
        // so true means that the whole range was written.
        while (size > 0) {
#ifdef _WIN32
            DWORD written = 0;
            if (!WriteFile(handle_, data, static_cast<DWORD>(size), &written, nullptr) ||
                written == 0)
                return false;
#else
            const ssize_t written = ::write(fd_, data, size);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                // A write of zero bytes sets no errno, so one is supplied; lastError would
                // otherwise report a stale value.
                if (written == 0) errno = EIO;
                return false;
            }
#endif
            data += written;
            size -= static_cast<std::size_t>(written);
        }
        return true;
    }
    // Moves on by `size` bytes without writing them (a hole, read as zeros).
    bool skip(std::size_t size) {
#ifdef _WIN32
        (void)size;
        return false; // Windows files are written whole
#else
        // Seeking past the end doesn't lengthen the file by itself. A later write or setSize has
        // to do that.
        return ::lseek(fd_, static_cast<off_t>(size), SEEK_CUR) >= 0;
#endif
    }
    bool setSize(std::uintmax_t size) {
#ifdef _WIN32
        (void)size;
        return true;
#else
        return ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
#endif
    }
    // Closing twice is harmless and reports success. The handle is forgotten even when the close
    // fails, so the destructor won't close a number that may already belong to another file.
    bool close() {
#ifdef _WIN32
        if (handle_ == INVALID_HANDLE_VALUE) return true;
        const bool ok = CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
#else
        if (fd_ < 0) return true;
        const bool ok = ::close(fd_) == 0;
        fd_ = -1;
#endif
        return ok;
    }

  private:
#ifdef _WIN32
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
#endif
};

// Whether creating `path` failed because something of that name is there.
bool nameTaken(const std::error_code& ec, const fs::path& path) {
#ifdef _WIN32
    if (ec.value() == ERROR_FILE_EXISTS || ec.value() == ERROR_ALREADY_EXISTS) return true;
    // A folder of that name refuses the creation as access denied.
    return ec.value() == ERROR_ACCESS_DENIED &&
           GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    (void)path;
    return ec.value() == EEXIST;
#endif
}

// Reads the whole file to its end. A failure to open, read or close gives nullopt, so a hash of
// partial content never gets out.
std::optional<std::uint64_t> hashOf(const fs::path& path) {
    HostFile in;
    if (!in.openForReading(path)) return std::nullopt;
    std::vector<char> block(kBlock);
    ContentHash hash;
    for (;;) {
        const long long got = in.read(block.data(), block.size());
        if (got < 0) return std::nullopt;
        if (got == 0) return in.close() ? std::optional<std::uint64_t>(hash.value()) : std::nullopt;
        hash.add(block.data(), static_cast<std::size_t>(got));
    }
}

// The stamp without the hash.
bool outline(const fs::path& path, FileStamp& stamp) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    const auto identity = host::fileIdentity(path);
    if (!identity) return false;
    stamp.identity = *identity;
    stamp.size = fs::file_size(path, ec);
    if (ec) return false;
    stamp.modified = fs::last_write_time(path, ec);
    if (ec) return false;
    // The caller may pass in a stamp used before; an old hash must not survive beside the new size
    // and time.
    stamp.hash.reset();
    return true;
}

} // namespace

#ifdef _WIN32
namespace {

// Converts in two passes: the first only counts the wide characters, the second fills a string of
// that length. A failed count gives an empty string.
std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int count =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(count, 0)), L'\0');
    if (count > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                            count);
    return wide;
}

} // namespace

fs::path hostPath(const std::string& utf8) {
    constexpr std::size_t kLongFrom = 248;
    std::wstring name = widen(utf8);
    // An empty name, or one that already has a device prefix, is passed on untouched, since a
    // second prefix would spoil it.
    if (name.empty() || name.rfind(L"\\\\?\\", 0) == 0 || name.rfind(L"\\\\.\\", 0) == 0)
        return fs::path(name);
    // With no buffer the call returns the length including the closing null; the second call
    // returns it without. A result of `need` or more therefore means that the path grew in
    // between, and the name is used as given.
    const DWORD need = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (need == 0) return fs::path(name);
    std::wstring full(need, L'\0');
    const DWORD got = GetFullPathNameW(name.c_str(), need, full.data(), nullptr);
    if (got == 0 || got >= need) return fs::path(name);
    full.resize(got);
    if (full.size() < kLongFrom) return fs::path(name);
    // A share loses its two leading backslashes first: \\host\maps\a becomes \\?\UNC\host\maps\a.
    if (full.rfind(L"\\\\", 0) == 0) return fs::path(L"\\\\?\\UNC\\" + full.substr(2));
    return fs::path(L"\\\\?\\" + full);
}
#else
fs::path hostPath(const std::string& utf8) {
    return fs::path(utf8);
}
#endif

bool stampOf(const fs::path& path, FileStamp& stamp) {
    if (!outline(path, stamp)) return false;
    // Larger files keep an empty hash, so their stamps are compared by identity, size and time
    // alone.
    if (stamp.size <= kHashedSize) {
        stamp.hash = hashOf(path);
        if (!stamp.hash) return false;
    }
    return true;
}

TempCopy makeTempCopy(const std::string& name, std::uintmax_t size) {
    TempCopy copy;
    const fs::path source = hostPath(name);
    // Taken before the first byte is read, so a write by another program during the copying can
    // still show as a difference from a later stamp.
    const bool stamped = outline(source, copy.stamp);
    HostFile in;
    if (!stamped || !in.openForReading(source)) {
        copy.error = stamped ? lastError() : std::make_error_code(std::errc::io_error);
        return copy;
    }

    const std::string base = name + "." + std::to_string(processId());
    HostFile out;
    fs::path made;
    // For name "a.map" and process 412 the tries are a.map.412.tmp, a.map.412-2.tmp and so on up
    // to -100. Only a taken name leads to another try; other errors end the loop at once.
    for (int n = 1; n <= 100; ++n) {
        copy.name = base;
        if (n > 1) {
            copy.name += '-';
            copy.name += std::to_string(n);
        }
        copy.name += ".tmp";
        made = hostPath(copy.name);
        if (out.createNew(made)) break;
        copy.error = lastError();
        const bool taken = nameTaken(copy.error, made);
        // An empty `made` is the sign after the loop that nothing was created, and so nothing has
        // to be removed.
        made.clear();
        if (!taken) break;
        copy.error = std::make_error_code(std::errc::file_exists);
    }
    if (made.empty()) return copy;
    // Earlier tries may have left file_exists here, which would make a good copy look failed.
    copy.error.clear();

    // The error arrives as an argument, read before the close and the removal can overwrite it.
    // The file is closed first because Windows won't delete it while this handle is open.
    auto fail = [&](std::error_code ec) {
        out.close();
        std::error_code ignored;
        fs::remove(made, ignored);
        copy.error = ec;
        return copy;
    };
    std::vector<char> block(kBlock);
    ContentHash hash;
    const bool hashing = size <= kHashedSize;
    std::uintmax_t copied = 0;
    for (;;) {
        const long long got = in.read(block.data(), block.size());
        if (got < 0) return fail(lastError());
        if (got == 0) break;
        const auto n = static_cast<std::size_t>(got);
        if (hashing) hash.add(block.data(), n);
        // When the skip isn't possible, as on Windows, it returns false and the zeros are written
        // as ordinary data.
        const bool hole = allZero(block.data(), n) && out.skip(n);
        if (!hole && !out.write(block.data(), n)) return fail(lastError());
        copied += n;
    }
    // A different count means that the file isn't the length the caller knew, so the copy is given
    // up.
    if (copied != size) return fail(std::make_error_code(std::errc::io_error));
    // setSize is needed when the last block was a hole, since the file would otherwise end at its
    // last written byte. The close is checked too, because a delayed write error may show only
    // there.
    if (!in.close() || !out.setSize(size) || !out.close()) return fail(lastError());
    if (hashing) copy.stamp.hash = hash.value();
    return copy;
}

} // namespace seedwright::nameeditor
