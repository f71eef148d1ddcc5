// Small inputs for the write paths, built byte by byte from the file
// layouts, with the bytes each program must write from them worked out here
// independently of the programs: decoded data for a PK01 file, the TGA and
// the preview bitmap inside a texture, a map with its names replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace contract {

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// Text and binary stretches, the same for the same seed.
std::string SampleBytes(std::size_t size, std::uint64_t seed);

// A PK01 container holding `plain`, compressed by the tests' own encoder.
std::string Compressed(const std::string& plain);

// A 32-bit texture of width x height pixels and the files made from it.
struct Texture {
    int width = 0, height = 0;
    std::string sst;     // the texture file
    std::string tga;     // the TGA image inside it (its bytes from offset 15)
    std::string preview; // its 24-bit preview bitmap, "Show picture"
};
Texture MakeTexture(int width, int height, std::uint64_t seed);

// A standalone uncompressed 32-bit TGA image.
std::string MakeTga(int width, int height, std::uint64_t seed);

// True when `sst` is the texture a conversion makes from the TGA image `tga`
// (size fields and everything from the width on; the prefix bytes come from
// the converter's working file and are free).
bool IsTextureOf(const std::string& sst, const std::string& tga);

// True when `png` is a PNG image of the given size (signature and header).
bool IsPngOfSize(const std::string& png, int width, int height);

// A map file with the default names "Player 1" and "Player 2" in it, and
// the same with each OLD=NEW pair applied to every occurrence.
std::string MapBytes(std::size_t size, std::uint64_t seed);
std::string Renamed(std::string bytes, const std::string& from, const std::string& to);

// Lines of a unit script joined by CR LF, without an ending after the last.
std::string ScriptText(std::size_t size, std::uint64_t seed);

} // namespace contract
