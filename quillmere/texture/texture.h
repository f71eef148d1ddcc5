#pragma once
// The game's texture files (".sst") and the conversions of the studio.
//
// A texture is a 15-byte prefix followed by an uncompressed TGA image: the
// 18-byte TGA header, then the pixels. Only the TGA part is read here; the
// prefix is written only when a texture is built from a TGA file.
//
// The preview is built from bytes in memory or streamed from a file through
// the shared row reader (rows.h); both give the same bytes, so tests and
// benchmarks compare them exactly.

#include "texture/files.h"
#include "texture/rows.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace quillmere::texture {

// TGA header: offsets from the start of a TGA image.
inline constexpr std::size_t kTgaIdLengthAt = 0;      // bytes of image identifier after the header
inline constexpr std::size_t kTgaColourMapTypeAt = 1; // 0: no colour map
inline constexpr std::size_t kTgaImageTypeAt = 2;     // 2: uncompressed true colour
inline constexpr std::size_t kTgaWidthAt = 12;        // 2 bytes
inline constexpr std::size_t kTgaHeightAt = 14;       // 2 bytes
inline constexpr std::size_t kTgaBitsAt = 16;         // bits per pixel
inline constexpr std::size_t kTgaDescriptorAt = 17;   // image descriptor
inline constexpr std::size_t kTgaHeaderSize = 18;     // the pixels follow

// Texture layout: offsets from the start of the file. The 15-byte prefix
// carries a copy of the size, which only the conversion writes; the TGA
// image follows it.
inline constexpr std::size_t kPrefixWidthAt = 6;       // 2 bytes
inline constexpr std::size_t kPrefixWidthHighAt = 8;   // 2 bytes, written as zero
inline constexpr std::size_t kPrefixHeightAt = 10;     // 2 bytes
inline constexpr std::size_t kPrefixHeightHighAt = 12; // 2 bytes, written as zero
inline constexpr std::size_t kTgaStart = 15;           // the TGA image begins here
inline constexpr std::size_t kWidthAt = kTgaStart + kTgaWidthAt;
inline constexpr std::size_t kHeightAt = kTgaStart + kTgaHeightAt;
inline constexpr std::size_t kBitsAt = kTgaStart + kTgaBitsAt;
inline constexpr std::size_t kDescriptorAt = kTgaStart + kTgaDescriptorAt;
inline constexpr std::size_t kPixelsAt = kTgaStart + kTgaHeaderSize;

// Preview bitmap layout.
inline constexpr std::size_t kBitmapHeaderSize = 14 + 40;
inline constexpr std::int32_t kPixelsPerMetre = 2834;

// Names of the working files kept in the work folder between runs.
inline constexpr const char* kPreviewCopyName = "tmptga2.sst"; // the texture last previewed
inline constexpr const char* kExportName = "tmpsst.tga";       // the TGA of the last export
inline constexpr const char* kConvertName = "tmptga.sst";      // the texture of the last conversion

// How a 32-bit texture is turned into the picture of the preview.
enum class View {
    Picture,       // the pixels' own colours
    MaskedPicture, // own colour where alpha is 255, pure green elsewhere
    AlphaMask,     // the alpha channel as grey levels
};
// "Show mask" selected wins over "Enable mask".
View viewFor(bool showMaskSelected, bool enableMaskTicked);

struct Preview {
    Bytes bitmap;          // a complete 24-bit bitmap file; empty when there is no picture
    bool hasAlpha = false; // false: the texture was read as 24-bit data
    int width = 0;         // as the texture says
    int height = 0;        // as the texture says
    int bitsPerPixel = 0;  // as the texture says
    int rows = 0;          // whole rows the data held, the bitmap's height
};

// Builds the preview bitmap of a texture. Only whole rows that the data holds
// are written, so a cut-short texture yields a shorter picture; zero or
// negative sizes yield no picture.
Preview buildPreview(const Byte* data, std::size_t size, View view);
inline Preview buildPreview(const Bytes& data, View view) {
    return buildPreview(data.data(), data.size(), view);
}

// The same, building the bitmap in `buffer` (resized to the bitmap, or
// emptied when there is no picture) so that its memory serves again for the
// next preview; the returned Preview's own bitmap is left empty.
Preview buildPreviewInto(const Byte* data, std::size_t size, View view, Bytes& buffer);

// The preview of the texture file `texturePath` written to `bitmapPath`,
// row block by row block, with the same bytes as buildPreview. Returns the
// preview's description (its bitmap left empty); nothing when a file cannot
// be read or written. No file is written when there is no picture (rows 0).
std::optional<Preview> writePreviewFile(const std::filesystem::path& texturePath,
                                        const std::filesystem::path& bitmapPath, View view);
// The same, saying why it failed: `preview` receives the description.
files::Status writePreviewFile(const std::filesystem::path& texturePath,
                               const std::filesystem::path& bitmapPath, View view,
                               Preview& preview);

// The preview of the texture file `texturePath` built in `buffer` (as
// buildPreviewInto), reading the file block by block instead of whole.
// Nothing when the file cannot be read.
std::optional<Preview> previewFileInto(const std::filesystem::path& texturePath, View view,
                                       Bytes& buffer);

// The compressed-file test: the first four bytes are "PK01".
bool isCompressed(const Byte* data, std::size_t size);
bool isCompressedFile(const std::filesystem::path& path);

// The TGA image inside a texture: its bytes from offset 15 on. Nothing when
// the texture is too short to hold a TGA header.
std::optional<Bytes> tgaFromTexture(const Bytes& texture);

// --- Checked conversions -------------------------------------------------
// These stream the files (any size), refuse what they cannot handle with a
// sentence naming the file and the reason, and never write over their input.

using files::Status;

// The header of a texture file, checked to be present in full.
Status checkTexture(const std::filesystem::path& path, Header& header, std::uint64_t& size);

// Writes the TGA image of `texturePath` to `tgaPath`: the texture's bytes
// from offset 15 on, its TGA header made valid for its pixels when it is not
// (see image::repairTgaHeader). A texture whose origin bits are not both
// clear has its rows written bottom row first, left to right, and the bits
// cleared, so that image programs show the picture the studio shows. A texture that is not whole
// (no picture, fewer rows than its height) is refused with the reason and nothing is written;
// messages name it as `shownAs` (`texturePath` when empty). Textures are built from images by
// image::importImage.
Status exportTga(const std::filesystem::path& texturePath, const std::filesystem::path& tgaPath,
                 const std::filesystem::path& shownAs = {});

// Pictures larger than this many pixels are not previewed in the window
// (the image reader's limits); everything else still works on them.
inline constexpr std::uint64_t kMaxPreviewPixels = std::uint64_t(32) << 20;

// The studio's folder for its working files, made when needed: the per-user
// data folder "Quillmere" under %APPDATA% on Windows, $XDG_DATA_HOME or
// ~/.local/share elsewhere (the temporary folder when none is known), never
// the program's folder, so that they never show among the player's files.
std::filesystem::path studioWorkFolder();

} // namespace quillmere::texture
