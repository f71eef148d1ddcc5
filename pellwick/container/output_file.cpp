#include "output_file.h"

#include "path_identity.h"
#include "stop.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#ifdef _WIN32
#include "win32.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/utsname.h>

#include <cstdio>
#endif

namespace pellwick {
namespace {

namespace fs = std::filesystem;

unsigned long ProcessId() {
#ifdef _WIN32
    return GetCurrentProcessId(); // read from the process's own block, no system call
#else
    static const unsigned long id = static_cast<unsigned long>(::getpid());
    return id;
#endif
}

// Cutting a name before position `at` would split a character: `at` holds
// a UTF-8 continuation byte, or the second half of a UTF-16 surrogate pair.
bool SplitsACharacter(std::string_view name, std::size_t at) {
    return (static_cast<unsigned char>(name[at]) & 0xC0) == 0x80;
}
bool SplitsACharacter(std::wstring_view name, std::size_t at) {
    const auto unit = static_cast<std::uint32_t>(name[at]);
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

template <typename Char>
std::basic_string<Char> MakePartName(std::basic_string_view<Char> name, unsigned long pid,
                                     unsigned attempt) {
    char tail[64];
    const int tailSize =
        attempt == 0 ? std::snprintf(tail, sizeof tail, ".%lu.%s", pid, kPartSuffix)
                     : std::snprintf(tail, sizeof tail, ".%lu-%u.%s", pid, attempt, kPartSuffix);
    const std::size_t tailLength = static_cast<std::size_t>(tailSize);
    std::size_t keep = name.size();
    if (keep + tailLength > kLongestName) {
        keep = kLongestName - tailLength;
        while (keep > 0 && SplitsACharacter(name, keep))
            --keep;
    }
    std::basic_string<Char> part(name.substr(0, keep));
    for (std::size_t i = 0; i < tailLength; ++i)
        part += static_cast<Char>(tail[i]);
    return part;
}

// The file a chain of symbolic links ends at (the path itself when it is no
// link); a link that leads nowhere gives the name the file will be made at.
// `st` gets that file's status as the last look at it found it (it is no
// link, so it is its own), or file_type::none when that is not known.
fs::path FollowLinks(fs::path p, fs::file_status& st) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        st = fs::symlink_status(p, ec);
        if (st.type() == fs::file_type::not_found) return p; // nothing there (ec tells so too)
        if (ec) break;
        if (!fs::is_symlink(st)) return p;
        fs::path next = fs::read_symlink(p, ec);
        if (ec) break;
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    st = fs::file_status(fs::file_type::none);
    return p;
}

// The file `target` leads to and its status (following links).
fs::path FollowLinks(const fs::path& target, fs::file_status& st, std::error_code& ec) {
    fs::path final = FollowLinks(target, st);
    ec.clear();
    if (st.type() == fs::file_type::none) st = fs::status(final, ec);
    return final;
}

// No write permission bit at all: read-only for every user, root included.
bool HasNoWriteBit(const fs::file_status& st) {
    constexpr fs::perms kWrite =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    return st.permissions() != fs::perms::unknown && (st.permissions() & kWrite) == fs::perms::none;
}

#ifdef _WIN32
std::string SystemMessage(DWORD code) {
    return std::system_category().message(static_cast<int>(code));
}

// Attributes a replaced file hands on to its successor.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A byte range far past any file's end: locking it excludes our own runs
// without keeping other programs from reading the file.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

// How often a move that finds the target held open is tried again, 10 ms
// apart.
constexpr int kMoveAttempts = 50;

HANDLE OpenForAttributes(const std::wstring& p) {
    return CreateFileW(
        p.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

// The folder and the name of `p`, cut at its last separator; a drive's
// root keeps its "\".
std::pair<std::wstring, std::wstring> SplitName(const std::wstring& p) {
    const std::size_t cut = p.find_last_of(L"\\/");
    if (cut == std::wstring::npos) return {L".", p};
    std::wstring folder = p.substr(0, cut);
    if (folder.empty() || folder.back() == L':') folder += L'\\';
    return {folder, p.substr(cut + 1)};
}
#else
std::string ErrnoText(int e) {
    return std::strerror(e != 0 ? e : EIO);
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
#endif

// Asks the system whether this process may write the existing file `p`
// (with its effective ids; on Windows by opening it for writing without
// changing it, which also meets a program holding it open). Empty when it may.
std::string WhyNotWritable(const fs::path& p) {
#ifdef _WIN32
    const HANDLE h = CreateFileW(p.c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return {};
    }
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(p.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return "it is read-only";
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
        return "another program has it open";
    return SystemMessage(error);
#else
    if (::faccessat(AT_FDCWD, p.c_str(), W_OK, AT_EACCESS) == 0) return {};
    if (errno == EACCES || errno == EPERM || errno == EROFS) return "it is read-only";
    return std::strerror(errno);
#endif
}

// Why `final` (links already followed), whose status is `st`, cannot be
// written; empty when it can.
std::string Refusal(const fs::path& final, const fs::file_status& st) {
    if (!fs::exists(st)) return {};
    if (fs::is_directory(st)) return "it is a folder";
    if (!fs::is_regular_file(st)) return {}; // a FIFO or a device is written into
    if (HasNoWriteBit(st)) return "it is read-only";
    return WhyNotWritable(final);
}

// On Linux, a big output asks the disk to start writing every this many
// bytes, so that its flush at the end finds little left to do.
[[maybe_unused]] constexpr std::uint64_t kWriteBackStep = std::uint64_t{4} << 20;

// How often a run waiting for another run's lock looks again.
constexpr auto kLockPoll = std::chrono::milliseconds(20);

const char* const kLockedByAnotherRun =
    "another run of pellwick is writing it (waited 10 s); try again when it has finished";

// Hands `count` bytes at `data` to the descriptor `fd`, in as many writes as
// the system needs; returns how many it took, with the errno value in `error`
// when that is fewer.
std::size_t WriteAll(int fd, const unsigned char* data, std::size_t count, int& error) {
    constexpr std::size_t kMostPerCall = std::size_t{1} << 30;
    std::size_t done = 0;
    while (done < count) {
        const std::size_t want = std::min(count - done, kMostPerCall);
        errno = 0;
#ifdef _WIN32
        const int n = _write(fd, data + done, static_cast<unsigned>(want));
#else
        const ssize_t n = ::write(fd, data + done, want);
        if (n < 0 && errno == EINTR) continue;
#endif
        if (n <= 0) {
            error = n < 0 && errno != 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// Closes `fd`: 0, or the errno value of a close that failed (a write the
// system had taken and could not complete shows there).
int CloseFile(int fd) {
    errno = 0;
#ifdef _WIN32
    return _close(fd) == 0 ? 0 : (errno != 0 ? errno : EIO);
#else
    return ::close(fd) == 0 ? 0 : (errno != 0 ? errno : EIO);
#endif
}

} // namespace

std::string PartFileName(std::string_view name, unsigned long pid, unsigned attempt) {
    return MakePartName(name, pid, attempt);
}

std::wstring PartFileName(std::wstring_view name, unsigned long pid, unsigned attempt) {
    return MakePartName(name, pid, attempt);
}

std::string OutputRefusal(const fs::path& target) {
    fs::file_status st;
    std::error_code ec;
    const fs::path final = FollowLinks(target, st, ec);
    if (ec) return {};
    return Refusal(final, st);
}

struct OutputFolder {
#ifdef _WIN32
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::wstring path; // the folder's final path, for the names of the files in it
#else
    int fd = -1;
    dev_t device = 0; // where it lies, for the flushes of many outputs
    ino_t inode = 0;
#endif
    OutputFolder() = default;
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;
    ~OutputFolder() {
#ifdef _WIN32
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
#else
        if (fd >= 0) ::close(fd);
#endif
    }

    // The folder at `path`, or null with the system's reason in `why`.
    static std::shared_ptr<const OutputFolder> Open(const fs::path& path, std::string& why);
};

OutputFolders::~OutputFolders() = default;

void OutputFolders::Keep(std::size_t keep) {
    std::lock_guard<std::mutex> lock(mutex_);
    keep_ = keep;
    while (kept_.size() > keep_)
        kept_.pop_back();
}

std::shared_ptr<const OutputFolder> OutputFolders::Get(const fs::path& path, std::string& why) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::shared_ptr<const OutputFolder> folder;
    const auto found = open_.find(path.native());
    if (found != open_.end()) folder = found->second.lock();
    if (!folder) {
        folder = OutputFolder::Open(path, why);
        if (!folder) return nullptr;
        // The names of folders closed since are dropped now and then, so the
        // list stays about as long as the folders open.
        if (open_.size() >= 2 * (keep_ + 64)) {
            for (auto it = open_.begin(); it != open_.end();)
                it = it->second.expired() ? open_.erase(it) : std::next(it);
        }
        open_[path.native()] = folder;
    }
    if (keep_ == 0) return folder;
    // The most recently used first; the oldest is let go when there are too many.
    const auto kept = std::find(kept_.begin(), kept_.end(), folder);
    if (kept != kept_.end()) kept_.erase(kept);
    kept_.push_front(folder);
    if (kept_.size() > keep_) kept_.pop_back();
    return folder;
}

// The target's folder, opened once (or shared with the run's other
// outputs); the target's and the part file's names in it; the lock on an
// existing target and what Open found of it.
struct OutputFile::Host {
    std::shared_ptr<const OutputFolder> dir;
#ifdef _WIN32
    std::wstring name;
    std::wstring part; // empty when there is no part file
    HANDLE lock = INVALID_HANDLE_VALUE;
    // Our runs' turn at this target: a semaphore named after its path, held
    // from before the lock until the move is done. The lock alone cannot be
    // held across the move (a file open here cannot be replaced), and in the
    // moment between the two another run could otherwise lock the old file,
    // put its own in place and then lose it to this run's move. A semaphore,
    // not a mutex: the folder form moves its outputs on another thread than
    // the one that opened them.
    HANDLE turn = INVALID_HANDLE_VALUE;
    BY_HANDLE_FILE_INFORMATION found{};

    std::wstring Full(const std::wstring& leaf) const {
        std::wstring p = dir->path;
        if (!p.empty() && p.back() != L'\\') p += L'\\';
        return p + leaf;
    }
    // 0, or the error of closing the locked file.
    int Unlock() {
        if (lock == INVALID_HANDLE_VALUE) return 0;
        const int closed = CloseHandle(lock) ? 0 : EIO; // the lock goes with the handle
        lock = INVALID_HANDLE_VALUE;
        return closed;
    }
    bool TakeTurn(std::chrono::steady_clock::time_point deadline, std::string& why);
    void EndTurn() {
        if (turn == INVALID_HANDLE_VALUE) return;
        ReleaseSemaphore(turn, 1, nullptr);
        CloseHandle(turn);
        turn = INVALID_HANDLE_VALUE;
    }
    ~Host() {
        Unlock();
        EndTurn();
    }
#else
    int folder = -1; // dir's descriptor
    std::string name;
    std::string part; // empty when there is no part file
    int lock = -1;
    struct stat found {};

    // 0, or the error of closing the locked file.
    int Unlock() {
        if (lock < 0) return 0;
        const int closed = ::close(lock) == 0 ? 0 : errno; // the lock goes with the file
        lock = -1;
        return closed;
    }
    ~Host() {
        Unlock();
    }
#endif
    Host() = default;
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    bool OpenFolder(const fs::path& final, OutputFolders* folders, std::string& why);
    enum class Lock { kLocked, kGone, kFailed };
    Lock LockTarget(std::string& why);
    bool Unchanged() const;
    int CreatePart(bool keepPermissions, std::string& why);
    bool RemovePart();
    bool Rename(bool replace, std::string& why);
    std::string FlushFolder() const;
};

#ifdef _WIN32

std::shared_ptr<const OutputFolder> OutputFolder::Open(const fs::path& path, std::string& why) {
    auto folder = std::make_shared<OutputFolder>();
    folder->handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder->handle == INVALID_HANDLE_VALUE) {
        why = SystemMessage(GetLastError());
        return nullptr;
    }
    // Every later step names the files through the folder's final path.
    folder->path = FinalPathOf(folder->handle);
    if (folder->path.empty()) folder->path = path.native();
    return folder;
}

bool OutputFile::Host::OpenFolder(const fs::path& final, OutputFolders* folders, std::string& why) {
    auto [folderName, leaf] = SplitName(final.native());
    name = leaf;
    dir = folders != nullptr ? folders->Get(folderName, why) : OutputFolder::Open(folderName, why);
    return dir != nullptr;
}

// Waits for our runs' turn at the target (see `turn`) until `deadline`.
bool OutputFile::Host::TakeTurn(std::chrono::steady_clock::time_point deadline, std::string& why) {
    // Named after the target's path in the folder's final form, in one case
    // (names differing in case are one file here).
    std::wstring key = Full(name);
    if (!key.empty()) CharLowerBuffW(key.data(), static_cast<DWORD>(key.size()));
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a over the UTF-16 units
    for (const wchar_t unit : key) {
        hash ^= static_cast<std::uint16_t>(unit);
        hash *= 1099511628211ull;
    }
    wchar_t semaphore[64];
    swprintf(semaphore, 64, L"Local\\pellwick-write-%016llx",
             static_cast<unsigned long long>(hash));
    turn = CreateSemaphoreW(nullptr, 1, 1, semaphore);
    if (turn == nullptr) {
        turn = INVALID_HANDLE_VALUE;
        why = SystemMessage(GetLastError());
        return false;
    }
    for (;;) {
        const DWORD waited = WaitForSingleObject(turn, static_cast<DWORD>(kLockPoll.count()));
        if (waited == WAIT_OBJECT_0) return true;
        if (waited != WAIT_TIMEOUT) {
            why = SystemMessage(GetLastError());
        } else if (std::chrono::steady_clock::now() < deadline && !StopRequested()) {
            continue;
        } else {
            why = kLockedByAnotherRun;
        }
        CloseHandle(turn); // not taken: nothing to give back
        turn = INVALID_HANDLE_VALUE;
        return false;
    }
}

OutputFile::Host::Lock OutputFile::Host::LockTarget(std::string& why) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockWaitMs);
    if (!TakeTurn(deadline, why)) return Lock::kFailed;
    const std::wstring target = Full(name);
    for (;;) {
        HANDLE h = CreateFileW(target.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            h = CreateFileW(target.c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        }
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD e = GetLastError();
            if (e == ERROR_FILE_NOT_FOUND) return Lock::kGone;
            why = SystemMessage(e);
            return Lock::kFailed;
        }
        OVERLAPPED at{};
        at.OffsetHigh = kLockOffsetHigh;
        if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
            // Not held open while it waits: an open file cannot be replaced
            // here, and the run holding the lock is about to replace it.
            CloseHandle(h);
            if (std::chrono::steady_clock::now() >= deadline || StopRequested()) {
                why = kLockedByAnotherRun;
                return Lock::kFailed;
            }
            std::this_thread::sleep_for(kLockPoll);
            continue;
        }
        // The name must still lead to the file now locked.
        BY_HANDLE_FILE_INFORMATION mine{};
        BY_HANDLE_FILE_INFORMATION named{};
        const HANDLE now = OpenForAttributes(target);
        const bool same = now != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &mine) &&
                          GetFileInformationByHandle(now, &named) && SameFile(mine, named);
        if (now != INVALID_HANDLE_VALUE) CloseHandle(now);
        if (same) {
            lock = h;
            found = mine;
            return Lock::kLocked;
        }
        CloseHandle(h);
    }
}

bool OutputFile::Host::Unchanged() const {
    const HANDLE now = OpenForAttributes(Full(name));
    if (now == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool got = GetFileInformationByHandle(now, &info) != 0;
    CloseHandle(now);
    return got && SameFile(info, found) && info.nFileSizeHigh == found.nFileSizeHigh &&
           info.nFileSizeLow == found.nFileSizeLow &&
           info.ftLastWriteTime.dwHighDateTime == found.ftLastWriteTime.dwHighDateTime &&
           info.ftLastWriteTime.dwLowDateTime == found.ftLastWriteTime.dwLowDateTime;
}

int OutputFile::Host::CreatePart(bool keepPermissions, std::string& why) {
    DWORD attributes = keepPermissions ? (found.dwFileAttributes & kKeptAttributes) : 0;
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < 1000 && h == INVALID_HANDLE_VALUE; ++attempt) {
        const std::wstring leaf = PartFileName(name, ProcessId(), attempt);
        h = CreateFileW(Full(leaf).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                        attributes, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            part = leaf;
        } else if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    if (h == INVALID_HANDLE_VALUE) {
        why = SystemMessage(GetLastError());
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        why = std::strerror(errno);
        CloseHandle(h);
        RemovePart();
    }
    return fd;
}

bool OutputFile::Host::RemovePart() {
    if (part.empty()) return true;
    const bool removed = DeleteFileW(Full(part).c_str()) != 0;
    part.clear();
    return removed;
}

bool OutputFile::Host::Rename(bool replace, std::string& why) {
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    const std::wstring from = Full(part);
    const std::wstring to = Full(name);
    // Where an open file cannot be replaced, the lock goes first, and a move
    // that meets another run's short look at the file is tried again.
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(), flags)) break;
        const DWORD e = GetLastError();
        const bool held = e == ERROR_ACCESS_DENIED || e == ERROR_SHARING_VIOLATION;
        if (!replace || !held || attempt == kMoveAttempts) {
            why = SystemMessage(e);
            return false;
        }
        Unlock();
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    part.clear();
    EndTurn(); // the next of our runs finds this file in place
    return true;
}

std::string OutputFile::Host::FlushFolder() const {
    return {}; // MOVEFILE_WRITE_THROUGH returned only once the move was on the disk
}

#else

std::shared_ptr<const OutputFolder> OutputFolder::Open(const fs::path& path, std::string& why) {
    auto folder = std::make_shared<OutputFolder>();
    folder->fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (folder->fd < 0 || ::fstat(folder->fd, &st) != 0) {
        why = ErrnoText(errno);
        return nullptr;
    }
    folder->device = st.st_dev;
    folder->inode = st.st_ino;
    return folder;
}

bool OutputFile::Host::OpenFolder(const fs::path& final, OutputFolders* folders, std::string& why) {
    name = final.filename().native();
    const fs::path folderPath = final.has_parent_path() ? final.parent_path() : fs::path(".");
    dir = folders != nullptr ? folders->Get(folderPath, why) : OutputFolder::Open(folderPath, why);
    if (!dir) return false;
    folder = dir->fd;
    return true;
}

OutputFile::Host::Lock OutputFile::Host::LockTarget(std::string& why) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockWaitMs);
    for (;;) {
        constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
        const int fd = ::openat(folder, name.c_str(), O_RDONLY | kFlags);
        if (fd < 0) {
            if (errno == ENOENT) return Lock::kGone;
            why =
                errno == ELOOP ? "it was replaced by a link while it was opened" : ErrnoText(errno);
            return Lock::kFailed;
        }
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) {
                why = ErrnoText(errno);
                ::close(fd);
                return Lock::kFailed;
            }
            if (std::chrono::steady_clock::now() >= deadline || StopRequested()) {
                ::close(fd);
                why = kLockedByAnotherRun;
                return Lock::kFailed;
            }
            std::this_thread::sleep_for(kLockPoll);
        }
        // The name must still lead to the file now locked (the run before
        // may have just put its own file in its place).
        struct stat mine {};
        struct stat named {};
        if (::fstat(fd, &mine) == 0 &&
            ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(mine, named)) {
            lock = fd;
            found = mine;
            return Lock::kLocked;
        }
        ::close(fd);
    }
}

