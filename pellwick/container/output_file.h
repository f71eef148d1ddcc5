// The one way pellwick writes an output it was given by name.
//
// The target is resolved once, when the output is opened: a symbolic link
// in its place is followed to the file it leads to, that file's folder is
// opened (and kept open), and every later step works on that folder and the
// file's own name in it: the temporary file is made there, put in place
// there, removed there, and the folder itself is flushed. Nothing is looked
// up again by path, so a link swapped in for the name late is replaced as
// an entry and never followed.
//
// A regular file (or a name that does not exist yet) is never written in
// place: the bytes go into a temporary file in the target's folder and are
// put in place by one rename (MoveFileExW with MOVEFILE_WRITE_THROUGH on
// Windows), so the target holds its old bytes or all the new ones, never a
// mix and never nothing. The temporary file is
//   - on Linux, for a new target, a file without a name (O_TMPFILE), named
//     at the end by linkat, which never replaces a file another program made
//     meanwhile; nothing is left of it when the process is killed;
//   - otherwise a part file "NAME.PID.pellwick-part" (PartFileName: NAME is
//     cut at a character boundary so that the whole fits in 255 bytes, or
//     255 UTF-16 units on Windows; "NAME.PID-N.pellwick-part" when that
//     name is taken), created only if no file of that name exists, so no
//     user file is ever taken over. A new target gets it by a rename that
//     never replaces (RENAME_NOREPLACE).
// Before it gets its name the file is flushed to the disk (fsync,
// FlushFileBuffers); after, the folder is (fsync of the folder), and only
// then is the output reported written. Every write, flush and close is
// checked; a failure removes the temporary file and leaves the target as it
// was.
//
// A replaced file keeps its permissions: mode bits, owner and group where
// this process may set them (the group alone, or neither, where it may
// not), and on Windows its hidden, system, archive and not-content-indexed
// attributes. Its other hard links keep the old bytes: the new bytes come
// under the name written, in a file of their own.
//
// Two runs of pellwick on one existing target exclude each other: the
// target is locked (flock; LockFileEx on Windows) from Open until it has
// been replaced; a second run waits up to kLockWaitMs and is then refused.
// Right before the rename, after the flush, the target is compared with
// what Open found (the same file, size and modification time): a file
// another program changed or replaced meanwhile is kept, and the output
// fails.
//
// A FIFO or a device (a pipe, /dev/null) is written into directly, as it
// is, and never replaced by a regular file; its write errors are reported
// like any other.
//
// Refused before anything is written: a folder, and an existing file that
// is read-only: one the system does not let this process write, and one
// without any write permission bit (refused for root too).
//
// Bytes are collected in a buffer and reach the system in big writes, made
// straight on the file's descriptor (no C stream: a run with thousands of
// outputs open would pay for the library's list of open streams at every
// close);
// on Linux the disk is asked to start writing a big output every few MiB
// (sync_file_range), so that little is left to wait for at the flush.
// Written() counts the bytes the system accepted.
//
// Many outputs can be made durable together (the folder form): each is
// finished (Finish), the batch's files are flushed in one go
// (FlushToDiskTogether), each is put in place (Place without its folder
// flush), and the folders are flushed in one go (FlushToDiskTogether again,
// which may serve the next batch's files at the same time). Until its
// Place, every target keeps its old bytes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pellwick {

inline constexpr const char* kPartSuffix = "pellwick-part";

// The longest file name the systems allow: 255 bytes (NAME_MAX), on Windows
// 255 UTF-16 units.
inline constexpr std::size_t kLongestName = 255;

// How long Open waits for another run of pellwick that is writing the same
// target before it refuses it.
inline constexpr unsigned kLockWaitMs = 10000;

// The write buffer an OutputFile uses when it is given none, and so the size
// of its writes. Measured on Linux (ext4): writes of 128 KiB went several
// times faster than writes of 256 KiB or more, which spent their time in
// the kernel.
inline constexpr std::size_t kOutputBufferSize = std::size_t{128} << 10;

// The name of the part file for a target named `name` (the last component
// only) in attempt `attempt` (0 for the first): "NAME.PID.pellwick-part",
// from attempt 1 on "NAME.PID-ATTEMPT.pellwick-part", with NAME cut so that
// the whole has at most kLongestName bytes (UTF-16 units for the wide form).
// The cut never splits a UTF-8 sequence (a surrogate pair in the wide form).
std::string PartFileName(std::string_view name, unsigned long pid, unsigned attempt);
std::wstring PartFileName(std::wstring_view name, unsigned long pid, unsigned attempt);

// Why OutputFile::Open would refuse `target` (links followed): "it is a
// folder", "it is read-only", ...; empty when it would not.
std::string OutputRefusal(const std::filesystem::path& target);

// A folder that outputs are made in, opened once (O_DIRECTORY; on Windows
// with its final path); every step of every output in it is relative to it.
struct OutputFolder;

// The output folders of one run of many outputs (the folder form): each is
// opened the first time an output needs it and shared by the outputs made in
// it, so a folder of a thousand files is looked up, opened, closed (and, off
// Linux, flushed) once, not a thousand times. Besides the folders outputs
// still hold, the `keep` most recently used stay open for the outputs to
// come; so the folders open at a time are at most `keep` more than the
// outputs open. Safe to use from several threads.
class OutputFolders {
  public:
    explicit OutputFolders(std::size_t keep) : keep_(keep) {}
    OutputFolders(const OutputFolders&) = delete;
    OutputFolders& operator=(const OutputFolders&) = delete;
    ~OutputFolders();

    // The folder at `path`, opened now or earlier in the run; null with the
    // system's reason in `why` when it cannot be opened.
    std::shared_ptr<const OutputFolder> Get(const std::filesystem::path& path, std::string& why);

