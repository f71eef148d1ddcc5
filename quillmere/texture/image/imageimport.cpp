#include "texture/image/imageimport.h"

#include "texture/image/bmpread.h"
#include "texture/image/pngread.h"
#include "texture/image/source.h"
#include "texture/rows.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace quillmere::texture::image {

namespace fs = std::filesystem;
using files::Status;

namespace {

constexpr std::size_t kTgaAt = 15;      // the TGA image begins here in a texture
constexpr std::size_t kHeadSize = 33;   // texture prefix and TGA header
constexpr std::size_t kTgaHeader = 18;  // bytes of a TGA header
constexpr std::size_t kSniffBytes = 32; // enough for every signature below

std::string sizeWords(int width, int height) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

bool startsWith(const Byte* data, std::size_t size, std::size_t at, const char* text,
                std::size_t length) {
    return size >= at + length && std::memcmp(data + at, text, length) == 0;
}

// The checks of a TGA image kept as stored: a size a texture holds, and as
// many bytes as its header promises. Returns the problem, or empty.
std::string checkKept(const TgaInfo& t, std::uint64_t size, const Limits& limits) {
    if (std::string problem = checkSize(t.width, t.height, limits); !problem.empty())
        return problem;
    // The pixels follow an identifier of `idLength` bytes, which the texture does not take over.
    const std::uint64_t pixelsAt = kTgaHeader + static_cast<std::uint64_t>(t.idLength);
    const std::uint64_t pixelBytes = std::uint64_t(t.width) * std::uint64_t(t.height) *
                                     static_cast<std::uint64_t>(t.bitsPerPixel / 8);
    // A 2 x 2 image of 24 bits without an identifier needs 18 + 12 = 30 bytes. A longer file
    // passes, and what follows its pixels is copied along. The sums are in 64 bits so that large
    // sides cannot overflow them.
    if (size < pixelsAt + pixelBytes)
        return "is cut short: its header promises " + sizeWords(t.width, t.height) + " of " +
               count(static_cast<std::uint64_t>(t.bitsPerPixel / 8), "byte", "bytes") + " (" +
               std::to_string(pixelBytes) + " bytes), the file holds " +
               std::to_string(size > pixelsAt ? size - pixelsAt : 0) + ".";
    return {};
}

// What a conversion goes wrong with: a problem in words that follow the
// image's name, or a whole sentence from the file layer (a read or a write
// that failed).
struct Trouble {
    std::string problem;
    Status status;
    static Trouble none() { return {}; }
    static Trouble of(std::string problem) { return {std::move(problem), Status::success()}; }
    static Trouble failed(Status s) { return {{}, std::move(s)}; }
    bool any() const { return !problem.empty() || !status; }
    Status asStatus(const std::string& name) const {
        if (!status) return status;
        return problem.empty() ? Status::success() : Status::failure(name + " " + problem);
    }
};

// A conversion made ready: every check passed, the way of writing chosen.
struct Plan {
    Imported imported;
    // Kept as stored: the TGA's fields, and where its pixels start.
    TgaInfo tga;
    std::uint64_t pixelsAt = 0;
    // Decoded: the rows.
    std::unique_ptr<RowReader> rows;
};

// Reads every row once: the checks that need the pixels, and whether some
// pixel is not fully opaque.
Trouble scan(RowReader& rows, bool& transparent) {
    transparent = false;
    Bytes row(static_cast<std::size_t>(rows.width()) * 4);
    std::string problem = rows.start();
    for (int y = 0; y < rows.height() && problem.empty(); ++y) {
        problem = rows.next(row.data());
        for (std::size_t i = 3; i < row.size() && !transparent; i += 4)
            transparent = row[i] != 255;
    }
    if (!rows.readStatus()) return Trouble::failed(rows.readStatus());
    return Trouble::of(problem);
}

Trouble planTga(Source& source, const Byte* head, const Limits& limits, Plan& plan) {
    const TgaInfo t = parseTgaInfo(head);
    plan.imported.kind = describeTga(t);
    if (std::string problem = checkKept(t, source.size(), limits); !problem.empty())
        return Trouble::of(problem);
    plan.tga = t;
    plan.pixelsAt = kTgaHeader + static_cast<std::uint64_t>(t.idLength);
    plan.imported.width = t.width;
    plan.imported.height = t.height;
    plan.imported.bitsPerPixel = t.bitsPerPixel;
    plan.imported.kept = true;
    plan.imported.turned = (t.descriptor & kOriginBits) != 0;
    return Trouble::none();
}

Trouble planDecoded(Source& source, Format format, const Limits& limits, Plan& plan) {
    Opened opened = format == Format::Png   ? openPng(source, limits)
                    : format == Format::Bmp ? openBmp(source, limits)
                                            : openTga(source, limits);
    plan.imported.kind = opened.kind;
    if (!opened.readStatus) return Trouble::failed(opened.readStatus);
    if (!opened.ok()) return Trouble::of(opened.problem);
    bool transparent = false;
    if (Trouble t = scan(*opened.rows, transparent); t.any()) return t;
    plan.imported.width = opened.rows->width();
    plan.imported.height = opened.rows->height();
    plan.imported.transparent = transparent;
    plan.imported.bitsPerPixel = transparent ? 32 : 24;
    plan.rows = std::move(opened.rows);
    return Trouble::none();
}

// Looks at the image and checks all of it; nothing is written yet.
Trouble makePlan(Source& source, const Limits& limits, Plan& plan) {
    Byte head[kSniffBytes] = {};
    const std::size_t have =
        static_cast<std::size_t>(std::min<std::uint64_t>(source.size(), kSniffBytes));
    Cursor cursor(source);
    if (!cursor.take(head, have)) return Trouble::failed(cursor.status());
    if (const char* other = otherKind(head, have)) {
        plan.imported.kind = other;
        return Trouble::of(std::string("is ") + other + "; the studio reads TGA, PNG and BMP.");
    }
    const Format format = sniff(head, have);
    if (format == Format::Tga && have >= kTgaHeader && keptAsStored(parseTgaInfo(head)))
        return planTga(source, head, limits, plan);
    try {
        return planDecoded(source, format, limits, plan);
    } catch (const std::bad_alloc&) {
        return Trouble::of("is too large to convert: there is not enough memory for it.");
    }
}

// Writes the texture of a TGA image kept as stored: its rows as they are
// when they lie bottom row first from left to right, else turned so (the
// layout of the game's textures); the bytes after the pixels follow.
Status writeKept(Source& source, const Plan& plan, const Bytes& previous,
                 const files::Sink& write) {
    const TgaInfo& t = plan.tga;
    const Bytes head = textureHead(previous, t.width, t.height, t.bitsPerPixel,
                                   t.descriptor & ~kOriginBits & 0xFF);
    if (Status s = write(head.data(), head.size()); !s) return s;
    Cursor cursor(source, plan.pixelsAt);
    std::uint64_t restAt = plan.pixelsAt;
    if (plan.imported.turned) {
        RowFile rows;
        rows.pixelBytes = static_cast<std::size_t>(t.bitsPerPixel / 8);
        rows.rowBytes = static_cast<std::size_t>(t.width) * rows.pixelBytes;
        rows.count = static_cast<std::size_t>(t.height);
        rows.descriptor = static_cast<Byte>(t.descriptor);
        Bytes stored(rows.rowBytes), row(rows.rowBytes);
        for (std::size_t y = 0; y < rows.count; ++y) {
            const std::size_t at = rows.topFirst() ? rows.count - 1 - y : y;
            cursor.seek(plan.pixelsAt + std::uint64_t(at) * rows.rowBytes);
            if (!cursor.take(stored.data(), stored.size()))
                return cursor.status() ? Status::failure("The image became shorter while it was "
                                                         "converted.")
                                       : cursor.status();
            const Byte* out = stored.data();
            if (rows.rightToLeft()) {
                const std::size_t pixels = static_cast<std::size_t>(t.width);
                for (std::size_t x = 0; x < pixels; ++x)
                    std::memcpy(&row[x * rows.pixelBytes],
                                &stored[(pixels - 1 - x) * rows.pixelBytes], rows.pixelBytes);
                out = row.data();
            }
            if (Status s = write(out, rows.rowBytes); !s) return s;
        }
        restAt += std::uint64_t(rows.rowBytes) * rows.count;
    }
    // The pixels kept as they are, or what follows the turned rows.
    cursor.seek(restAt);
    Bytes block(std::size_t(1) << 16);
    while (cursor.left() > 0) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(cursor.left(), block.size()));
        if (!cursor.take(block.data(), n)) return cursor.status();
        if (Status s = write(block.data(), n); !s) return s;
    }
    return Status::success();
}

