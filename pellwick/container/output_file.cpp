#include "output_file.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include "win32.h"

#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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

#ifdef _WIN32
std::string SystemMessage(DWORD code) {
    return std::system_category().message(static_cast<int>(code));
}
#endif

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

// Creates `part` as a new file (never an existing one) and opens it for
// binary writing; `like` (an existing file, or empty) gives it its mode.
std::FILE* CreatePart(const fs::path& part, const fs::path& like, std::string& why) {
#ifdef _WIN32
    (void)like;
    const HANDLE h = CreateFileW(part.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        why = SystemMessage(GetLastError());
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        why = std::strerror(errno);
        CloseHandle(h);
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "wb");
    if (stream == nullptr) {
        why = std::strerror(errno);
        _close(fd);
    }
    return stream;
#else
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    struct stat old {};
    if (!like.empty() && ::stat(like.c_str(), &old) == 0 &&
        ::fchmod(fd, old.st_mode & 07777) != 0) {
        why = std::strerror(errno);
        ::close(fd);
        ::unlink(part.c_str());
        return nullptr;
    }
    std::FILE* stream = ::fdopen(fd, "wb");
    if (stream == nullptr) {
        why = std::strerror(errno);
        ::close(fd);
        ::unlink(part.c_str());
    }
    return stream;
#endif
}

#if defined(__linux__) && defined(O_TMPFILE)
// A new file without a name in `folder` (O_TMPFILE), opened for binary
// writing; it is given its name by Place (linkat through /proc/self/fd) and
// vanishes if the program ends before. Null with `supported` false where the
// system or the file system has no such files (then a part file serves),
// null with the reason where it has them and making one failed.
std::FILE* CreateUnnamed(const fs::path& folder, std::string& why, bool& supported) {
    static const bool procFds = ::access("/proc/self/fd", X_OK) == 0;
    supported = procFds;
    if (!procFds) return nullptr;
    const fs::path at = folder.empty() ? fs::path(".") : folder;
    const int fd = ::open(at.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        supported = errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL;
        why = std::strerror(errno);
        return nullptr;
    }
    std::FILE* stream = ::fdopen(fd, "wb");
    if (stream == nullptr) {
        why = std::strerror(errno);
        ::close(fd);
    }
    return stream;
}
#endif

// On Linux, a big output asks the disk to start writing every this many
// bytes, so that its flush at the end finds little left to do.
[[maybe_unused]] constexpr std::uint64_t kWriteBackStep = std::uint64_t{4} << 20;

// Puts `from` in place as `to`. Only an output that found its target
// existing replaces it; a new one fails with "File exists" if another
// program made the target meanwhile (where the system can tell).
bool Rename(const fs::path& from, const fs::path& to, bool replace, std::string& why) {
#ifdef _WIN32
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (MoveFileExW(from.c_str(), to.c_str(), flags)) return true;
    why = SystemMessage(GetLastError());
    return false;
#else
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (!replace) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        // File systems without the flag say so; they get the plain rename.
        if (errno != EINVAL && errno != ENOSYS) {
            why = std::strerror(errno);
            return false;
        }
    }
#endif
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    why = std::strerror(errno);
    return false;
#endif
}

// Why `final` (links already followed), whose status is `st`, cannot be
// written; empty when it can.
std::string Refusal(const fs::path& final, const fs::file_status& st) {
    if (!fs::exists(st)) return {};
    if (fs::is_directory(st)) return "it is a folder";
    if (!fs::is_regular_file(st)) return {}; // a FIFO or a device is written into
    return WhyNotWritable(final);
}

} // namespace

std::string OutputRefusal(const fs::path& target) {
    fs::file_status st;
    std::error_code ec;
    const fs::path final = FollowLinks(target, st, ec);
    if (ec) return {};
    return Refusal(final, st);
}

