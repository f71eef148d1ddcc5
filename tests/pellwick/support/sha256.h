// SHA-256 of a byte string, as lower-case hexadecimal: the fingerprint the
// golden-output tests keep of a decoded file instead of its bytes.
#pragma once

#include <cstddef>
#include <string>

namespace implode_test {

std::string Sha256Hex(const unsigned char* data, std::size_t size);

} // namespace implode_test
