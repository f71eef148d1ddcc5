/*
 * Scans a decoded picture for alpha, and gives the image readers one shared size check and one way
 * to word counts in their problem texts.
 */
#include "texture/image/picture.h"

namespace quillmere::texture::image {

bool Picture::hasTransparency() const {
    // Alpha is the fourth byte of a pixel; an empty picture counts as opaque.
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] != 255) return true;
    return false;
}

std::string checkSize(std::int64_t width, std::int64_t height, const Limits& limits) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (width <= 0 || height <= 0) return "holds no picture (" + size + ").";
    if (width > kMaxSide || height > kMaxSide)
        return "is too large for a texture: " + size + "; a texture holds at most " +
               std::to_string(kMaxSide) + " pixels a side.";
    // Both sides are between 1 and 32767 here, so the casts keep their values and the product
    // cannot overflow.
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > limits.maxPixels)
        return "is too large to convert here: " + size + ".";
    return {};
}

std::string count(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace quillmere::texture::image