bool OutputFile::Host::Unchanged() const {
    struct stat now {};
    if (::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return SameFile(now, found) && now.st_size == found.st_size &&
           now.st_mtim.tv_sec == found.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == found.st_mtim.tv_nsec;
}

int OutputFile::Host::CreatePart(bool keepPermissions, std::string& why) {
    int fd = -1;
    for (unsigned attempt = 0; attempt < 1000 && fd < 0; ++attempt) {
        const std::string leaf = PartFileName(name, ProcessId(), attempt);
        fd = ::openat(folder, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                      0666);
        if (fd >= 0) {
            part = leaf;
        } else if (errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        why = ErrnoText(errno);
        return -1;
    }
    const auto fail = [&](int e) {
        why = ErrnoText(e);
        ::close(fd);
        RemovePart();
        return -1;
    };
    if (keepPermissions) {
        // Owner and group first (changing them clears the set-id bits), where
        // this process may set them: else the group alone, else neither.
        struct stat mine {};
        if (::fstat(fd, &mine) != 0) return fail(errno);
        if ((mine.st_uid != found.st_uid || mine.st_gid != found.st_gid) &&
            ::fchown(fd, found.st_uid, found.st_gid) != 0) {
            if (errno != EPERM) return fail(errno);
            if (mine.st_gid != found.st_gid &&
                ::fchown(fd, static_cast<uid_t>(-1), found.st_gid) != 0 && errno != EPERM)
                return fail(errno);
        }
        if (::fchmod(fd, found.st_mode & 07777) != 0) return fail(errno);
    }
    return fd;
}

bool OutputFile::Host::RemovePart() {
    if (part.empty()) return true;
    const bool removed = ::unlinkat(folder, part.c_str(), 0) == 0;
    part.clear();
    return removed;
}

bool OutputFile::Host::Rename(bool replace, std::string& why) {
    if (replace) {
        if (::renameat(folder, part.c_str(), folder, name.c_str()) != 0) {
            why = ErrnoText(errno);
            return false;
        }
        part.clear();
        return true;
    }
    // A new target: a file another program made under the name meanwhile is
    // never replaced.
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2(folder, part.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) {
        part.clear();
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        why = ErrnoText(errno);
        return false;
    }
#endif
    // Without the flag: a second link, which never replaces either, and the
    // part file's name removed.
    if (::linkat(folder, part.c_str(), folder, name.c_str(), 0) != 0) {
        why = ErrnoText(errno);
        return false;
    }
    RemovePart();
    return true;
}

std::string OutputFile::Host::FlushFolder() const {
    if (::fsync(folder) == 0 || errno == EINVAL) return {}; // EINVAL: a folder that cannot be
    return ErrnoText(errno);                                // flushed (nothing to wait for)
}

#if defined(__linux__) && defined(O_TMPFILE)
namespace {

// Gives the file without a name open at `fd` the name `name` in `folder`, a
// link that never replaces a file. By the descriptor itself where the system
// allows that (Linux 6.10 on for the process that made the file, before only
// for one that may look up every file), else through its entry in
// /proc/self/fd, which costs a look-up of that path. 0 or the errno value.
int NameUnnamed(int fd, int folder, const std::string& name) {
    static std::atomic<bool> byDescriptor{true};
    if (byDescriptor.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
        if (errno != ENOENT && errno != EINVAL && errno != EPERM) return errno;
    }
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, link, folder, name.c_str(), AT_SYMLINK_FOLLOW) != 0) return errno;
    byDescriptor.store(false, std::memory_order_relaxed); // this way works where the first did not
    return 0;
}

} // namespace
#endif

