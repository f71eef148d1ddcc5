// The texture core against exact bytes, in memory and on real files.

#include "texture/image/imageimport.h"
#include "texture/texture.h"
#include "texture_fixtures.h"

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::testsupport;
using texture::View;

namespace {
// Alpha callback for numberedPixels32: whatever the pixel's number, it is fully opaque, so the
// mask view has nothing to replace.
auto opaque = [](int) { return 255; };
}

TEST(Preview, HeaderFieldsOfA64By64Texture) {
    const Bytes tex = makeTexture(64, 64, 32, numberedPixels32(64 * 64, opaque));
    const auto p = texture::buildPreview(tex, View::Picture);
    // 54 header bytes and 64 rows of 64 x 3 = 192 bytes: 54 + 12288 = 12342. 192 is already a
    // multiple of four, so these rows need no filler.
    ASSERT_EQ(p.bitmap.size(), 12342u);
    const Bytes& b = p.bitmap;
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    struct Field {
        std::size_t at;
        int size;
        std::uint32_t value;
    };
    // Offset, width in bytes and expected value for each numeric field of the two BMP headers, 14
    // and 40 bytes long. Values are little-endian; for example, the pixel data starts at 54 and
    // the image has 24 bits per pixel.
    const Field fields[] = {
        {2, 4, 12342}, {6, 2, 0},     {8, 2, 0},     {10, 4, 54}, {14, 4, 40},
        {18, 4, 64},   {22, 4, 64},   {26, 2, 1},    {28, 2, 24}, {30, 4, 0},
        {34, 4, 0},    {38, 4, 2834}, {42, 4, 2834}, {46, 4, 0},  {50, 4, 0},
    };
    for (const auto& f : fields)
        EXPECT_EQ(f.size == 4 ? le32(b, f.at) : le16(b, f.at), f.value) << "offset " << f.at;
    EXPECT_TRUE(p.hasAlpha);
    EXPECT_EQ(p.rows, 64);
}

TEST(Preview, FivePixelRowsAreFifteenBytesAndOneFiller) {
    // Two rows of five pixels; the first stored row comes first in the bitmap.
    const Bytes tex = makeTexture(5, 2, 32, numberedPixels32(10, opaque));
    const auto p = texture::buildPreview(tex, View::Picture);
    // BMP rows are padded to a multiple of four bytes, so 5 x 3 = 15 becomes 16 and the total is
    // 54 + 32 = 86.
    ASSERT_EQ(p.bitmap.size(), 54u + 2 * 16);
    for (int row = 0; row < 2; ++row) {
        const std::size_t start = 54 + row * 16;
        for (int x = 0; x < 5; ++x) {
            // The pixel's number in the stored order, which is also its blue byte. Row 1 starts
            // with pixel 5, so bytes 5, 6, 7 are expected at offset 70; the alpha byte is dropped.
            const int n = row * 5 + x;
            EXPECT_EQ(p.bitmap[start + x * 3 + 0], n);
            EXPECT_EQ(p.bitmap[start + x * 3 + 1], n + 1);
            EXPECT_EQ(p.bitmap[start + x * 3 + 2], n + 2);
        }
        EXPECT_EQ(p.bitmap[start + 15], 0) << "filler of row " << row;
    }
}

