// The container header.
#include "container.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pellwick::ContainerHeader;
using pellwick::HeaderCheck;
using pellwick::ParseHeader;

// `bytes` is the whole input, so its size is also the count given to ParseHeader.
struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    HeaderCheck check;
};

// The magic is judged before the length: three bytes "PK0" are kNotCompressed, not kTooShort. Once
// "PK01" matches, 4 to 11 bytes are kTooShort and 12 are enough, whatever the eight bytes after
// the magic hold.
TEST(ContainerHeader, ChecksMagicAndLengthWithoutLookingPastTheBytesRead) {
    const Case cases[] = {
        {"empty", {}, HeaderCheck::kNotCompressed},
        {"three bytes", {'P', 'K', '0'}, HeaderCheck::kNotCompressed},
        {"other magic", {'P', 'K', '0', '2', 0, 0, 0, 0, 0, 0, 0, 0}, HeaderCheck::kNotCompressed},
        {"lower case", {'p', 'k', '0', '1', 0, 0, 0, 0, 0, 0, 0, 0}, HeaderCheck::kNotCompressed},
        {"text",
         {'H', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'},
         HeaderCheck::kNotCompressed},
        {"magic only", {'P', 'K', '0', '1'}, HeaderCheck::kTooShort},
        {"eleven bytes", {'P', 'K', '0', '1', 1, 2, 3, 4, 5, 6, 7}, HeaderCheck::kTooShort},
        {"twelve bytes", {'P', 'K', '0', '1', 1, 2, 3, 4, 5, 6, 7, 8}, HeaderCheck::kCompressed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContainerHeader h;
        // Bytes past the count are never read: hand over a copy of exactly `count`.
        std::vector<unsigned char> exact = c.bytes;
        // In the "empty" case data() may be null, so a count of 0 has to be enough to get an
        // answer.
        EXPECT_EQ(ParseHeader(exact.data(), exact.size(), h), c.check);
    }
}

TEST(ContainerHeader, ReadsLittleEndianFields) {
    const unsigned char bytes[] = {'P',  'K',  '0',  '1',  0x78, 0x56,
                                   0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE};
    ContainerHeader h;
    ASSERT_EQ(ParseHeader(bytes, sizeof bytes, h), HeaderCheck::kCompressed);
    // The lowest byte comes first: 78 56 34 12 gives 0x12345678, where the opposite order would
    // give 0x78563412.
    EXPECT_EQ(h.storedSize, 0x12345678u);
    EXPECT_EQ(h.unused, 0xDEADBEEFu);
}

} // namespace
