// The one way pellwick writes an output it was given by name.
//
// A regular file (or a name that does not exist yet) is never written in
// place: the bytes go into a new part file beside it,
// "NAME.PID.pellwick-part" (PID is this process's id), created only if no
// file of that name exists, so no user file is ever taken over. Commit()
// renames it over the target in one step (rename / MoveFileExW with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH); when that replaces an
// existing file, the part file is first flushed to the disk (fsync /
// FlushFileBuffers), so that not even a crash of the system can leave the
// target with neither its old bytes nor the new ones. A new target has no
// old bytes to lose: its data reaches the disk with the system's own
// write-back, as a copy's would. Until the rename the target keeps its old bytes, and
// Discard() (or the destructor) removes the part file, which only the run
// that made it ever does. A part file can outlive its run only when the
// process is killed; whoever killed it removes "*.PID.pellwick-part".
//
// On Linux a new target is written as a file without a name (O_TMPFILE in
// the target's folder) and named at the end (linkat, which like the
// no-replace rename never replaces a file another program made meanwhile):
// one step less for the file system than a part file and its rename, and
// nothing left behind, not even when the process is killed. Where the file
// system has no such files, a part file serves.
//
// A symbolic link is written through: the part file goes beside the file the
// link leads to and replaces that file, the link stays a link. The new file
// keeps the old one's permission bits.
//
// A FIFO or a device (a pipe, /dev/null) is written into directly, as it is,
// and never replaced by a regular file; its write errors are reported like
// any other.
//
// Refused before anything is written: a folder, and an existing file the
// system does not let this process write (a read-only file, one held open
// by another program without sharing).
//
// Bytes are collected in a buffer and reach the system in big writes;
// on Linux the disk is asked to start writing a big output that will replace
// a file every few MiB (sync_file_range), so that little is left to wait for
// at the flush.
// Written() counts the bytes the system accepted.
//
// Many outputs can be made durable together (FlushToDiskTogether): each is
// finished (Finish), the batch's replacing outputs are flushed in one go,
// then each is put in place (Place). Until its Place, every target keeps its
// old bytes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pellwick {

inline constexpr const char* kPartSuffix = "pellwick-part";

// The write buffer an OutputFile uses when it is given none, and so the size
// of its writes. Measured on Linux (ext4): writes of 128 KiB went several
// times faster than writes of 256 KiB or more, which spent their time in
// the kernel.
inline constexpr std::size_t kOutputBufferSize = std::size_t{128} << 10;

// Why OutputFile::Open would refuse `target` (links followed): "it is a
// folder", "it is read-only", ...; empty when it would not.
std::string OutputRefusal(const std::filesystem::path& target);

class OutputFile {
  public:
    OutputFile();
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens the output for `target`. False with the reason in `why` ("it is
    // read-only", "it is a folder", the system's message). `buffer` (kept by
    // the caller until Finish, Commit or Discard) collects the bytes; without
    // one the output allocates kOutputBufferSize bytes.
    bool Open(const std::filesystem::path& target, std::string& why,
              unsigned char* buffer = nullptr, std::size_t bufferSize = 0);

    bool IsOpen() const { return stream_ != nullptr; }

    // A FIFO or device written into as it is (nothing to flush or rename).
    bool IsDirect() const { return stream_ != nullptr && direct_; }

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

    // Hands every byte to the system, flushes them to the disk and puts the
    // output in place. False with the reason when that fails; the part file
    // is then removed and the target keeps its old bytes.
    bool Commit(std::string& why);

    // The batch form of Commit, in three steps: Finish hands every byte to
    // the system and starts the disk writing them (the file stays open);
    // FlushToDiskTogether (below) makes a batch durable; Place renames the
    // part file over the target. Each false with the reason, after which the
    // caller discards the output.
    bool Finish(std::string& why);
    bool Place(std::string& why);

    // Drops what was written: closes and removes the part file (a direct
    // output is only closed).
    void Discard();

  private:
    friend std::vector<std::string> FlushToDiskTogether(const std::vector<OutputFile*>& outputs);

    struct Behind;

    bool Drain();
    bool Put(const unsigned char* data, std::size_t count);
    void WaitForWriter();
    void StopWriter();
    void StartWriteBack();
    int FlushOne();

    std::FILE* stream_ = nullptr;
    std::filesystem::path final_; // the file that gets replaced (links followed)
    std::filesystem::path part_;  // the part file; empty for a direct or unnamed output
    bool direct_ = false;         // a FIFO or device, written into as it is
    bool unnamed_ = false;        // a new file without a name yet (Linux, O_TMPFILE)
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

// Makes every finished output of `outputs` that replaces a file durable (a
// new output is left to the system's write-back, as Commit does): on Linux
// one flush of each file system they lie on (syncfs) and then, for each file, the check
// that all its bytes reached the disk without error (sync_file_range, which
// reports the file's own write errors); elsewhere each file is flushed by
// itself. Returns one reason per output, empty for the durable ones; an
// error of a file system's flush fails every output on it.
std::vector<std::string> FlushToDiskTogether(const std::vector<OutputFile*>& outputs);

} // namespace pellwick