// Writes the texture of a decoded image, bottom row first, blue, green, red
// (and alpha when the picture has transparency).
Status writeDecoded(const Plan& plan, const Bytes& previous, const files::Sink& write) {
    RowReader& rows = *plan.rows;
    const bool alpha = plan.imported.transparent;
    const Bytes head =
        textureHead(previous, rows.width(), rows.height(), alpha ? 32 : 24, alpha ? 8 : 0);
    if (Status s = write(head.data(), head.size()); !s) return s;
    const std::size_t width = static_cast<std::size_t>(rows.width());
    Bytes rgba(width * 4), out(width * 4);
    std::string problem = rows.start();
    for (int y = 0; y < rows.height() && problem.empty(); ++y) {
        if (!(problem = rows.next(rgba.data())).empty()) break;
        Byte* o = out.data();
        for (std::size_t x = 0; x < width; ++x) {
            const Byte* p = &rgba[4 * x];
            *o++ = p[2], *o++ = p[1], *o++ = p[0];
            if (alpha) *o++ = p[3];
        }
        if (Status s = write(out.data(), static_cast<std::size_t>(o - out.data())); !s) return s;
    }
    if (!rows.readStatus()) return rows.readStatus();
    if (!problem.empty()) return Status::failure("The image " + problem);
    return Status::success();
}

