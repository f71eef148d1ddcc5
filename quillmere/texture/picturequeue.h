#pragma once
// The order in which the texture browser's workers build pictures. Rows
// are numbered in listing order; the listing adds them while the workers
// take them. A worker takes the first row not yet taken among the rows in
// view (and the screens around them), else the first row not yet taken at
// all, so that the pictures a user looks at come first. A picture the
// window dropped is asked for again when its row comes back into view.
// Plain C++, shared by the window, the listing thread and the workers.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <vector>

namespace quillmere::texture {

class PictureQueue {
  public:
    // Listing: adds rows (their files) in order and wakes the workers.
    void add(const std::vector<std::filesystem::path>& paths);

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

    std::mutex mutex_;
    std::condition_variable wake_;             // more rows, rows asked for again, or stop
    std::atomic<bool> stop_{false};            // another folder was chosen or the window closes
    std::vector<std::filesystem::path> paths_; // every row listed so far
    std::vector<char> claimed_;                // a worker has taken the row
    std::size_t next_ = 0;                     // rows before it are all taken
    std::atomic<int> wantedFirst_{0};
    std::atomic<int> wantedLast_{-1};
};

// Lets the calling thread give way to the window's thread, so that the
// window answers and scrolls while every core builds pictures. On Linux a
// thread's priority is its nice value (raised to 10 once per thread); on
// Windows the thread pool's priority does it, and this does nothing.
void yieldToTheWindow();

} // namespace quillmere::texture
