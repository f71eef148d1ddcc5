#pragma once
// Small pictures of textures for the texture browser, and the full picture
// for an export to a common image format. Plain C++: the browser builds them
// on worker threads and only turns the finished pixels into images.
//
// A texture is shown when its header is whole, it has 24 or 32 bits per
// pixel, positive sizes and all the pixel rows its header promises; a file
// that starts with "PK01" is reported as compressed; anything else is broken,
// with the reason.

#include "texture/files.h"
#include "texture/rows.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quillmere::texture {

struct Thumbnail {
    enum class Kind { Picture, Compressed, Broken };
    Kind kind = Kind::Broken;
    int width = 0;  // the texture's own size
    int height = 0; //
    int bitsPerPixel = 0;
    int pictureWidth = 0;  // the size of `rgba`
    int pictureHeight = 0; //
    // Top row first, four bytes per pixel: red, green, blue, alpha (255 for
    // 24-bit textures).
    std::vector<std::uint8_t> rgba;
    std::string problem; // why it is broken
};

// Why a texture (not compressed) has no picture here, in words that follow
// its file's name; empty when it has one. The browser's thumbnails and the
// PNG export share this rule.
std::string pictureProblem(const RowLayout& layout);

// The picture of the texture at `path`, shrunk (by averaging) so that its
// longer side is at most `maxSide` pixels; never enlarged. A `maxSide` of 0
// keeps the texture's full size.
Thumbnail makeThumbnail(const std::filesystem::path& path, int maxSide);

} // namespace quillmere::texture