TEST(Preview, ViewOptionsChooseEachPixelsBytes) {
    // One pixel per alpha value: blue 10, green 20, red 30.
    const int alphas[] = {255, 254, 128, 0};
    Bytes pixels;
    for (int a : alphas)
        append(pixels, {10, 20, 30, a});
    const Bytes tex = makeTexture(4, 1, 32, pixels);

    struct Case {
        bool showMask;
        bool enableMask;
        // Expected bytes for each pixel in file order: blue, green, red. Masked pixels turn pure
        // green (0, 255, 0), and the mask view repeats the alpha in all three bytes.
        std::array<std::array<int, 3>, 4> expected;
    };
    const Case cases[] = {
        {false, false, {{{10, 20, 30}, {10, 20, 30}, {10, 20, 30}, {10, 20, 30}}}},
        {false, true, {{{10, 20, 30}, {0, 255, 0}, {0, 255, 0}, {0, 255, 0}}}},
        {true, false, {{{255, 255, 255}, {254, 254, 254}, {128, 128, 128}, {0, 0, 0}}}},
        {true, true, {{{255, 255, 255}, {254, 254, 254}, {128, 128, 128}, {0, 0, 0}}}},
    };
    for (const auto& c : cases) {
        // viewFor turns the two switches into one View. Showing the mask wins over enabling it,
        // which is why the last two cases expect the same bytes.
        const auto p = texture::buildPreview(tex, texture::viewFor(c.showMask, c.enableMask));
        ASSERT_EQ(p.bitmap.size(), 54u + 12);
        for (int x = 0; x < 4; ++x)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(p.bitmap[54 + x * 3 + k], c.expected[x][k])
                    << "show mask " << c.showMask << ", enable mask " << c.enableMask << ", pixel "
                    << x << ", byte " << k;
    }
}

TEST(Preview, FullyOpaqueTextureLooksTheSameWithOrWithoutTheMask) {
    const Bytes tex = makeTexture(7, 3, 32, numberedPixels32(21, opaque));
    EXPECT_EQ(texture::buildPreview(tex, View::Picture).bitmap,
              texture::buildPreview(tex, View::MaskedPicture).bitmap);
}

TEST(Preview, OtherBitDepthsAreReadAsTwentyFourBitData) {
    // 5 x 2 pixels of three bytes: 0, 1, 2, ... 29.
    Bytes pixels(30);
    for (int i = 0; i < 30; ++i)
        pixels[i] = static_cast<Byte>(i + 1);
    // Whatever the header says, a depth other than 32 means three bytes per pixel, even 8 or 0.
    // There is no alpha then, so all three views must give the same picture.
    for (int bits : {24, 16, 8, 0}) {
        const Bytes tex = makeTexture(5, 2, bits, pixels);
        for (View view : {View::Picture, View::MaskedPicture, View::AlphaMask}) {
            const auto p = texture::buildPreview(tex, view);
            EXPECT_FALSE(p.hasAlpha) << bits;
            ASSERT_EQ(p.bitmap.size(), 54u + 2 * 16) << bits;
            for (int row = 0; row < 2; ++row) {
                // Source rows are 15 bytes apart and bitmap rows 16, so row 1 is compared from
                // pixel byte 15 to bitmap byte 70.
                EXPECT_TRUE(std::equal(pixels.begin() + row * 15, pixels.begin() + row * 15 + 15,
                                       p.bitmap.begin() + 54 + row * 16))
                    << bits << " bits, row " << row;
                EXPECT_EQ(p.bitmap[54 + row * 16 + 15], 0);
            }
        }
    }
}