// The writing thread of WriteBehind. While `busy`, the thread owns the
// stream, written_, writeBackFrom_ and error_ (the caller only reads the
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
    if (stream_ == nullptr || behind_) return stream_ != nullptr;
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
                      std::size_t bufferSize) {
    Discard();
    written_ = 0;
    writeBackFrom_ = 0;
    error_ = 0;
    fill_ = 0;
    replaces_ = false;
    if (buffer == nullptr || bufferSize == 0) {
        if (!ownBuffer_) ownBuffer_.reset(new unsigned char[kOutputBufferSize]);
        buffer = ownBuffer_.get();
        bufferSize = kOutputBufferSize;
    }
    buffer_ = buffer;
    bufferSize_ = bufferSize;
    fs::file_status st;
    std::error_code ec;
    final_ = FollowLinks(target, st, ec);
    const bool exists = !ec && fs::exists(st);
    why = exists ? Refusal(final_, st) : std::string();
    if (!why.empty()) return false;
    if (exists && !fs::is_regular_file(st)) {
        // A FIFO or a device: written into as it is.
        direct_ = true;
#ifdef _WIN32
        stream_ = _wfopen(final_.c_str(), L"wb");
#else
        stream_ = std::fopen(final_.c_str(), "wb");
#endif
        if (stream_ == nullptr) {
            why = std::strerror(errno);
            return false;
        }
        // Unbuffered: the buffer here collects the bytes, and what a write
        // accepted has gone to the system.
        std::setvbuf(stream_, nullptr, _IONBF, 0);
        return true;
    }
#if defined(__linux__) && defined(O_TMPFILE)
    if (!exists) {
        // A new file: made without a name, named when it is complete.
        bool supported = false;
        stream_ = CreateUnnamed(final_.parent_path(), why, supported);
        if (stream_ != nullptr) {
            std::setvbuf(stream_, nullptr, _IONBF, 0);
            unnamed_ = true;
            return true;
        }
        if (supported) return false;
        why.clear();
    }
#endif
    std::string tail = ".";
    tail.append(std::to_string(ProcessId())).append(".").append(kPartSuffix);
    fs::path part = final_;
    part += tail;
    stream_ = CreatePart(part, exists ? final_ : fs::path(), why);
    if (stream_ == nullptr) return false;
    std::setvbuf(stream_, nullptr, _IONBF, 0);
    part_ = part;
    replaces_ = exists;
    return true;
}

bool OutputFile::Write(const unsigned char* data, std::size_t count) {
    if (error_ != 0 || stream_ == nullptr) return false;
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
    errno = 0;
    const std::size_t put = std::fwrite(data, 1, count, stream_);
    written_ += put;
    if (put < count) {
        error_ = errno != 0 ? errno : EIO;
        return false;
    }
    StartWriteBack();
    return error_ == 0;
}

// Asks the disk to start writing what a big part file that will replace a
// file received since the last time (Linux); a failure counts as a write
// error.
void OutputFile::StartWriteBack() {
#ifdef __linux__
    if (!replaces_ || written_ - writeBackFrom_ < kWriteBackStep) return;
    if (::sync_file_range(::fileno(stream_), static_cast<off_t>(writeBackFrom_),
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
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream_)));
    if (!FlushFileBuffers(h)) return EIO;
#else
    if (::fsync(::fileno(stream_)) != 0) return errno != 0 ? errno : EIO;
#endif
    return 0;
}

bool OutputFile::Commit(std::string& why) {
    if (!Finish(why)) {
        Discard();
        return false;
    }
    if (replaces_) {
        const int error = FlushOne();
        if (error != 0) {
            why = std::strerror(error);
            Discard();
            return false;
        }
    }
    if (!Place(why)) {
        Discard();
        return false;
    }
    return true;
}

