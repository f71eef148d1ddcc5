// The compressed container: a 12-byte header, then one implode stream.
//
//   offset 0, 4 bytes: magic "PK01"
//   offset 4, 4 bytes: size of the uncompressed data (unsigned 32-bit, little-endian)
//   offset 8, 4 bytes: not used by the decompressor
//   offset 12:         the implode stream, to the end of the file
#pragma once

#include <cstddef>
#include <cstdint>

namespace pellwick {

inline constexpr std::size_t kHeaderSize = 12;
inline constexpr unsigned char kMagic[4] = {'P', 'K', '0', '1'};

struct ContainerHeader {
    std::uint32_t storedSize = 0; // offset 4: shown to the user, never checked
    std::uint32_t unused = 0;     // offset 8: read with the header and ignored
};

enum class HeaderCheck {
    kCompressed,    // 12 bytes starting with "PK01"
    kNotCompressed, // fewer than 4 bytes, or no "PK01" at the start
    kTooShort,      // "PK01" but fewer than 12 bytes
};

// Checks the first `count` bytes of a file (count may be below 12; bytes
// beyond `count` are never looked at) and fills `header` when they form one.
HeaderCheck ParseHeader(const unsigned char* bytes, std::size_t count, ContainerHeader& header);

} // namespace pellwick
