#include "texture/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quillmere::files {

namespace {

// Bytes moved at a time when streaming a file.
constexpr std::size_t kBlock = std::size_t(1) << 20;

// The marker that ends the name of every part file and private working file.
constexpr const char* kMarker = ".quillmere-part";

struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, Closer>;

std::error_code lastError() {
    const int e = errno;
    return e ? std::error_code(e, std::generic_category())
             : std::make_error_code(std::errc::io_error);
}

#ifdef _WIN32
// The system's last error, as the portable condition where there is one, so
// that reason() says it in words.
std::error_code lastSystemError() {
    const DWORD e = GetLastError();
    switch (e) {
    case 0:
        return std::make_error_code(std::errc::io_error);
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_ACCESS_DENIED:
        return std::make_error_code(std::errc::permission_denied);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return std::make_error_code(std::errc::no_space_on_device);
    case ERROR_WRITE_PROTECT:
        return std::make_error_code(std::errc::read_only_file_system);
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return std::make_error_code(std::errc::file_exists);
    case ERROR_FILENAME_EXCED_RANGE:
        return std::make_error_code(std::errc::filename_too_long);
    case ERROR_FILE_TOO_LARGE:
        return std::make_error_code(std::errc::file_too_large);
    default:
        return std::error_code(static_cast<int>(e), std::system_category());
    }
}
#endif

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

unsigned long processId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(::getpid());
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

// --- Names of our own files -------------------------------------------------

// Number of part files and private working files this process has named so
// far: with the process id, it makes every such name one that no other run
// and no user file has.
std::atomic<unsigned> namesMade{0};

// "NAME.<pid>-<n>.quillmere-part", NAME cut at a character boundary so that
// the whole is at most 255 bytes (on Windows 255 UTF-16 units), the longest
// name the file systems allow.
fs::path ownName(const fs::path& name) {
    std::string tail(1, '.');
    tail += std::to_string(processId());
    tail += '-';
    tail += std::to_string(namesMade++);
    tail += kMarker;
#ifdef _WIN32
    std::wstring base = name.wstring();
    const std::size_t room = 255 - tail.size();
    if (base.size() > room) {
        std::size_t cut = room;
        // Never between the two halves of a surrogate pair.
        if (cut > 0 && base[cut - 1] >= 0xD800 && base[cut - 1] <= 0xDBFF) --cut;
        base.resize(cut);
    }
    return fs::path(base + std::wstring(tail.begin(), tail.end()));
#else
    std::string base = name.native();
    const std::size_t room = 255 - tail.size();
    if (base.size() > room) {
        std::size_t cut = room;
        // Never inside a UTF-8 character: back to the byte that starts one.
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
            --cut;
        base.resize(cut);
    }
    return fs::path(base + tail);
#endif
}

// The process id in an own name ("NAME.<pid>[-<n>].quillmere-part"); 0 when
// `name` is not such a name.
unsigned long ownerOf(const fs::path& name) {
    const std::u8string wide = name.filename().u8string();
    const std::string text(wide.begin(), wide.end());
    const std::string marker = kMarker;
    if (text.size() <= marker.size() ||
        text.compare(text.size() - marker.size(), marker.size(), marker) != 0)
        return 0;
    const std::string stem = text.substr(0, text.size() - marker.size());
    const std::size_t dot = stem.rfind('.');
    if (dot == std::string::npos || dot == 0) return 0;
    const std::string id = stem.substr(dot + 1);
    const std::size_t dash = id.find('-');
    const std::string pid = id.substr(0, dash);
    const std::string counter = dash == std::string::npos ? std::string("0") : id.substr(dash + 1);
    const auto digits = [](const std::string& s) {
        return !s.empty() && s.size() <= 10 &&
               std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(pid) || !digits(counter)) return 0;
    const unsigned long long value = std::stoull(pid);
    return value > 0 && value <= 0xFFFFFFFFull ? static_cast<unsigned long>(value) : 0;
}

// True when no process of that id exists any more (provably gone).
bool processGone(unsigned long pid) {
#ifdef _WIN32
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process) {
        CloseHandle(process);
        return false;
    }
    return GetLastError() == ERROR_INVALID_PARAMETER;
#else
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
#endif
}

bool staleOwnName(const fs::path& name) {
    const unsigned long pid = ownerOf(name);
    return pid != 0 && pid != processId() && processGone(pid);
}

