// A small real disk for the contract suite (Linux, root): an ext4 file
// system in a file, attached to a loop device and mounted in a folder of the
// test's own, with the faults a real disk has: full to the last block, a
// backing store that fails its writes (the file on a tmpfs that is full),
// mounted read-only, and cut off without flushing its journal (a power cut
// right after a success status).
//
// Everything is undone in the destructor, also after a failed test; a disk
// left by a test process that died (its pid in the folder's name) is swept
// away when the next one is made.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace contract {

class LoopDisk {
  public:
    struct Options {
        std::size_t megabytes = 32;
        // Keep the disk's file on a tmpfs of this size (0: on the test's
        // temporary folder); with FillBackingStore its writes then fail.
        std::size_t storeMegabytes = 0;
    };

    // Empty when a loop-mounted disk can be made here, else why not.
    static std::string Unavailable();

    explicit LoopDisk(const Options& options);
    ~LoopDisk();
    LoopDisk(const LoopDisk&) = delete;
    LoopDisk& operator=(const LoopDisk&) = delete;

    // Empty when the disk is mounted, else what went wrong.
    const std::string& failure() const { return failure_; }
    const std::filesystem::path& mountPoint() const { return mount_; }

    // Everything written so far on the disk reaches it (syncfs).
    void Sync();
    // Fills the disk with a file of its own up to the last block, then
    // frees `freeBytes` of it again.
    void FillLeaving(std::size_t freeBytes);
    // Fills the tmpfs that holds the disk's file: from now on the loop
    // device fails every write to a block not yet stored.
    void FillBackingStore();
    void RemountReadOnly();
    // A power cut: the file system stops at once, without writing its
    // journal (EXT4_IOC_SHUTDOWN, EXT4_GOING_FLAGS_NOLOGFLUSH); then it is
    // unmounted and mounted again, which replays what the journal holds.
    void PowerCut();
    // True once the file system refuses changes with EROFS (the kernel does
    // that after write errors abort its journal).
    bool ReadOnlyNow() const;

  private:
    bool Step(const std::string& what, const std::vector<std::string>& argv);
    void Undo();

    std::filesystem::path root_, store_, image_, mount_;
    std::string device_;
    bool storeMounted_ = false, mounted_ = false;
    std::string failure_;
};

} // namespace contract
