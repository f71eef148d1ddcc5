#pragma once
// PNG images of textures, for other programs.

#include "texture/files.h"
#include "texture/image/picture.h"

#include <filesystem>

namespace quillmere::texture::image {

// A PNG file of `width` x `height` pixels from `pixels`, top row first, with
// `channels` bytes per pixel: 3 (red, green, blue) or 4 (with alpha).
Bytes encodePng(const Byte* pixels, int width, int height, int channels);

// Writes the picture of the texture `texturePath` as the PNG image
// `pngPath`: with alpha when the texture has 32 bits per pixel, without
// otherwise, the way round its origin bits say, as the preview shows it.
// The rows are read a band at a time and compressed as they come, so a
// texture of any size takes a few megabytes.
files::Status exportPng(const std::filesystem::path& texturePath,
                        const std::filesystem::path& pngPath);

} // namespace quillmere::texture::image
