#pragma once
// The order in which the texture browser's workers build pictures, and the
// names of its rows. Rows are numbered in listing order; the listing adds
// them while the workers take them. A worker takes the first row not yet
// taken among the rows in view (and the screens around them), else the
// first row not yet taken at all, so that the pictures a user looks at come
// first. A picture the window dropped is asked for again when its row comes
// back into view. Plain C++, shared by the window, the listing thread and
// the workers.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace quillmere::texture {

// The rows' names relative to the browsed folder, the folder held once. One
// thread appends; any thread reads the rows below size() without a lock.
// The names are UTF-16, each ended by a 0, packed in pages that never move
// once written; a row costs its name, its 0 and a four-byte start.
class RowNames {
  public:
    static constexpr std::size_t kPageUnits = std::size_t{1} << 19; // 1 MiB a page
    static constexpr std::size_t kMaxPages = 4096;                  // 4 GiB of names
    static constexpr std::size_t kRowsPerBlock = std::size_t{1} << 14;
    static constexpr std::size_t kMaxBlocks = 4096; // 64 Mi rows

    RowNames() = default;
    RowNames(const RowNames&) = delete;
    RowNames& operator=(const RowNames&) = delete;
    ~RowNames();

    // The appending thread only: adds a row. False, and nothing added, when
    // the name is empty, holds a 0, or no longer fits.
    bool add(std::u16string_view name);
    // The rows added so far; rows below it may be read by any thread.
    int size() const { return size_.load(std::memory_order_acquire); }
    // The name of a row below size().
    std::u16string_view name(int row) const;

  private:
    std::array<std::atomic<char16_t*>, kMaxPages> pages_{};
    std::array<std::atomic<std::uint32_t*>, kMaxBlocks> blocks_{};
    std::atomic<int> size_{0};
    std::size_t used_ = 0; // units written, pages before the last one counted whole
};

class PictureQueue {
  public:
    // The rows are files under `folder`.
    explicit PictureQueue(std::filesystem::path folder = {}) : folder_(std::move(folder)) {}

    // Listing: adds rows (their names relative to the folder) in order and
    // wakes the workers. Returns how many were added: fewer once the names
    // no longer fit.
    std::size_t add(const std::vector<std::u16string_view>& names);
    // Every row's name; rows below names().size() are there to read.
    const RowNames& names() const { return names_; }
    std::filesystem::path path(int row) const { return folder_ / names_.name(row); }

    // Window: the rows in view, and the screens around them (inclusive).
    // Read by the workers without the lock: a late look only changes one pick.
    void want(int first, int last);
    // Worker: whether the row is among the wanted rows; the picture of a row
    // that is not is not kept.
    bool wanted(int row) const { return row >= wantedFirst_.load() && row <= wantedLast_.load(); }
    // Window: these rows are to be built again (their pictures were dropped).
    void again(const std::vector<int>& rows);
    // Window: the folder is dropped; every worker ends at its next look.
    void stop();
    bool stopped() const { return stop_.load(); }

    // Worker: waits for a row to build; false once stopped. Workers wait on
    // after every row is taken, for rows asked for again.
    bool take(int& row, std::filesystem::path& path);

  private:
    int pick(); // with mutex_ held

    const std::filesystem::path folder_;
    RowNames names_;
    std::mutex mutex_;
    std::condition_variable wake_;  // more rows, rows asked for again, or stop
    std::atomic<bool> stop_{false}; // another folder was chosen or the window closes
    std::vector<char> claimed_;     // a worker has taken the row; one per row listed so far
    std::size_t next_ = 0;          // rows before it are all taken
    std::atomic<int> wantedFirst_{0};
    std::atomic<int> wantedLast_{-1};
};

// Lets the calling thread give way to the window's thread, so that the
// window answers and scrolls while every core builds pictures. On Linux a
// thread's priority is its nice value (raised to 10 once per thread); on
// Windows the thread pool's priority does it, and this does nothing.
void yieldToTheWindow();

} // namespace quillmere::texture
