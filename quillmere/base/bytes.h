#pragma once
// The studio's byte vocabulary: one byte type and the fixed-order number
// helpers every file format of the studio uses (textures, TGA, BMP and PNG
// images). Header only, no Qt.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillmere {

using Byte = std::uint8_t;
using Bytes = std::vector<Byte>;

// Little-endian numbers, as in textures, TGA and BMP files.
inline std::uint32_t le16(const Byte* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8);
}
inline std::uint32_t le32(const Byte* p) {
    return le16(p) | (le16(p + 2) << 16);
}
inline void put16(Byte* out, std::uint32_t value) {
    out[0] = static_cast<Byte>(value);
    out[1] = static_cast<Byte>(value >> 8);
}
inline void put32(Byte* out, std::uint32_t value) {
    put16(out, value);
    put16(out + 2, value >> 16);
}

// Big-endian numbers, as in PNG files.
inline std::uint32_t be32(const Byte* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}
inline void putBe32(Byte* out, std::uint32_t value) {
    out[0] = static_cast<Byte>(value >> 24);
    out[1] = static_cast<Byte>(value >> 16);
    out[2] = static_cast<Byte>(value >> 8);
    out[3] = static_cast<Byte>(value);
}

} // namespace quillmere
