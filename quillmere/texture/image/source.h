#pragma once
// The bytes of an image file, read where a reader needs them: from memory
// (tests, fuzzing) or from a file a window at a time, so that an image of
// any size is converted without holding the file.

#include "base/bytes.h"
#include "texture/files.h"

#include <cstdint>
#include <filesystem>

namespace quillmere::texture::image {

class Source {
  public:
    virtual ~Source() = default;
    virtual std::uint64_t size() const = 0;
    // Up to `count` bytes from `offset` on (fewer at the end): a pointer
    // that stays valid until the next call, and how many bytes it holds.
    // Fails only when the file cannot be read.
    virtual files::Status view(std::uint64_t offset, std::size_t count, const Byte*& data,
                               std::size_t& got) = 0;
};

class MemorySource : public Source {
  public:
    MemorySource(const Byte* data, std::size_t size) : data_(data), size_(size) {}
    std::uint64_t size() const override { return size_; }
    files::Status view(std::uint64_t offset, std::size_t count, const Byte*& data,
                       std::size_t& got) override;

  private:
    const Byte* data_;
    std::size_t size_;
};

// Reads the file a window of at least 1 MiB at a time.
class FileSource : public Source {
  public:
    FileSource(std::filesystem::path path, std::uint64_t size)
        : path_(std::move(path)), size_(size) {}
    std::uint64_t size() const override { return size_; }
    files::Status view(std::uint64_t offset, std::size_t count, const Byte*& data,
                       std::size_t& got) override;

  private:
    std::filesystem::path path_;
    std::uint64_t size_;
    std::uint64_t windowAt_ = 0; // file offset of window_[0]
    Bytes window_;
};

// A reading position in a source, for the readers that go through their
// data byte by byte.
class Cursor {
  public:
    explicit Cursor(Source& source, std::uint64_t at = 0) : source_(source), at_(at) {}
    std::uint64_t at() const { return at_; }
    void seek(std::uint64_t at) { at_ = at; }
    std::uint64_t left() const { return at_ < source_.size() ? source_.size() - at_ : 0; }
    // Copies `count` bytes to `out` and moves on; false (and `status` set
    // when the file could not be read) when fewer are left.
    bool take(Byte* out, std::size_t count);
    const files::Status& status() const { return status_; }

  private:
    Source& source_;
    std::uint64_t at_;
    files::Status status_;
};

} // namespace quillmere::texture::image
