#pragma once
// The file a run writes, resolved once when the run starts, and the one way
// a finished file takes its place.
//
// resolve() follows a chain of symbolic links at the target's name to its
// final file (final folder + final name) and opens that folder. From then
// on every step of the run is relative to that folder: the temporary file
// is made in it, the rename goes into it, the folder is flushed. Nothing is
// looked up again by path, so a link that another program puts in place of
// the name later is replaced as an entry, never followed.
//
// lock() takes our runs' advisory lock on the existing file (flock on
// POSIX; on Windows, which does not replace a file that has an open handle,
// a semaphore of the session named after the file's final path) and holds
// it until the run is over: a second run of the map tool on the same file
// waits (up to 10 s by default), then works on the first one's result, or
// is refused.
//
// putInPlace() finishes a write: the temporary file gets the old file's
// permissions (mode, then owner and group where the process may set them;
// attributes on Windows), is flushed to the disk and closed; right before
// the rename the target is checked against what was there at the start
// (the same file, size and modification time); then one rename (one that
// never replaces anything when there was no file at the start) and a flush
// of the folder. Only then is the write done. A replaced file that has
// other hard links gets its new bytes under the name written; the other
// names keep the old bytes.

#include "host/hostfile.h"
#include "host/ownfiles.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

namespace seedwright::host {

// The file a chain of symbolic links at `target` ends at (`target` itself
// when it is no link). A link that leads nowhere gives the name the file
// will be made at.
std::filesystem::path followLinks(const std::filesystem::path& target);
std::filesystem::path followLinks(const std::filesystem::path& target, std::error_code& ec);

// How long a run waits for another run of the map tool on the same file.
inline constexpr std::chrono::milliseconds kLockWait{10000};

class WriteTarget {
  public:
    WriteTarget() = default;
    ~WriteTarget();
    WriteTarget(WriteTarget&& other) noexcept;
    WriteTarget& operator=(WriteTarget&& other) noexcept;
    WriteTarget(const WriteTarget&) = delete;
    WriteTarget& operator=(const WriteTarget&) = delete;

    std::error_code resolve(const std::filesystem::path& target);
    bool resolved() const { return folder_.isOpen(); }

    const Folder& folder() const { return folder_; }
    // The final name in the folder.
    const std::filesystem::path& name() const { return name_; }
    std::filesystem::path path() const { return folder_.child(name_); }
    // Whether the name given led through a link to the file resolved.
    bool followedLink() const { return linked_; }

    // Whether a file (or anything) was at the final name when the run
    // started, and what.
    bool existed() const { return existed_; }
    const FileInfo& found() const { return found_; }

    // Why the existing file may not be replaced, in a player's words: "it
    // is a folder", "it is not a regular file" (a FIFO, a device), "it is
    // read-only", or the host's reason; nullopt when it may be or when
    // there is none. Read-only is the system's answer for this process, or
    // a mode without any write bit (so root is refused too), or on Windows
    // the read-only attribute.
    std::optional<std::string> whyNotReplaceable() const;

    enum class Lock {
        Held,      // this run holds it; the name leads to the locked file
        NotNeeded, // no regular file there: a new file needs no lock
        Busy,      // another run held it for the whole wait
        Failed,    // the file cannot be opened to lock it (`ec`)
    };
    Lock lock(std::chrono::milliseconds wait, std::error_code& ec);
    // Ends the lock and closes the file; the host's error if the close failed.
    std::error_code unlock();
    // Closes the file but keeps the lock where the lock is no handle of the
    // file (Windows, which does not replace an open file).
    std::error_code closeFile();
    // Opens the existing regular file for reading (lock() does so too); the
    // file opened is the target from then on.
    std::error_code openForReading();
    // The existing file as opened by openForReading() or lock(); null before.
    HostFile* file() { return file_.isOpen() ? &file_ : nullptr; }

    // The file at the name now becomes the start of the write (after the
    // user agreed to replace a file another program changed or made): the
    // size and time of the file locked, or the file now there, opened and,
    // with `lock` or when the run held a lock, locked (a run that holds it
    // for the whole wait gives "device or resource busy").
    std::error_code restart(bool lock);

    enum class Change {
        None,     // the same file, size and time as at the start
        Changed,  // another file, or another size or time
        Removed,  // there was a file, there is none
        Appeared, // there was none, there is one
    };
    Change changeSinceStart(std::error_code& ec) const;

    // Gives `part` the old file's permissions (nothing for a new file).
    std::error_code keepPermissionsOn(HostFile& part) const;

  private:
    std::error_code openExisting();

    Folder folder_;
    std::filesystem::path name_;
    bool existed_ = false;
    FileInfo found_;
    HostFile file_;
    bool locked_ = false;
    bool linked_ = false;
#ifdef _WIN32
    void* semaphore_ = nullptr; // our runs' lock, held
#endif
};

// What putInPlace() did.
struct PutResult {
    enum class Outcome {
        Done,       // in place, on the disk
        Changed,    // the target was changed by another program: nothing done
        Failed,     // nothing done (`error`)
        NotFlushed, // in place, but the folder flush or the last close failed (`error`)
    };
    Outcome outcome = Outcome::Failed;
    WriteTarget::Change change = WriteTarget::Change::None;
    std::error_code error;
    bool done() const { return outcome == Outcome::Done; }
    // Whether the target now has the new bytes (Done or NotFlushed).
    bool placed() const { return outcome == Outcome::Done || outcome == Outcome::NotFlushed; }
};

// Puts the finished `part` in the place of `target` (see above) and ends
// the run's lock. `stillSame` is the caller's own last check, made right
// before the rename with the rest; false refuses as Changed. On any outcome
// but Done and NotFlushed the target is as it was and the part file is
// still there (closed).
PutResult putInPlace(TempFile& part, WriteTarget& target,
                     const std::function<bool()>& stillSame = {});

} // namespace seedwright::host
