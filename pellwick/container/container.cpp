/*
 * Recognises a container by its first bytes and reads the two header numbers from a buffer the
 * caller has already filled.
 */
#include "container.h"

#include <cstring>

namespace pellwick {
namespace {

std::uint32_t ReadLE32(const unsigned char* p) {
    // Each byte is widened before its shift, since p[3] << 24 on a plain int could overflow. Bytes
    // 10 27 00 00 (hex) give 0x2710, which is 10000.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

} // namespace

HeaderCheck ParseHeader(const unsigned char* bytes, std::size_t count, ContainerHeader& header) {
    // The count is tested first, so memcmp never reads past the bytes of a very short file.
    if (count < sizeof kMagic || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) {
        return HeaderCheck::kNotCompressed;
    }
    if (count < kHeaderSize) return HeaderCheck::kTooShort;
    header.storedSize = ReadLE32(bytes + 4);
    header.unused = ReadLE32(bytes + 8);
    return HeaderCheck::kCompressed;
}

} // namespace pellwick
