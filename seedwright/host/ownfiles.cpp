#include "host/ownfiles.h"

#include "host/tempnames.h"

#include <atomic>
#include <thread>
#include <vector>

#ifdef _WIN32
#include "host/win32.h"
#else
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace seedwright::host {

namespace {

// The list of the process's own temporary files. An entry names its file
// as the interrupt handling removes it: the folder's descriptor and the
// name on POSIX, the full path on Windows.
struct OwnFile {
    bool used = false;
#ifdef _WIN32
    fs::path path;
    void* handle = nullptr; // open: Windows deletes no open file, so it is closed first
#else
    int folder = -1;
    fs::path name;
#endif
};

std::mutex& listMutex() {
    static std::mutex m;
    return m;
}

std::vector<OwnFile>& ownFiles() {
    static std::vector<OwnFile> files;
    return files;
}

// Taken while a finished file is put in place, and by the interrupt
// handling before it removes anything (always before listMutex()).
std::mutex& placingMutex() {
    static std::mutex m;
    return m;
}

std::atomic<bool> lastWriteArmed{false};
std::atomic<bool> writesOver{false};

// With listMutex() held.
int addOwnFile(const Folder& folder, const fs::path& name, const HostFile& file) {
    auto& files = ownFiles();
    std::size_t slot = 0;
    while (slot < files.size() && files[slot].used)
        ++slot;
    if (slot == files.size()) files.emplace_back();
    OwnFile& entry = files[slot];
    entry.used = true;
#ifdef _WIN32
    entry.path = folder.child(name);
    entry.handle = file.handle();
#else
    (void)file;
    entry.folder = folder.fd();
    entry.name = name;
#endif
    return static_cast<int>(slot);
}

// With listMutex() held: the entry's file is open as `file` (or closed).
void noteHandle(int slot, const HostFile& file) {
#ifdef _WIN32
    if (slot >= 0 && static_cast<std::size_t>(slot) < ownFiles().size())
        ownFiles()[static_cast<std::size_t>(slot)].handle = file.handle();
#else
    (void)slot;
    (void)file;
#endif
}

void dropOwnFile(int slot) {
    if (slot < 0) return;
    std::lock_guard lock(listMutex());
    auto& files = ownFiles();
    if (static_cast<std::size_t>(slot) < files.size()) files[static_cast<std::size_t>(slot)] = {};
}

// With placingMutex() held: removes every own file on the list.
void removeOwnFiles() {
    std::lock_guard lock(listMutex());
    for (OwnFile& entry : ownFiles()) {
        if (!entry.used) continue;
#ifdef _WIN32
        if (entry.handle) CloseHandle(entry.handle);
        DeleteFileW(entry.path.c_str());
#else
        ::unlinkat(entry.folder, entry.name.c_str(), 0);
#endif
        entry = {};
    }
}

void writeError(const std::string& text) {
#ifdef _WIN32
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &written, nullptr);
#else
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(2, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
#endif
}

int interruptStatus = 1;
std::string& interruptMessage() {
    static std::string text;
    return text;
}

// An interrupt: unless the run's writes are over, its own files go and the
// process ends at once.
void interrupted() {
    std::unique_lock placing(placingMutex());
    if (writesOver.load()) return;
    removeOwnFiles();
    writeError(interruptMessage());
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(interruptStatus));
#else
    ::_exit(interruptStatus);
#endif
}

#ifdef _WIN32
BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        interrupted();
        return TRUE; // after the last write: the run ends as it would
    default:
        return FALSE;
    }
}
#endif

} // namespace

// ---- TempFile ----------------------------------------------------------------

TempFile::~TempFile() {
    if (made()) remove();
}

std::error_code TempFile::create(const Folder& folder, const fs::path& target, Kind kind) {
    if (made()) remove();
    const std::string_view suffix = kind == Kind::Part ? kPartSuffix : kCopySuffix;
    const unsigned long pid = currentProcessId();
    std::error_code ec;
    for (int n = 1; n <= kTemporaryNameAttempts; ++n) {
        const fs::path name = temporaryName(target, pid, n, suffix);
        // Made and put on the list in one step, so an interrupt finds it.
        std::lock_guard lock(listMutex());
        ec = folder.createNew(name, file_);
        if (!ec) {
            folder_ = &folder;
            name_ = name;
            slot_ = addOwnFile(folder, name, file_);
            return {};
        }
        if (ec != std::errc::file_exists) break;
    }
    return ec;
}

std::error_code TempFile::reopen() {
    if (!made()) return std::make_error_code(std::errc::no_such_file_or_directory);
    if (file_.isOpen()) return {};
    std::lock_guard lock(listMutex());
    const std::error_code ec = folder_->openFile(name_, HostFile::Access::ReadWrite, file_);
    noteHandle(slot_, file_);
    return ec;
}

bool TempFile::closeFile() {
    std::lock_guard lock(listMutex());
    const bool closed = file_.close();
    noteHandle(slot_, file_);
    return closed;
}

void TempFile::letGo() {
    dropOwnFile(slot_);
    slot_ = -1;
    file_.close();
    folder_ = nullptr;
    name_.clear();
}

std::error_code TempFile::remove() {
    if (!made()) return {};
    closeFile();
    const std::error_code ec = folder_->remove(name_);
    dropOwnFile(slot_);
    slot_ = -1;
    folder_ = nullptr;
    name_.clear();
    return ec;
}

// ---- interrupts ----------------------------------------------------------------

void installInterruptHandling(int status, std::string message) {
    interruptStatus = status;
    interruptMessage() = std::move(message);
#ifdef _WIN32
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
    // The signals are taken by one thread of their own, which may lock and
    // wait like any other; every later thread inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals] {
        for (;;) {
            int signal = 0;
            if (::sigwait(&signals, &signal) == 0) interrupted();
        }
    }).detach();
#endif
}

void lastWriteAhead() {
    lastWriteArmed.store(true);
}

PuttingInPlace::PuttingInPlace() : lock_(placingMutex()) {}

PuttingInPlace::~PuttingInPlace() = default;

void PuttingInPlace::done() {
    if (lastWriteArmed.load()) writesOver.store(true);
}

} // namespace seedwright::host
