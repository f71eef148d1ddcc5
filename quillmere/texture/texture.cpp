#include "texture/texture.h"

#include "texture/image/tgaheader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <utility>

namespace quillmere::texture {

namespace fs = std::filesystem;

namespace {

int readInt16(const Byte* data, std::size_t size, std::size_t at) {
    if (at + 2 > size) return 0;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8)));
}

void put16(Byte* out, std::uint32_t value) {
    out[0] = static_cast<Byte>(value);
    out[1] = static_cast<Byte>(value >> 8);
}

void put32(Byte* out, std::uint32_t value) {
    put16(out, value);
    put16(out + 2, value >> 16);
}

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
    if constexpr (std::endian::native == std::endian::little) {
        const std::size_t fast = width - 1;
        switch (view) {
        case View::Picture:
            for (; x < fast; ++x)
                store32(out + 3 * x, load32(in + 4 * x));
            break;
        case View::MaskedPicture:
            for (; x < fast; ++x) {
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

// The shape of a preview, from the header fields and the length of the data.
struct Plan {
    bool hasAlpha = false;
    std::size_t width = 0;
    std::size_t rows = 0;      // whole rows present, at most the height
    std::size_t inStride = 0;  // bytes of a texture row
    std::size_t picture = 0;   // picture bytes of a bitmap row
    std::size_t outStride = 0; // bytes of a bitmap row, filler included
    std::size_t fileSize() const { return kBitmapHeaderSize + outStride * rows; }
};

Plan planPreview(const Header& h, std::size_t size) {
    Plan plan;
    plan.hasAlpha = h.bitsPerPixel == 32;
    if (h.width <= 0 || h.height <= 0) return plan;
    plan.width = static_cast<std::size_t>(h.width);
    plan.inStride = plan.width * (plan.hasAlpha ? 4 : 3);
    const std::size_t available = size > kPixelsAt ? size - kPixelsAt : 0;
    plan.rows = std::min(static_cast<std::size_t>(h.height), available / plan.inStride);
    plan.picture = plan.width * 3;
    plan.outStride = (plan.picture + 3) / 4 * 4;
    return plan;
}

// Converts `count` rows from `in` into `out`, filler included.
void convertRows(const Plan& plan, const Byte* in, Byte* out, std::size_t count, View view) {
    for (std::size_t y = 0; y < count; ++y, in += plan.inStride, out += plan.outStride) {
        if (plan.hasAlpha)
            convertRow32(in, out, plan.width, view);
        else
            std::memcpy(out, in, plan.picture);
        std::memset(out + plan.picture, 0, plan.outStride - plan.picture);
    }
}

} // namespace

Header readHeader(const Byte* data, std::size_t size) {
    Header h;
    h.width = readInt16(data, size, kWidthAt);
    h.height = readInt16(data, size, kHeightAt);
    h.bitsPerPixel = kBitsAt < size ? data[kBitsAt] : 0;
    return h;
}

View viewFor(bool showMaskSelected, bool enableMaskTicked) {
    if (showMaskSelected) return View::AlphaMask;
    return enableMaskTicked ? View::MaskedPicture : View::Picture;
}

Preview buildPreviewInto(const Byte* data, std::size_t size, View view, Bytes& buffer) {
    Preview p;
    const Header h = readHeader(data, size);
    p.width = h.width;
    p.height = h.height;
    p.bitsPerPixel = h.bitsPerPixel;
    p.hasAlpha = h.bitsPerPixel == 32;
    const Plan plan = planPreview(h, size);
    p.rows = static_cast<int>(plan.rows);
    if (plan.rows == 0) {
        buffer.clear();
        return p;
    }
    buffer.resize(plan.fileSize());
    writeBitmapHeader(buffer.data(), static_cast<std::uint32_t>(plan.fileSize()), h.width, p.rows);
    convertRows(plan, data + kPixelsAt, buffer.data() + kBitmapHeaderSize, plan.rows, view);
    return p;
}

Preview buildPreview(const Byte* data, std::size_t size, View view) {
    Bytes bitmap;
    Preview p = buildPreviewInto(data, size, view, bitmap);
    p.bitmap = std::move(bitmap);
    return p;
}

namespace {

// A texture file opened for a preview: its header read, its plan made from
// the file's real length, the stream standing at the first pixel row.
struct OpenedTexture {
    std::ifstream in;
    Preview preview; // sizes only
    Plan plan;
};

bool openTexture(const fs::path& path, OpenedTexture& t) {
    t.in.open(path, std::ios::binary);
    std::error_code ec;
    const auto length = fs::file_size(path, ec);
    if (!t.in || ec) return false;
    Byte head[kPixelsAt] = {};
    t.in.read(reinterpret_cast<char*>(head), kPixelsAt);
    const Header h = readHeader(head, static_cast<std::size_t>(t.in.gcount()));
    t.preview.width = h.width;
    t.preview.height = h.height;
    t.preview.bitsPerPixel = h.bitsPerPixel;
    t.preview.hasAlpha = h.bitsPerPixel == 32;
    t.plan = planPreview(h, static_cast<std::size_t>(length));
    t.preview.rows = static_cast<int>(t.plan.rows);
    return true;
}

// Rows per block when streaming: about a megabyte of texture rows.
std::size_t rowsPerBlock(const Plan& plan) {
    return std::max<std::size_t>(1, (std::size_t(1) << 20) / plan.inStride);
}

} // namespace

std::optional<Preview> previewFileInto(const fs::path& texturePath, View view, Bytes& buffer) {
    OpenedTexture t;
    if (!openTexture(texturePath, t)) return std::nullopt;
    const Plan& plan = t.plan;
    if (plan.rows == 0) {
        buffer.clear();
        return t.preview;
    }
    buffer.resize(plan.fileSize());
    writeBitmapHeader(buffer.data(), static_cast<std::uint32_t>(plan.fileSize()), t.preview.width,
                      t.preview.rows);
    const std::size_t block = rowsPerBlock(plan);
    Bytes source(block * plan.inStride);
    Byte* out = buffer.data() + kBitmapHeaderSize;
    for (std::size_t done = 0; done < plan.rows;) {
        const std::size_t count = std::min(block, plan.rows - done);
        if (!t.in.read(reinterpret_cast<char*>(source.data()),
                       static_cast<std::streamsize>(count * plan.inStride))) {
            buffer.clear(); // the file changed under us
            return std::nullopt;
        }
        convertRows(plan, source.data(), out, count, view);
        out += count * plan.outStride;
        done += count;
    }
    return t.preview;
}

files::Status writePreviewFile(const fs::path& texturePath, const fs::path& bitmapPath, View view,
                               Preview& preview) {
    if (files::Status s = files::checkRegularFile(texturePath); !s) return s;
    OpenedTexture t;
    if (!openTexture(texturePath, t))
        return files::Status::failure(
            files::describe("read", texturePath, std::make_error_code(std::errc::io_error)));
    const Plan& plan = t.plan;
    preview = t.preview;
    if (plan.rows == 0) return files::Status::success();
    return files::writeStreamed(bitmapPath, [&](const files::Sink& write) {
        Byte header[kBitmapHeaderSize];
        writeBitmapHeader(header, static_cast<std::uint32_t>(plan.fileSize()), preview.width,
                          preview.rows);
        if (files::Status s = write(header, kBitmapHeaderSize); !s) return s;
        // Blocks of rows keep memory small for any size.
        const std::size_t block = rowsPerBlock(plan);
        Bytes source(block * plan.inStride), target(block * plan.outStride);
        for (std::size_t done = 0; done < plan.rows;) {
            const std::size_t count = std::min(block, plan.rows - done);
            if (!t.in.read(reinterpret_cast<char*>(source.data()),
                           static_cast<std::streamsize>(count * plan.inStride)))
                return files::Status::failure("Cannot read " + files::displayPath(texturePath) +
                                              ": it changed while it was read.");
            convertRows(plan, source.data(), target.data(), count, view);
            if (files::Status s = write(target.data(), count * plan.outStride); !s) return s;
            done += count;
        }
        return files::Status::success();
    });
}

std::optional<Preview> writePreviewFile(const fs::path& texturePath, const fs::path& bitmapPath,
                                        View view) {
    Preview preview;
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
    if (in.gcount() < 4) return false;
    return isCompressed(reinterpret_cast<const Byte*>(head), 4);
}

std::optional<Bytes> tgaFromTexture(const Bytes& texture) {
    if (texture.size() < kTgaStart + kTgaHeaderSize) return std::nullopt;
    return Bytes(texture.begin() + kTgaStart, texture.end());
}

std::optional<Bytes> textureFromTga(const Bytes& tga, const Bytes& previous) {
    if (tga.size() < kTgaHeaderSize) return std::nullopt;
    const std::size_t pixels = tga.size() - kTgaHeaderSize;
    Bytes out(kPixelsAt + pixels, 0);
    std::copy_n(previous.begin(), std::min(previous.size(), kPixelsAt), out.begin());
    const Byte* src = tga.data();
    Byte* dst = out.data();
    // Width and height: the TGA's two-byte fields, copied as they are.
    std::copy_n(src + 12, 2, dst + 6);
    std::copy_n(src + 12, 2, dst + kWidthAt);
    std::copy_n(src + 14, 2, dst + 10);
    std::copy_n(src + 14, 2, dst + kHeightAt);
    put16(dst + 8, 0);
    put16(dst + 12, 0);
    // A complete TGA header: no identifier, no colour map, uncompressed true
    // colour, origin 0, 0.
    std::fill(dst + kTgaStart, dst + kWidthAt, Byte{0});
    dst[kTgaStart + 2] = 2;
    dst[kBitsAt] = src[16];
    dst[kDescriptorAt] = src[17];
    std::copy(tga.begin() + kTgaHeaderSize, tga.end(), out.begin() + kPixelsAt);
    return out;
}

std::optional<Bytes> readFile(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    if (length < 0) return std::nullopt;
    in.seekg(0, std::ios::beg);
    Bytes bytes(static_cast<std::size_t>(length));
    if (length > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), length)) return std::nullopt;
    return bytes;
}