bool OutputFile::Finish(std::string& why) {
    if (stream_ == nullptr) {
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
        // A device or FIFO: what it was given must have gone out.
        std::FILE* stream = stream_;
        stream_ = nullptr;
        errno = 0;
        const int flushed = std::fflush(stream) == 0 ? 0 : (errno != 0 ? errno : EIO);
        errno = 0;
        const int closed = std::fclose(stream) == 0 ? 0 : (errno != 0 ? errno : EIO);
        if (flushed == 0 && closed == 0) return true;
        why = std::strerror(flushed != 0 ? flushed : closed);
        return false;
    }
    return true;
}

bool OutputFile::Place(std::string& why) {
    if (direct_) return true; // a direct output is done at Finish
    if (stream_ == nullptr) {
        why = "the output is not open";
        return false;
    }
#if defined(__linux__) && defined(O_TMPFILE)
    if (unnamed_) {
        // Named while it is open (closed, it would vanish); a file another
        // program made under the name meanwhile stays, and this fails.
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", ::fileno(stream_));
        if (::linkat(AT_FDCWD, link, AT_FDCWD, final_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            why = std::strerror(errno);
            return false;
        }
        unnamed_ = false;
        std::FILE* stream = stream_;
        stream_ = nullptr;
        errno = 0;
        if (std::fclose(stream) != 0) {
            // Not all of it may have reached the file: it goes again.
            why = std::strerror(errno != 0 ? errno : EIO);
            ::unlink(final_.c_str());
            return false;
        }
        return true;
    }
#endif
    std::FILE* stream = stream_;
    stream_ = nullptr;
    errno = 0;
    if (std::fclose(stream) != 0) {
        why = std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    if (!Rename(part_, final_, replaces_, why)) return false;
    part_.clear();
    return true;
}

void OutputFile::Discard() {
    StopWriter();
    fill_ = 0;
    buffer_ = nullptr;
    bufferSize_ = 0;
    if (stream_ != nullptr) {
        std::fclose(stream_); // an unnamed file vanishes with it
        stream_ = nullptr;
    }
    direct_ = false;
    unnamed_ = false;
    if (!part_.empty()) {
        std::error_code ec;
        fs::remove(part_, ec);
        part_.clear();
    }
}

std::vector<std::string> FlushToDiskTogether(const std::vector<OutputFile*>& outputs) {
    std::vector<std::string> reasons(outputs.size());
#ifdef __linux__
    // One flush per file system: syncfs writes every file's data and the
    // journal, and waits for the disk's cache.
    std::vector<dev_t> devices(outputs.size());
    std::map<dev_t, int> flushed; // device -> 0 or the error of its syncfs
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const OutputFile& o = *outputs[i];
        if (!o.replaces_ || o.stream_ == nullptr) continue;
        struct stat st {};
        if (::fstat(::fileno(o.stream_), &st) != 0) {
            reasons[i] = std::strerror(errno);
            continue;
        }
        devices[i] = st.st_dev;
        if (flushed.count(st.st_dev) != 0) continue;
        const int error = ::syncfs(::fileno(o.stream_)) == 0 ? 0 : (errno != 0 ? errno : EIO);
        flushed[st.st_dev] = error;
    }
    // Then each file's own check: the flush above left nothing to write, and
    // waiting on the file reports any error its data met on the way.
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const OutputFile& o = *outputs[i];
        if (!o.replaces_ || o.stream_ == nullptr || !reasons[i].empty()) continue;
        if (const int error = flushed[devices[i]]; error != 0) {
            reasons[i] = std::strerror(error);
            continue;
        }
        if (::sync_file_range(::fileno(o.stream_), 0, 0,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                  SYNC_FILE_RANGE_WAIT_AFTER) != 0) {
            reasons[i] = std::strerror(errno != 0 ? errno : EIO);
        }
    }
#else
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        OutputFile& o = *outputs[i];
        if (!o.replaces_ || o.stream_ == nullptr) continue;
        if (const int error = o.FlushOne(); error != 0) reasons[i] = std::strerror(error);
    }
#endif
    return reasons;
}

} // namespace pellwick
