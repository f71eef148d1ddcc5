#include "host/writetarget.h"

#include "host/host.h"

#include <thread>
#include <utility>

#ifdef _WIN32
#include "host/win32.h"
#else
#include <cerrno>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace seedwright::host {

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

namespace {

// A link at the final name means another program is changing it while the
// run starts: resolved again, a few times.
const std::error_code kRaced = std::make_error_code(std::errc::too_many_symbolic_link_levels);

#ifndef _WIN32
// Our runs' lock: false while another run holds it.
bool tryLock(HostFile& file, std::error_code& ec) {
    ec.clear();
    for (;;) {
        if (::flock(file.fd(), LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return false;
        // A file system without these locks: our runs cannot be kept apart
        // there, and the check right before the rename is all there is.
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) return true;
        ec = lastHostError();
        return false;
    }
}
#else
// The name of our runs' lock of the file at `path`: a semaphore of the
// user's session named after the file's final path (Windows does not
// replace a file that has an open handle, so the lock cannot be one).
std::wstring lockName(const fs::path& path) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (wchar_t c : path.native()) {
        const wchar_t folded = c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
        hash = (hash ^ static_cast<std::uint64_t>(folded)) * 0x100000001b3ull;
    }
    wchar_t hex[17] = {};
    for (int i = 15; i >= 0; --i, hash >>= 4)
        hex[i] = L"0123456789abcdef"[hash & 15];
    return std::wstring(L"Local\\seedwright-write-") + hex;
}
#endif

} // namespace

namespace {

// The path as the system names the file it opens for it: on Windows the
// full path with the last name's trailing dots and spaces dropped (the
// folder is later named by its final "\\?\" path, which keeps them).
fs::path asOpened(const fs::path& path, std::error_code& ec) {
#ifdef _WIN32
    // A "\\?\" path is opened as it is written.
    if (path.native().rfind(LR"(\\?\)", 0) == 0) return path;
    const DWORD need = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (need == 0) {
        ec = lastHostError();
        return path;
    }
    std::wstring full(need, L'\0');
    const DWORD got = GetFullPathNameW(path.c_str(), need, full.data(), nullptr);
    if (got == 0 || got >= need) {
        ec = lastHostError();
        return path;
    }
    full.resize(got);
    return fs::path(full);
#else
    (void)ec;
    return path;
#endif
}

} // namespace

std::error_code WriteTarget::resolve(const fs::path& target) {
    std::error_code ec;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const fs::path followed = followLinks(target, ec);
        if (ec) return ec;
        const fs::path final = asOpened(followed, ec);
        if (ec) return ec;
        linked_ = followed != target;
        const fs::path name = final.filename();
        if (name.empty() || name == "." || name == "..")
            return std::make_error_code(std::errc::is_a_directory);
        ec = folder_.open(final.has_parent_path() ? final.parent_path() : fs::path("."));
        if (ec) return ec;
        name_ = name;
        ec = openExisting();
        if (ec != kRaced) return ec;
    }
    return ec;
}

// What is at the final name now becomes the target's start; nothing is
// opened yet.
std::error_code WriteTarget::openExisting() {
#ifdef _WIN32
    file_.close(); // the lock, if held, stays
#else
    unlock();
#endif
    existed_ = false;
    found_ = {};
    std::error_code ec;
    const auto info = folder_.look(name_, ec);
    if (ec) return ec;
    if (!info) return {};
    if (info->kind == FileKind::Link) return kRaced;
    existed_ = true;
    found_ = *info;
    return {};
}

std::error_code WriteTarget::openForReading() {
    if (file_.isOpen()) return {};
    if (!existed_ || found_.kind != FileKind::Regular)
        return std::make_error_code(std::errc::no_such_file_or_directory);
    if (auto ec = folder_.openFile(name_, HostFile::Access::Read, file_)) return ec;
    // The file opened is the target from now on (never a link: the open
    // does not follow one).
    const auto opened = file_.info();
    if (!opened) {
        const std::error_code ec = file_.error();
        file_.close();
        return ec;
    }
    found_ = *opened;
    if (found_.kind != FileKind::Regular) {
        file_.close();
        return std::make_error_code(std::errc::invalid_argument);
    }
    return {};
}

