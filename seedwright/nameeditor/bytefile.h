#pragma once
// Byte-addressed access to the Name Editor's temporary copy through one
// window buffer, so a scan costs one read per 256 KiB instead of one call
// per byte. Writes land in the buffer and go to disk when the window moves,
// on flush() and on close(); reads always see the latest writes. The file
// is an open file of the host layer (host/hostfile.h), read and written by
// offset, so every failed read or write is seen (and reported by flush()
// and close()); the handle stays its owner's.

#include "host/hostfile.h"

#include <cstdint>
#include <vector>

namespace seedwright {

class ByteFile {
  public:
    // Size of the window buffer; peak memory of the engine is about this.
    // Small enough to stay in the processor's cache while a window is read,
    // scanned and written back (Replace All is faster so than with 1 MiB).
    static constexpr std::int64_t kWindow = 1 << 18;

    ByteFile() = default;
    ~ByteFile() { close(); }
    ByteFile(const ByteFile&) = delete;
    ByteFile& operator=(const ByteFile&) = delete;

    // Works on `file`, open for reading and writing, of `size` bytes; the
    // file must outlive the ByteFile or its close().
    void open(host::HostFile& file, std::int64_t size);
    // Writes pending bytes and lets go of the file (which stays open);
    // false when a write failed.
    bool close();
    bool flush();
    bool isOpen() const { return open_; }
    std::int64_t size() const { return size_; }

    // Overwrites bytes in place; the file never grows.
    bool write(std::int64_t offset, const char* data, std::int64_t count);

    // The buffered bytes from `offset` on: sets `count` to how many follow it
    // in the window (at least 1), or returns nullptr when it cannot be read.
    const unsigned char* view(std::int64_t offset, std::int64_t& count);

    // True when the last write to disk failed.
    bool failed() const { return writeFailed_; }

  private:
    bool load(std::int64_t offset);

    host::HostFile* file_ = nullptr;
    bool open_ = false;
    std::vector<char> buffer_;
    std::int64_t size_ = 0;
    std::int64_t start_ = 0;  // file offset of buffer_[0]
    std::int64_t length_ = 0; // valid bytes in buffer_
    bool dirty_ = false;      // buffer_ holds bytes not yet written
    bool writeFailed_ = false;
};

} // namespace seedwright
