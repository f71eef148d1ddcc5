#pragma once
// The run's own temporary files, and what an interrupt does with them.
//
// A TempFile is a new file of this run beside the file it is made for
// (tempnames.h gives its name). It is created only under a name no file
// has, so no other file is ever taken over; it is removed when it goes,
// unless it has taken its target's name; and while it exists it is on the
// process's list of own files, which the interrupt handling removes.
//
// installInterruptHandling() makes Ctrl+C, SIGINT, SIGTERM and SIGHUP (on
// Windows Ctrl+C, Ctrl+Break and closing the console) remove every own
// temporary file of the process and end it with a fixed status. An
// interrupt that comes while a finished file is being put in place waits
// until the rename and the flush of its folder are over, so a target is
// never left replaced without the run knowing. SIGXFSZ is ignored, so a
// write beyond the file-size limit fails with EFBIG and is reported like
// any other failed write.

#include "host/hostfile.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

namespace seedwright::host {

// The names a TempFile tries for one target before it gives up: the process
// id alone, then "-2" to "-100" after it.
inline constexpr int kTemporaryNameAttempts = 100;

class TempFile {
  public:
    enum class Kind {
        Part, // a safe write's part file: ".seedwright-part"
        Copy, // the Name Editor's temporary copy: ".tmp"
    };

    TempFile() = default;
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Creates the run's new file for `target` (a single name) in `folder`,
    // which must outlive it, opened for reading and writing.
    std::error_code create(const Folder& folder, const std::filesystem::path& target, Kind kind);
    bool made() const { return folder_ != nullptr; }

    // The open file; it is closed and opened again only through closeFile()
    // and reopen(), which keep the interrupt handling's list right.
    HostFile& file() { return file_; }
    const Folder& folder() const { return *folder_; }
    const std::filesystem::path& name() const { return name_; }
    std::filesystem::path path() const { return folder_ ? folder_->child(name_) : name_; }

    // The file is no longer the run's to remove: it took its target's name,
    // or another program put a file of its own under its name.
    void letGo();
    // Closes the file (it stays); false when the close failed (file().error()).
    bool closeFile();
    // Opens it again for reading and writing (after putInPlace() closed it
    // and did not put it in place).
    std::error_code reopen();
    // Closes and removes it now.
    std::error_code remove();

  private:
    const Folder* folder_ = nullptr;
    std::filesystem::path name_;
    HostFile file_;
    int slot_ = -1;
};

// Installs the interrupt handling; `message` is written to standard error
// before the process ends with `status`. Call it first thing in main(),
// before any other thread starts.
void installInterruptHandling(int status, std::string message);

// The next finished file put in place ends the run's writes: an interrupt
// after it lets the run end as it would have (the console programs say
// "saved" and end with their success status).
void lastWriteAhead();

// Held while a finished file is renamed into place and its folder flushed
// (and its temporary file taken off the list): an interrupt waits for it.
class PuttingInPlace {
  public:
    PuttingInPlace();
    ~PuttingInPlace();
    PuttingInPlace(const PuttingInPlace&) = delete;
    PuttingInPlace& operator=(const PuttingInPlace&) = delete;
    // The rename worked: the run's last write, if lastWriteAhead() said so.
    void done();

  private:
    std::unique_lock<std::mutex> lock_;
};

} // namespace seedwright::host