TEST(Preview, ShortAndLyingHeadersNeverReadPastTheData) {
    struct Case {
        const char* what;
        int width, height, bits;
        std::size_t pixelBytes;
        // The smaller of the promised rows and the whole rows present. Three pixels of four bytes
        // make a 12-byte row: 42 bytes hold 3 rows with 6 bytes left over, and 11 bytes hold none.
        int rows; // whole rows previewed; 0 means no picture
    };
    const Case cases[] = {
        {"all rows present", 3, 4, 32, 48, 4},
        {"half a row short", 3, 4, 32, 42, 3},
        {"promises 1000 rows, holds 2", 3, 1000, 24, 18, 2},
        {"not one whole row", 3, 4, 32, 11, 0},
        {"zero width", 0, 4, 32, 48, 0},
        {"zero height", 3, 0, 32, 48, 0},
        {"negative width (0x8000)", -32768, 4, 32, 48, 0},
        {"negative height (0xFFFF)", 3, -1, 24, 48, 0},
        {"largest size, few bytes", 32767, 32767, 32, 1000, 0},
    };
    for (const auto& c : cases) {
        const Bytes tex = makeTexture(c.width, c.height, c.bits, Bytes(c.pixelBytes, 0x55));
        const auto p = texture::buildPreview(tex, View::Picture);
        EXPECT_EQ(p.rows, c.rows) << c.what;
        if (c.rows == 0) {
            EXPECT_TRUE(p.bitmap.empty()) << c.what;
            continue;
        }
        // Rounds the row up to a multiple of four in integer arithmetic: 3 x 3 = 9 gives (9 + 3) /
        // 4 * 4 = 12. Four rows then make 54 + 48 = 102 bytes.
        const std::size_t stride = (c.width * 3 + 3) / 4 * 4;
        ASSERT_EQ(p.bitmap.size(), 54 + stride * c.rows) << c.what;
        EXPECT_EQ(le32(p.bitmap, 2), p.bitmap.size()) << c.what;
        // The bitmap's own height is the number of rows found. With 1000 promised and 2 present it
        // says 2, so a reader of the bitmap is not sent beyond its data.
        EXPECT_EQ(static_cast<int>(le32(p.bitmap, 22)), c.rows) << c.what;
    }
    // Files that end inside the header: fields past the end read as zero.
    for (std::size_t size : {0u, 3u, 28u, 30u, 32u, 33u}) {
        const Bytes whole = makeTexture(2, 2, 32, {});
        const Bytes tex(whole.begin(), whole.begin() + size);
        const auto p = texture::buildPreview(tex, View::Picture);
        EXPECT_TRUE(p.bitmap.empty()) << size;
        EXPECT_EQ(p.hasAlpha, size >= 32) << size;
    }
}

TEST(Preview, AReusedBufferHoldsExactlyTheNewBitmap) {
    const Bytes big = makeTexture(9, 9, 32, numberedPixels32(81, opaque));
    const Bytes small = makeTexture(5, 2, 24, Bytes(30, 0x21));
    // One buffer goes through a large, a small and an empty result. The first bitmap has 54 + 9 x
    // 28 = 306 bytes and the second 86, so the buffer must shrink as well as grow.
    Bytes buffer;
    texture::buildPreviewInto(big.data(), big.size(), View::AlphaMask, buffer);
    EXPECT_EQ(buffer, texture::buildPreview(big, View::AlphaMask).bitmap);
    const auto p = texture::buildPreviewInto(small.data(), small.size(), View::Picture, buffer);
    EXPECT_EQ(buffer, texture::buildPreview(small, View::Picture).bitmap);
    EXPECT_EQ(p.rows, 2);
    // With no picture the buffer must be emptied; otherwise the caller would go on showing the
    // previous bitmap.
    const Bytes none = makeTexture(0, 2, 32, {});
    texture::buildPreviewInto(none.data(), none.size(), View::Picture, buffer);
    EXPECT_TRUE(buffer.empty());
}

TEST(CompressedTest, LooksAtTheFirstFourBytesOnly) {
    struct Case {
        std::string bytes;
        bool compressed;
    };
    const Case cases[] = {
        {"PK01", true},      {std::string("PK01\0\0\0\0", 8), true},
        {"PK0", false},      {"PK02xxxx", false},
        {"pk01xxxx", false}, {"", false},
        {"xPK01", false},
    };
    TempFolder dir;
    for (const auto& c : cases) {
        const Bytes b(c.bytes.begin(), c.bytes.end());
        // The memory and file checks must agree on each sample, including the ones with fewer than
        // four bytes. The file check answers with a plain bool, so a missing file or a folder is
        // simply not compressed.
        EXPECT_EQ(texture::isCompressed(b.data(), b.size()), c.compressed) << c.bytes;
        writeBytes(dir / "f", b);
        EXPECT_EQ(texture::isCompressedFile(dir / "f"), c.compressed) << c.bytes;
    }
    EXPECT_FALSE(texture::isCompressedFile(dir / "absent"));
    EXPECT_FALSE(texture::isCompressedFile(dir.path())); // a folder
}