#ifdef _WIN32
WriteTarget::Lock WriteTarget::lock(std::chrono::milliseconds wait, std::error_code& ec) {
    ec.clear();
    if (!existed_ || found_.kind != FileKind::Regular) return Lock::NotNeeded;
    if (!semaphore_) {
        const HANDLE semaphore = CreateSemaphoreW(nullptr, 1, 1, lockName(path()).c_str());
        if (!semaphore) {
            ec = lastHostError();
            return Lock::Failed;
        }
        const DWORD waited = WaitForSingleObject(semaphore, static_cast<DWORD>(wait.count()));
        if (waited != WAIT_OBJECT_0) {
            if (waited != WAIT_TIMEOUT) ec = lastHostError();
            CloseHandle(semaphore);
            return waited == WAIT_TIMEOUT ? Lock::Busy : Lock::Failed;
        }
        semaphore_ = semaphore;
    }
    // Our other runs are kept out now: the file at the name is the target,
    // also when a run that held the lock put a new one there.
    if ((ec = openExisting())) return Lock::Failed;
    if (!existed_ || found_.kind != FileKind::Regular) {
        unlock();
        return Lock::NotNeeded;
    }
    if ((ec = openForReading())) return Lock::Failed;
    locked_ = true;
    return Lock::Held;
}
#else
WriteTarget::Lock WriteTarget::lock(std::chrono::milliseconds wait, std::error_code& ec) {
    ec.clear();
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (!existed_ || found_.kind != FileKind::Regular) return Lock::NotNeeded;
        if ((ec = openForReading())) return Lock::Failed;
        if (tryLock(file_, ec)) {
            // The name must still lead to the locked file: a run that held
            // the lock may have put a new file in its place meanwhile, and
            // that one is the target now.
            const auto now = folder_.look(name_, ec);
            if (ec) return Lock::Failed;
            const auto locked = file_.info();
            if (!locked) {
                ec = file_.error();
                return Lock::Failed;
            }
            if (now && now->identity == locked->identity && now->kind != FileKind::Link) {
                found_ = *locked;
                locked_ = true;
                return Lock::Held;
            }
            // A link put at the name meanwhile is not followed: the run fails.
            if ((ec = openExisting())) return Lock::Failed;
            continue;
        }
        if (ec) return Lock::Failed;
        if (std::chrono::steady_clock::now() - start >= wait) return Lock::Busy;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
#endif

std::error_code WriteTarget::restart(bool lock) {
    std::error_code ec;
    const auto now = folder_.look(name_, ec);
    if (ec) return ec;
    if (now && file_.isOpen()) {
        const auto held = file_.info();
        if (!held) return file_.error();
        if (held->identity == now->identity) {
            found_ = *held;
            return {};
        }
    }
    const bool relock = lock || locked_;
    if ((ec = openExisting())) return ec;
    if (!relock) return {};
    switch (this->lock(kLockWait, ec)) {
    case Lock::Held:
    case Lock::NotNeeded:
        return {};
    case Lock::Busy:
        return std::make_error_code(std::errc::device_or_resource_busy);
    case Lock::Failed:
        break;
    }
    return ec;
}

std::error_code WriteTarget::unlock() {
    // On POSIX the lock ends with the file's handle.
    const bool closed = file_.close();
    const std::error_code ec = closed ? std::error_code() : file_.error();
#ifdef _WIN32
    if (semaphore_) {
        ReleaseSemaphore(semaphore_, 1, nullptr);
        CloseHandle(semaphore_);
        semaphore_ = nullptr;
    }
#endif
    locked_ = false;
    return ec;
}

std::error_code WriteTarget::closeFile() {
#ifndef _WIN32
    if (locked_) return {}; // the lock is the handle: it stays till unlock()
#endif
    return file_.close() ? std::error_code() : file_.error();
}

WriteTarget::~WriteTarget() {
    unlock();
}

WriteTarget::WriteTarget(WriteTarget&& other) noexcept {
    *this = std::move(other);
}

WriteTarget& WriteTarget::operator=(WriteTarget&& other) noexcept {
    if (this != &other) {
        unlock();
        folder_ = std::move(other.folder_);
        name_ = std::move(other.name_);
        existed_ = other.existed_;
        found_ = other.found_;
        file_ = std::move(other.file_);
        locked_ = std::exchange(other.locked_, false);
        linked_ = other.linked_;
#ifdef _WIN32
        semaphore_ = std::exchange(other.semaphore_, nullptr);
#endif
    }
    return *this;
}

std::optional<std::string> WriteTarget::whyNotReplaceable() const {
    if (!existed_) return std::nullopt;
    if (found_.kind == FileKind::Folder) return "it is a folder";
    if (found_.kind != FileKind::Regular) return "it is not a regular file";
#ifdef _WIN32
    if (found_.attributes & FILE_ATTRIBUTE_READONLY) return "it is read-only";
#else
    if ((found_.mode & 0222) == 0) return "it is read-only";
#endif
    const std::error_code ec = folder_.mayWrite(name_);
    if (!ec) return std::nullopt;
#ifdef _WIN32
    if (ec.value() == ERROR_ACCESS_DENIED) return "it is read-only";
#else
    if (ec.value() == EACCES || ec.value() == EPERM || ec.value() == EROFS)
        return "it is read-only";
#endif
    return reasonInWords(ec);
}

WriteTarget::Change WriteTarget::changeSinceStart(std::error_code& ec) const {
    const auto now = folder_.look(name_, ec);
    if (ec) return Change::None;
    if (!existed_) return now ? Change::Appeared : Change::None;
    if (!now) return Change::Removed;
    const bool same = now->kind == found_.kind && now->identity == found_.identity &&
                      now->size == found_.size && now->modified == found_.modified;
    return same ? Change::None : Change::Changed;
}

std::error_code WriteTarget::keepPermissionsOn(HostFile& part) const {
    if (!existed_ || found_.kind != FileKind::Regular) return {};
#ifdef _WIN32
    constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = found_.attributes & kept;
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(part.handle(), FileBasicInfo, &basic, sizeof basic))
        return lastHostError();
    return {};
#else
    const auto now = part.info();
    if (!now) return part.error();
    // The owner first, then the mode: a change of owner clears the set-id
    // bits. Owner and group only where the process may set them, else at
    // least the group, else they stay the process's own.
    if (now->owner != found_.owner || now->group != found_.group) {
        if (::fchown(part.fd(), found_.owner, found_.group) != 0) {
            if (errno != EPERM) return lastHostError();
            if (now->group != found_.group &&
                ::fchown(part.fd(), static_cast<uid_t>(-1), found_.group) != 0 && errno != EPERM)
                return lastHostError();
        }
    }
    if (::fchmod(part.fd(), static_cast<mode_t>(found_.mode)) != 0) {
        // A file system without modes keeps none.
        if (errno != EPERM && errno != ENOTSUP) return lastHostError();
    }
    return {};
#endif
}

