/*
 * Turns a texture file into a small RGBA picture, or into the reason why there is none.
 * makeThumbnail asks in turn whether the file can be read, whether it is compressed and whether
 * its picture is whole, and sets up a Shrinker only after that. The row reader then hands the rows
 * over one by one; Shrinker sums them per thumbnail pixel and divides at the end, so it relies on
 * getting them top row first and on finish() coming after the last.
 */
#include "texture/thumbnail.h"

#include "texture/texture.h"

#include <algorithm>

namespace quillmere::texture {

namespace {

Thumbnail broken(const std::filesystem::path& path, const std::string& why) {
    Thumbnail t;
    t.kind = Thumbnail::Kind::Broken;
    t.problem = files::displayPath(path) + " " + why;
    return t;
}

} // namespace

// Below kPixelsAt (15 + 18 = 33 bytes) the header is not whole, so its bits per pixel are not
// judged.
std::string pictureProblem(const RowLayout& layout) {
    const Header& h = layout.header;
    // A missing picture is named before the bits per pixel, missing rows after.
    if (layout.dataLength < kPixelsAt || h.width <= 0 || h.height <= 0)
        return wholePictureProblem(layout);
    if (h.bitsPerPixel != 24 && h.bitsPerPixel != 32)
        return "has " + std::to_string(h.bitsPerPixel) +
               " bits per pixel; only 24 and 32 are shown.";
    return wholePictureProblem(layout);
}

namespace {

// Adds every pixel of the picture into the thumbnail pixel it falls in.
class Shrinker {
  public:
    Shrinker(const Header& h, std::size_t pixelSize, const Thumbnail& t)
        : width_(h.width), height_(h.height), pixelSize_(pixelSize),
          tw_(static_cast<std::size_t>(t.pictureWidth)),
          th_(static_cast<std::size_t>(t.pictureHeight)), sums_(tw_ * th_ * 4, 0),
          counts_(tw_ * th_, 0), column_(static_cast<std::size_t>(h.width)) {
        // Maps each column once, so that add() needs no division per pixel: a width of 10 shrunk
        // to 4 sends columns 0 to 9 to 0,0,0,1,1,2,2,2,3,3.
        for (int x = 0; x < width_; ++x)
            column_[static_cast<std::size_t>(x)] =
                static_cast<std::size_t>(static_cast<std::int64_t>(x) * t.pictureWidth / width_);
    }

    // The next picture row, top row first, pixels left to right.
    void add(const Byte* p) {
        // y_ counts the calls; more than height_ of them would index past the sums.
        const std::size_t ty =
            static_cast<std::size_t>(static_cast<std::int64_t>(y_++) * th_ / height_);
        std::uint32_t* sumRow = sums_.data() + ty * tw_ * 4;
        std::uint32_t* countRow = counts_.data() + ty * tw_;
        for (int x = 0; x < width_; ++x, p += pixelSize_) {
            const std::size_t tx = column_[static_cast<std::size_t>(x)];
            std::uint32_t* s = sumRow + tx * 4;
            // The file stores blue, green, red; the sums are kept red first.
            s[0] += p[2];
            s[1] += p[1];
            s[2] += p[0];
            s[3] += pixelSize_ == 4 ? p[3] : 255u;
            ++countRow[tx];
        }
    }

    // The averages, four bytes a pixel.
    std::vector<std::uint8_t> finish() const {
        std::vector<std::uint8_t> rgba(tw_ * th_ * 4);
        for (std::size_t i = 0; i < tw_ * th_; ++i) {
            // Adding n / 2 rounds to nearest: a sum of 5 over 2 pixels gives 3, not 2. The minimum
            // of 1 avoids a division by zero.
            const std::uint32_t n = std::max<std::uint32_t>(counts_[i], 1);
            for (std::size_t c = 0; c < 4; ++c)
                rgba[i * 4 + c] = static_cast<std::uint8_t>((sums_[i * 4 + c] + n / 2) / n);
        }
        return rgba;
    }

  private:
    int width_, height_;
    std::size_t pixelSize_;
    std::size_t tw_, th_;
    std::vector<std::uint32_t> sums_;
    std::vector<std::uint32_t> counts_;
    std::vector<std::size_t> column_;
    int y_ = 0;
};

} // namespace

Thumbnail makeThumbnail(const std::filesystem::path& path, int maxSide) {
    RowLayout layout;
    if (files::Status s = openRows(path, layout); !s) {
        // Kind stays at its default, Broken; the reader's message is used as it stands, without
        // the path broken() would add.
        Thumbnail t;
        t.problem = s.message;
        return t;
    }
    if (layout.compressed) {
        Thumbnail t;
        t.kind = Thumbnail::Kind::Compressed;
        return t;
    }
    if (std::string problem = pictureProblem(layout); !problem.empty())
        return broken(path, problem);

    const Header& h = layout.header;
    Thumbnail t;
    t.kind = Thumbnail::Kind::Picture;
    t.width = h.width;
    t.height = h.height;
    t.bitsPerPixel = h.bitsPerPixel;
    const int longer = std::max(h.width, h.height);
    const int side = maxSide <= 0 ? longer : std::min(maxSide, longer);
    // The minimum of 1 keeps thin pictures visible: 1000 x 10 with a side of 64 gives 64 x 0,
    // raised to 64 x 1.
    const auto scaled = [&](int n) {
        return std::max(1, static_cast<int>(static_cast<std::int64_t>(n) * side / longer));
    };
    t.pictureWidth = scaled(h.width);
    t.pictureHeight = scaled(h.height);
    Shrinker shrink(h, layout.pixelBytes, t);
    const files::Status read =
        readPictureRows(path, rowFileOf(layout), RowOrder::TopFirst, [&](const Byte* row) {
            shrink.add(row);
            return files::Status::success();
        });
    if (!read) {
        // A fresh result, so that no sizes or half-summed pixels go out with the error.
        Thumbnail failed;
        failed.problem = read.message;
        return failed;
    }
    t.rgba = shrink.finish();
    return t;
}

} // namespace quillmere::texture
