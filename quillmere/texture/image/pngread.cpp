/*
 * Turns a PNG file into 8-bit RGBA rows, leaving the unpacking to stb_image but checking the
 * file's structure first. openPng loads the source into memory and passes it to readPng, which
 * parses the header, checks its fields and the picture size, walks the chunks and only then
 * unpacks. That order matters: the later steps do arithmetic and pointer steps that rely on the
 * earlier checks. A finished picture is moved into a PictureRows, so later passes over the rows
 * need neither the file nor stb_image.
 */
#include "texture/image/pngread.h"

#include "texture/image/source.h"

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb_image.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace quillmere::texture::image {

namespace {

constexpr Byte kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct Ihdr {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int depth = 0;
    int colourType = 0;
    int interlace = 0;
};

// Samples stored per pixel, used to work out the packed row size. A palette image counts as 1, its
// index, although it unpacks to colours; 0 marks an unknown type, which validDepth refuses before
// the result is used.
int channelsOf(int colourType) {
    switch (colourType) {
    case 0:
        return 1;
    case 2:
        return 3;
    case 3:
        return 1;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 0;
    }
}

std::string kindOf(const Ihdr& h) {
    std::string what;
    switch (h.colourType) {
    case 0:
        what = "grey";
        break;
    case 2:
        what = "colour";
        break;
    case 3:
        what = "palette";
        break;
    case 4:
        what = "grey-and-alpha";
        break;
    case 6:
        what = "colour-and-alpha";
        break;
    default:
        what = "colour type " + std::to_string(h.colourType);
    }
    // The article gives "an 8-bit" but "a 16-bit". It is followed by one space in the plain cases,
    // and readPng cuts the text at its first space to reuse the rest in a message.
    const char* article = h.interlace ? "an interlaced " : h.depth == 8 ? "an " : "a ";
    return article + std::to_string(h.depth) + "-bit " + what + " PNG image";
}

// Depth depends on the colour type: a palette index has at most 8 bits, so type 3 with depth 16 is
// refused, while types 2, 4 and 6 allow only 8 and 16.
bool validDepth(const Ihdr& h) {
    switch (h.colourType) {
    case 0:
        return h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8 || h.depth == 16;
    case 3:
        return h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8;
    case 2:
    case 4:
    case 6:
        return h.depth == 8 || h.depth == 16;
    default:
        return false;
    }
}

// stb_image's short reasons in words a user can act on.
std::string explain(const char* reason) {
    // A null reason becomes an empty string, reported at the end as an unknown fault. The
    // comparisons match stb_image's own wording, so a reason it words differently falls through to
    // the general message, which quotes it.
    const std::string r = reason ? reason : "";
    if (r == "outofmem") return "is too large to convert: there is not enough memory for it.";
    if (r == "outofdata" || r == "not enough pixels" || r == "bad zlib header" ||
        r == "bad codelengths" || r == "bad huffman code" || r == "bad dist" || r == "bad codes" ||
        r == "bad sizes" || r == "read past buffer" || r == "output buffer limit" || r == "corrupt")
        return "is damaged: its compressed pixels cannot be unpacked (" + r + ").";
    if (r == "too large") return "is too large for a texture.";
    return "is damaged (" + (r.empty() ? std::string("unknown fault") : r) + ").";
}

// Works on its own copy of `d`, so the kind found so far stays in the result while pixels already
// unpacked are dropped.
Decoded fail(Decoded d, std::string problem) {
    d.ok = false;
    d.problem = std::move(problem);
    d.picture = Picture{};
    return d;
}

// Lets unique_ptr release stb_image's buffers through its own free function, also when resizing
// the picture throws.
struct StbFree {
    void operator()(void* p) const { stbi_image_free(p); }
};

// Walks the chunks: every one must be whole, and the compressed pixels must
// be able to hold the picture at all (deflate packs at most about 1032
// bytes into one), so a cut file is named before any unpacking. Returns the
// problem, or empty.
std::string checkChunks(const Byte* data, std::size_t size, const Ihdr& h, bool& emptyData) {
    std::uint64_t packed = 0;
    bool ended = false;
    for (std::size_t at = 8; at < size;) {
        // A chunk has 12 bytes besides its data: length, type and CRC. This test also keeps the
        // subtraction in the next check from wrapping below zero.
        if (size - at < 12) return "is cut short: its last chunk is incomplete.";
        const std::uint64_t length = be32(data + at);
        const std::string type(reinterpret_cast<const char*>(data + at + 4), 4);
        if (length > size - at - 12)
            return "is cut short: its \"" + type + "\" chunk ends past the end of the file.";
        if (type == "IDAT") packed += length, emptyData |= length == 0;
        at += 12 + static_cast<std::size_t>(length);
        // Bytes after the closing chunk are ignored, so trailing data does not make a file fail.
        if (type == "IEND") {
            ended = true;
            break;
        }
    }
    if (!ended) return "is cut short: it ends before its closing \"IEND\" chunk.";
    if (packed == 0) return "is cut short: it holds no compressed pixels.";
    // Rounded up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes. Each row then
    // gets one more byte for its filter type.
    const std::uint64_t rowBytes =
        (std::uint64_t(h.width) * static_cast<std::uint64_t>(channelsOf(h.colourType) * h.depth) +
         7) /
        8;
    const std::uint64_t raw = std::uint64_t(h.height) * (1 + rowBytes);
    // For 100 x 100 pixels of 8-bit RGBA, raw is 100 * 401 = 40100. With 38 packed bytes the bound
    // is 38 * 1032 + 64 = 39280 and the file is refused; with 39 it is 40312 and passes.
    if (packed * 1032 + 64 < raw)
        return "is cut short: its compressed pixels (" + count(packed, "byte", "bytes") +
               ") cannot hold " + std::to_string(h.width) + " x " + std::to_string(h.height) +
               " pixels.";
    return {};
}

// A copy of the file without its empty "IDAT" chunks.
BigBytes withoutEmptyData(const Byte* data, std::size_t size) {
    // Has no bounds checks of its own: checkChunks must have accepted the same bytes, which
    // ensures whole chunks and a closing one. The first 8 bytes are the signature.
    BigBytes out(data, data + 8);
    for (std::size_t at = 8; at < size;) {
        const std::size_t length = be32(data + at);
        const bool empty = length == 0 && std::memcmp(data + at + 4, "IDAT", 4) == 0;
        if (!empty) out.insert(out.end(), data + at, data + at + 12 + length);
        const bool last = std::memcmp(data + at + 4, "IEND", 4) == 0;
        at += 12 + length;
        if (last) break;
    }
    return out;
}

// The pixels through stb_image, as 8-bit RGBA. Returns the problem, or empty.
std::string unpack(const Byte* data, std::size_t size, Picture& picture, int& width, int& height) {
    const int length = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
    int channels = 0;
    try {
        // Images of 16 bits are loaded wide because stb_image's own reduction keeps just the top
        // byte: 200 would become 0, where the rounding below gives (200 + 128) / 257 = 1.
        if (stbi_is_16_bit_from_memory(data, length)) {
            std::unique_ptr<stbi_us, StbFree> wide(
                stbi_load_16_from_memory(data, length, &width, &height, &channels, 4));
            if (!wide) return explain(stbi_failure_reason());
            const std::size_t n = std::size_t(width) * std::size_t(height) * 4;
            picture.rgba.resize(n);
            for (std::size_t i = 0; i < n; ++i)
                picture.rgba[i] = static_cast<Byte>((wide.get()[i] + 128u) / 257u);
        } else {
            std::unique_ptr<stbi_uc, StbFree> narrow(
                stbi_load_from_memory(data, length, &width, &height, &channels, 4));
            if (!narrow) return explain(stbi_failure_reason());
            picture.rgba.assign(narrow.get(),
                                narrow.get() + std::size_t(width) * std::size_t(height) * 4);
        }
    } catch (const std::bad_alloc&) {
        return explain("outofmem");
    }
    return {};
}

} // namespace

bool isPng(const Byte* data, std::size_t size) {
    return size >= 8 && std::memcmp(data, kSignature, 8) == 0;
}

Decoded readPng(const Byte* data, std::size_t size, const Limits& limits) {
    Decoded d;
    d.kind = "a PNG image";
    if (!isPng(data, size)) return fail(d, "is not a PNG image.");
    // The header chunk comes first: length 13, "IHDR", the fields, a CRC.
    if (size < 8 + 8 + 13 + 4) return fail(d, "is cut short: it ends inside its header.");
    if (be32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return fail(d, "is damaged: it does not begin with its header chunk.");
    Ihdr h;
    h.width = be32(data + 16);
    h.height = be32(data + 20);
    h.depth = data[24];
    h.colourType = data[25];
    h.interlace = data[28];
    d.kind = kindOf(h);
    // Must come before checkChunks, which needs a known colour type for its row size. The substr
    // drops the article, leaving for example "3-bit colour PNG image".
    if (!validDepth(h) || h.interlace > 1)
        return fail(d, "is damaged: its header gives " + d.kind.substr(d.kind.find(' ') + 1) +
                           (h.interlace > 1 ? " with an unknown interlace method" : "") + ".");
    // The sides are passed on as 64-bit numbers, so a huge header value stays positive and is
    // reported as too large.
    if (std::string problem = checkSize(h.width, h.height, limits); !problem.empty())
        return fail(d, problem);

    bool emptyData = false; // an "IDAT" chunk of no bytes
    if (std::string problem = checkChunks(data, size, h, emptyData); !problem.empty())
        return fail(d, problem);

    // Empty "IDAT" chunks are legal but stb_image would copy them from a
    // null pointer; it reads a copy of the file without them.
    BigBytes withoutEmpty;
    // The copy is declared outside this block because `data` points into it until unpack returns.
    if (emptyData) {
        withoutEmpty = withoutEmptyData(data, size);
        data = withoutEmpty.data();
        size = withoutEmpty.size();
    }
    int width = 0, height = 0;
    if (std::string problem = unpack(data, size, d.picture, width, height); !problem.empty())
        return fail(d, problem);
    // unpack fills only the pixels; the size it reports is stored here, and PictureRows later
    // relies on it matching them.
    d.picture.width = width;
    d.picture.height = height;
    d.ok = true;
    return d;
}

Opened openPng(Source& source, const Limits& limits) {
    Opened o;
    Decoded d;
    try {
        // The whole file: stb_image unpacks from memory.
        BigBytes file(static_cast<std::size_t>(source.size()));
        Cursor cursor(source);
        // Sets both fields on a failed read; collect prefers the message in readStatus.
        if (!cursor.take(file.data(), file.size())) {
            o.readStatus = cursor.status();
            o.problem = "cannot be read.";
            return o;
        }
        d = readPng(file.data(), file.size(), limits);
    } catch (const std::bad_alloc&) {
        // Reached when the file's buffer, or the copy without empty chunks, cannot be allocated;
        // unpack reports its own shortage. The kind stays empty here.
        o.problem = explain("outofmem");
        return o;
    }
    o.kind = d.kind;
    if (!d.ok) {
        o.problem = d.problem;
        return o;
    }
    o.rows = std::make_unique<PictureRows>(std::move(d.picture));
    return o;
}

} // namespace quillmere::texture::image
