#pragma once
// Builds textures from the images modders have: TGA of every kind, PNG and
// BMP. The kind is told from the file's first bytes (PNG and BMP carry a
// signature; everything else is read as TGA); images of other kinds (JPEG,
// GIF, WebP, PSD, TIFF, ...) are named by their signatures and refused.
//
// Every texture is laid out as the game's textures are: rows bottom row
// first, each from left to right, blue-green-red(-alpha), the descriptor's
// origin bits clear. Uncompressed true-colour TGA images of 24 or 32 bits
// without a colour map are kept as they are stored: their pixels, their bits
// per pixel, the rest of their descriptor and every byte after their image
// identifier go into the texture unchanged, only their rows put in that
// order when their origin is another. Every other image is decoded and
// written as 32 bits per pixel when some pixel is not fully opaque and 24
// otherwise.
//
// Either way the texture gets a complete TGA header (no image identifier,
// no colour map, image type 2) and takes its prefix bytes (offsets 0-5 and
// 14) from the previous working texture, zero when there is none.
//
// Images are read through a window of the file and written a row at a time
// (PNG images, whose compression runs across the rows, are unpacked whole):
// the rows are read once to check them all and learn whether the picture is
// transparent, so that nothing is written for an image that cannot be
// converted, then again as they are written.

#include "texture/files.h"
#include "texture/image/picture.h"
#include "texture/image/tgaread.h"

#include <filesystem>
#include <string>

namespace quillmere::texture::image {

enum class Format { Tga, Png, Bmp };
Format sniff(const Byte* data, std::size_t size);

// The kind of an image the studio does not read, told by its signature
// ("a JPEG image"); nullptr when the first bytes are none of those.
const char* otherKind(const Byte* data, std::size_t size);

// True for the TGA images that go into a texture as they are stored.
bool keptAsStored(const TgaInfo& info);

// The first 33 bytes of a texture: the prefix bytes of `previous` (zero past
// its end), width and height at 6 and 10 (zero at 8 and 12), then a complete
// TGA header with these fields.
Bytes textureHead(const Bytes& previous, int width, int height, int bitsPerPixel, int descriptor);

// What a conversion made.
struct Imported {
    std::string kind;         // "a run-length packed true-colour TGA image (32 bits per pixel)"
    int width = 0;            // of the texture
    int height = 0;           //
    int bitsPerPixel = 0;     // 24 or 32
    bool kept = false;        // the TGA's pixels went in as they were stored
    bool turned = false;      // ... with its rows put bottom row first, left to right
    bool transparent = false; // some pixel is not fully opaque (decoded images)

    // "a PNG image of 64 x 64 pixels with transparency: a 32-bit texture"
    std::string summary() const;
};

// The whole conversion in memory, for tests and fuzzing: `image` as a file's
// bytes, `previous` the working texture's bytes. On failure `problem` says
// what is wrong (after the file's name) and `texture` is empty.
struct Built {
    bool ok = false;
    std::string problem;
    Imported imported;
    Bytes texture;
};
Built buildTexture(const Bytes& image, const Bytes& previous, const Limits& limits = {});

// Converts the image file `imagePath` into the working texture
// `workingPath`, replacing it in one step; nothing is written when the image
// cannot be read. The image is streamed (see above), so its size matters
// only for PNG images.
files::Status importImage(const std::filesystem::path& imagePath,
                          const std::filesystem::path& workingPath, Imported& imported,
                          const Limits& limits = {});
// The same, taking the texture prefix from `previousPath` (the working
// texture of the previous conversion) instead of from `workingPath`.
files::Status importImage(const std::filesystem::path& imagePath,
                          const std::filesystem::path& workingPath,
                          const std::filesystem::path& previousPath, Imported& imported,
                          const Limits& limits = {});

} // namespace quillmere::texture::image
