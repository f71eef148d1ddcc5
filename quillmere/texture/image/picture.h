#pragma once
// A decoded image in one plain form, whatever file it came from: red, green,
// blue and alpha, one byte each, the top row first. The readers of the image
// formats (TGA, BMP, PNG) all produce it; the import turns it into a texture.

#include "base/bytes.h"
#include "texture/image/bigmemory.h"

#include "texture/files.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillmere::texture::image {

// The largest side a texture can hold: its size fields are signed 16-bit.
inline constexpr int kMaxSide = 32767;

struct Picture {
    int width = 0;
    int height = 0;
    BigBytes rgba; // width * height * 4 bytes, top row first
};

// What a reader may take on: pictures with more pixels than `maxPixels` are
// refused before any memory is reserved for them. The default is every size a
// texture can hold.
struct Limits {
    std::uint64_t maxPixels = std::uint64_t(kMaxSide) * kMaxSide;
};

// The outcome of reading an image. On failure `problem` says what is wrong
// in words that follow the file's name ("is cut short: ..."); `kind` names
// the kind of image as soon as the header says it ("a run-length packed
// colour-mapped TGA image"), also on failure.
struct Decoded {
    bool ok = false;
    std::string kind;
    std::string problem;
    Picture picture;
};

// The rows of a picture handed out one at a time, bottom row first (the
// order of a texture), each as red, green, blue and alpha from left to
// right. The readers of files check everything a header promises before
// they hand out a row, so that a conversion can stream: the rows are read
// once to check them and learn whether the picture is transparent, then
// again to write them.
class RowReader {
  public:
    RowReader(int width, int height) : width_(width), height_(height) {}
    virtual ~RowReader() = default;
    int width() const { return width_; }
    int height() const { return height_; }
    // Goes (back) to the bottom row. Returns the problem, or empty.
    virtual std::string start() = 0;
    // The next row up, width * 4 bytes into `rgba`. Returns the problem (in
    // words that follow the file's name), or empty.
    virtual std::string next(Byte* rgba) = 0;
    // Set when the file itself could not be read (its problem is then "").
    const files::Status& readStatus() const { return readStatus_; }

  protected:
    files::Status readStatus_;

  private:
    int width_, height_;
};

// An image file opened for its rows: what it is, and its rows or why it has
// none (`problem` in words after the file's name, `readStatus` when the
// file could not be read).
struct Opened {
    std::string kind;
    std::string problem;
    files::Status readStatus;
    std::unique_ptr<RowReader> rows;
    bool ok() const { return rows != nullptr; }
};

// The rows of a picture held in memory.
class PictureRows : public RowReader {
  public:
    explicit PictureRows(Picture picture)
        : RowReader(picture.width, picture.height), picture_(std::move(picture)) {}
    std::string start() override {
        y_ = 0;
        return {};
    }
    std::string next(Byte* rgba) override;

  private:
    Picture picture_;
    int y_ = 0;
};

// Reads every row of `opened` into a picture (top row first). A problem on
// the way fails the whole reading.
Decoded collect(Opened opened);

// Channels of fewer than 8 bits widened by repeating their bits from the top
// (5 bits: abcde -> abcdeabc), so that 0 stays 0 and the largest value 255.
inline Byte widen(std::uint32_t value, int bits) {
    if (bits <= 0) return 0;
    if (bits >= 8) return static_cast<Byte>(value >> (bits - 8));
    std::uint32_t out = 0;
    for (int filled = 0; filled < 8; filled += bits)
        out = (out << bits) | value;
    // `out` now holds at least 8 bits; keep the top 8 of them.
    const int total = (8 + bits - 1) / bits * bits;
    return static_cast<Byte>(out >> (total - 8));
}

// The size checks every reader makes before it reserves memory. Returns the
// problem, or an empty string when `width` x `height` can be read.
std::string checkSize(std::int64_t width, std::int64_t height, const Limits& limits);

// "1 pixel", "12 bytes": a count with its word.
std::string count(std::uint64_t n, const char* one, const char* many);

} // namespace quillmere::texture::image
