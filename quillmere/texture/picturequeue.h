#pragma once
// The order in which the texture browser's workers build pictures. Rows
// are numbered in listing order; the listing adds them while the workers
// take them. A worker takes the first row not yet taken among the rows in
// view (and the next screen), else the first row not yet taken at all, so
// that the pictures a user looks at come first. Plain C++, shared by the
// window, the listing thread and the workers.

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
    // Listing: no more rows will come; idle workers end.
    void finishListing();

    // Window: the rows in view, and the next screen (inclusive). Read by the
    // workers without the lock: a late look only changes one pick.
    void want(int first, int last);
    // Window: the folder is dropped; every worker ends at its next look.
    void stop();
    bool stopped() const { return stop_.load(); }

    // Worker: waits for a row to build; false once stopped, or once the
    // listing has finished and every row is taken.
    bool take(int& row, std::filesystem::path& path);

  private:
    int pick(); // with mutex_ held

    std::mutex mutex_;
    std::condition_variable wake_;             // more rows, the end of the listing or stop
    std::atomic<bool> stop_{false};            // another folder was chosen or the window closes
    bool listed_ = false;                      // the listing has finished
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