PutResult putInPlace(TempFile& part, WriteTarget& target, const std::function<bool()>& stillSame) {
    PutResult result;
    if (!part.made()) {
        result.error = std::make_error_code(std::errc::invalid_argument);
        return result;
    }
    HostFile& file = part.file();
    if (file.isOpen()) {
        if (auto ec = target.keepPermissionsOn(file)) {
            result.error = ec;
            return result;
        }
        if (!file.sync() || !part.closeFile()) {
            result.error = file.error();
            return result;
        }
    }
    std::error_code ec;
    result.change = target.changeSinceStart(ec);
    if (ec) {
        result.error = ec;
        return result;
    }
    if (result.change == WriteTarget::Change::Appeared) {
        result.error = std::make_error_code(std::errc::file_exists);
        return result;
    }
    if (result.change == WriteTarget::Change::None && stillSame && !stillSame())
        result.change = WriteTarget::Change::Changed;
    if (result.change != WriteTarget::Change::None) {
        result.outcome = PutResult::Outcome::Changed;
        return result;
    }
    {
        PuttingInPlace placing;
#ifdef _WIN32
        // Windows does not replace a file that is open: the old file's
        // handle goes right before the move (the lock stays), and a move
        // that finds the file open in another program for a moment is tried
        // again.
        if (const auto closed = target.closeFile()) {
            result.error = closed;
            return result;
        }
        for (int attempt = 0;; ++attempt) {
            ec =
                part.folder().rename(part.name(), target.folder(), target.name(), target.existed());
            const bool inUse =
                ec && (ec.value() == ERROR_ACCESS_DENIED || ec.value() == ERROR_SHARING_VIOLATION);
            if (!inUse || target.found().kind != FileKind::Regular || attempt == 100) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
#else
        ec = part.folder().rename(part.name(), target.folder(), target.name(), target.existed());
#endif
        if (ec) {
            result.error = ec;
            return result;
        }
        part.letGo();
        ec = target.folder().sync();
        placing.done();
    }
    // The old file's handle goes too; like every close, it must work.
    if (const auto closed = target.unlock(); !ec) ec = closed;
    result.outcome = ec ? PutResult::Outcome::NotFlushed : PutResult::Outcome::Done;
    result.error = ec;
    return result;
}

} // namespace seedwright::host
