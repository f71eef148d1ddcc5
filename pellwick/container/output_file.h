// The one way pellwick writes an output it was given by name.
//
// A regular file (or a name that does not exist yet) is never written in
// place: the bytes go into a new part file beside it,
// "NAME.PID.pellwick-part" (PID is this process's id), created only if no
// file of that name exists, so no user file is ever taken over. Commit()
// flushes it to the disk (fsync / FlushFileBuffers) and renames it over the
// target in one step (rename / MoveFileExW with MOVEFILE_REPLACE_EXISTING |
// MOVEFILE_WRITE_THROUGH); until then the target keeps its old bytes, and
// Discard() (or the destructor) removes the part file, which only the run
// that made it ever does. A part file can outlive its run only when the
// process is killed; whoever killed it removes "*.PID.pellwick-part".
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
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace pellwick {

inline constexpr const char* kPartSuffix = "pellwick-part";

// Why OutputFile::Open would refuse `target` (links followed): "it is a
// folder", "it is read-only", ...; empty when it would not.
std::string OutputRefusal(const std::filesystem::path& target);

class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens the output for `target`. False with the reason in `why` ("it is
    // read-only", "it is a folder", the system's message).
    bool Open(const std::filesystem::path& target, std::string& why);

    // The stream to write to, after a successful Open.
    std::FILE* Stream() const { return stream_; }

    // Flushes everything to the disk and puts the output in place. False
    // with the reason when that fails; the part file is then removed and the
    // target keeps its old bytes.
    bool Commit(std::string& why);

    // Drops what was written: closes and removes the part file (a direct
    // output is only closed).
    void Discard();

  private:
    std::FILE* stream_ = nullptr;
    std::filesystem::path final_; // the file that gets replaced (links followed)
    std::filesystem::path part_;  // empty for a direct output
};

} // namespace pellwick
