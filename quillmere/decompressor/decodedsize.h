#pragma once
// Whether a decoded file is whole: the decoder can end without an error on
// a damaged stream, so the size the container states is the check.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quillmere::decompressor {

// The decoded size a PK01 container states (the 32-bit field at offset 4);
// nothing when the file cannot be read or is no container.
std::optional<std::uint32_t> statedSize(const std::filesystem::path& container);

// Empty when `output` holds `stated` bytes; otherwise why not, naming both
// sizes: "86,635 bytes were written, but the compressed file states
// 86,636".
std::string sizeMismatch(std::uint32_t stated, const std::filesystem::path& output);

} // namespace quillmere::decompressor