    // Sets how many folders no output holds stay open (at least 0).
    void Keep(std::size_t keep);

  private:
    std::mutex mutex_;
    std::size_t keep_;
    // By the path's own characters: comparing paths part by part cost more
    // than the look-ups it serves.
    std::unordered_map<std::filesystem::path::string_type, std::weak_ptr<const OutputFolder>> open_;
    std::deque<std::shared_ptr<const OutputFolder>> kept_; // the latest first
};

class OutputFile {
  public:
    OutputFile();
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens the output for `target`. False with the reason in `why` ("it is
    // read-only", "it is a folder", "another run of pellwick is writing it",
    // the system's message). `buffer` (kept by the caller until Finish,
    // Commit or Discard) collects the bytes; without one the output
    // allocates kOutputBufferSize bytes. With `folders` the target's folder
    // is taken from there (and shared); without, the output opens its own.
    // `known` is what the caller found of the target already (below).
    enum class Known {
        kNothing, // Open looks at the target: follows a link, refuses, locks
        kAbsent,  // a look when the run began found no file there: the output
                  // is a new file in the target's folder, and nothing is looked
                  // up again; a file made under the name since is never
                  // replaced (Place fails, and the file stays as it is)
    };
    bool Open(const std::filesystem::path& target, std::string& why,
              unsigned char* buffer = nullptr, std::size_t bufferSize = 0,
              OutputFolders* folders = nullptr, Known known = Known::kNothing);

    bool IsOpen() const { return fd_ >= 0; }

    // A FIFO or device written into as it is (nothing to flush or rename).
    bool IsDirect() const { return fd_ >= 0 && direct_; }

    // The target was an existing regular file when the output was opened.
    bool ReplacesAFile() const { return replaces_; }

    // From now on each full buffer is written by a thread of its own while
    // the caller fills a second one, so that making the bytes and writing
    // them overlap (for one big output). Call after Open. Finish, Commit and
    // Discard wait for the thread; a write error shows at the next Write or
    // at Finish. False when no thread could be started (the bytes are then
    // written in turn).
    bool WriteBehind();

    // Takes `count` bytes. False once writing has failed (Error() tells why);
    // the bytes after a failure are dropped.
    bool Write(const unsigned char* data, std::size_t count);

    // Bytes the system has accepted so far.
    std::uint64_t Written() const { return written_; }

    // The errno value of the first failed write, 0 if none.
    int Error() const { return error_; }

    // Hands every byte to the system, flushes the file, puts it in place,
    // flushes its folder and releases the target. False with the reason when
    // that fails; the temporary file is then removed and the target keeps its
    // old bytes (except when only the folder's flush failed: the new bytes
    // are then in place, but not known to be on the disk).
    bool Commit(std::string& why);

    // The batch form of Commit: Finish hands every byte to the system (the
    // file stays open); FlushToDiskTogether (below) makes a batch's files
    // durable; Place checks that the target is as Open found it and puts the
    // file in place, and with `flushFolder` flushes the folder too (else
    // FlushToDiskTogether does, for the batch). Each false with the reason,
    // after which the caller discards the output.
    bool Finish(std::string& why);
    bool Place(std::string& why, bool flushFolder);

    // Drops what was written: closes and removes the temporary file (a
    // direct output is only closed), and releases the target and its folder.
    void Discard();

    // Releases the folder and the target of an output that is in place.
    void Close() { Discard(); }

  private:
    friend std::vector<std::string> FlushToDiskTogether(const std::vector<OutputFile*>& outputs);

    struct Behind;
    struct Host; // the folder, the lock and what Open found of the target

    bool OpenRegular(bool exists, OutputFolders* folders, std::string& why);
    bool Drain();
    bool Put(const unsigned char* data, std::size_t count);
    void WaitForWriter();
    void StopWriter();
    void StartWriteBack();
    int FlushOne();

    int fd_ = -1;                 // the temporary file, or the FIFO or device written into
    std::filesystem::path final_; // the file that gets replaced (links followed)
    bool direct_ = false;         // a FIFO or device, written into as it is
    bool unnamed_ = false;        // a new file without a name yet (Linux, O_TMPFILE)
    bool placed_ = false;         // the file has its name
    std::uint64_t opened_ = 0;    // the order in which the outputs' files were made
    std::unique_ptr<Host> host_;
    std::unique_ptr<unsigned char[]> ownBuffer_;
    unsigned char* buffer_ = nullptr;
    std::size_t bufferSize_ = 0;
    std::size_t fill_ = 0;                  // bytes waiting in buffer_
    std::atomic<std::uint64_t> written_{0}; // bytes the system accepted
    std::uint64_t writeBackFrom_ = 0;       // first byte the disk was not yet asked to write
    std::atomic<int> error_{0};
    std::unique_ptr<Behind> behind_; // the writing thread, after WriteBehind
    bool replaces_ = false;          // the target is an existing regular file
};

// Makes every output of `outputs` durable: a finished one (before it is put
// in place) with its bytes, one put in place with Place(why, false) with its
// name (its folder). On Linux one flush of each file system they lie on
// (syncfs, through the descriptor of the batch's first opened file there,
// which reports every write error since that file was opened; before Linux
// 5.8, which did not, each unplaced file is then checked by itself with
// sync_file_range); elsewhere each file and each folder is flushed by
// itself (on Windows the rename wrote through already). Returns one reason
// per output, empty for the durable ones; an error of a file system's flush
// fails every output on it.
std::vector<std::string> FlushToDiskTogether(const std::vector<OutputFile*>& outputs);

} // namespace pellwick
