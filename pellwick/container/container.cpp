/*
 * Sorts a file's first bytes into three outcomes and fills the header only when all of it is
 * there.
 */
#include "container.h"

#include "bytes.h"

#include <cstring>

namespace pellwick {

HeaderCheck ParseHeader(const unsigned char* bytes, std::size_t count, ContainerHeader& header) {
    // Testing the count first keeps memcmp within the bytes that were read.
    if (count < sizeof kMagic || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) {
        return HeaderCheck::kNotCompressed;
    }
    if (count < kHeaderSize) return HeaderCheck::kTooShort;
    header.storedSize = LoadLE32(bytes + 4);
    header.unused = LoadLE32(bytes + 8);
    return HeaderCheck::kCompressed;
}

} // namespace pellwick
