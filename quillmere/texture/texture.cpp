#include "texture/texture.h"

#include "texture/image/tgaheader.h"

#include <algorithm>
#include <bit>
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
    if (layout.rowBytes == 0) return plan;
    plan.picture = static_cast<std::size_t>(layout.header.width) * 3;
    plan.outStride = (plan.picture + 3) / 4 * 4;
    return plan;
}

// Converts `count` rows from `in` into `out`, filler included.
void convertRows(const Plan& plan, const Byte* in, Byte* out, std::size_t count, View view) {
    const std::size_t width = static_cast<std::size_t>(plan.layout.header.width);
    for (std::size_t y = 0; y < count; ++y, in += plan.layout.rowBytes, out += plan.outStride) {
        if (plan.layout.hasAlpha())
            convertRow32(in, out, width, view);
        else
            std::memcpy(out, in, plan.picture);
        std::memset(out + plan.picture, 0, plan.outStride - plan.picture);
    }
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
    writeBitmapHeader(out, static_cast<std::uint32_t>(plan.fileSize()), plan.layout.header.width,
                      static_cast<std::int32_t>(plan.rows()));
}

} // namespace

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
    convertRows(plan, data + kPixelsAt, buffer.data() + kBitmapHeaderSize, plan.rows(), view);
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
    Byte* out = buffer.data() + kBitmapHeaderSize;
    const files::Status read =
        readRows(texturePath, layout, plan.rows(), [&](const Byte* rows, std::size_t count) {
            convertRows(plan, rows, out, count, view);
            out += count * plan.outStride;
            return files::Status::success();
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
        Bytes target;
        return readRows(texturePath, layout, plan.rows(), [&](const Byte* rows, std::size_t count) {
            target.resize(count * plan.outStride);
            convertRows(plan, rows, target.data(), count, view);
            return write(target.data(), target.size());
        });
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
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    return _waccess(folder.c_str(), 2) == 0;
#else
    // The system's answer for this user; a folder without any write
    // permission counts as closed for an administrator too.
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || (info.st_mode & 0222) == 0) return false;
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
#endif
}

namespace {

bool isWithin(const fs::path& folder, const fs::path& root) {
    auto f = folder.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++f) {
        if (r->empty()) continue; // a trailing separator
        if (f == folder.end() || *f != *r) return false;
    }
    return true;
}

} // namespace

bool isSystemInstall(const fs::path& folder) {
    std::error_code ec;
    fs::path real = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    if (ec) real = folder;
    std::vector<fs::path> roots;
#ifdef _WIN32
    for (const wchar_t* name :
         {L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramW6432", L"SystemRoot"})
        if (const wchar_t* value = _wgetenv(name); value && *value) roots.emplace_back(value);
    // Folder names differ only in letter case on Windows.
    const auto lower = [](fs::path p) {
        std::wstring text = p.make_preferred().wstring();
        for (wchar_t& c : text)
            c = static_cast<wchar_t>(std::towlower(c));
        return fs::path(text);
    };
    real = lower(real);
    for (fs::path& root : roots)
        root = lower(root);
#else
    roots = {"/usr", "/opt", "/bin", "/sbin", "/lib", "/lib64", "/snap"};
#endif
    for (const fs::path& root : roots)
        if (isWithin(real, root)) return true;
    return false;
}

fs::path chooseWorkFolder(const fs::path& programFolder, const fs::path& fallback) {
    if (!isSystemInstall(programFolder) && isWritableFolder(programFolder)) return programFolder;
    std::error_code ec;
    fs::create_directories(fallback, ec);
    return fallback;
}

} // namespace quillmere::texture
