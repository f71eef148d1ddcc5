#include "texture/image/imageimport.h"

#include "texture/image/bmpread.h"
#include "texture/image/pngread.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace quillmere::texture::image {

namespace fs = std::filesystem;
using files::Status;

namespace {

constexpr std::size_t kTgaAt = 15;     // the TGA image begins here in a texture
constexpr std::size_t kHeadSize = 33;  // texture prefix and TGA header
constexpr std::size_t kTgaHeader = 18; // bytes of a TGA header

void put16(Byte* out, int value) {
    out[0] = static_cast<Byte>(value);
    out[1] = static_cast<Byte>(value >> 8);
}

std::string sizeWords(int width, int height) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// The checks of a TGA image kept as stored: a size a texture holds, and as
// many bytes as its header promises. Returns the problem, or empty.
std::string checkKept(const TgaInfo& t, std::uint64_t size, const Limits& limits) {
    if (std::string problem = checkSize(t.width, t.height, limits); !problem.empty())
        return problem;
    const std::uint64_t pixelsAt = kTgaHeader + static_cast<std::uint64_t>(t.idLength);
    const std::uint64_t pixelBytes = std::uint64_t(t.width) * std::uint64_t(t.height) *
                                     static_cast<std::uint64_t>(t.bitsPerPixel / 8);
    if (size < pixelsAt + pixelBytes)
        return "is cut short: its header promises " + sizeWords(t.width, t.height) + " of " +
               count(static_cast<std::uint64_t>(t.bitsPerPixel / 8), "byte", "bytes") + " (" +
               std::to_string(pixelBytes) + " bytes), the file holds " +
               std::to_string(size > pixelsAt ? size - pixelsAt : 0) + ".";
    return {};
}

} // namespace

Format sniff(const Byte* data, std::size_t size) {
    if (isPng(data, size)) return Format::Png;
    // A TGA cannot start with "BM": its second byte, the colour-map type, is 0 or 1.
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return Format::Bmp;
    return Format::Tga;
}

bool keptAsStored(const TgaInfo& t) {
    return t.imageType == 2 && t.mapType == 0 && (t.bitsPerPixel == 24 || t.bitsPerPixel == 32);
}

Bytes textureHead(const Bytes& previous, int width, int height, int bitsPerPixel, int descriptor) {
    Bytes head(kHeadSize, 0);
    // The prefix bytes the studio does not interpret come from the previous texture.
    for (std::size_t i : {0, 1, 2, 3, 4, 5, 14})
        if (i < previous.size()) head[i] = previous[i];
    put16(&head[6], width);
    put16(&head[10], height);
    // TGA header: no identifier, no colour map, uncompressed true colour,
    // origin 0, 0.
    Byte* tga = &head[kTgaAt];
    tga[2] = 2;
    put16(tga + 12, width);
    put16(tga + 14, height);
    tga[16] = static_cast<Byte>(bitsPerPixel);
    tga[17] = static_cast<Byte>(descriptor);
    return head;
}

std::string Imported::summary() const {
    std::string s = kind + " of " + sizeWords(width, height);
    if (kept)
        s += ", kept as stored";
    else
        s += transparent ? " with transparency" : ", fully opaque";
    return s + ": a " + std::to_string(bitsPerPixel) + "-bit texture";
}

Bytes textureFromPicture(const Picture& picture, bool withAlpha, const Bytes& previous) {
    const std::size_t width = static_cast<std::size_t>(picture.width);
    const std::size_t height = static_cast<std::size_t>(picture.height);
    const std::size_t bytes = withAlpha ? 4 : 3;
    Bytes texture = textureHead(previous, picture.width, picture.height, withAlpha ? 32 : 24,
                                withAlpha ? 8 : 0);
    texture.resize(kHeadSize + width * height * bytes);
    Byte* out = texture.data() + kHeadSize;
    for (std::size_t y = 0; y < height; ++y) {
        // The bottom row is stored first.
        const Byte* in = picture.rgba.data() + (height - 1 - y) * width * 4;
        if (withAlpha) {
            for (std::size_t x = 0; x < width; ++x, in += 4, out += 4)
                out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = in[3];
        } else {
            for (std::size_t x = 0; x < width; ++x, in += 4, out += 3)
                out[0] = in[2], out[1] = in[1], out[2] = in[0];
        }
    }
    return texture;
}

namespace {

Decoded decode(Format format, const Byte* data, std::size_t size, const Limits& limits) {
    switch (format) {
    case Format::Png:
        return readPng(data, size, limits);
    case Format::Bmp:
        return readBmp(data, size, limits);
    case Format::Tga:
        break;
    }
    return readTga(data, size, limits);
}

// Fills `built` from a decoded image.
void fromDecoded(Decoded& decoded, const Bytes& previous, Built& built) {
    built.imported.kind = decoded.kind;
    if (!decoded.ok) {
        built.problem = decoded.problem;
        return;
    }
    const Picture& p = decoded.picture;
    built.imported.width = p.width;
    built.imported.height = p.height;
    built.imported.transparent = p.hasTransparency();
    built.imported.bitsPerPixel = built.imported.transparent ? 32 : 24;
    built.texture = textureFromPicture(p, built.imported.transparent, previous);
    built.ok = true;
}

} // namespace

