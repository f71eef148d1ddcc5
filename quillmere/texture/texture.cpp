#include "texture/texture.h"

#include "texture/image/tgaheader.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <string>
#include <system_error>
#include <utility>

namespace quillmere::texture {

namespace fs = std::filesystem;

namespace {

// The 54-byte header of a bottom-up 24-bit bitmap without compression.
void writeBitmapHeader(Byte* out, std::uint32_t fileSize, std::int32_t width, std::int32_t height) {
    out[0] = 'B';
    out[1] = 'M';
    put32(out + 2, fileSize);
    put16(out + 6, 0);
    put16(out + 8, 0);
    put32(out + 10, kBitmapHeaderSize);
    put32(out + 14, 40);
    put32(out + 18, static_cast<std::uint32_t>(width));
    put32(out + 22, static_cast<std::uint32_t>(height));
    put16(out + 26, 1);
    put16(out + 28, 24);
    put32(out + 30, 0);
    put32(out + 34, 0);
    put32(out + 38, kPixelsPerMetre);
    put32(out + 42, kPixelsPerMetre);
    put32(out + 46, 0);
    put32(out + 50, 0);
}

// Goes through `memcpy` because the pixel addresses need not be multiples of 4; `store32()` writes
// at steps of 3 bytes.
std::uint32_t load32(const Byte* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void store32(Byte* p, std::uint32_t v) {
    std::memcpy(p, &v, 4);
}

// One pixel of four bytes into three, by the view.
void convertPixel(const Byte* in, Byte* out, View view) {
    const Byte a = in[3];
    switch (view) {
    case View::Picture:
        out[0] = in[0], out[1] = in[1], out[2] = in[2];
        break;
    case View::MaskedPicture:
        // Only full opacity shows the picture; an alpha of 254 already gives the green mask
        // colour.
        if (a == 255)
            out[0] = in[0], out[1] = in[1], out[2] = in[2];
        else
            out[0] = 0, out[1] = 255, out[2] = 0;
        break;
    case View::AlphaMask:
        out[0] = out[1] = out[2] = a;
        break;
    }
}

// One row of four-byte pixels into three-byte pixels, by the view. Writes
// exactly width * 3 bytes at `out`.
void convertRow32(const Byte* in, Byte* out, std::size_t width, View view) {
    if (width == 0) return;
    // All pixels but the last are stored as four bytes whose fourth byte the
    // next pixel overwrites; the last is stored byte by byte so that nothing
    // past the row is touched.
    std::size_t x = 0;
    // The shifts and constants below assume that the fourth byte in memory is the top byte of the
    // number. On other machines `x` stays 0 and the last loop converts the whole row with the same
    // result.
    if constexpr (std::endian::native == std::endian::little) {
        // Pixel `x` writes bytes 3x to 3x+3, and the last of them belongs to pixel x+1. With a
        // width of 5, pixels 0 to 3 go this way, reaching byte 12; pixel 4 then writes bytes 12 to
        // 14.
        const std::size_t fast = width - 1;
        switch (view) {
        case View::Picture:
            for (; x < fast; ++x)
                store32(out + 3 * x, load32(in + 4 * x));
            break;
        case View::MaskedPicture:
            for (; x < fast; ++x) {
                // 0x0000FF00 is stored as the bytes 00 FF 00, the same green that `convertPixel()`
                // writes.
                const std::uint32_t v = load32(in + 4 * x);
                store32(out + 3 * x, (v >> 24) == 255 ? v : 0x0000FF00u);
            }
            break;
        case View::AlphaMask:
            for (; x < fast; ++x)
                store32(out + 3 * x, (load32(in + 4 * x) >> 24) * 0x010101u);
            break;
        }
    }
    for (; x < width; ++x)
        convertPixel(in + 4 * x, out + 3 * x, view);
}

// The bitmap rows of a preview, from the texture's row layout.
struct Plan {
    RowLayout layout;
    std::size_t picture = 0;   // picture bytes of a bitmap row
    std::size_t outStride = 0; // bytes of a bitmap row, filler included
    std::size_t rows() const { return layout.rowsPresent; }
    std::size_t fileSize() const { return kBitmapHeaderSize + outStride * rows(); }
};

Plan planPreview(const RowLayout& layout) {
    Plan plan;
    plan.layout = layout;
    // Without a picture both sizes stay 0; callers test `rows()` before they use the plan.
    if (layout.rowBytes == 0) return plan;
    plan.picture = static_cast<std::size_t>(layout.header.width) * 3;
    // Bitmap rows are padded to a multiple of 4 bytes: a width of 5 gives 15 picture bytes and a
    // stride of 16, while a width of 4 gives 12 and needs no filler.
    plan.outStride = (plan.picture + 3) / 4 * 4;
    return plan;
}

// Converts one picture row (pixels left to right) into a bitmap row at
// `out`, filler included.
void convertRow(const Plan& plan, const Byte* in, Byte* out, View view) {
    const std::size_t width = static_cast<std::size_t>(plan.layout.header.width);
    if (plan.layout.hasAlpha())
        convertRow32(in, out, width, view);
    else
        std::memcpy(out, in, plan.picture);
    std::memset(out + plan.picture, 0, plan.outStride - plan.picture);
}

// Fills `out` (plan.rows() bitmap rows) from rows handed over by `read`,
// bottom row first as a bitmap stores them.
template <class Read>
files::Status fillBitmapRows(const Plan& plan, View view, Byte* out, Read read) {
    return read(RowOrder::BottomFirst, [&](const Byte* row) {
        convertRow(plan, row, out, view);
        out += plan.outStride;
        return files::Status::success();
    });
}

Preview describe(const RowLayout& layout) {
    Preview p;
    p.width = layout.header.width;
    p.height = layout.header.height;
    p.bitsPerPixel = layout.header.bitsPerPixel;
    p.hasAlpha = layout.hasAlpha();
    p.rows = static_cast<int>(layout.rowsPresent);
    return p;
}

void putBitmapHeader(const Plan& plan, Byte* out) {
    // The size fits its 32-bit field: signed 16-bit sizes allow at most 32767 rows of 98304 bytes,
    // about 3.2 billion.
    writeBitmapHeader(out, static_cast<std::uint32_t>(plan.fileSize()), plan.layout.header.width,
                      static_cast<std::int32_t>(plan.rows()));
}

} // namespace

// Showing the mask wins over the other tick box when both are set.
View viewFor(bool showMaskSelected, bool enableMaskTicked) {
    if (showMaskSelected) return View::AlphaMask;
    return enableMaskTicked ? View::MaskedPicture : View::Picture;
}

Preview buildPreviewInto(const Byte* data, std::size_t size, View view, Bytes& buffer) {
    const Plan plan = planPreview(layoutOf(data, std::min(size, kPixelsAt), size));
    const Preview p = describe(plan.layout);
    if (plan.rows() == 0) {
        buffer.clear();
        return p;
    }
    buffer.resize(plan.fileSize());
    putBitmapHeader(plan, buffer.data());
    fillBitmapRows(plan, view, buffer.data() + kBitmapHeaderSize,
                   [&](RowOrder order, const PictureRowSink& take) {
                       return readPictureRows(data + kPixelsAt, rowFileOf(plan.layout), order,
                                              take);
                   });
    return p;
}

Preview buildPreview(const Byte* data, std::size_t size, View view) {
    Bytes bitmap;
    Preview p = buildPreviewInto(data, size, view, bitmap);
    p.bitmap = std::move(bitmap);
    return p;
}

std::optional<Preview> previewFileInto(const fs::path& texturePath, View view, Bytes& buffer) {
    RowLayout layout;
    if (!openRows(texturePath, layout)) return std::nullopt;
    const Plan plan = planPreview(layout);
    if (plan.rows() == 0) {
        buffer.clear();
        return describe(layout);
    }
    buffer.resize(plan.fileSize());
    putBitmapHeader(plan, buffer.data());
    const files::Status read =
        fillBitmapRows(plan, view, buffer.data() + kBitmapHeaderSize,
                       [&](RowOrder order, const PictureRowSink& take) {
                           return readPictureRows(texturePath, rowFileOf(layout), order, take);
                       });
    if (!read) {
        buffer.clear(); // the file changed under us
        return std::nullopt;
    }
    return describe(layout);
}

files::Status writePreviewFile(const fs::path& texturePath, const fs::path& bitmapPath, View view,
                               Preview& preview) {
    RowLayout layout;
    if (files::Status s = openRows(texturePath, layout); !s) return s;
    const Plan plan = planPreview(layout);
    preview = describe(layout);
    if (plan.rows() == 0) return files::Status::success();
    return files::writeStreamed(bitmapPath, [&](const files::Sink& write) {
        Byte header[kBitmapHeaderSize];
        putBitmapHeader(plan, header);
        if (files::Status s = write(header, kBitmapHeaderSize); !s) return s;
        Bytes target(plan.outStride);
        return readPictureRows(texturePath, rowFileOf(layout), RowOrder::BottomFirst,
                               [&](const Byte* row) {
                                   convertRow(plan, row, target.data(), view);
                                   return write(target.data(), target.size());
                               });
    });
}

std::optional<Preview> writePreviewFile(const fs::path& texturePath, const fs::path& bitmapPath,
                                        View view) {
    Preview preview;
    // Drops the reason for a failure; callers who want to report it use the overload that returns
    // a `Status`.
    if (!writePreviewFile(texturePath, bitmapPath, view, preview)) return std::nullopt;
    return preview;
}

bool isCompressed(const Byte* data, std::size_t size) {
    return size >= 4 && data[0] == 'P' && data[1] == 'K' && data[2] == '0' && data[3] == '1';
}

bool isCompressedFile(const fs::path& path) {
    // Only a regular file is opened: a pipe or a device could block the read.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    char head[4] = {};
    in.read(head, 4);
    // A file shorter than the signature is not an error, just not compressed.
    if (in.gcount() < 4) return false;
    return isCompressed(reinterpret_cast<const Byte*>(head), 4);
}

std::optional<Bytes> tgaFromTexture(const Bytes& texture) {
    // The prefix and the TGA header must both be there, 33 bytes in all. A texture of exactly that
    // length yields a TGA header without pixels.
    if (texture.size() < kTgaStart + kTgaHeaderSize) return std::nullopt;
    return Bytes(texture.begin() + kTgaStart, texture.end());
}

// Fills `size` and `header` for the caller. Only the length is judged: a width or height of zero
// passes, since a texture without a picture can still be opened.
Status checkTexture(const fs::path& path, Header& header, std::uint64_t& size) {
    if (Status s = files::fileSize(path, size); !s) return s;
    if (size < kPixelsAt)
        return Status::failure(files::displayPath(path) +
                               " is too short to be a texture: it holds " + std::to_string(size) +
                               " bytes, its header alone needs 33.");
    Bytes head;
    if (Status s = files::readPart(path, 0, kPixelsAt, head); !s) return s;
    header = readHeader(head.data(), head.size());
    return Status::success();
}

Status exportTga(const fs::path& texturePath, const fs::path& tgaPath, const fs::path& shownAs) {
    if (files::sameFile(texturePath, tgaPath))
        return Status::failure("Cannot write " + files::displayPath(tgaPath) +
                               ": it is the texture being exported.");
    Header header;
    std::uint64_t size = 0;
    if (Status s = checkTexture(texturePath, header, size); !s) return s;
    RowLayout layout;
    if (Status s = openRows(texturePath, layout); !s) return s;
    // Only a whole picture is written: a TGA image with fewer rows than its
    // header says is one that image programs refuse.
    if (std::string problem = wholePictureProblem(layout); !problem.empty())
        return Status::failure(files::displayPath(shownAs.empty() ? texturePath : shownAs) + " " +
                               problem + " It cannot be exported as an image.");
    // The TGA header, made one that image editors open when it is not.
    Bytes tgaHeader;
    if (Status s = files::readPart(texturePath, kTgaStart, kTgaHeaderSize, tgaHeader); !s) return s;
    image::repairTgaHeader(tgaHeader.data());
    // The pixels follow as they are, unless the origin bits place the rows
    // otherwise than bottom row first from left to right: many image
    // programs ignore the right-to-left bit, so such rows are written in
    // that order and the bits cleared, and every program shows the picture
    // the studio shows.
    if ((layout.descriptor & kOriginBits) == 0)
        return files::writeJoined(tgaPath, tgaHeader, texturePath, kPixelsAt);
    tgaHeader[kTgaDescriptorAt] &= static_cast<Byte>(~kOriginBits);
    const RowFile rows = rowFileOf(layout);
    const std::uint64_t restAt = kPixelsAt + std::uint64_t(rows.rowBytes) * rows.count;
    return files::writeStreamed(tgaPath, [&](const files::Sink& write) {
        if (Status s = write(tgaHeader.data(), tgaHeader.size()); !s) return s;
        if (Status s = readPictureRows(texturePath, rows, RowOrder::BottomFirst,
                                       [&](const Byte* row) { return write(row, rows.rowBytes); });
            !s)
            return s;
        // What follows the rows (a footer, say) as it is.
        return files::readBlocks(texturePath, restAt, layout.dataLength - restAt, 1, write);
    });
}

fs::path studioWorkFolder() {
    fs::path data;
#ifdef _WIN32
    if (const wchar_t* appData = _wgetenv(L"APPDATA")) data = fs::path(appData);
#else
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        data = fs::path(xdg);
    else if (const char* home = std::getenv("HOME"); home && *home)
        data = fs::path(home) / ".local" / "share";
#endif
    std::error_code error;
    if (data.empty()) data = fs::temp_directory_path(error);
    const fs::path folder = data / "Quillmere";
    fs::create_directories(files::longPathForm(folder), error);
    return folder;
}

} // namespace quillmere::texture
