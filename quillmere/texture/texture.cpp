#include "texture/texture.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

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

// One row of four-byte pixels into three-byte pixels, by the view.
void convertRow32(const Byte* in, Byte* out, std::size_t width, View view) {
    switch (view) {
    case View::Picture:
        for (std::size_t x = 0; x < width; ++x, in += 4, out += 3) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
        break;
    case View::MaskedPicture:
        for (std::size_t x = 0; x < width; ++x, in += 4, out += 3) {
            const bool opaque = in[3] == 255;
            out[0] = opaque ? in[0] : 0;
            out[1] = opaque ? in[1] : 255;
            out[2] = opaque ? in[2] : 0;
        }
        break;
    case View::AlphaMask:
        for (std::size_t x = 0; x < width; ++x, in += 4, out += 3) {
            out[0] = in[3];
            out[1] = in[3];
            out[2] = in[3];
        }
        break;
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

Preview buildPreview(const Byte* data, std::size_t size, View view) {
    Preview p;
    const Header h = readHeader(data, size);
    p.width = h.width;
    p.height = h.height;
    p.bitsPerPixel = h.bitsPerPixel;
    p.hasAlpha = h.bitsPerPixel == 32;
    if (h.width <= 0 || h.height <= 0) return p;

    const std::size_t width = static_cast<std::size_t>(h.width);
    const std::size_t inStride = width * (p.hasAlpha ? 4 : 3);
    const std::size_t available = size > kPixelsAt ? size - kPixelsAt : 0;
    const std::size_t rows = std::min(static_cast<std::size_t>(h.height), available / inStride);
    if (rows == 0) return p;

    const std::size_t picture = width * 3;
    const std::size_t outStride = (picture + 3) / 4 * 4;
    const std::size_t fileSize = kBitmapHeaderSize + outStride * rows;
    p.rows = static_cast<int>(rows);
    p.bitmap.resize(fileSize);

    Byte* out = p.bitmap.data();
    writeBitmapHeader(out, static_cast<std::uint32_t>(fileSize), h.width, p.rows);
    out += kBitmapHeaderSize;
    const Byte* in = data + kPixelsAt;
    for (std::size_t y = 0; y < rows; ++y, in += inStride, out += outStride) {
        if (p.hasAlpha)
            convertRow32(in, out, width, view);
        else
            std::copy(in, in + picture, out);
        std::fill(out + picture, out + outStride, Byte{0});
    }
    return p;
}

bool isCompressed(const Byte* data, std::size_t size) {
    return size >= 4 && data[0] == 'P' && data[1] == 'K' && data[2] == '0' && data[3] == '1';
}

bool isCompressedFile(const fs::path& path) {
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
    if (fs::exists(to, ec) && fs::equivalent(from, to, ec)) return false;
    const auto bytes = readFile(from);
    return bytes && writeFile(to, *bytes);
}

bool exportTga(const fs::path& texturePath, const fs::path& tgaPath) {
    const auto texture = readFile(texturePath);
    if (!texture) return false;
    const auto tga = tgaFromTexture(*texture);
    return tga && writeFile(tgaPath, *tga);
}

bool convertTga(const fs::path& tgaPath, const fs::path& workingPath) {
    const auto tga = readFile(tgaPath);
    if (!tga) return false;
    const Bytes previous = readFile(workingPath).value_or(Bytes{});
    const auto texture = textureFromTga(*tga, previous);
    return texture && writeFile(workingPath, *texture);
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