// --- The files an interrupt removes ------------------------------------------
// A fixed table, so that the interrupt handler reads it without taking a
// lock or allocating: a slot is taken by the thread that makes a file and
// given back when the file has its final name or is gone.

enum SlotState : int { kFree = 0, kFilling = 1, kActive = 2 };

struct Slot {
    std::atomic<int> state{kFree};
#ifdef _WIN32
    wchar_t* path = nullptr; // the full path
#else
    int folder = AT_FDCWD; // the folder `name` is relative to
    char name[4096] = {};
#endif
};

constexpr int kSlots = 128;
Slot slots[kSlots];
std::atomic<int> interruptStatus{1};

#ifdef _WIN32
int rememberOwn(const std::wstring& path) {
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
        slots[i].path = new wchar_t[path.size() + 1];
        std::copy(path.begin(), path.end(), slots[i].path);
        slots[i].path[path.size()] = L'\0';
        slots[i].state.store(kActive);
        return i;
    }
    return -1; // more files at once than slots: removed on failure all the same
}
#else
int rememberOwn(int folder, const std::string& name) {
    if (name.size() >= sizeof(Slot::name)) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
        slots[i].folder = folder;
        std::memcpy(slots[i].name, name.c_str(), name.size() + 1);
        slots[i].state.store(kActive);
        return i;
    }
    return -1;
}
#endif

void forgetOwn(int slot) {
    if (slot < 0) return;
    slots[slot].state.store(kFilling);
#ifdef _WIN32
    delete[] slots[slot].path;
    slots[slot].path = nullptr;
#endif
    slots[slot].state.store(kFree);
}

#ifdef _WIN32
BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        break;
    default:
        return FALSE;
    }
    // A part file still open for writing was opened to allow this: it goes
    // when the process ends and closes it.
    for (Slot& slot : slots)
        if (slot.state.load() == kActive && slot.path) DeleteFileW(slot.path);
    ExitProcess(static_cast<UINT>(interruptStatus.load()));
}
#else
extern "C" void onInterrupt(int) {
    for (Slot& slot : slots)
        if (slot.state.load() == kActive) ::unlinkat(slot.folder, slot.name, 0);
    ::_exit(interruptStatus.load());
}
#endif

} // namespace

// --- A target, resolved once ---------------------------------------------------

struct TargetHold::Resolved {
    fs::path given;        // as asked for, for messages
    fs::path file;         // where its links lead
    fs::path name;         // the final name, inside the opened folder
    bool exists = false;   // a regular file is there
    bool special = false;  // a device or a pipe
    bool used = false;     // a write went through it: the next one resolves anew
    std::thread::id owner; // the thread of the run that holds it
    unsigned mode = 0644;  // the existing file's permissions
#ifdef _WIN32
    HANDLE folder = INVALID_HANDLE_VALUE; // the opened folder
    std::wstring folderPath;              // its final path, as the system gives it
    HANDLE lock = INVALID_HANDLE_VALUE;   // the mutex of our runs on this file
    bool locked = false;                  // held by this run's thread
    DWORD attributes = 0;                 // its attributes
    BY_HANDLE_FILE_INFORMATION seen{};    // what it was when locked
#else
    int folder = -1;                  // the opened folder
    int lock = -1;                    // the existing file, opened and locked
    struct stat seen {};              // what it was when locked
#endif

    Resolved() = default;
    Resolved(const Resolved&) = delete;
    Resolved& operator=(const Resolved&) = delete;
    ~Resolved() {
        reset();
    }

    void reset() {
#ifdef _WIN32
        if (locked) ReleaseMutex(lock);
        if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
        if (folder != INVALID_HANDLE_VALUE) CloseHandle(folder);
        lock = folder = INVALID_HANDLE_VALUE;
        locked = false;
        folderPath.clear();
        attributes = 0;
        seen = {};
#else
        if (lock >= 0) ::close(lock); // ends the lock
        if (folder >= 0) ::close(folder);
        lock = folder = -1;
        seen = {};
#endif
        exists = special = used = false;
        mode = 0644;
    }