bool writeFile(const fs::path& path, const Bytes& bytes) {
    fs::path part = path;
    part += ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(part, ignored);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(part, path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(part, ignored);
        return false;
    }
    return true;
}

bool copyFile(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!fs::is_regular_file(from, ec)) return false;
    if (fs::exists(to, ec) && fs::equivalent(from, to, ec)) return false;
    fs::path part = to;
    part += ".part";
    fs::copy_file(from, part, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(part, to, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(part, ignored);
        return false;
    }
    return true;
}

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

Status exportTga(const fs::path& texturePath, const fs::path& tgaPath) {
    if (files::sameFile(texturePath, tgaPath))
        return Status::failure("Cannot write " + files::displayPath(tgaPath) +
                               ": it is the texture being exported.");
    Header header;
    std::uint64_t size = 0;
    if (Status s = checkTexture(texturePath, header, size); !s) return s;
    // The TGA header, made one that image editors open when it is not; the
    // pixels follow as they are.
    Bytes tgaHeader;
    if (Status s = files::readPart(texturePath, kTgaStart, kTgaHeaderSize, tgaHeader); !s) return s;
    image::repairTgaHeader(tgaHeader.data());
    return files::writeJoined(tgaPath, tgaHeader, texturePath, kPixelsAt);
}

bool isWritableFolder(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return false;
    std::random_device random;
    const fs::path probe = folder / (".quillmere-probe-" + std::to_string(random()));
    {
        std::ofstream out(probe, std::ios::binary);
        if (!out) return false;
    }
    fs::remove(probe, ec);
    return true;
}

fs::path chooseWorkFolder(const fs::path& programFolder, const fs::path& fallback) {
    if (isWritableFolder(programFolder)) return programFolder;
    std::error_code ec;
    fs::create_directories(fallback, ec);
    return fallback;
}

} // namespace quillmere::texture