Built buildTexture(const Bytes& image, const Bytes& previous, const Limits& limits) {
    Built built;
    const Format format = sniff(image.data(), image.size());
    if (format == Format::Tga && image.size() >= kTgaHeader) {
        const TgaInfo t = parseTgaInfo(image.data());
        if (keptAsStored(t)) {
            built.imported.kind = describeTga(t);
            if (std::string problem = checkKept(t, image.size(), limits); !problem.empty()) {
                built.problem = problem;
                return built;
            }
            built.texture = textureHead(previous, t.width, t.height, t.bitsPerPixel, t.descriptor);
            const std::size_t pixelsAt = kTgaHeader + static_cast<std::size_t>(t.idLength);
            built.texture.insert(built.texture.end(),
                                 image.begin() + static_cast<std::ptrdiff_t>(pixelsAt),
                                 image.end());
            built.imported.width = t.width;
            built.imported.height = t.height;
            built.imported.bitsPerPixel = t.bitsPerPixel;
            built.imported.kept = true;
            built.ok = true;
            return built;
        }
    }
    try {
        Decoded decoded = decode(format, image.data(), image.size(), limits);
        fromDecoded(decoded, previous, built);
    } catch (const std::bad_alloc&) {
        built.ok = false;
        built.texture.clear();
        built.problem = "is too large to convert: there is not enough memory for it.";
    }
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
    const std::string name = files::displayPath(imagePath);
    Bytes head;
    if (Status s = files::readPart(imagePath, 0, kTgaHeader, head); !s) return s;
    Bytes previous;
    std::error_code error;
    if (fs::exists(previousPath, error))
        if (Status s = files::readPart(previousPath, 0, kHeadSize, previous); !s) return s;

    // Kept as stored: the header is checked, the pixels streamed.
    if (sniff(head.data(), head.size()) == Format::Tga && head.size() == kTgaHeader) {
        const TgaInfo t = parseTgaInfo(head.data());
        if (keptAsStored(t)) {
            imported.kind = describeTga(t);
            if (std::string problem = checkKept(t, size, limits); !problem.empty())
                return Status::failure(name + " " + problem);
            const std::uint64_t pixelsAt = kTgaHeader + static_cast<std::uint64_t>(t.idLength);
            imported.width = t.width;
            imported.height = t.height;
            imported.bitsPerPixel = t.bitsPerPixel;
            imported.kept = true;
            imported.transparent = false;
            return files::writeJoined(
                workingPath, textureHead(previous, t.width, t.height, t.bitsPerPixel, t.descriptor),
                imagePath, pixelsAt);
        }
    }

    Decoded decoded;
    try {
        BigBytes image;
        image.reserve(static_cast<std::size_t>(size));
        if (Status s = files::readBlocks(imagePath, 0, size, 1,
                                         [&](const Byte* data, std::size_t n) {
                                             image.insert(image.end(), data, data + n);
                                             return Status::success();
                                         });
            !s)
            return s;
        decoded = decode(sniff(image.data(), image.size()), image.data(), image.size(), limits);
    } catch (const std::bad_alloc&) {
        return Status::failure(name +
                               " is too large to convert: there is not enough memory for it.");
    }
    imported.kind = decoded.kind;
    if (!decoded.ok) return Status::failure(name + " " + decoded.problem);
    Picture& p = decoded.picture;
    imported.width = p.width;
    imported.height = p.height;
    imported.transparent = p.hasTransparency();
    imported.bitsPerPixel = imported.transparent ? 32 : 24;
    // The rows go out bottom row first, each turned into the texture's pixel
    // order where it lies (the picture is not needed afterwards), so no
    // second copy of the image is ever made.
    const Bytes textureStart = textureHead(previous, p.width, p.height, imported.bitsPerPixel,
                                           imported.transparent ? 8 : 0);
    const std::size_t width = static_cast<std::size_t>(p.width);
    const bool alpha = imported.transparent;
    return files::writeStreamed(workingPath, [&](const files::Sink& write) {
        if (Status s = write(textureStart.data(), textureStart.size()); !s) return s;
        for (std::size_t y = static_cast<std::size_t>(p.height); y-- > 0;) {
            Byte* row = p.rgba.data() + y * width * 4;
            if (alpha) {
                for (std::size_t x = 0; x < width; ++x)
                    std::swap(row[4 * x], row[4 * x + 2]);
            } else {
                for (std::size_t x = 0; x < width; ++x) {
                    const Byte r = row[4 * x], g = row[4 * x + 1], b = row[4 * x + 2];
                    row[3 * x] = b, row[3 * x + 1] = g, row[3 * x + 2] = r;
                }
            }
            if (Status s = write(row, width * (alpha ? 4 : 3)); !s) return s;
        }
        return Status::success();
    });
}

} // namespace quillmere::texture::image
