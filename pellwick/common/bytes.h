// The words pellwick speaks about bytes: one byte type and the
// little-endian loads of the container header and the decoder's bit buffer.
// Every multi-byte field pellwick reads is little-endian.
#pragma once

#include <cstdint>
#include <cstring>

namespace pellwick {

using Byte = std::uint8_t;

// The 32-bit little-endian number at `p`.
inline std::uint32_t LoadLE32(const Byte* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The 64-bit little-endian number at `p` (any alignment; one load on a
// little-endian processor).
inline std::uint64_t LoadLE64(const Byte* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

} // namespace pellwick
