/*
 * Stores row names in append-only pages and hands rows to worker threads, those in view first. The
 * listing thread writes a name into `RowNames`, and only then grows `claimed_` under the mutex, so
 * a worker can claim just rows whose names are already published. `take()` loops over `pick()` and
 * sleeps on `wake_` until rows are added, released by `again()`, or the queue is stopped. The
 * names themselves are read without the mutex: the release store of `size_` pairs with the acquire
 * load in `size()`.
 */
#include "texture/picturequeue.h"

#include <algorithm>
#include <cerrno>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace quillmere::texture {

RowNames::~RowNames() {
    for (auto& page : pages_)
        delete[] page.load();
    for (auto& block : blocks_)
        delete[] block.load();
}

bool RowNames::add(std::u16string_view name) {
    const std::size_t units = name.size() + 1;
    if (name.empty() || units > kPageUnits || name.find(u'\0') != std::u16string_view::npos)
        return false;
    const auto row = static_cast<std::size_t>(size_.load(std::memory_order_relaxed));
    const std::size_t block = row / kRowsPerBlock;
    std::size_t page = used_ / kPageUnits;
    // `used_` counts as if every page before the current one were full. With 524288 units a page,
    // a name of 10 units at `used_` 524280 does not fit in the remaining 8, so it starts at 524288
    // and `used_` becomes 524298.
    std::size_t at = used_ % kPageUnits;
    if (at + units > kPageUnits || pages_[page].load(std::memory_order_relaxed) == nullptr) {
        // A name never spans two pages: it starts the next one.
        if (at != 0 && pages_[page].load(std::memory_order_relaxed) != nullptr) ++page;
        at = 0;
    }
    if (page >= kMaxPages || block >= kMaxBlocks) return false;
    // Whole pages and blocks are allocated but untouched parts cost nothing
    // until written.
    if (pages_[page].load(std::memory_order_relaxed) == nullptr)
        pages_[page].store(new char16_t[kPageUnits], std::memory_order_relaxed);
    if (blocks_[block].load(std::memory_order_relaxed) == nullptr)
        blocks_[block].store(new std::uint32_t[kRowsPerBlock], std::memory_order_relaxed);
    char16_t* text = pages_[page].load(std::memory_order_relaxed) + at;
    std::copy(name.begin(), name.end(), text);
    text[name.size()] = u'\0';
    used_ = page * kPageUnits + at + units;
    blocks_[block].load(std::memory_order_relaxed)[row % kRowsPerBlock] =
        static_cast<std::uint32_t>(page * kPageUnits + at);
    // Publishes the name, its start and any new page or block with it.
    size_.store(static_cast<int>(row + 1), std::memory_order_release);
    return true;
}

std::u16string_view RowNames::name(int row) const {
    const auto r = static_cast<std::size_t>(row);
    const std::uint32_t start =
        blocks_[r / kRowsPerBlock].load(std::memory_order_relaxed)[r % kRowsPerBlock];
    // The view's length is found by scanning to the 0 that `add()` wrote after the name.
    return std::u16string_view(pages_[start / kPageUnits].load(std::memory_order_relaxed) +
                               start % kPageUnits);
}

std::size_t PictureQueue::add(const std::vector<std::u16string_view>& names) {
    std::size_t added = 0;
    // Stops at the first refused name, so the accepted ones keep consecutive row numbers and the
    // return value is also the index of the refused name.
    while (added < names.size() && names_.add(names[added]))
        ++added;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        claimed_.resize(static_cast<std::size_t>(names_.size()), 0);
    }
    wake_.notify_all();
    return added;
}

void PictureQueue::want(int first, int last) {
    wantedFirst_ = first;
    wantedLast_ = last;
}

void PictureQueue::again(const std::vector<int>& rows) {
    if (rows.empty()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // `next_` is not moved back, so a released row behind it is found only while it lies in
        // the wanted range.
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
    const int count = static_cast<int>(claimed_.size());
    const int first = std::max(wantedFirst_.load(), 0);
    const int last = std::min(wantedLast_.load(), count - 1);
    const auto claim = [this](std::size_t row) {
        claimed_[row] = 1;
        return static_cast<int>(row);
    };
    // The range is clamped to the listed rows; the initial 0 to -1 makes this loop empty.
    for (int r = first; r <= last; ++r)
        if (!claimed_[static_cast<std::size_t>(r)]) return claim(static_cast<std::size_t>(r));
    while (next_ < claimed_.size() && claimed_[next_])
        ++next_;
    return next_ < claimed_.size() ? claim(next_) : -1;
}

bool PictureQueue::take(int& row, std::filesystem::path& path) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (stop_) return false;
            row = pick();
            if (row >= 0) break;
            wake_.wait(lock);
        }
    }
    // Built after the lock is released: `folder_` is const and a published name never moves.
    path = this->path(row);
    return true;
}

void yieldToTheWindow() {
#ifdef __linux__
    thread_local bool done = false;
    if (done) return;
    done = true;
    const auto self = static_cast<id_t>(::syscall(SYS_gettid));
    // -1 is a valid nice value as well as the error return, so only `errno` tells them apart.
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, self);
    if (errno == 0 && nice < 10) ::setpriority(PRIO_PROCESS, self, 10);
#endif
}

} // namespace quillmere::texture