TEST(Export, IsTheTextureFromOffsetFifteen) {
    TempFolder dir;
    const Bytes tex = makeTexture(5, 2, 32, numberedPixels32(10, opaque));
    writeBytes(dir / "a.sst", tex);
    ASSERT_TRUE(texture::exportTga(dir / "a.sst", dir / "a.tga"));
    const Bytes tga = readBytes(dir / "a.tga");
    // The texture has 33 + 40 = 73 bytes and the TGA 58. Nothing is converted: from offset 15 on,
    // the texture already is a TGA header followed by its pixels.
    EXPECT_EQ(tga.size(), tex.size() - 15);
    EXPECT_TRUE(std::equal(tga.begin(), tga.end(), tex.begin() + 15));

    // Too short to hold the TGA header: nothing is written.
    writeBytes(dir / "short.sst", Bytes(tex.begin(), tex.begin() + 32));
    EXPECT_FALSE(texture::exportTga(dir / "short.sst", dir / "short.tga"));
    EXPECT_FALSE(std::filesystem::exists(dir / "short.tga"));
    EXPECT_FALSE(texture::exportTga(dir / "absent.sst", dir / "absent.tga"));
}

// Textures that cannot be written whole: each refused with its reason, and
// no file is left where the TGA would have gone.
TEST(Export, RefusesWhatItCannotWriteWhole) {
    TempFolder dir;
    Bytes missingRows = makeTexture(4, 4, 32, numberedPixels32(8, opaque)); // 2 of 4 rows
    Bytes negativeWidth = makeTexture(-5, 2, 24, Bytes(30, 7));
    Bytes headerOnly = makeTexture(2, 2, 24, {});
    struct Case {
        const char* name;
        // A reference, so the textures above must outlive the table. They are declared first in
        // the same scope.
        const Bytes& texture;
        const char* reason;
    };
    const Case cases[] = {
        {"rows.sst", missingRows, "is cut short: it holds 2 of its 4 rows."},
        {"width.sst", negativeWidth, "has no picture: its size is -5 x 2."},
        {"header.sst", headerOnly, "is cut short: it holds 0 of its 2 rows."},
    };
    // The cases share one target name. Since no case may create it, its absence is checked anew
    // each time.
    for (const Case& c : cases) {
        writeBytes(dir / c.name, c.texture);
        const texture::Status s = texture::exportTga(dir / c.name, dir / "out.tga");
        EXPECT_FALSE(s) << c.name;
        EXPECT_EQ(s.message, files::displayPath(dir / c.name) + " " + c.reason +
                                 " It cannot be exported as an image.");
        EXPECT_FALSE(std::filesystem::exists(dir / "out.tga")) << c.name;
        // The message names the file the user knows when the export works on a copy.
        EXPECT_EQ(texture::exportTga(dir / c.name, dir / "out.tga", "shown.sst").message,
                  std::string("shown.sst ") + c.reason + " It cannot be exported as an image.");
    }
}

TEST(Conversion, IntoANewWorkingFile) {
    TempFolder dir;
    const Bytes pixels = numberedPixels32(6, [](int n) { return n * 40; });
    // The descriptor 0x28 combines 0x20, top row first, with 8, the number of alpha bits.
    writeBytes(dir / "in.tga", makeTga(3, 2, 32, 0x28, pixels));
    texture::image::Imported imported;
    ASSERT_TRUE(texture::image::importImage(dir / "in.tga", dir / "tmptga.sst", imported));
    const Bytes tex = readBytes(dir / "tmptga.sst");
    ASSERT_EQ(tex.size(), 33 + pixels.size());
    // These header bytes are kept from an existing working file. Here there is none, so they are
    // zero.
    for (std::size_t i : {0, 1, 2, 3, 4, 5, 14})
        EXPECT_EQ(tex[i], 0) << i;
    // A complete TGA header: only the image type (2) is not zero.
    for (std::size_t i = 15; i < 27; ++i)
        EXPECT_EQ(tex[i], i == 17 ? 2 : 0) << i;
    // Width and height are stored twice: at 6 and 10 in the texture's own header, and at 27 and 29
    // in the TGA header, which starts at 15. Both copies must be written together.
    EXPECT_EQ(le16(tex, 6), 3);
    EXPECT_EQ(le16(tex, 8), 0);
    EXPECT_EQ(le16(tex, 10), 2);
    EXPECT_EQ(le16(tex, 12), 0);
    EXPECT_EQ(le16(tex, 27), 3);
    EXPECT_EQ(le16(tex, 29), 2);
    EXPECT_EQ(tex[31], 32);
    // Stored top row first (0x20): laid out bottom row first in the texture,
    // the origin bits cleared and the alpha bits kept.
    EXPECT_EQ(tex[32], 0x08);
    // A row is 3 x 4 = 12 bytes. The second source row comes first in the texture and the first
    // one follows it; the bytes within a row keep their order.
    EXPECT_TRUE(std::equal(pixels.begin() + 12, pixels.end(), tex.begin() + 33));
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.begin() + 12, tex.begin() + 33 + 12));
}