Status writePlan(Source& source, const Plan& plan, const Bytes& previous,
                 const files::Sink& write) {
    return plan.imported.kept ? writeKept(source, plan, previous, write)
                              : writeDecoded(plan, previous, write);
}

} // namespace

// TGA has no signature at its start, so it is the answer for whatever the other tests do not
// claim, including empty data. Its reader then has to refuse what is no image.
Format sniff(const Byte* data, std::size_t size) {
    if (isPng(data, size)) return Format::Png;
    // A TGA cannot start with "BM": its second byte, the colour-map type, is 0 or 1.
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return Format::Bmp;
    return Format::Tga;
}

const char* otherKind(const Byte* d, std::size_t n) {
    const auto at = [&](std::size_t offset, const char* text, std::size_t length) {
        return startsWith(d, n, offset, text, length);
    };
    // None of these signatures begins a TGA image the studio could read:
    // their second or third byte is no colour-map type or image type of one.
    if (at(0, "\xFF\xD8\xFF", 3)) return "a JPEG image";
    if (at(0, "GIF87a", 6) || at(0, "GIF89a", 6)) return "a GIF image";
    if (at(0, "RIFF", 4) && at(8, "WEBP", 4)) return "a WebP image";
    if (at(0, "8BPS", 4)) return "a Photoshop image (PSD)";
    if (at(0, "II*\0", 4) || at(0, "MM\0*", 4)) return "a TIFF image";
    if (at(0, "\0\0\1\0", 4) && n >= 6 && (d[4] | d[5]) != 0) return "a Windows icon (ICO)";
    if (at(0, "DDS ", 4)) return "a DirectDraw surface (DDS)";
    if (at(0, "\0\0\0\x0CjP  \r\n\x87\n", 12) || at(0, "\xFF\x4F\xFF\x51", 4))
        return "a JPEG 2000 image";
    if (at(0, "\xFF\x0A", 2) || at(0, "\0\0\0\x0CJXL \r\n\x87\n", 12)) return "a JPEG XL image";
    if (at(4, "ftyp", 4)) {
        if (at(8, "avif", 4) || at(8, "avis", 4)) return "an AVIF image";
        if (at(8, "heic", 4) || at(8, "heix", 4) || at(8, "mif1", 4) || at(8, "msf1", 4))
            return "a HEIF image";
    }
    if (at(0, "qoif", 4)) return "a QOI image";
    if (at(0, "\x76\x2F\x31\x01", 4)) return "an OpenEXR image";
    if (at(0, "#?RADIANCE", 10) || at(0, "#?RGBE", 6)) return "a Radiance HDR image";
    if (at(0, "\xABKTX ", 5)) return "a KTX texture";
    // PCX: version 0, 2, 3, 4 or 5, then run-length encoding 1; as a TGA
    // that would be a colour-mapped image without a usable colour map.
    if (n >= 3 && d[0] == 0x0A && (d[1] == 0 || (d[1] >= 2 && d[1] <= 5)) && d[2] == 1)
        return "a PCX image";
    return nullptr;
}