#endif

// The writing thread of WriteBehind. While `busy`, the thread owns the
// descriptor's writes, written_, writeBackFrom_ and error_ (the caller only reads the
// last two's atomics); the caller hands over one full buffer at a time.
struct OutputFile::Behind {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    unsigned char* job = nullptr; // the buffer being written
    std::size_t jobCount = 0;
    bool busy = false;
    bool stop = false;
    std::unique_ptr<unsigned char[]> second; // the caller fills one, the thread writes the other
    unsigned char* spare = nullptr;          // the buffer the caller is not filling
};

OutputFile::OutputFile() = default;

OutputFile::~OutputFile() {
    Discard();
}

bool OutputFile::WriteBehind() {
    if (fd_ < 0 || behind_) return fd_ >= 0;
    auto behind = std::make_unique<Behind>();
    behind->second.reset(new unsigned char[bufferSize_]);
    behind->spare = behind->second.get();
    Behind* const b = behind.get();
    try {
        b->thread = std::thread([this, b] {
            std::unique_lock<std::mutex> lock(b->mutex);
            for (;;) {
                b->changed.wait(lock, [b] { return b->busy || b->stop; });
                if (!b->busy) return;
                lock.unlock();
                Put(b->job, b->jobCount);
                lock.lock();
                b->busy = false;
                b->changed.notify_all();
            }
        });
    } catch (const std::system_error&) {
        return false;
    }
    behind_ = std::move(behind);
    return true;
}

