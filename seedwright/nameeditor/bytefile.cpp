#include "nameeditor/bytefile.h"

#include <algorithm>

namespace seedwright {

bool ByteFile::open(const std::filesystem::path& path, std::int64_t size) {
    close();
    // The window buffer does all the buffering; the stream reads straight into it.
    stream_.rdbuf()->pubsetbuf(nullptr, 0);
    stream_.open(path, std::ios::in | std::ios::out | std::ios::binary);
    if (!stream_.is_open()) return false;
    size_ = size;
    start_ = 0;
    length_ = 0;
    dirty_ = false;
    writeFailed_ = false;
    buffer_.assign(
        static_cast<std::size_t>(std::min<std::int64_t>(kWindow, std::max<std::int64_t>(size, 1))),
        0);
    return true;
}

bool ByteFile::flush() {
    if (!dirty_ || !stream_.is_open()) return !writeFailed_;
    stream_.clear();
    stream_.seekp(start_);
    stream_.write(buffer_.data(), length_);
    stream_.flush();
    if (!stream_) writeFailed_ = true;
    dirty_ = false;
    return !writeFailed_;
}

bool ByteFile::close() {
    if (!stream_.is_open()) return true;
    const bool ok = flush();
    stream_.close();
    buffer_.clear();
    buffer_.shrink_to_fit();
    length_ = 0;
    return ok && !stream_.fail();
}

bool ByteFile::load(std::int64_t offset) {
    if (offset >= start_ && offset < start_ + length_) return true;
    if (offset < 0 || offset >= size_ || !stream_.is_open()) return false;
    flush();
    start_ = offset - offset % static_cast<std::int64_t>(buffer_.size());
    const std::int64_t want =
        std::min<std::int64_t>(static_cast<std::int64_t>(buffer_.size()), size_ - start_);
    stream_.clear();
    stream_.seekg(start_);
    stream_.read(buffer_.data(), want);
    length_ = stream_.gcount();
    stream_.clear();
    return offset < start_ + length_;
}

int ByteFile::byteAt(std::int64_t offset) {
    if (!load(offset)) return -1;
    return static_cast<unsigned char>(buffer_[static_cast<std::size_t>(offset - start_)]);
}

const unsigned char* ByteFile::view(std::int64_t offset, std::int64_t& count) {
    if (!load(offset)) return nullptr;
    count = start_ + length_ - offset;
    return reinterpret_cast<const unsigned char*>(buffer_.data()) + (offset - start_);
}

bool ByteFile::write(std::int64_t offset, const char* data, std::int64_t count) {
    if (offset < 0 || count < 0 || offset + count > size_) return false;
    while (count > 0) {
        if (!load(offset)) return false;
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