    // Starts anew on `path`: follows its links to the file and names it;
    // `folder` is the folder to open. A failure when `path` names a folder.
    Status start(const fs::path& path, fs::path& folder) {
        reset();
        given = path;
        file = followLinks(path);
        name = file.filename();
        if (name.empty() || name == "." || name == "..")
            return Status::failure("Cannot write " + displayPath(path) + ": it is a folder.");
        folder = file.parent_path();
        if (folder.empty()) folder = ".";
        return Status::success();
    }

#ifdef _WIN32
    std::wstring inFolder(const fs::path& entry) const {
        return folderPath + L"\\" + entry.wstring();
    }
#endif
};

namespace {

using Resolved = TargetHold::Resolved;

// The targets held by a TargetHold, for the writes made while it lives.
std::mutex heldMutex;
std::vector<std::shared_ptr<Resolved>> heldTargets;

std::shared_ptr<Resolved> findHeld(const fs::path& path) {
    std::lock_guard<std::mutex> lock(heldMutex);
    for (const auto& held : heldTargets)
        if (!held->used && held->owner == std::this_thread::get_id() && held->given == path)
            return held;
    return nullptr;
}

Status readOnly(const fs::path& path) {
    return Status::failure("Cannot write " + displayPath(path) + ": the file is read-only.");
}

Status lockedByAnotherRun(const fs::path& path) {
    return Status::failure("Cannot write " + displayPath(path) +
                           ": another run of Quillmere is writing it. Try again when it is done.");
}

#ifdef _WIN32

bool sameIdentity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

bool sameContent(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return sameIdentity(a, b) && a.nFileSizeHigh == b.nFileSizeHigh &&
           a.nFileSizeLow == b.nFileSizeLow &&
           a.ftLastWriteTime.dwLowDateTime == b.ftLastWriteTime.dwLowDateTime &&
           a.ftLastWriteTime.dwHighDateTime == b.ftLastWriteTime.dwHighDateTime;
}

// What the name in the folder leads to now (not following a link).
bool lookAt(const Resolved& t, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE h =
        CreateFileW(t.inFolder(t.name).c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    return ok;
}

// Our runs exclude each other on Windows through a mutex of the session
// named after the file's final path, not through a lock on the file itself:
// Windows cannot replace a file that any handle holds open, so no run may
// keep one open on the target while it waits or writes.
HANDLE lockFor(const Resolved& t) {
    std::wstring key = t.inFolder(t.name);
    for (wchar_t& c : key)
        c = static_cast<wchar_t>(towlower(c));    // names differ only in case
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (wchar_t c : key) {
        hash ^= static_cast<std::uint16_t>(c);
        hash *= 1099511628211ull;
    }
    wchar_t name[64];
    swprintf(name, 64, L"Local\\quillmere-write-%016llx", static_cast<unsigned long long>(hash));
    return CreateMutexW(nullptr, FALSE, name);
}

// The folder's path in the form that opens at any length.
std::wstring fullFolderPath(const fs::path& folder) {
    const std::wstring given = folder.wstring();
    if (given.rfind(L"\\\\?\\", 0) == 0) return given;
    std::error_code ignored;
    fs::path full = fs::absolute(folder, ignored).lexically_normal();
    full.make_preferred();
    const std::wstring text = full.wstring();
    if (text.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + text.substr(2);
    return L"\\\\?\\" + text;
}

Status resolve(const fs::path& path, Resolved& t, bool lock, bool folderMayBeMissing = false) {
    fs::path folder;
    if (Status named = t.start(path, folder); !named) return named;
    t.folder = CreateFileW(longPathForm(folder).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (t.folder == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        if (folderMayBeMissing && (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND))
            return Status::success();
        return Status::failure(describe("write", path, lastSystemError()));
    }
    std::wstring final(32768, L'\0');
    const DWORD n =
        GetFinalPathNameByHandleW(t.folder, final.data(), static_cast<DWORD>(final.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n > 0 && n < final.size()) {
        final.resize(n);
        t.folderPath = final;
    } else {
        t.folderPath = fullFolderPath(folder); // the system could not say
    }
    while (t.folderPath.size() > 3 && t.folderPath.back() == L'\\')
        t.folderPath.pop_back();
    if (lock) {
        t.lock = lockFor(t);
        if (!t.lock) {
            t.lock = INVALID_HANDLE_VALUE;
            return Status::failure(describe("write", path, lastSystemError()));
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kLockWait);
        const DWORD got = WaitForSingleObject(t.lock, static_cast<DWORD>(wait.count()));
        if (got == WAIT_TIMEOUT) return lockedByAnotherRun(path);
        if (got == WAIT_FAILED) return Status::failure(describe("write", path, lastSystemError()));
        // WAIT_OBJECT_0, or WAIT_ABANDONED from a run that ended holding it.
        t.locked = true;
    }
    // What the name leads to now, when this run has the file to itself.
    const DWORD attributes = GetFileAttributesW(t.inFolder(t.name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return Status::success();
        return Status::failure(describe("write", path, lastSystemError()));
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return Status::failure("Cannot write " + displayPath(path) + ": it is a folder.");
    std::error_code ignored;
    if (!fs::is_regular_file(fs::path(t.inFolder(t.name)), ignored))
        return Status::failure("Cannot write " + displayPath(path) +
                               ": it is not a regular file (a device or a pipe).");
    if (attributes & FILE_ATTRIBUTE_READONLY) return readOnly(path);
    t.exists = true;
    t.attributes = attributes;
    if (!lookAt(t, t.seen)) return Status::failure(describe("write", path, lastSystemError()));
    return Status::success();
}

#else

Status keepsChanging(const fs::path& path) {
    return Status::failure("Cannot write " + displayPath(path) +
                           ": it keeps being replaced while it is opened.");
}

bool sameContent(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

Status resolve(const fs::path& path, Resolved& t, bool lock, bool folderMayBeMissing = false) {
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
        fs::path folder;
        if (Status named = t.start(path, folder); !named) return named;
        errno = 0;
        t.folder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (t.folder < 0) {
            if (folderMayBeMissing && errno == ENOENT) return Status::success();
            return Status::failure(describe("write", path, lastError()));
        }
        struct stat info {};
        errno = 0;
        if (::fstatat(t.folder, t.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) return Status::success();
            return Status::failure(describe("write", path, lastError()));
        }
        if (S_ISLNK(info.st_mode)) { // made a link since it was followed
            if (std::chrono::steady_clock::now() > deadline) return keepsChanging(path);
            continue;
        }
        if (S_ISDIR(info.st_mode))
            return Status::failure("Cannot write " + displayPath(path) + ": it is a folder.");
        if (!S_ISREG(info.st_mode)) {
            t.special = true;
            return Status::success();
        }
        // The system's answer for this user; a file without any write
        // permission counts as read-only for an administrator too.
        errno = 0;
        const bool denied = ::faccessat(t.folder, t.name.c_str(), W_OK, 0) != 0;
        if (denied && errno == EROFS)
            return Status::failure(
                describe("write", path, std::make_error_code(std::errc::read_only_file_system)));
        if (denied || (info.st_mode & 0222) == 0) return readOnly(path);
        t.exists = true;
        t.mode = static_cast<unsigned>(info.st_mode & 07777);
        t.seen = info;
        if (!lock) return Status::success();
        errno = 0;
        t.lock = ::openat(t.folder, t.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (t.lock < 0) {
            if ((errno == ENOENT || errno == ELOOP) && std::chrono::steady_clock::now() < deadline)
                continue; // replaced meanwhile
            return Status::failure(describe("write", path, lastError()));
        }
        for (;;) {
            if (::flock(t.lock, LOCK_EX | LOCK_NB) == 0) break;
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) break; // a disk without locks
            if (std::chrono::steady_clock::now() > deadline) return lockedByAnotherRun(path);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        struct stat locked {
        }, now{};
        if (::fstat(t.lock, &locked) != 0)
            return Status::failure(describe("write", path, lastError()));
        // The name must still lead to the file locked: another run may have
        // replaced it while this one waited.
        if (::fstatat(t.folder, t.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_dev == locked.st_dev && now.st_ino == locked.st_ino) {
            t.seen = locked;
            t.mode = static_cast<unsigned>(locked.st_mode & 07777);
            return Status::success();
        }
        if (std::chrono::steady_clock::now() > deadline) return keepsChanging(path);
    }
}

#endif

// Whether the target is still the file found when it was resolved: the same
// file, of the same size and time (no other program changed it meanwhile).
bool unchanged(const Resolved& t) {
#ifdef _WIN32
    BY_HANDLE_FILE_INFORMATION now{};
    return lookAt(t, now) && sameContent(now, t.seen);
#else
    struct stat now {};
    return ::fstatat(t.folder, t.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(now.st_mode) && sameContent(now, t.seen);
#endif
}

// A part file being written: its stream, its name in the target's folder and
// its slot among the files an interrupt removes.
struct Part {
    File out;
    fs::path name;
    int slot = -1;
};

void dropPart(const Resolved& t, Part& part) {
    part.out.reset();
#ifdef _WIN32
    DeleteFileW(t.inFolder(part.name).c_str());
#else
    ::unlinkat(t.folder, part.name.c_str(), 0);
#endif
    forgetOwn(part.slot);
    part.slot = -1;
}

// Creates a new part file beside the target, under a name no file had: an
// existing file of that name is never opened, a fresh name is tried instead.
std::error_code createPart(const Resolved& t, Part& part) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        part.name = ownName(t.name);
#ifdef _WIN32
        // Named among the files an interrupt removes before it exists, so
        // that no moment is left in which it exists unnamed there.
        const std::wstring full = t.inFolder(part.name);
        part.slot = rememberOwn(full);
        HANDLE h = CreateFileW(full.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                               nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const std::error_code error = lastSystemError();
            forgetOwn(part.slot);
            part.slot = -1;
            if (error == std::errc::file_exists) continue;
            return error;
        }
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
        if (fd < 0) {
            const std::error_code error = lastError();
            CloseHandle(h);
            dropPart(t, part);
            return error;
        }
        part.out.reset(_fdopen(fd, "wb"));
        if (!part.out) {
            const std::error_code error = lastError();
            _close(fd);
            dropPart(t, part);
            return error;
        }
        return {};
#else
        // Named among the files an interrupt removes before it exists, so
        // that no moment is left in which it exists unnamed there.
        part.slot = rememberOwn(t.folder, part.name.native());
        errno = 0;
        const int fd = ::openat(t.folder, part.name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            const std::error_code error = lastError();
            forgetOwn(part.slot);
            part.slot = -1;
            if (error == std::errc::file_exists) continue;
            return error;
        }
        part.out.reset(::fdopen(fd, "wb"));
        if (!part.out) {
            const std::error_code error = lastError();
            ::close(fd);
            dropPart(t, part);
            return error;
        }
        return {};
#endif
    }
    return std::make_error_code(std::errc::file_exists);
}

#ifndef _WIN32
// The new file gets the owner, the group and the mode of the one it
// replaces: the owner and group where this process may set them (else the
// group alone, else neither), then the mode, since a change of owner clears
// the set-id bits.
std::error_code keepOwnerAndMode(int fd, const Resolved& t) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) return lastError();
    if (now.st_uid != t.seen.st_uid || now.st_gid != t.seen.st_gid) {
        if (::fchown(fd, t.seen.st_uid, t.seen.st_gid) != 0) {
            if (errno != EPERM) return lastError();
            if (now.st_gid != t.seen.st_gid &&
                ::fchown(fd, static_cast<uid_t>(-1), t.seen.st_gid) != 0 && errno != EPERM)
                return lastError();
        }
    }
    if (::fchmod(fd, static_cast<mode_t>(t.mode)) != 0) return lastError();
    return {};
}
#endif

// Flushes a written file (to the disk, when `sync`: a device or a pipe has
// no disk to reach, and a private working file is never reported written).
bool flushOut(std::FILE* f, bool sync) {
    errno = 0;
    if (std::fflush(f) != 0) return false;
    if (!sync) return true;
#ifdef _WIN32
    if (FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f))))) return true;
    errno = EIO;
    return false;
#else
    return ::fsync(::fileno(f)) == 0;
#endif
}

// Flushes the folder's entries (the new name) to the disk. On Windows the
// move itself writes through.
std::error_code flushFolder(const Resolved& t) {
#ifdef _WIN32
    (void)t;
    return {};
#else
    if (::fsync(t.folder) == 0) return {};
    // A file system that cannot flush a folder has nothing to flush there.
    if (errno == EINVAL || errno == ENOTSUP) return {};
    return lastError();
#endif
}

// Closes the locked file and the folder of a target whose write is done.
std::error_code release(Resolved& t) {
    std::error_code error;
    t.used = true;
#ifdef _WIN32
    if (t.locked && !ReleaseMutex(t.lock)) error = lastSystemError();
    t.locked = false;
    if (t.lock != INVALID_HANDLE_VALUE && !CloseHandle(t.lock) && !error) error = lastSystemError();
    if (t.folder != INVALID_HANDLE_VALUE && !CloseHandle(t.folder) && !error)
        error = lastSystemError();
    t.lock = t.folder = INVALID_HANDLE_VALUE;
#else
    if (t.lock >= 0 && ::close(t.lock) != 0) error = lastError();
    if (t.folder >= 0 && ::close(t.folder) != 0 && !error) error = lastError();
    t.lock = t.folder = -1;
#endif
    return error;
}

// Puts the part file in place under the target's name, in one step. Only a
// target that existed when the write began may be replaced; otherwise a
// file another program made under that name meanwhile is kept and the
// rename fails ("File exists").
std::error_code putInPlace(const Resolved& t, const Part& part) {
#ifdef _WIN32
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (t.exists ? MOVEFILE_REPLACE_EXISTING : 0);
    if (MoveFileExW(t.inFolder(part.name).c_str(), t.inFolder(t.name).c_str(), flags)) return {};
    return lastSystemError();
#else
    errno = 0;
    if (t.exists) {
        if (::renameat(t.folder, part.name.c_str(), t.folder, t.name.c_str()) == 0) return {};
        return lastError();
    }
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2(t.folder, part.name.c_str(), t.folder, t.name.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    // File systems without the flag say so; they get a second name instead.
    if (errno != EINVAL && errno != ENOSYS) return lastError();
#endif
    if (::linkat(t.folder, part.name.c_str(), t.folder, t.name.c_str(), 0) == 0) {
        ::unlinkat(t.folder, part.name.c_str(), 0);
        return {};
    }
    if (errno == EEXIST) return lastError();
    // A disk without hard links either.
    if (::renameat(t.folder, part.name.c_str(), t.folder, t.name.c_str()) == 0) return {};
    return lastError();
#endif
}

// Removes what killed runs left in the folder of `t`, once per folder and
// process: a write into a folder also clears the part files an earlier,
// killed write there left.
void sweepOnce(const Resolved& t) {
#ifdef _WIN32
    std::wstring key = t.folderPath;
    for (wchar_t& c : key)
        c = static_cast<wchar_t>(towlower(c));
    static std::mutex mutex;
    static std::set<std::wstring> swept;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!swept.insert(key).second) return;
    }
    removeStaleParts(fs::path(t.folderPath));
#else
    struct stat info {};
    if (::fstat(t.folder, &info) != 0) return;
    // By identity and path: a folder removed and made again may get the
    // same number.
    static std::mutex mutex;
    static std::set<std::tuple<dev_t, ino_t, std::string>> swept;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!swept.insert({info.st_dev, info.st_ino, t.file.parent_path().native()}).second) return;
    }
    const int copy = ::dup(t.folder);
    if (copy < 0) return;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return;
    }
    while (const dirent* entry = ::readdir(dir))
        if (staleOwnName(entry->d_name)) ::unlinkat(t.folder, entry->d_name, 0);
    ::closedir(dir);
