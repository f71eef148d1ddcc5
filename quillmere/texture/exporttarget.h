#pragma once
// Where the exports of a folder of textures go: each texture's file under
// the chosen folder, its subfolders kept and its ".sst" turned into the
// format's extension, and the folders made on the way. Plain C++, safe to
// call from several threads at once.

#include "texture/files.h"

#include <filesystem>

namespace quillmere::texture {

enum class ExportFormat { Tga, Png };

// The file for the texture `name` (relative to the browsed folder) under
// `targetFolder`: a name ending in ".sst" (in any letter case) has that
// ending replaced by ".tga" or ".png", any other name gets it appended.
std::filesystem::path exportTarget(const std::filesystem::path& targetFolder,
                                   const std::filesystem::path& name, ExportFormat format);

// Makes the folder that `target` goes into, with the folders above it.
// Fails naming the folder and the reason.
files::Status makeFolderOf(const std::filesystem::path& target);

// Writes the texture `source` to `target` in `format` (its folder made when
// needed): the TGA image inside it, or its picture as a PNG image.
files::Status exportTexture(const std::filesystem::path& source,
                            const std::filesystem::path& target, ExportFormat format);

// An upper bound on the memory one export takes: both exports stream their
// rows a band of 1 MiB at a time (see readPictureRows, files::writeJoined),
// the PNG export adds its compressor (about 1 MiB) and a few rows.
inline constexpr std::uint64_t kExportBytesAtMost = std::uint64_t(8) << 20;
// The memory the browser lets its exports take together.
inline constexpr std::uint64_t kExportMemoryBudget = std::uint64_t(128) << 20;
// How many exports run at once on `cores` processors: one a core, but no
// more than the memory budget holds.
int exportThreads(int cores);

} // namespace quillmere::texture