void OutputFile::WaitForWriter() {
    if (!behind_) return;
    std::unique_lock<std::mutex> lock(behind_->mutex);
    behind_->changed.wait(lock, [this] { return !behind_->busy; });
}

void OutputFile::StopWriter() {
    if (!behind_) return;
    {
        std::lock_guard<std::mutex> lock(behind_->mutex);
        behind_->stop = true;
    }
    behind_->changed.notify_all();
    behind_->thread.join();
    behind_.reset();
}

bool OutputFile::Open(const fs::path& target, std::string& why, unsigned char* buffer,
                      std::size_t bufferSize, OutputFolders* folders, Known known) {
    Discard();
    written_ = 0;
    writeBackFrom_ = 0;
    error_ = 0;
    fill_ = 0;
    replaces_ = false;
    placed_ = false;
    if (buffer == nullptr || bufferSize == 0) {
        if (!ownBuffer_) ownBuffer_.reset(new unsigned char[kOutputBufferSize]);
        buffer = ownBuffer_.get();
        bufferSize = kOutputBufferSize;
    }
    buffer_ = buffer;
    bufferSize_ = bufferSize;
    fs::file_status st;
    std::error_code ec;
    if (known == Known::kAbsent) {
        final_ = target;
    } else {
        final_ = FollowLinks(target, st, ec);
    }
    const bool exists = known != Known::kAbsent && !ec && fs::exists(st);
    why = exists ? Refusal(final_, st) : std::string();
    if (!why.empty()) return false;
    if (exists && !fs::is_regular_file(st)) {
        // A FIFO or a device: written into as it is.
        direct_ = true;
#ifdef _WIN32
        fd_ = _wopen(final_.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
                     _S_IREAD | _S_IWRITE);
#else
        fd_ = ::open(final_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
#endif
        if (fd_ < 0) {
            why = std::strerror(errno);
            return false;
        }
        return true;
    }
    if (!OpenRegular(exists, folders, why)) {
        Discard();
        return false;
    }
    // Numbered once its file exists: an output numbered lower had its file
    // made before any byte of this one was written.
    static std::atomic<std::uint64_t> opens{0};
    opened_ = opens.fetch_add(1);
    return true;
}

// The folder opened, an existing target locked, the temporary file made.
bool OutputFile::OpenRegular(bool exists, OutputFolders* folders, std::string& why) {
    host_ = std::make_unique<Host>();
    if (!host_->OpenFolder(final_, folders, why)) return false;
    if (exists) {
        switch (host_->LockTarget(why)) {
        case Host::Lock::kLocked:
            replaces_ = true;
            break;
        case Host::Lock::kGone: // removed meanwhile: a new target now
            break;
        case Host::Lock::kFailed:
            return false;
        }
    }
#if defined(__linux__) && defined(O_TMPFILE)
    if (!replaces_) {
        // A new file: made without a name, named when it is complete.
        static const bool procFds = ::access("/proc/self/fd", X_OK) == 0;
        if (procFds) {
            fd_ = ::openat(host_->folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
            if (fd_ >= 0) {
                unnamed_ = true;
                return true;
            }
            // File systems without such files get a part file.
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
                why = std::strerror(errno);
                return false;
            }
        }
    }
#endif
    fd_ = host_->CreatePart(replaces_, why);
    return fd_ >= 0;
}

bool OutputFile::Write(const unsigned char* data, std::size_t count) {
    if (error_ != 0 || fd_ < 0) return false;
    if (count > bufferSize_ - fill_ && !Drain()) return false;
    if (count >= bufferSize_) {
        WaitForWriter();
        return error_ == 0 && Put(data, count);
    }
    std::memcpy(buffer_ + fill_, data, count);
    fill_ += count;
    return true;
}

bool OutputFile::Drain() {
    if (fill_ == 0) return error_ == 0;
    const std::size_t count = fill_;
    fill_ = 0;
    if (!behind_) return Put(buffer_, count);
    // Hand the full buffer to the thread once it is done with the last one,
    // and go on filling the other.
    WaitForWriter();
    if (error_ != 0) return false;
    {
        std::lock_guard<std::mutex> lock(behind_->mutex);
        behind_->job = buffer_;
        behind_->jobCount = count;
        behind_->busy = true;
        std::swap(buffer_, behind_->spare);
    }
    behind_->changed.notify_all();
    return true;
}

bool OutputFile::Put(const unsigned char* data, std::size_t count) {
    int error = 0;
    written_ += WriteAll(fd_, data, count, error);
    if (error != 0) {
        error_ = error;
        return false;
    }
    StartWriteBack();
    return error_ == 0;
}

// Asks the disk to start writing what a big output received since the last
// time (Linux); a failure counts as a write error.
void OutputFile::StartWriteBack() {
#ifdef __linux__
    if (direct_ || written_ - writeBackFrom_ < kWriteBackStep) return;
    if (::sync_file_range(fd_, static_cast<off_t>(writeBackFrom_),
                          static_cast<off_t>(written_ - writeBackFrom_),
                          SYNC_FILE_RANGE_WRITE) != 0) {
        error_ = errno != 0 ? errno : EIO;
        return;
    }
    writeBackFrom_ = written_;
#endif
}

// This output's bytes onto the disk by itself; 0 or the error.
int OutputFile::FlushOne() {
#ifdef _WIN32
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
    if (!FlushFileBuffers(h)) return EIO;
#else
    if (::fsync(fd_) != 0) return errno != 0 ? errno : EIO;
#endif
    return 0;
}

bool OutputFile::Commit(std::string& why) {
    bool done = Finish(why);
    if (done && !direct_) {
        const int error = FlushOne();
        if (error != 0) why = std::strerror(error);
        done = error == 0 && Place(why, true);
    }
    Discard(); // the temporary file if it is still there, and the target's lock
    return done;
}

bool OutputFile::Finish(std::string& why) {
    if (fd_ < 0) {
        why = "the output is not open";
        return false;
    }
    const bool drained = Drain();
    StopWriter();
    if (!drained || error_ != 0) {
        why = std::strerror(error_);
        return false;
    }
    buffer_ = nullptr;
    bufferSize_ = 0;
    if (direct_) {
        // A device or FIFO: every write went out already; its close is checked.
        const int fd = fd_;
        fd_ = -1;
        const int closed = CloseFile(fd);
        if (closed == 0) return true;
        why = std::strerror(closed);
        return false;
    }
    return true;
}

bool OutputFile::Place(std::string& why, bool flushFolder) {
    if (direct_ && fd_ < 0) return true; // a direct output is done at Finish
    if (fd_ < 0 || !host_) {
        why = "the output is not open";
        return false;
    }
    // Right before the rename: a target another program changed or replaced
    // since Open is kept.
    if (replaces_ && !host_->Unchanged()) {
        why = "another program changed or replaced it during the run; it was kept";
        return false;
    }
#if defined(__linux__) && defined(O_TMPFILE)
    if (unnamed_) {
        // Named while it is open (closed, it would vanish); a file another
        // program made under the name meanwhile stays, and this fails.
        if (const int error = NameUnnamed(fd_, host_->folder, host_->name); error != 0) {
            why = std::strerror(error);
            return false;
        }
        unnamed_ = false;
        const int fd = fd_;
        fd_ = -1;
        if (const int closed = CloseFile(fd); closed != 0) {
            // Not all of it may have reached the file: the name goes again.
            why = std::strerror(closed);
            ::unlinkat(host_->folder, host_->name.c_str(), 0);
            return false;
        }
        placed_ = true;
        if (flushFolder) why = host_->FlushFolder();
        return why.empty();
    }
#endif
    const int fd = fd_;
    fd_ = -1;
    if (const int closed = CloseFile(fd); closed != 0) {
        why = std::strerror(closed);
        return false;
    }
    if (!host_->Rename(replaces_, why)) return false;
    placed_ = true;
    if (const int e = host_->Unlock(); e != 0) {
        why = std::string("the new file is in place, but closing the old one failed: ") +
              std::strerror(e);
        return false;
    }
    if (flushFolder) why = host_->FlushFolder();
    return why.empty();
}

void OutputFile::Discard() {
    StopWriter();
    fill_ = 0;
    buffer_ = nullptr;
    bufferSize_ = 0;
    if (fd_ >= 0) {
        CloseFile(fd_); // an unnamed file vanishes with it
        fd_ = -1;
    }
    direct_ = false;
    unnamed_ = false;
    if (host_) host_->RemovePart();
    host_.reset(); // the lock and the folder
}

std::vector<std::string> FlushToDiskTogether(const std::vector<OutputFile*>& outputs) {
    std::vector<std::string> reasons(outputs.size());
    // What each output needs on the disk: its file, or once it is in place
    // its folder. Direct outputs need nothing.
    [[maybe_unused]] const auto fdOf = [](const OutputFile& o) {
#ifdef _WIN32
        (void)o;
        return -1;
#else
        if (o.placed_ && o.host_) return o.host_->folder;
        if (o.fd_ >= 0 && !o.direct_) return o.fd_;
        return -1;
#endif
    };
#ifdef __linux__
    // One flush per file system: syncfs writes every file's data, the
    // folders and the journal, and waits for the disk's cache. A file lies
    // where its folder does (it was made in it). The flush is asked through
    // the file of the batch that was made first (a folder where the batch
    // has only names): its descriptor was made before any byte of the
    // batch's files on that file system was written, and syncfs reports
    // every write error the file system met since its descriptor was made,
    // so it answers for every file of the batch there.
    std::map<dev_t, const OutputFile*> via; // device -> the output flushed through
    for (const OutputFile* o : outputs) {
        if (fdOf(*o) < 0) continue;
        const OutputFile*& first = via[o->host_->dir->device];
        const bool better = first == nullptr || (first->placed_ && !o->placed_) ||
                            (first->placed_ == o->placed_ && o->opened_ < first->opened_);
        if (better) first = o;
    }
    std::map<dev_t, int> flushed; // device -> 0 or the error of its syncfs
    for (const auto& [device, o] : via)
        flushed[device] = ::syncfs(fdOf(*o)) == 0 ? 0 : (errno != 0 ? errno : EIO);
    // Before Linux 5.8 syncfs reported no file's write errors: then each
    // file's own check. The flush above left nothing to write, and waiting
    // on the file reports any error its data met on the way.
    static const bool syncfsReportsWriteErrors = [] {
        struct utsname system {};
        unsigned major = 0;
        unsigned minor = 0;
        return ::uname(&system) == 0 && std::sscanf(system.release, "%u.%u", &major, &minor) == 2 &&
               (major > 5 || (major == 5 && minor >= 8));
    }();
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const OutputFile& o = *outputs[i];
        if (fdOf(o) < 0) continue;
        if (const int error = flushed[o.host_->dir->device]; error != 0) {
            reasons[i] = std::strerror(error);
            continue;
        }
        if (!syncfsReportsWriteErrors && !o.placed_ &&
            ::sync_file_range(o.fd_, 0, 0,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                  SYNC_FILE_RANGE_WAIT_AFTER) != 0) {
            reasons[i] = std::strerror(errno != 0 ? errno : EIO);
        }
    }
#else
    // Each file by itself; each folder once (on Windows every move wrote
    // through already).
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> folders;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        OutputFile& o = *outputs[i];
        if (o.placed_ && o.host_) {
#ifndef _WIN32
            const auto key = std::make_pair(static_cast<std::uint64_t>(o.host_->dir->device),
                                            static_cast<std::uint64_t>(o.host_->dir->inode));
            if (folders.count(key) == 0) folders[key] = o.host_->FlushFolder();
            reasons[i] = folders[key];
#endif
        } else if (o.fd_ >= 0 && !o.direct_) {
            if (const int error = o.FlushOne(); error != 0) reasons[i] = std::strerror(error);
        }
    }
#endif
    return reasons;
}

} // namespace pellwick