// Type 2 is uncompressed true colour, whose stored pixels already have the texture's layout.
// Packed, grey, palette and 16-bit images have to be decoded.
bool keptAsStored(const TgaInfo& t) {
    return t.imageType == 2 && t.mapType == 0 && (t.bitsPerPixel == 24 || t.bitsPerPixel == 32);
}

Bytes textureHead(const Bytes& previous, int width, int height, int bitsPerPixel, int descriptor) {
    Bytes head(kHeadSize, 0);
    // The prefix bytes the studio does not interpret come from the previous texture.
    for (std::size_t i : {0, 1, 2, 3, 4, 5, 14})
        if (i < previous.size()) head[i] = previous[i];
    put16(&head[6], static_cast<std::uint32_t>(width));
    put16(&head[10], static_cast<std::uint32_t>(height));
    // TGA header: no identifier, no colour map, uncompressed true colour,
    // origin 0, 0.
    Byte* tga = &head[kTgaAt];
    tga[2] = 2;
    put16(tga + 12, static_cast<std::uint32_t>(width));
    put16(tga + 14, static_cast<std::uint32_t>(height));
    tga[16] = static_cast<Byte>(bitsPerPixel);
    tga[17] = static_cast<Byte>(descriptor);
    return head;
}

std::string Imported::summary() const {
    std::string s = kind + " of " + sizeWords(width, height);
    if (kept)
        s += turned ? ", kept as stored with its rows laid out bottom row first, left to right"
                    : ", kept as stored";
    else
        s += transparent ? " with transparency" : ", fully opaque";
    return s + ": a " + std::to_string(bitsPerPixel) + "-bit texture";
}

Built buildTexture(const Bytes& image, const Bytes& previous, const Limits& limits) {
    Built built;
    MemorySource source(image.data(), image.size());
    Plan plan;
    const Trouble trouble = makePlan(source, limits, plan);
    built.imported = plan.imported;
    if (trouble.any()) {
        built.problem = trouble.problem.empty() ? trouble.status.message : trouble.problem;
        return built;
    }
    Bytes texture;
    const Status written =
        writePlan(source, plan, previous, [&](const Byte* data, std::size_t size) {
            texture.insert(texture.end(), data, data + size);
            return Status::success();
        });
    if (!written) {
        built.problem = written.message;
        return built;
    }
    built.texture = std::move(texture);
    built.ok = true;
    return built;
}

Status importImage(const fs::path& imagePath, const fs::path& workingPath, Imported& imported,
                   const Limits& limits) {
    return importImage(imagePath, workingPath, workingPath, imported, limits);
}

Status importImage(const fs::path& imagePath, const fs::path& workingPath,
                   const fs::path& previousPath, Imported& imported, const Limits& limits) {
    if (files::sameFile(imagePath, workingPath))
        return Status::failure("Cannot write " + files::displayPath(workingPath) +
                               ": it is the image being converted.");
    std::uint64_t size = 0;
    if (Status s = files::fileSize(imagePath, size); !s) return s;
    Bytes previous;
    std::error_code error;
    if (fs::exists(previousPath, error))
        if (Status s = files::readPart(previousPath, 0, kHeadSize, previous); !s) return s;

    FileSource source(imagePath, size);
    Plan plan;
    const Trouble trouble = makePlan(source, limits, plan);
    imported = plan.imported;
    if (trouble.any()) return trouble.asStatus(files::displayPath(imagePath));
    // Every check passed: only now is the working texture replaced.
    return files::writeStreamed(workingPath, [&](const files::Sink& write) {
        return writePlan(source, plan, previous, write);
    });
}

} // namespace quillmere::texture::image