TEST(Conversion, OverALongerWorkingFileKeepsItsPrefixAndCutsTheRest) {
    TempFolder dir;
    // This older file has 33 + 256 = 289 bytes and the new texture needs 39. Writing over the
    // start without cutting the file would leave 250 old bytes behind the new pixels.
    const Bytes old = makeTexture(8, 8, 32, Bytes(8 * 8 * 4, 0xEE));
    writeBytes(dir / "tmptga.sst", old);
    const Bytes pixels(2 * 1 * 3, 0x11);
    writeBytes(dir / "in.tga", makeTga(2, 1, 24, 0, pixels));
    texture::image::Imported imported;
    ASSERT_TRUE(texture::image::importImage(dir / "in.tga", dir / "tmptga.sst", imported));
    const Bytes tex = readBytes(dir / "tmptga.sst");
    ASSERT_EQ(tex.size(), 33 + pixels.size()) << "no stale bytes of the older texture";
    // These header bytes survive from the older texture, so the importer has to read the working
    // file before it replaces it.
    for (std::size_t i : {0, 1, 2, 3, 4, 5, 14})
        EXPECT_EQ(tex[i], old[i]) << i;
    // The TGA header is written whole, not taken from the older texture.
    for (std::size_t i = 15; i < 27; ++i)
        EXPECT_EQ(tex[i], i == 17 ? 2 : 0) << i;
    EXPECT_EQ(le16(tex, 6), 2);
    EXPECT_EQ(le16(tex, 10), 1);
    EXPECT_EQ(tex[31], 24);
    EXPECT_EQ(tex[32], 0);
    EXPECT_EQ(tex[33], 0x11);

    // A working file shorter than the header keeps the bytes it has.
    writeBytes(dir / "tmptga.sst", Bytes{9, 9});
    writeBytes(dir / "in.tga", makeTga(1, 1, 24, 0, {1, 2, 3}));
    ASSERT_TRUE(texture::image::importImage(dir / "in.tga", dir / "tmptga.sst", imported));
    const Bytes small = readBytes(dir / "tmptga.sst");
    ASSERT_EQ(small.size(), 33u + 3u);
    EXPECT_EQ(small[1], 9);
    EXPECT_EQ(small[2], 0);
}

TEST(Conversion, RefusesWhatIsNotATga) {
    TempFolder dir;
    // Both failures below, a file one byte short of a TGA header and a missing one, must be found
    // before this working file is touched.
    writeBytes(dir / "tmptga.sst", Bytes{1, 2, 3});
    writeBytes(dir / "tiny.tga", Bytes(17, 0));
    texture::image::Imported imported;
    EXPECT_FALSE(texture::image::importImage(dir / "tiny.tga", dir / "tmptga.sst", imported));
    EXPECT_FALSE(texture::image::importImage(dir / "absent.tga", dir / "tmptga.sst", imported));
    EXPECT_EQ(readBytes(dir / "tmptga.sst"), (Bytes{1, 2, 3})) << "working file untouched";
}

