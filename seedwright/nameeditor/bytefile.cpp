/*
 * Moves one buffered window over an open file: view() and write() both go through load(), which
 * flushes pending bytes before reading over them. A failed write does not stop the move;
 * writeFailed_ keeps it until the next open().
 */
#include "nameeditor/bytefile.h"

#include <algorithm>

namespace seedwright {

void ByteFile::open(host::HostFile& file, std::int64_t size) {
    close();
    file_ = &file;
    open_ = true;
    size_ = size;
    start_ = 0;
    length_ = 0;
    dirty_ = false;
    writeFailed_ = false;
    // At least one byte even for an empty file, because load() divides by the buffer's size.
    buffer_.assign(
        static_cast<std::size_t>(std::min<std::int64_t>(kWindow, std::max<std::int64_t>(size, 1))),
        0);
}

bool ByteFile::flush() {
    if (!dirty_ || !open_) return !writeFailed_;
    if (!file_->writeAt(start_, buffer_.data(), length_)) writeFailed_ = true;
    dirty_ = false;
    return !writeFailed_;
}

bool ByteFile::close() {
    if (!open_) return true;
    const bool ok = flush();
    file_ = nullptr;
    open_ = false;
    buffer_.clear();
    buffer_.shrink_to_fit();
    length_ = 0;
    return ok;
}

bool ByteFile::load(std::int64_t offset) {
    if (offset >= start_ && offset < start_ + length_) return true;
    if (offset < 0 || offset >= size_ || !open_) return false;
    flush();
    // Windows start at multiples of the buffer size: with 262144 bytes, offset 300000 loads from
    // 262144.
    start_ = offset - offset % static_cast<std::int64_t>(buffer_.size());
    const std::int64_t want =
        std::min<std::int64_t>(static_cast<std::int64_t>(buffer_.size()), size_ - start_);
    std::int64_t got = 0;
    const bool whole = file_->readAt(start_, buffer_.data(), want, got);
    // A failed read leaves the window empty, so the next load() reads again.
    length_ = whole ? got : 0;
    return whole && offset < start_ + length_;
}

// The pointer holds only until the window moves or the file is closed.
const unsigned char* ByteFile::view(std::int64_t offset, std::int64_t& count) {
    if (!load(offset)) return nullptr;
    count = start_ + length_ - offset;
    return reinterpret_cast<const unsigned char*>(buffer_.data()) + (offset - start_);
}

bool ByteFile::write(std::int64_t offset, const char* data, std::int64_t count) {
    if (offset < 0 || count < 0 || offset + count > size_) return false;
    while (count > 0) {
        if (!load(offset)) return false;
        // A piece stops at the window's end; the next round loads the following window.
        const std::int64_t n = std::min(count, start_ + length_ - offset);
        std::copy(data, data + n, buffer_.begin() + (offset - start_));
        dirty_ = true;
        offset += n;
        data += n;
        count -= n;
    }
    return true;
}

} // namespace seedwright
