#include "texture/picturequeue.h"

#include <algorithm>
#include <cerrno>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace quillmere::texture {

void PictureQueue::add(const std::vector<std::filesystem::path>& paths) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        paths_.insert(paths_.end(), paths.begin(), paths.end());
        claimed_.resize(paths_.size(), 0);
    }
    wake_.notify_all();
}

void PictureQueue::want(int first, int last) {
    wantedFirst_ = first;
    wantedLast_ = last;
}

void PictureQueue::again(const std::vector<int>& rows) {
    if (rows.empty()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const int row : rows)
            if (row >= 0 && static_cast<std::size_t>(row) < claimed_.size())
                claimed_[static_cast<std::size_t>(row)] = 0;
    }
    wake_.notify_all();
}

void PictureQueue::stop() {
    {
        // Under the lock, so that a worker about to wait cannot miss it.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
}

int PictureQueue::pick() {
    const int count = static_cast<int>(paths_.size());
    const int first = std::max(wantedFirst_.load(), 0);
    const int last = std::min(wantedLast_.load(), count - 1);
    const auto claim = [this](std::size_t row) {
        claimed_[row] = 1;
        return static_cast<int>(row);
    };
    for (int r = first; r <= last; ++r)
        if (!claimed_[static_cast<std::size_t>(r)]) return claim(static_cast<std::size_t>(r));
    while (next_ < paths_.size() && claimed_[next_])
        ++next_;
    return next_ < paths_.size() ? claim(next_) : -1;
}

bool PictureQueue::take(int& row, std::filesystem::path& path) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (stop_) return false;
        row = pick();
        if (row >= 0) break;
        wake_.wait(lock);
    }
    path = paths_[static_cast<std::size_t>(row)];
    return true;
}

void yieldToTheWindow() {
#ifdef __linux__
    thread_local bool done = false;
    if (done) return;
    done = true;
    const auto self = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, self);
    if (errno == 0 && nice < 10) ::setpriority(PRIO_PROCESS, self, 10);
#endif
}

} // namespace quillmere::texture
