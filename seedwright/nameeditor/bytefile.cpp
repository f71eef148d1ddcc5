/*
 * Serves bytes, views and in-place writes of one open file from a single buffered window. byteAt,
 * view and write all go through load, which keeps the current window if it covers the offset, and
 * otherwise flushes it and reads another. readAt and writeAt repeat the host's calls until the
 * whole count has moved, as one call may move less. A write error is kept in writeFailed_ until
 * the next successful open, so it still shows in a later flush or close.
 */
#include "nameeditor/bytefile.h"

#include <algorithm>

#ifdef _WIN32
#include "host/win32.h"
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace seedwright {

bool ByteFile::open(const std::filesystem::path& path, std::int64_t size) {
    close();
#ifdef _WIN32
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    handle_ = h;
#else
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) return false;
#endif
    open_ = true;
    size_ = size;
    start_ = 0;
    length_ = 0;
    dirty_ = false;
    writeFailed_ = false;
    // Holds at least one byte even for an empty file, because load divides by the buffer's size.
    buffer_.assign(
        static_cast<std::size_t>(std::min<std::int64_t>(kWindow, std::max<std::int64_t>(size, 1))),
        0);
    return true;
}

bool ByteFile::readAt(std::int64_t offset, char* data, std::int64_t count, std::int64_t& got) {
    got = 0;
    while (got < count) {
#ifdef _WIN32
        OVERLAPPED at{};
        // The offset goes in as two 32-bit halves: 5 GiB (0x140000000) gives Offset 0x40000000 and
        // OffsetHigh 1.
        at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset + got) & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset + got) >> 32);
        DWORD n = 0;
        if (!ReadFile(static_cast<HANDLE>(handle_), data + got, static_cast<DWORD>(count - got), &n,
                      &at))
            return false;
#else
        const ssize_t n = ::pread(fd_, data + got, static_cast<std::size_t>(count - got),
                                  static_cast<off_t>(offset + got));
        // A signal came before any byte moved, so the same range is asked for again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
#endif
        if (n == 0) return false; // the file is shorter than it was
        got += static_cast<std::int64_t>(n);
    }
    return true;
}

bool ByteFile::writeAt(std::int64_t offset, const char* data, std::int64_t count) {
    std::int64_t done = 0;
    while (done < count) {
#ifdef _WIN32
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset + done) & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset + done) >> 32);
        DWORD n = 0;
        if (!WriteFile(static_cast<HANDLE>(handle_), data + done, static_cast<DWORD>(count - done),
                       &n, &at) ||
            n == 0)
            return false;
#else
        const ssize_t n = ::pwrite(fd_, data + done, static_cast<std::size_t>(count - done),
                                   static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
#endif
        done += static_cast<std::int64_t>(n);
    }
    return true;
}

bool ByteFile::flush() {
    if (!dirty_ || !open_) return !writeFailed_;
    if (!writeAt(start_, buffer_.data(), length_)) writeFailed_ = true;
    // Cleared after a failed write too, so these bytes are not tried again.
    dirty_ = false;
    return !writeFailed_;
}

bool ByteFile::close() {
    if (!open_) return true;
    const bool ok = flush();
#ifdef _WIN32
    const bool closed = CloseHandle(static_cast<HANDLE>(handle_)) != 0;
    handle_ = nullptr;
#else
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
#endif
    open_ = false;
    buffer_.clear();
    buffer_.shrink_to_fit();
    // With no valid bytes, load cannot take its early return and reaches the check of open_ before
    // it uses the emptied buffer.
    length_ = 0;
    return ok && closed;
}

bool ByteFile::load(std::int64_t offset) {
    if (offset >= start_ && offset < start_ + length_) return true;
    if (offset < 0 || offset >= size_ || !open_) return false;
    flush();
    // Windows start at multiples of the buffer size: in a file of 600000 bytes, offset 550000
    // gives start 524288 and the last 75712 bytes.
    start_ = offset - offset % static_cast<std::int64_t>(buffer_.size());
    const std::int64_t want =
        std::min<std::int64_t>(static_cast<std::int64_t>(buffer_.size()), size_ - start_);
    std::int64_t got = 0;
    const bool whole = readAt(start_, buffer_.data(), want, got);
    // After a failed read nothing counts as buffered, so the next access reads again.
    length_ = whole ? got : 0;
    return whole && offset < start_ + length_;
}

int ByteFile::byteAt(std::int64_t offset) {
    if (!load(offset)) return -1;
    // Unsigned, so that a 0xFF byte gives 255 and not the -1 of a failure.
    return static_cast<unsigned char>(buffer_[static_cast<std::size_t>(offset - start_)]);
}

// The pointer holds only until another call moves the window or closes the file.
const unsigned char* ByteFile::view(std::int64_t offset, std::int64_t& count) {
    if (!load(offset)) return nullptr;
    count = start_ + length_ - offset;
    return reinterpret_cast<const unsigned char*>(buffer_.data()) + (offset - start_);
}

bool ByteFile::write(std::int64_t offset, const char* data, std::int64_t count) {
    if (offset < 0 || count < 0 || offset + count > size_) return false;
    while (count > 0) {
        if (!load(offset)) return false;
        // Ten bytes at 262140 in a larger file go in as four, then six after load has moved the
        // window.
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