TEST(Files, CopyReplacesButNeverOntoItself) {
    TempFolder dir;
    writeBytes(dir / "a", Bytes{1, 2, 3});
    // Longer than the source, so the copy has to replace the content completely: 3 bytes must
    // remain, not 100.
    writeBytes(dir / "b", Bytes(100, 7));
    ASSERT_TRUE(files::copyReplacing(dir / "a", dir / "b"));
    EXPECT_EQ(readBytes(dir / "b"), (Bytes{1, 2, 3}));
    // Copying a file onto itself could empty it before it is read, so the other spelling must be
    // recognised first.
    EXPECT_FALSE(files::copyReplacing(dir / "a", dir / "." / "a"));
    EXPECT_EQ(readBytes(dir / "a"), (Bytes{1, 2, 3}));
    // A missing source is found before the target is changed, so b keeps the content of the
    // earlier copy.
    EXPECT_FALSE(files::copyReplacing(dir / "absent", dir / "b"));
    EXPECT_EQ(readBytes(dir / "b"), (Bytes{1, 2, 3}));
    EXPECT_FALSE(std::filesystem::exists(dir / "b.part"));
}

TEST(PreviewFile, WritesTheSameBytesAsTheInMemoryPreview) {
    TempFolder dir;
    struct Case {
        const char* what;
        Bytes texture;
    };
    // 1000 x 300 pixels of four bytes span more than one block of rows.
    Bytes big =
        makeTexture(1000, 300, 32, numberedPixels32(1000 * 300, [](int n) { return n % 256; }));
    // A row has 4000 bytes, so cutting 6000 removes one and a half rows and leaves 298 whole ones.
    Bytes cut(big.begin(), big.end() - 6000);
    const Case cases[] = {
        {"five wide", makeTexture(5, 3, 32, numberedPixels32(15, [](int n) { return n * 17; }))},
        {"24-bit", makeTexture(5, 3, 24, Bytes(45, 0x33))},
        {"several blocks", big},
        {"several blocks, cut short", cut},
    };
    for (const auto& c : cases) {
        // The files t.sst and t.bmp are reused in every round. The cut texture follows the full
        // one, so a bitmap left at its longer size would fail the comparison.
        writeBytes(dir / "t.sst", c.texture);
        for (View view : {View::Picture, View::MaskedPicture, View::AlphaMask}) {
            const auto written = texture::writePreviewFile(dir / "t.sst", dir / "t.bmp", view);
            // The in-memory preview is the reference. Both file functions must match it in rows,
            // alpha flag and bytes, even where the picture is read in several blocks.
            const auto expected = texture::buildPreview(c.texture, view);
            ASSERT_TRUE(written.has_value()) << c.what;
            EXPECT_EQ(written->rows, expected.rows) << c.what;
            EXPECT_EQ(written->hasAlpha, expected.hasAlpha) << c.what;
            EXPECT_TRUE(readBytes(dir / "t.bmp") == expected.bitmap) << c.what;
            Bytes buffer(7, 0xCC); // whatever an earlier preview left
            const auto read = texture::previewFileInto(dir / "t.sst", view, buffer);
            ASSERT_TRUE(read.has_value()) << c.what;
            EXPECT_EQ(read->rows, expected.rows) << c.what;
            EXPECT_TRUE(buffer == expected.bitmap) << c.what;
        }
    }
    // No picture: no file.
    writeBytes(dir / "e.sst", makeTexture(0, 3, 32, Bytes(40, 1)));
    const auto empty = texture::writePreviewFile(dir / "e.sst", dir / "e.bmp", View::Picture);
    // An empty optional means that the texture could not be read. A value with 0 rows means that
    // it was read but has no picture, and then no bitmap file is made.
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->rows, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "e.bmp"));
    EXPECT_FALSE(
        texture::writePreviewFile(dir / "absent.sst", dir / "x.bmp", View::Picture).has_value());
    // The buffer starts with old bytes, so finding it empty afterwards shows that the call cleared
    // it.
    Bytes buffer(7, 0xCC);
    EXPECT_EQ(texture::previewFileInto(dir / "e.sst", View::Picture, buffer)->rows, 0);
    EXPECT_TRUE(buffer.empty());
    EXPECT_FALSE(texture::previewFileInto(dir / "absent.sst", View::Picture, buffer).has_value());
}