#endif
}

#ifndef _WIN32
// Opens a device or a pipe for writing as it is: not created, not cut, not
// replaced. A pipe that no program reads from is refused rather than waited on.
File openSpecial(const Resolved& t, std::error_code& error) {
    errno = 0;
    const int fd = ::openat(t.folder, t.name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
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

// Writes `path` through `fill` by the rules at the top of files.h.
template <class Fill> Status replaceWith(const fs::path& path, Fill fill) {
    std::shared_ptr<Resolved> held = findHeld(path);
    Resolved own;
    Resolved& t = held ? *held : own;
    // A private working file of this run: no other run uses it, nothing is
    // reported written through it, so it is neither locked nor flushed.
    const bool scratch = isOwnPrivateName(path.filename());
    if (!held)
        if (Status s = resolve(path, own, !scratch); !s) return s;
    if (held) held->used = true;
    std::error_code error;
#ifndef _WIN32
    if (t.special) {
        File out = openSpecial(t, error);
        if (!out) {
            if (error == std::errc::no_such_device_or_address)
                return Status::failure("Cannot write " + displayPath(path) +
                                       ": it is a pipe that no program reads from.");
            return Status::failure(describe("write", path, error));
        }
        return fillAndClose(std::move(out), path, false, fill);
    }
#endif
    Part part;
    if ((error = createPart(t, part))) return Status::failure(describe("write", path, error));
#ifndef _WIN32
    if (t.exists)
        if ((error = keepOwnerAndMode(::fileno(part.out.get()), t))) {
            dropPart(t, part);
            return Status::failure(describe("write", path, error));
        }
#endif
    Status filled = fillAndClose(std::move(part.out), path, !scratch, fill);
#ifdef _WIN32
    // The attributes of the file replaced (hidden, system, archive, not
    // indexed); a read-only one was refused before.
    if (filled.ok && t.exists) {
        const DWORD keep =
            t.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        if (!SetFileAttributesW(t.inFolder(part.name).c_str(), keep ? keep : FILE_ATTRIBUTE_NORMAL))
            filled = Status::failure(describe("write", path, lastSystemError()));
    }
#endif
    // Right before the rename, after the flush: the file is still the one
    // found at the start.
    if (filled.ok && t.exists && !scratch && !unchanged(t))
        filled = Status::failure("Cannot write " + displayPath(path) +
                                 ": another program changed or replaced it meanwhile. It was left "
                                 "as that program wrote it.");
    if (filled.ok) {
        error = putInPlace(t, part);
        if (error == std::errc::file_exists)
            filled = Status::failure("Cannot write " + displayPath(path) +
                                     ": another program made a file of that name meanwhile. It "
                                     "was left as it is.");
        else if (error)
            filled = Status::failure(describe("write", path, error));
    }
    if (!filled.ok) {
        dropPart(t, part);
        return filled;
    }
    forgetOwn(part.slot);
    if (!scratch) {
        if ((error = flushFolder(t))) return Status::failure(describe("write", path, error));
        sweepOnce(t);
    }
    // The lock ends here, after the rename; what was opened for this write
    // is closed, and said when that fails.
    if ((error = release(t))) return Status::failure(describe("write", path, error));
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
    // A private working file is named as the working file it stands for.
    fs::path shown = path;
    if (isOwnPrivateName(path.filename())) {
        const std::u8string utf8 = path.filename().u8string();
        const std::string name(utf8.begin(), utf8.end());
        std::string stem = name.substr(0, name.size() - std::strlen(kMarker));
        stem.erase(stem.rfind('.'));
        shown.replace_filename(fs::path(std::u8string(stem.begin(), stem.end())));
    }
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
    if (c == std::errc::file_too_large)
        return "the file is larger than the disk or the file size limit allows";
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
    // A folder that is not there yet is made by the writer that needs it.
    Resolved t;
    const Status s = resolve(path, t, false, true);
    target.file = t.file.empty() ? path : t.file;
    if (!s) return s;
    target.exists = t.exists;
    target.special = t.special;
    target.mode = t.mode;
    return s;
}

TargetHold::TargetHold() = default;

TargetHold::~TargetHold() {
    if (!held_) return;
    std::lock_guard<std::mutex> lock(heldMutex);
    std::erase(heldTargets, held_);
}

Status TargetHold::take(const fs::path& path) {
    auto resolved = std::make_shared<Resolved>();
    if (Status s = resolve(path, *resolved, true); !s) return s;
    resolved->owner = std::this_thread::get_id();
    target_ = WriteTarget{resolved->file, resolved->exists, resolved->special, resolved->mode};
    std::lock_guard<std::mutex> lock(heldMutex);
    if (held_) std::erase(heldTargets, held_);
    held_ = std::move(resolved);
    heldTargets.push_back(held_);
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

// Closes a file that was read; a failure is said like a failed read.
Status closeInput(File& in, const fs::path& path) {
    errno = 0;
    const bool closed = std::fclose(in.release()) == 0;
    if (!closed) return Status::failure(describe("read", path, lastError()));
    return Status::success();
}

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
    return closeInput(in, path);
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
    return closeInput(in, path);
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
            if (got < block.size()) return closeInput(in, source);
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

// --- The program's own files ----------------------------------------------

fs::path privateName(const fs::path& fixed) {
    return fixed.parent_path() / ownName(fixed.filename());
}

bool isOwnPrivateName(const fs::path& name) {
    return ownerOf(name) == processId();
}

Status publish(const fs::path& from, const fs::path& fixed) {
    Resolved t;
    if (Status s = resolve(fixed, t, false); !s) return s;
    if (t.special) return copyReplacing(from, fixed);
        // On the disk before it gets its second name.
#ifdef _WIN32
    HANDLE h = CreateFileW(from.c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return Status::failure(describe("read", from, lastSystemError()));
    const bool flushed = FlushFileBuffers(h) != 0;
    const std::error_code flushError = flushed ? std::error_code() : lastSystemError();
    CloseHandle(h);
    if (!flushed) return Status::failure(describe("write", fixed, flushError));
    Part part;
    bool linked = false;
    for (int attempt = 0; attempt < 100 && !linked; ++attempt) {
        part.name = ownName(t.name);
        part.slot = rememberOwn(t.inFolder(part.name));
        if (CreateHardLinkW(t.inFolder(part.name).c_str(), from.c_str(), nullptr)) {
            linked = true;
            break;
        }
        const DWORD e = GetLastError();
        forgetOwn(part.slot);
        part.slot = -1;
        SetLastError(e);
        if (e != ERROR_ALREADY_EXISTS && e != ERROR_FILE_EXISTS) break;
    }
    if (!linked) {
        // A disk without hard links gets a copy; any other failure is one.
        const DWORD e = GetLastError();
        if (e != ERROR_NOT_SUPPORTED && e != ERROR_INVALID_FUNCTION && e != ERROR_NOT_SAME_DEVICE &&
            e != ERROR_TOO_MANY_LINKS && e != ERROR_ACCESS_DENIED)
            return Status::failure(describe("write", fixed, lastSystemError()));
        return copyReplacing(from, fixed);
    }
#else
    errno = 0;
    const int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Status::failure(describe("read", from, lastError()));
    const bool flushed = ::fsync(fd) == 0;
    std::error_code flushError = flushed ? std::error_code() : lastError();
    if (::close(fd) != 0 && !flushError) flushError = lastError();
    if (flushError) return Status::failure(describe("write", fixed, flushError));
    Part part;
    bool linked = false;
    for (int attempt = 0; attempt < 100 && !linked; ++attempt) {
        part.name = ownName(t.name);
        part.slot = rememberOwn(t.folder, part.name.native());
        if (::linkat(AT_FDCWD, from.c_str(), t.folder, part.name.c_str(), 0) == 0) {
            linked = true;
            break;
        }
        const int e = errno;
        forgetOwn(part.slot);
        part.slot = -1;
        errno = e;
        if (e != EEXIST) break;
    }
    if (!linked) {
        // A disk without hard links gets a copy; any other failure is one.
        if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV && errno != EMLINK &&
            errno != ENOSYS)
            return Status::failure(describe("write", fixed, lastError()));
        return copyReplacing(from, fixed);
    }
#endif
    // The working file is the program's own: whatever is there is replaced.
    t.exists = true;
    if (const std::error_code error = putInPlace(t, part)) {
        dropPart(t, part);
        return Status::failure(describe("write", fixed, error));
    }
    forgetOwn(part.slot);
    if (const std::error_code error = flushFolder(t))
        return Status::failure(describe("write", fixed, error));
    if (const std::error_code error = release(t))
        return Status::failure(describe("write", fixed, error));
    return Status::success();
}

PrivateFile::PrivateFile(const fs::path& fixed) : path_(privateName(fixed)) {
    std::error_code ignored;
    const fs::path full = fs::absolute(path_, ignored);
#ifdef _WIN32
    slot_ = rememberOwn(longPathForm(full).wstring());
#else
    slot_ = rememberOwn(AT_FDCWD, full.native());
#endif
}

PrivateFile::~PrivateFile() {
    remove();
    forgetOwn(slot_);
}

void PrivateFile::remove() {
    std::error_code ignored;
    if (!fs::remove(longPathForm(path_), ignored)) return;
#ifndef _WIN32
    // The removal is on the disk before the run reports: a power cut right
    // after it must not bring the private file back.
    const fs::path folder = path_.has_parent_path() ? path_.parent_path() : fs::path(".");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

std::size_t removeStaleParts(const fs::path& folder) {
    std::size_t removed = 0;
    std::error_code error;
    for (fs::directory_iterator it(longPathForm(folder), error), end; !error && it != end;
         it.increment(error)) {
        if (!staleOwnName(it->path().filename())) continue;
        std::error_code ignored;
        if (fs::remove(it->path(), ignored)) ++removed;
    }
    return removed;
}

void removeOwnFilesOnInterrupt(int status) {
    interruptStatus.store(status);
#ifdef _WIN32
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&action.sa_mask, signal);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    // A write past the file size limit then fails with EFBIG, said in words.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

} // namespace quillmere::files
