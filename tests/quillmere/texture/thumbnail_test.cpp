// Pictures of textures for the browser, built from real files: pixel
// order and row order, averaging when shrunk, and the compressed and broken
// cases with their reasons.

#include "texture/thumbnail.h"
#include "texture_fixtures.h"

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::testsupport;
using texture::Thumbnail;
namespace fs = std::filesystem;

namespace {

// Builds w * h pixels of one colour in stored order, blue first, with no filler between rows.
Bytes solid24(int w, int h, Byte b, Byte g, Byte r) {
    Bytes p;
    for (int i = 0; i < w * h; ++i)
        append(p, {b, g, r});
    return p;
}

TEST(Thumbnail, FullSizeKeepsEveryPixelInRgbaWithTheTopRowFirst) {
    TempFolder dir;
    // 3 x 2, 32-bit, numbered pixels; pixel n is blue n, green n+1, red n+2.
    const Bytes pixels = numberedPixels32(6, [](int n) { return 200 + n; });
    struct Case {
        Byte descriptor;
        bool topFirst;
    };
    // The low bits of the descriptor, 8, give the alpha depth, and 0x20 says the top row is stored
    // first. The same pixels are used for both cases, so the flag alone must reverse the rows.
    for (const Case c : {Case{8, false}, Case{8 | 0x20, true}}) {
        const fs::path file = dir / "t.sst";
        writeBytes(file, makeTexture(3, 2, 32, pixels, c.descriptor));
        // A limit of 0 asks for the full size, without any shrinking.
        const Thumbnail t = texture::makeThumbnail(file, 0);
        ASSERT_EQ(t.kind, Thumbnail::Kind::Picture) << t.problem;
        EXPECT_EQ(t.width, 3);
        EXPECT_EQ(t.height, 2);
        EXPECT_EQ(t.bitsPerPixel, 32);
        ASSERT_EQ(t.pictureWidth, 3);
        ASSERT_EQ(t.pictureHeight, 2);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                // With the bottom row stored first, picture row 0 is stored row 1. For x 2, y 1
                // this gives stored row 0 and pixel 2, found at rgba offset 20 as red 4, green 3,
                // blue 2 and alpha 202.
                const int storedRow = c.topFirst ? y : 1 - y;
                const int n = storedRow * 3 + x;
                const std::size_t at = static_cast<std::size_t>((y * 3 + x) * 4);
                EXPECT_EQ(t.rgba[at], n + 2) << "red of " << x << "," << y;
                EXPECT_EQ(t.rgba[at + 1], n + 1);
                EXPECT_EQ(t.rgba[at + 2], n);
                EXPECT_EQ(t.rgba[at + 3], 200 + n);
            }
        }
    }
}

TEST(Thumbnail, ShrinksToTheLongerSideByAveragingAndNeverEnlarges) {
    TempFolder dir;
    // 256 x 64, 24-bit: columns alternate black and white, so every
    // picture pixel averages to grey; alpha is 255.
    Bytes p;
    // Both arms of the conditional name their type because a bare braced list cannot be an operand
    // of it.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x)
            append(p, x % 2 ? std::initializer_list<int>{255, 255, 255}
                            : std::initializer_list<int>{0, 0, 0});
    writeBytes(dir / "wide.sst", makeTexture(256, 64, 24, p));
    const Thumbnail t = texture::makeThumbnail(dir / "wide.sst", 128);
    ASSERT_EQ(t.kind, Thumbnail::Kind::Picture) << t.problem;
    EXPECT_EQ(t.pictureWidth, 128);
    EXPECT_EQ(t.pictureHeight, 32);
    // Going from 256 to 128 halves both sides, so each picture pixel covers two black and two
    // white ones: 510 / 4 = 127.5, rounded up to 128.
    for (std::size_t i = 0; i < t.rgba.size(); i += 4) {
        ASSERT_EQ(t.rgba[i], 128) << i;
        ASSERT_EQ(t.rgba[i + 3], 255) << i;
    }

    writeBytes(dir / "small.sst", makeTexture(20, 10, 24, solid24(20, 10, 1, 2, 3)));
    // The longer side, 20, is already below the limit of 128, so the size stays. The first pixel
    // also shows the change from stored blue, green, red to red, green, blue.
    const Thumbnail small = texture::makeThumbnail(dir / "small.sst", 128);
    EXPECT_EQ(small.pictureWidth, 20);
    EXPECT_EQ(small.pictureHeight, 10);
    EXPECT_EQ(small.rgba[0], 3);
    EXPECT_EQ(small.rgba[2], 1);
}

TEST(Thumbnail, CompressedAndBrokenFilesAreToldApartWithTheReason) {
    TempFolder dir;
    writeBytes(dir / "packed.sst", Bytes{'P', 'K', '0', '1', 9, 9, 9, 9, 0, 0, 0, 0, 0, 6});
    // These 14 bytes are fewer than a texture header needs, so the signature has to be tested
    // before the length; otherwise the file would be reported as broken.
    EXPECT_EQ(texture::makeThumbnail(dir / "packed.sst", 128).kind, Thumbnail::Kind::Compressed);

    Bytes cut = makeTexture(4, 4, 32, numberedPixels32(16, [](int) { return 255; }));
    // Of the 64 pixel bytes 44 are left, which is two rows of 16 and 12 bytes of a third.
    cut.resize(cut.size() - 20);
    // A header that promises 32767 x 32767 pixels (4 GiB) in a file of a few
    // bytes: found cut short without room being made for the promise.
    Bytes huge = makeTexture(2, 2, 32, Bytes(16, 7));
    // Width and height are two-byte fields at 27 and 29 with the low byte first, so FF 7F reads as
    // 32767. The 16 pixel bytes do not fill even one row of that width.
    for (int at : {27, 29}) {
        huge[static_cast<std::size_t>(at)] = 0xFF;
        huge[static_cast<std::size_t>(at) + 1] = 0x7F;
    }
    struct Case {
        const char* name;
        Bytes bytes;
        const char* says;
    };
    // A depth of 16 bits is refused here, whereas buildPreview reads such data as 24-bit. The row
    // counts in the messages name whole rows, as they do for the preview.
    const Case cases[] = {
        {"short.sst", Bytes{1, 2, 3, 4, 5}, "is too short to be a texture"},
        {"cut.sst", cut, "is cut short: it holds 2 of its 4 rows"},
        {"sixteen.sst", makeTexture(2, 2, 16, Bytes(8, 0)), "has 16 bits per pixel"},
        {"empty-size.sst", makeTexture(0, 5, 32, {}), "has no picture"},
        {"huge.sst", huge, "is cut short: it holds 0 of its 32767 rows"},
    };
    for (const Case& c : cases) {
        writeBytes(dir / c.name, c.bytes);
        const Thumbnail t = texture::makeThumbnail(dir / c.name, 128);
        EXPECT_EQ(t.kind, Thumbnail::Kind::Broken) << c.name;
        EXPECT_NE(t.problem.find(c.says), std::string::npos) << c.name << ": " << t.problem;
        EXPECT_NE(t.problem.find(c.name), std::string::npos) << t.problem;
        EXPECT_TRUE(t.rgba.empty());
    }
    // A file that cannot be opened counts as broken too and must come with some reason, whose
    // wording is left open here.
    const Thumbnail missing = texture::makeThumbnail(dir / "missing.sst", 128);
    EXPECT_EQ(missing.kind, Thumbnail::Kind::Broken);
    EXPECT_FALSE(missing.problem.empty());
}

} // namespace
