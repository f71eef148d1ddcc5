#pragma once
// The map tool's words for bytes: one byte of a file or of a Windows-1252
// string, and the little-endian numbers of the files it writes itself.

#include <cstdint>
#include <string>

namespace seedwright {

using Byte = std::uint8_t;

// Appends `value` as four bytes, lowest first.
inline void appendLe32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>(static_cast<Byte>(value >> shift)));
}

} // namespace seedwright
