/*
 * Bridges two row orders: a Picture keeps its top row first, while a RowReader hands rows out from
 * the bottom. PictureRows serves a stored picture in reader order, and collect drains a reader
 * back into a stored picture. In collect, a failure to open, read or allocate ends as a Decoded
 * with an empty picture. The size check and the counting helper serve the readers of the image
 * formats.
 */
#include "texture/image/picture.h"

#include <cstring>
#include <new>

namespace quillmere::texture::image {

std::string PictureRows::next(Byte* rgba) {
    if (y_ >= height()) return "has no more rows.";
    const std::size_t stride = static_cast<std::size_t>(width()) * 4;
    // With a height of 3, successive calls copy stored rows 2, 1 and 0; start() sets y_ back for
    // another pass.
    const std::size_t top = static_cast<std::size_t>(height() - 1 - y_++);
    std::memcpy(rgba, picture_.rgba.data() + top * stride, stride);
    return {};
}

Decoded collect(Opened opened) {
    Decoded d;
    d.kind = opened.kind;
    const auto fail = [&](std::string problem) {
        d.ok = false;
        d.problem = std::move(problem);
        d.picture = Picture{};
        return d;
    };
    if (!opened.ok()) return fail(opened.readStatus ? opened.problem : opened.readStatus.message);
    RowReader& rows = *opened.rows;
    const std::size_t width = static_cast<std::size_t>(rows.width());
    const std::size_t height = static_cast<std::size_t>(rows.height());
    try {
        d.picture.width = rows.width();
        d.picture.height = rows.height();
        d.picture.rgba.resize(width * height * 4);
        std::string problem = rows.start();
        for (std::size_t y = 0; y < height && problem.empty(); ++y)
            problem = rows.next(d.picture.rgba.data() + (height - 1 - y) * width * 4);
        // The read status is tested first because a file that cannot be read leaves `problem`
        // empty, and the rows would otherwise pass as complete.
        if (!rows.readStatus()) return fail(rows.readStatus().message);
        if (!problem.empty()) return fail(problem);
    } catch (const std::bad_alloc&) {
        return fail("is too large to convert: there is not enough memory for " +
                    std::to_string(width) + " x " + std::to_string(height) + " pixels.");
    }
    d.ok = true;
    return d;
}

std::string checkSize(std::int64_t width, std::int64_t height, const Limits& limits) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (width <= 0 || height <= 0) return "holds no picture (" + size + ").";
    if (width > kMaxSide || height > kMaxSide)
        return "is too large for a texture: " + size + "; a texture holds at most " +
               std::to_string(kMaxSide) + " pixels a side.";
    // Both sides lie between 1 and 32767 here, so the product cannot overflow; a picture of
    // exactly maxPixels is accepted.
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > limits.maxPixels)
        return "is too large to convert here: " + size + ".";
    return {};
}

std::string count(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace quillmere::texture::image
