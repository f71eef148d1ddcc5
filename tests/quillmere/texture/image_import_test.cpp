// Image import and export: images made by ImageMagick and Pillow compared
// with those tools' own decoding, the images kept as stored compared with
// the layout they had before, what broken images are told, the TGA header
// of exports and the PNG writer.

#include "texture/image/bmpread.h"
#include "texture/image/imageexport.h"
#include "texture/image/imageimport.h"
#include "texture/image/pngread.h"
#include "texture/image/tgaheader.h"
#include "texture/image/tgaread.h"
#include "texture/session.h"
#include "texture_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <cstdlib>
#include <fstream>

namespace quillmere::texture::image {
namespace {

namespace fs = std::filesystem;
using testsupport::append;
using testsupport::put16;
using testsupport::readBytes;
using testsupport::TempFolder;
using testsupport::writeBytes;

// The picture a texture shows in an image editor once exported: rows in the
// order its descriptor gives (bottom-up unless bit 5), right-to-left when
// bit 4 says so; RGBA, top row first.
Bytes pictureOfTexture(const Bytes& t) {
    // The texture is a 15-byte prefix followed by an 18-byte TGA header, so each header field sits
    // at its TGA offset plus 15: width 12 + 15 = 27, height 29, bits 31, descriptor 32, and the
    // pixels begin at 33.
    const int w = t[27] | (t[28] << 8), h = t[29] | (t[30] << 8);
    const int bytes = t[31] == 32 ? 4 : 3;
    const bool topFirst = t[32] & 0x20, rightToLeft = t[32] & 0x10;
    Bytes out(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // There is no length check here: the texture must hold w * h * bytes bytes after
            // offset 33.
            const Byte* p = &t[33 + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * bytes];
            // The stored position (x, y) is turned into the shown one. In a bottom-up texture of
            // height 2, stored row 0 lands in row 1; in a right-to-left one of width 3, stored
            // column 0 lands in column 2.
            const int row = topFirst ? y : h - 1 - y, column = rightToLeft ? w - 1 - x : x;
            Byte* o = &out[(std::size_t(row) * std::size_t(w) + std::size_t(column)) * 4];
            // TGA stores blue, green, red, so the first and third bytes change places. Pixels
            // without alpha become opaque, which lets 24-bit and 32-bit textures be compared with
            // the same RGBA references.
            o[0] = p[2], o[1] = p[1], o[2] = p[0], o[3] = bytes == 4 ? p[3] : 255;
        }
    return out;
}

// Where two pictures first differ, for the failure message.
std::string firstDifference(const Bytes& got, const Bytes& want) {
    // Unequal sizes are reported first, so the loop below can index both pictures with the same i.
    if (got.size() != want.size())
        return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
    // Four bytes make a pixel, so index 6 is reported as pixel 1, channel 2 (blue).
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return "pixel " + std::to_string(i / 4) + " channel " + std::to_string(i % 4) + ": " +
                   std::to_string(got[i]) + " instead of " + std::to_string(want[i]);
    // An empty text means the pictures are equal; callers compare the result with "".
    return {};
}

// --- Images made by other tools --------------------------------------------

// Whose decoding of an image is the reference.
enum class Reference {
    Pillow,   // Pillow, 8 bits a channel
    Magick,   // ImageMagick, 8 bits a channel
    Magick16, // ImageMagick at 16 bits a channel, rounded to 8 bits as the import does
    Source,   // the pixels a hand-made file was made from
};

// One image of the fixture script, the decoder its pixels are checked against and the depth its
// texture must have. Depth 32 is expected where the image carries transparency.
struct ToolCase {
    const char* file;
    Reference reference;
    int textureBits;       // 24 or 32
    // One digit for each channel, so "5551" means five bits each of red, green and blue and one of
    // alpha. The default empty string leaves the reference as it was read.
    const char* bits = ""; // channel bits (red, green, blue, alpha) of a reference
                           // that scales small channels instead of repeating their bits
};

// This ImageMagick (6.9.11) writes the rows of bottom-left TGA images top
// row first and reads them the same way, so TGA images are compared with
// Pillow's decoding; 16-bit channels with ImageMagick's 16-bit decoding
// (it cuts rather than rounds when it reduces them itself); small BMP
// channels with ImageMagick's values brought back to their own bits.
const ToolCase kToolCases[] = {
    {"tga-rgb24-magick.tga", Reference::Pillow, 24},
    {"tga-rgba32-magick.tga", Reference::Pillow, 32},
    {"tga-rgb24-rle-magick.tga", Reference::Pillow, 24},
    {"tga-rgba32-rle-magick.tga", Reference::Pillow, 32},
    {"tga-grey-magick.tga", Reference::Pillow, 24},
    {"tga-palette-rle-magick.tga", Reference::Pillow, 24},
    {"tga-rgba32-rle-pillow.tga", Reference::Pillow, 32},
    {"tga-rgb24-topleft-pillow.tga", Reference::Magick, 24},
    {"tga-rgba32-topleft-rle-pillow.tga", Reference::Magick, 32},
    {"tga-grey-pillow.tga", Reference::Pillow, 24},
    {"tga-grey-rle-pillow.tga", Reference::Pillow, 24},
    {"tga-grey-alpha-pillow.tga", Reference::Pillow, 32},
    {"tga-grey-alpha-rle-pillow.tga", Reference::Pillow, 32},
    {"tga-palette-pillow.tga", Reference::Pillow, 24},
    {"tga-palette-rle-pillow.tga", Reference::Pillow, 24},
    {"tga-rle32-cross-rows.tga", Reference::Source, 32},
    {"tga-rgb24-right-to-left-top.tga", Reference::Source, 24},
    {"tga-argb1555.tga", Reference::Source, 32},
    {"tga-rgb555-rle.tga", Reference::Source, 24},
    {"tga-palette-alpha-rle.tga", Reference::Magick, 32},
    {"tga-grey-alpha-rle-cross-rows.tga", Reference::Source, 32},
    {"png-grey1-magick.png", Reference::Magick, 24},
    {"png-grey2-magick.png", Reference::Magick, 24},
    {"png-grey4-magick.png", Reference::Magick, 24},
    {"png-grey16-magick.png", Reference::Magick16, 24},
    {"png-grey-alpha8-magick.png", Reference::Magick, 32},
    {"png-grey-alpha16-magick.png", Reference::Magick16, 32},
    {"png-rgb16-magick.png", Reference::Magick16, 24},
    {"png-rgba16-interlaced-magick.png", Reference::Magick16, 32},
    {"png-rgba8-interlaced-magick.png", Reference::Magick, 32},
    {"png-palette-trns-magick.png", Reference::Magick, 32},
    {"png-rgb8-pillow.png", Reference::Pillow, 24},
    {"png-rgba8-pillow.png", Reference::Pillow, 32},
    {"png-grey8-pillow.png", Reference::Pillow, 24},
    {"png-grey8-trns-pillow.png", Reference::Pillow, 32},
    {"png-rgb8-trns-pillow.png", Reference::Pillow, 32},
    {"png-palette8-trns-pillow.png", Reference::Pillow, 32},
    {"png-palette4-pillow.png", Reference::Pillow, 24},
    {"png-grey1-pillow.png", Reference::Pillow, 24},
    {"png-palette1-pillow.png", Reference::Pillow, 24},
    {"bmp-rgb24-magick.bmp", Reference::Magick, 24},
    {"bmp-rgba32-v5-magick.bmp", Reference::Magick, 32},
    {"bmp-os2-rgb24-magick.bmp", Reference::Magick, 24},
    {"bmp-palette8-rle-magick.bmp", Reference::Magick, 24},
    {"bmp-palette4-magick.bmp", Reference::Magick, 24},
    {"bmp-rgb565-magick.bmp", Reference::Magick, 24},
    {"bmp-rgb555-magick.bmp", Reference::Magick, 24},
    {"bmp-argb1555-magick.bmp", Reference::Magick, 32, "5551"},
    {"bmp-argb4444-magick.bmp", Reference::Magick, 32, "4444"},
    {"bmp-bilevel-pillow.bmp", Reference::Pillow, 24},
    {"bmp-palette8-pillow.bmp", Reference::Pillow, 24},
    {"bmp-grey8-pillow.bmp", Reference::Pillow, 24},
    {"bmp-rgb24-pillow.bmp", Reference::Pillow, 24},
    {"bmp-rgba32-pillow.bmp", Reference::Magick, 32},
    {"bmp-rgb24-top-down.bmp", Reference::Source, 24},
    {"bmp-rle4.bmp", Reference::Magick, 24},
};

// Loads the raw RGBA reference stored beside the image and brings it to the 8-bit values the
// import is expected to give. A new Reference value needs its suffix here, because whatever is not
// matched falls through to ".magick16".
Bytes referencePixels(const fs::path& image, const ToolCase& c) {
    const char* suffix = c.reference == Reference::Pillow   ? ".pillow"
                         : c.reference == Reference::Magick ? ".magick"
                         : c.reference == Reference::Source ? ".source"
                                                            : ".magick16";
    fs::path path = image;
    // The suffix is added to the whole file name, extension included: "bmp-rle4.bmp" becomes
    // "bmp-rle4.bmp.magick".
    path += suffix;
    Bytes ref = readBytes(path);
    if (c.reference == Reference::Magick16) {
        // Each channel is two bytes, high byte first. 65535 / 257 is 255, so dividing by 257 maps
        // the full range, and adding 128 first rounds to the nearest: 385 gives 513 / 257 = 1, 386
        // gives 514 / 257 = 2.
        Bytes narrow(ref.size() / 2);
        for (std::size_t i = 0; i < narrow.size(); ++i)
            narrow[i] = static_cast<Byte>(((ref[2 * i] << 8 | ref[2 * i + 1]) + 128) / 257);
        ref = narrow;
    }
    if (*c.bits)
        for (std::size_t i = 0; i < ref.size(); ++i) {
            // Shifting recovers the channel's own bits and widen spreads them again as the import
            // does. In a five-bit channel the tool may scale 3 to 25; 25 >> 3 is 3 again, and
            // widen(3, 5) gives 24.
            const int bits = c.bits[i % 4] - '0';
            ref[i] = widen(static_cast<std::uint32_t>(ref[i] >> (8 - bits)), bits);
        }
    return ref;
}

// The images are made once for the whole suite and shared by its tests through the two static
// members. The tests read from the shared folder and write their own results to a separate
// temporary folder, so their order does not matter.
class ImagesByOtherTools : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
#if defined(FIXTURE_PYTHON) && defined(FIXTURE_SCRIPT)
        // The folder is held by a raw pointer so that its lifetime is the suite's: made here,
        // deleted in TearDownTestSuite rather than at program exit.
        folder_ = new TempFolder;
        // The script gets the output folder as its one argument. All three parts are quoted
        // because any of these paths may contain spaces.
        const std::string command = std::string("\"") + FIXTURE_PYTHON + "\" \"" + FIXTURE_SCRIPT +
                                    "\" \"" + folder_->path().string() + "\"";
        // The outcome is just recorded here; ConvertToTheirPixels turns a failed script into a
        // test failure.
        made_ = std::system(command.c_str()) == 0;
#endif
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    // Stays null in a build without the fixture macros, which the tests take as the sign to skip.
    static TempFolder* folder_;
    static bool made_;
};
TempFolder* ImagesByOtherTools::folder_ = nullptr;
bool ImagesByOtherTools::made_ = false;

// Takes each tool-made image through importImage, checks the texture's header, then compares its
// picture with the reference decoding. At the end buildTexture converts the same bytes in memory
// and must give an identical texture.
TEST_F(ImagesByOtherTools, ConvertToTheirPixels) {
    if (!folder_)
        GTEST_SKIP() << "ImageMagick and Pillow make the images on the build machine only";
    ASSERT_TRUE(made_) << "the fixture script failed (ImageMagick and Pillow are needed)";
    TempFolder work;
    for (const ToolCase& c : kToolCases) {
        SCOPED_TRACE(c.file);
        const fs::path image = folder_->path() / c.file;
        ASSERT_TRUE(fs::exists(image));
        // Each image gets a texture name of its own, so no earlier texture lies at the target.
        // That is what makes the result comparable with buildTexture and an empty previous texture
        // further down.
        const fs::path texture = work / (std::string(c.file) + ".sst");
        Imported imported;
        const files::Status s = importImage(image, texture, imported);
        ASSERT_TRUE(s.ok) << s.message;
        const Bytes built = readBytes(texture);
        // 33 bytes are the prefix and the header; the checks below index into them, so a shorter
        // file has to stop the test here.
        ASSERT_GE(built.size(), 33u);
        EXPECT_EQ(built[31], c.textureBits);
        EXPECT_EQ(imported.bitsPerPixel, c.textureBits);
        // The texture opens as the TGA it holds: a complete header.
        EXPECT_EQ(built[15], 0);
        EXPECT_EQ(built[16], 0);
        // Offsets 15 to 17 are the TGA's first three bytes: no image identifier, no colour map,
        // and type 2, uncompressed true colour.
        EXPECT_EQ(built[17], 2);
        const Bytes want = referencePixels(image, c);
        // An empty reference would otherwise show up as a puzzling difference in sizes.
        ASSERT_FALSE(want.empty()) << "no reference decoding";
        EXPECT_EQ(firstDifference(pictureOfTexture(built), want), "");
        // The in-memory conversion gives the same bytes.
        const Built memory = buildTexture(readBytes(image), {});
        ASSERT_TRUE(memory.ok) << memory.problem;
        // The whole file is compared, so prefix and header must agree as well as the pixels.
        EXPECT_EQ(memory.texture, built);
    }
}

// Textures exported as TGA open in both tools: one the studio builds on a
// fresh install (no earlier working texture), and one built by the studio
// before its conversion wrote a TGA header (image type 0 at offset 17).
TEST_F(ImagesByOtherTools, ExportedTexturesOpenInBoth) {
#if defined(FIXTURE_PYTHON)
    if (!folder_) GTEST_SKIP() << "ImageMagick and Pillow run on the build machine only";
    TempFolder work;
    const fs::path source = folder_->path() / "png-rgba8-pillow.png";
    // The session keeps its working texture as "tmptga.sst" in the folder it is given; that file
    // is what gets exported below.
    TextureSession session(work.path());
    ASSERT_TRUE(session.convert(source).ok);
    Bytes legacy = readBytes(work / "tmptga.sst");
    // Offsets 15 to 26 are TGA header bytes 0 to 11, so the image type at 17 becomes 0. Sizes,
    // bits and descriptor start at 27 and stay, which leaves enough to rebuild a valid header
    // from.
    for (std::size_t i = 15; i < 27; ++i)
        legacy[i] = 0;
    writeBytes(work / "legacy.sst", legacy);
    for (const fs::path& texture : {work / "tmptga.sst", work / "legacy.sst"}) {
        SCOPED_TRACE(texture.filename().string());
        const fs::path tga = work / (texture.stem().string() + "-export.tga");
        ASSERT_TRUE(exportTga(texture, tga).ok);
        const fs::path pillowOut = work / "pillow.rgba";
        // The one-line Python script opens the export and writes its pixels as raw RGBA, top row
        // first, the same layout as the ".pillow" reference files.
        const std::string pillow = std::string("\"") + FIXTURE_PYTHON +
                                   "\" -c \"import sys; from PIL import Image; "
                                   "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1])"
                                   ".convert('RGBA').tobytes())\" \"" +
                                   tga.string() + "\" \"" + pillowOut.string() + "\"";
        ASSERT_EQ(std::system(pillow.c_str()), 0) << "Pillow cannot open the export";
        // The suffix is added to a temporary copy of the path, so source itself stays usable in
        // the next round.
        EXPECT_EQ(firstDifference(readBytes(pillowOut), readBytes(fs::path(source) += ".pillow")),
                  "");
        // ImageMagick has to open and convert the file, and its exit status is all that counts;
        // the pixels are compared through Pillow alone.
        const std::string magick =
            "convert \"" + tga.string() + "\" \"" + (work / "magick.png").string() + "\"";
        EXPECT_EQ(std::system(magick.c_str()), 0) << "ImageMagick cannot open the export";
    }
#else
    GTEST_SKIP() << "ImageMagick and Pillow run on the build machine only";
#endif
}

// --- TGA images kept as stored ----------------------------------------------

// The texture the conversion has always made of an uncompressed true-colour
// TGA: prefix bytes and the two size copies at 6 and 10, the TGA's sizes,
// bits and descriptor, its bytes from the end of the image identifier on;
// what changed is that offsets 15-26 hold a complete header (type 2).
Bytes keptTexture(const Bytes& tga, const Bytes& previous) {
    // Whatever is not set below stays zero: offsets 8, 9, 12 and 13 between the size copies, and
    // the header fields for identifier, colour map and origin.
    Bytes t(33, 0);
    // These offsets carry over from the texture that was there before. With no previous texture,
    // or one too short to reach an offset, the byte is 0.
    for (std::size_t i : {0, 1, 2, 3, 4, 5, 14})
        t[i] = i < previous.size() ? previous[i] : 0;
    // TGA bytes 12-13 hold the width and 14-15 the height; they go to offsets 6 and 10 of the
    // prefix.
    for (std::size_t i = 0; i < 2; ++i)
        t[6 + i] = tga[12 + i], t[10 + i] = tga[14 + i];
    t[17] = 2;
    // Width, height, bits and descriptor are TGA bytes 12 to 17 and land at 27 to 32, the same
    // shift of 15 as the rest of the header.
    for (std::size_t i = 0; i < 6; ++i)
        t[27 + i] = tga[12 + i];
    // The rows go bottom row first, each from left to right, as the origin
    // bits (descriptor bits 4 and 5) place them; the bits are cleared.
    t[32] = static_cast<Byte>(tga[17] & ~0x30);
    // The identifier is left out of the texture: with 7 bytes of it the pixels start at 18 + 7 =
    // 25.
    const std::size_t pixelsAt = 18u + tga[0];
    const std::size_t width = testsupport::le16(tga, 12), height = testsupport::le16(tga, 14);
    const std::size_t size = tga[16] / 8u;
    const bool topFirst = (tga[17] & 0x20) != 0, rightToLeft = (tga[17] & 0x10) != 0;
    // Room for everything after the identifier, footer included. The 24-bit case with a 7-byte
    // identifier has 45 pixel bytes and a 26-byte footer, so its texture is 33 + 71 = 104 bytes
    // long.
    t.resize(33 + tga.size() - pixelsAt);
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x)
            for (std::size_t b = 0; b < size; ++b) {
                // Looks up where the pixel for (x, y) was stored. For a top-first image 3 rows
                // high, output row 0 comes from stored row 2; for a right-to-left one 5 pixels
                // wide, column 0 comes from stored column 4.
                const std::size_t from =
                    ((topFirst ? height - 1 - y : y) * width + (rightToLeft ? width - 1 - x : x)) *
                        size +
                    b;
                t[33 + (y * width + x) * size + b] = tga[pixelsAt + from];
            }
    // Every byte after the pixels follows as it is.
    for (std::size_t i = pixelsAt + width * height * size; i < tga.size(); ++i)
        t[33 + i - pixelsAt] = tga[i];
    return t;
}

TEST(KeptAsStored, UncompressedTrueColourKeepsEveryByte) {
    struct Case {
        const char* what;
        int bits;
        Byte descriptor;
        int idLength;
        int trailing; // bytes after the pixels (a footer)
    };
    // The descriptors cover both origin bits. 0x20 comes out as 0x00, with the rows turned over;
    // 0x1F loses bit 4 and becomes 0x0F, with the columns mirrored and its low four bits kept.
    const Case cases[] = {
        {"24-bit", 24, 0x00, 0, 0},
        {"32-bit", 32, 0x08, 0, 0},
        {"32-bit top-left, alpha bits 0", 32, 0x20, 0, 0},
        {"24-bit with an identifier and a footer", 24, 0x00, 7, 26},
        {"32-bit right-to-left with a descriptor an editor would not write", 32, 0x1F, 3, 1},
    };
    // Each byte's value gives away its offset, so a byte carried over from the wrong place is
    // noticed. At 40 bytes it covers the whole header, which shows that offsets outside the kept
    // ones are not taken from it.
    const Bytes previousTexture = [] {
        Bytes p(40);
        for (std::size_t i = 0; i < p.size(); ++i)
            p[i] = static_cast<Byte>(0xC0 + i);
        return p;
    }();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes tga(18, 0);
        tga[0] = static_cast<Byte>(c.idLength);
        tga[2] = 2;
        put16(tga, 12, 5);
        put16(tga, 14, 3);
        tga[16] = static_cast<Byte>(c.bits);
        tga[17] = c.descriptor;
        // The loop runs at most 78 times and 7 is odd, so no two of the bytes are equal within an
        // image and any misplaced one shows up.
        for (int i = 0; i < c.idLength + 5 * 3 * c.bits / 8 + c.trailing; ++i)
            tga.push_back(static_cast<Byte>(i * 7 + 1));
        // Each image is converted twice, once with no earlier texture and once over an existing
        // one, because the prefix bytes depend on it.
        for (const Bytes& previous : {Bytes{}, previousTexture}) {
            TempFolder folder;
            writeBytes(folder / "in.tga", tga);
            if (!previous.empty()) writeBytes(folder / "tmptga.sst", previous);
            Imported imported;
            // The target path is also where the previous texture is read from, so its prefix has
            // to be picked up before the file is replaced.
            ASSERT_TRUE(importImage(folder / "in.tga", folder / "tmptga.sst", imported).ok);
            EXPECT_TRUE(imported.kept);
            EXPECT_EQ(readBytes(folder / "tmptga.sst"), keptTexture(tga, previous));
            const Built memory = buildTexture(tga, previous);
            EXPECT_EQ(memory.texture, keptTexture(tga, previous));
        }
    }
}

// --- What cannot be read -------------------------------------------------------

Bytes tgaHeader(int type, int width, int height, int bits, int descriptor = 0) {
    // A bare 18-byte header with no identifier and no colour map. Callers patch in other fields
    // and append pixels, or leave them out to get a file that is cut short.
    Bytes t(18, 0);
    t[2] = static_cast<Byte>(type);
    put16(t, 12, width);
    put16(t, 14, height);
    t[16] = static_cast<Byte>(bits);
    t[17] = static_cast<Byte>(descriptor);
    return t;
}

// Builds a 14-byte file header and a 40-byte info header, then pixelBytes bytes of filler. That
// count is independent of the sizes in the header, which is how the tests make files that promise
// more than they hold.
Bytes bmpHeader(int width, int height, int bits, int compression, std::size_t pixelBytes) {
    Bytes b;
    // Byte 10 is the offset of the pixels, 54, and byte 14 the info header's length, 40. An image
    // with a palette has to have the offset moved, as rle8Cut does.
    append(b, {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0});
    b.resize(54, 0);
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<std::size_t>(i)] = static_cast<Byte>(v >> (8 * i));
    };
    put32(18, static_cast<std::uint32_t>(width));
    // A negative height means the rows are stored top-down; the cast keeps it as two's complement,
    // so -4 is written as 0xFFFFFFFC.
    put32(22, static_cast<std::uint32_t>(height));
    put16(b, 26, 1);
    put16(b, 28, bits);
    put32(30, static_cast<std::uint32_t>(compression));
    b.resize(54 + pixelBytes, 0x11);
    // The file size is written last because it depends on the resize just before.
    put32(2, static_cast<std::uint32_t>(b.size()));
    return b;
}

Bytes smallPng() {
    // Four pixels with alpha values 255, 128, 0 and 255, so the image needs its alpha channel.
    const Byte rgba[] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 9, 9, 9, 255};
    return encodePng(rgba, 2, 2, 4);
}

// The bytes of a string literal, its closing NUL left out.
template <std::size_t N> Bytes bytesOf(const char (&text)[N]) {
    // The length comes from the array type, not from a search for NUL, so the zero bytes inside
    // the signatures below are kept.
    return Bytes(text, text + N - 1);
}

// Each case is imported over an existing texture. The import must fail, its message must start
// with the image's path and the expected words, and the existing texture must be left exactly as
// it was.
TEST(BrokenImages, NameWhatIsWrongAndWriteNothing) {
    struct Case {
        const char* what;
        const char* file;
        Bytes bytes;
        std::string message; // after the file's name
    };
    Bytes rleCut = tgaHeader(10, 4, 4, 24);
    // A packet byte with its top bit set repeats one pixel (low seven bits + 1) times: 0x83 gives
    // 4, 0x81 gives 2, so 4 + 4 + 2 = 10.
    append(rleCut, {0x83, 1, 2, 3, 0x83, 1, 2, 3, 0x81, 1, 2, 3}); // 10 of 16 pixels
    Bytes badIndex = tgaHeader(1, 2, 1, 8);
    badIndex[1] = 1;
    put16(badIndex, 5, 2); // two entries
    badIndex[7] = 24;
    // The first six bytes are the two 24-bit map entries, the last two the pixels' indexes: 0 is
    // in the map, 5 is past its end.
    append(badIndex, {1, 1, 1, 2, 2, 2, 0, 5});
    Bytes idPastTheEnd = tgaHeader(3, 2, 2, 8);
    // The header announces 42 bytes of identifier while 6 bytes follow it.
    idPastTheEnd[0] = 42;
    append(idPastTheEnd, {1, 2, 3, 4, 5, 6});
    Bytes noMap = tgaHeader(9, 2, 1, 8);
    append(noMap, {0x81, 0});
    Bytes pngCut = smallPng();
    // The closing IEND chunk takes 12 bytes, so cutting 20 also removes the last 8 bytes of the
    // IDAT chunk before it.
    pngCut.resize(pngCut.size() - 20);
    Bytes pngBroken = smallPng();
    // 41 is the 8-byte signature, the 25-byte header chunk and the length and type of IDAT. The
    // last 16 bytes are IDAT's checksum and IEND. Chunk lengths stay intact, so the damage is met
    // when unpacking, not when walking the chunks.
    for (std::size_t i = 41; i < pngBroken.size() - 16; ++i)
        pngBroken[i] ^= 0x5A; // inside IDAT
    Bytes pngHuge = smallPng();
    // Bytes 16 to 19 are the big-endian width in the header chunk: 0x8000 is 32768, one more than
    // a texture may have.
    pngHuge[16] = 0, pngHuge[17] = 0, pngHuge[18] = 0x80, pngHuge[19] = 0; // 32768 wide
    Bytes rle8Cut = bmpHeader(4, 2, 8, 1, 0);
    // 1024 bytes are a palette of 256 entries of 4 bytes each.
    rle8Cut.resize(54 + 1024, 0);
    // The pair 4, 1 is a run of four pixels with index 1, and 0, 0 ends the row; nothing follows
    // for the second one.
    append(rle8Cut, {4, 1, 0, 0}); // one row of two
    // The pixels now start after the palette, at 1078. That fits in 16 bits, and the upper half of
    // the field is already 0.
    put16(rle8Cut, 10, 54 + 1024);
    // Sizes in the messages follow from the headers, such as 4 x 4 pixels of 3 bytes = 48. The
    // Exif literal is split after \x18 because the E would otherwise be read as one more
    // hexadecimal digit.
    const Case cases[] = {
        {"a file shorter than a TGA header",
         "a.tga",
         {0, 0, 2, 0},
         "is too short to be a TGA image: it holds 4 bytes, its header alone needs 18."},
        {"a TGA without image data", "a.tga", tgaHeader(0, 4, 4, 24),
         "is a TGA file without image data."},
        {"an image identifier longer than the file (found by fuzzing)", "a.tga", idPastTheEnd,
         "is cut short: its image identifier ends past the end of the file."},
        {"an unknown image type", "a.tga", tgaHeader(7, 4, 4, 24),
         "is a TGA file of an unknown kind (image type 7), which cannot be converted."},
        {"a TGA too large for a texture", "a.tga", tgaHeader(2, 40000, 2, 16),
         "is too large for a texture: 40000 x 2 pixels; a texture holds at most 32767 pixels a "
         "side."},
        {"a TGA without pixels", "a.tga", tgaHeader(10, 0, 5, 24),
         "holds no picture (0 x 5 pixels)."},
        {"packed pixels cut short", "a.tga", rleCut,
         "is cut short: its packed pixels end after 10 pixels of 16."},
        {"a colour index past the colour map", "a.tga", badIndex,
         "is damaged: a pixel has the colour index 5, its colour map holds 2 entries from index "
         "0."},
        {"a colour-mapped TGA without its map", "a.tga", noMap,
         "is a run-length packed colour-mapped TGA image (8 bits per pixel) without its colour "
         "map."},
        {"uncompressed 16-bit pixels cut short", "a.tga", tgaHeader(2, 3, 3, 16),
         "is cut short: its header promises 3 x 3 pixels of 2 bytes (18 bytes), the file holds 0."},
        {"a PNG cut short", "a.png", pngCut,
         "is cut short: its \"IDAT\" chunk ends past the end of the file."},
        {"a PNG with damaged pixels", "a.png", pngBroken,
         "is damaged: its compressed pixels cannot be unpacked"},
        {"a PNG too large for a texture", "a.png", pngHuge,
         "is too large for a texture: 32768 x 2 pixels; a texture holds at most 32767 pixels a "
         "side."},
        {"a BMP cut short", "a.bmp", bmpHeader(4, 4, 24, 0, 20),
         "is cut short: its header promises 4 x 4 pixels (48 bytes), the file holds 20."},
        {"a BMP with a JPEG inside", "a.bmp", bmpHeader(4, 4, 24, 4, 64),
         "is a BMP file that holds a JPEG picture, which cannot be converted."},
        {"a top-down packed BMP", "a.bmp", bmpHeader(4, -4, 8, 1, 1100),
         "is damaged: a packed BMP image cannot be stored top-down."},
        {"RLE8 pixels cut short", "a.bmp", rle8Cut,
         "is cut short: its packed pixels end in row 2 of 2."},
        {"a BMP too wide", "a.bmp", bmpHeader(50000, 1, 24, 0, 150000),
         "is too large for a texture: 50000 x 1 pixels; a texture holds at most 32767 pixels a "
         "side."},
        // Images of other kinds, named by their signatures whatever their names.
        {"a JPEG", "a.jpg", bytesOf("\xFF\xD8\xFF\xE0\0\x10JFIF\0\1\1\0\0\1\0\1\0\0"),
         "is a JPEG image; the studio reads TGA, PNG and BMP."},
        {"a JPEG renamed .png", "a.png",
         bytesOf("\xFF\xD8\xFF\xE1\0\x18"
                 "Exif\0\0MM\0*\0\0\0\x08"),
         "is a JPEG image; the studio reads TGA, PNG and BMP."},
        {"a GIF", "a.tga", bytesOf("GIF89a\4\0\4\0\x80\0\0\0\0\0\xFF\xFF\xFF!"),
         "is a GIF image; the studio reads TGA, PNG and BMP."},
        {"a WebP", "a.tga", bytesOf("RIFF\x24\0\0\0WEBPVP8L\x18\0\0\0\x2F\3\xC0\0"),
         "is a WebP image; the studio reads TGA, PNG and BMP."},
        {"a Photoshop image", "a.psd", bytesOf("8BPS\0\1\0\0\0\0\0\0\0\3\0\0\0\4"),
         "is a Photoshop image (PSD); the studio reads TGA, PNG and BMP."},
        {"a little-endian TIFF", "a.tif", bytesOf("II*\0\x08\0\0\0\x0E\0\0\1\3\0\1\0\0\0\4"),
         "is a TIFF image; the studio reads TGA, PNG and BMP."},
        {"a big-endian TIFF", "a.tif", bytesOf("MM\0*\0\0\0\x08\0\x0E\1\0\0\3\0\0\0\1\0\4"),
         "is a TIFF image; the studio reads TGA, PNG and BMP."},
        {"an icon", "a.ico", bytesOf("\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0\x68\4\0\0\x16\0"),
         "is a Windows icon (ICO); the studio reads TGA, PNG and BMP."},
        {"a DDS texture", "a.sst", bytesOf("DDS \x7C\0\0\0\7\x10\0\0\4\0\0\0\4\0\0\0"),
         "is a DirectDraw surface (DDS); the studio reads TGA, PNG and BMP."},
        {"a PCX image", "a.tga", bytesOf("\x0A\5\1\x08\0\0\0\0\3\0\3\0\x48\0\x48\0\0\0\0"),
         "is a PCX image; the studio reads TGA, PNG and BMP."},
        {"a QOI image", "a.tga", bytesOf("qoif\0\0\0\4\0\0\0\4\4\0\xFE\x10\x20\x30\0"),
         "is a QOI image; the studio reads TGA, PNG and BMP."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const fs::path image = folder / c.file;
        writeBytes(image, c.bytes);
        // Stands for the user's earlier texture, which a failed import must not touch.
        const Bytes before = {1, 2, 3};
        writeBytes(folder / "tmptga.sst", before);
        Imported imported;
        const files::Status s = importImage(image, folder / "tmptga.sst", imported);
        EXPECT_FALSE(s.ok);
        const std::string name = files::displayPath(image) + " ";
        EXPECT_EQ(s.message.substr(0, name.size()), name);
        // Just the beginning is compared, so an entry may leave out what follows, as the one for
        // damaged PNG pixels does.
        EXPECT_EQ(s.message.substr(name.size(), c.message.size()), c.message) << s.message;
        EXPECT_EQ(readBytes(folder / "tmptga.sst"), before);
    }
}

// Empty "IDAT" chunks are legal; stb_image would copy them from a null
// pointer (found by fuzzing), so they are dropped before it reads the file.
TEST(PngImport, EmptyDataChunksAreSkipped) {
    const Bytes png = smallPng();
    // A chunk of length 0: four length bytes, the type, no data, and the checksum, which covers
    // the type alone.
    const Bytes emptyIdat = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    Bytes withEmpty(png.begin(), png.begin() + 33); // signature and header chunk
    withEmpty.insert(withEmpty.end(), emptyIdat.begin(), emptyIdat.end());
    withEmpty.insert(withEmpty.end(), png.begin() + 33, png.end());
    const Decoded d = readPng(withEmpty.data(), withEmpty.size());
    ASSERT_TRUE(d.ok) << d.problem;
    EXPECT_EQ(d.picture.rgba, readPng(png.data(), png.size()).picture.rgba);

    // Here the empty chunk is the only IDAT. Once it is dropped no pixel data is left, and the
    // reader must say so in its own words.
    Bytes onlyEmpty(png.begin(), png.begin() + 33);
    onlyEmpty.insert(onlyEmpty.end(), emptyIdat.begin(), emptyIdat.end());
    const Bytes iend = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    onlyEmpty.insert(onlyEmpty.end(), iend.begin(), iend.end());
    EXPECT_EQ(readPng(onlyEmpty.data(), onlyEmpty.size()).problem,
              "is cut short: it holds no compressed pixels.");
}

TEST(BrokenImages, ALimitOnPixelsRefusesBeforeReservingMemory) {
    // A tiny packed TGA that claims 30000 x 30000 pixels: refused by the
    // least length its packets need, before anything is reserved.
    Bytes tga = tgaHeader(10, 30000, 30000, 32);
    // 0xFF repeats a pixel 128 times in 5 bytes. 900,000,000 pixels need at least 7,031,250 such
    // packets, about 35 million bytes, and 5 are here. Each side is under 32767, so the limit on
    // sides does not answer first.
    append(tga, {0xFF, 1, 2, 3, 4});
    const Built built = buildTexture(tga, {});
    EXPECT_FALSE(built.ok);
    EXPECT_NE(built.problem.find("is cut short"), std::string::npos) << built.problem;
    // A caller's own limit.
    Limits small;
    small.maxPixels = 100;
    // 11 x 10 = 110 pixels exceed the limit of 100. The file holds no pixels at all, so the
    // expected message also shows that the limit is checked before the length.
    const Decoded d = readTga(tgaHeader(2, 11, 10, 24).data(), 18, small);
    EXPECT_EQ(d.problem, "is too large to convert here: 11 x 10 pixels.");
}

// --- Exports -----------------------------------------------------------------

TEST(TgaHeaderOfExports, ValidHeadersStayAndOthersAreMadeValid) {
    struct Case {
        const char* what;
        std::initializer_list<int> header; // bytes 0-2, 16, 17 (the rest as given below)
        int mapByte;                       // bytes 3-7
        std::initializer_list<int> want;   // bytes 0-2, 16, 17 afterwards
        bool changed;
    };
    // In the last case 0xE8 carries alpha bits 8, the top-left origin 0x20 and the interleave bits
    // 0xC0. On 24 bits just the origin survives, giving 0x20, while 32-bit headers keep their 0x28
    // or 0x08.
    const Case cases[] = {
        {"a 24-bit texture", {0, 0, 2, 24, 0x00}, 0, {0, 0, 2, 24, 0x00}, false},
        {"a 32-bit texture, top-left", {0, 0, 2, 32, 0x28}, 0, {0, 0, 2, 32, 0x28}, false},
        {"a 32-bit texture without alpha bits", {0, 0, 2, 32, 0x00}, 0, {0, 0, 2, 32, 0x00}, false},
        {"image type 0 (a texture the studio built)", {0, 0, 0, 32, 8}, 0, {0, 0, 2, 32, 8}, true},
        {"an identifier length", {9, 0, 2, 24, 0}, 0, {0, 0, 2, 24, 0}, true},
        {"a colour map", {0, 1, 1, 24, 0}, 0x33, {0, 0, 2, 24, 0}, true},
        {"run-length packed", {0, 0, 10, 32, 8}, 0, {0, 0, 2, 32, 8}, true},
        {"16 bits, shown as 24", {0, 0, 2, 16, 1}, 0, {0, 0, 2, 24, 0}, true},
        {"alpha bits on 24 bits, top-left, interleaved",
         {0, 0, 2, 24, 0xE8},
         0,
         {0, 0, 2, 24, 0x20},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Byte h[18];
        // Every byte starts with a value of its own, so the checks on bytes 8 to 15 would notice
        // one that was moved or cleared.
        for (int i = 0; i < 18; ++i)
            h[i] = static_cast<Byte>(0x40 + i);
        const int at[] = {0, 1, 2, 16, 17};
        int k = 0;
        // k steps through at, so each list in the table must have exactly five values.
        for (int v : c.header)
            h[at[k++]] = static_cast<Byte>(v);
        // A header that is to stay unchanged needs its colour map fields at 0; the others get
        // mapByte, which the repair must clear.
        for (int i = 3; i < 8; ++i)
            h[i] = static_cast<Byte>(c.changed ? c.mapByte : 0);
        Byte before[18];
        std::copy_n(h, 18, before);
        // The result tells whether anything had to be altered, and must be false for a header that
        // was already valid.
        EXPECT_EQ(repairTgaHeader(h), c.changed);
        k = 0;
        for (int v : c.want)
            EXPECT_EQ(h[at[k++]], v);
        for (int i = 3; i < 8; ++i)
            EXPECT_EQ(h[i], c.changed ? 0 : before[i]);
        for (int i = 8; i < 16; ++i) // origin and size untouched
            EXPECT_EQ(h[i], before[i]);
    }
}

TEST(PngExport, TheWrittenImageReadsBackAsTheTextureShowsIt) {
    TempFolder folder;
    // 3 x 2 pixels, bottom row first: 32-bit with alpha, and 24-bit.
    const Bytes pixels32 = testsupport::numberedPixels32(6, [](int n) { return n * 40; });
    Bytes pixels24;
    for (int n = 0; n < 6; ++n)
        append(pixels24, {n * 3, n * 5, n * 7});
    // Both depths go through the same files, so the second round also exports over an existing
    // PNG.
    for (const auto& [bits, pixels] : {std::pair{32, pixels32}, std::pair{24, pixels24}}) {
        SCOPED_TRACE(bits);
        const Bytes texture = testsupport::makeTexture(3, 2, bits, pixels, bits == 32 ? 8 : 0);
        writeBytes(folder / "t.sst", texture);
        ASSERT_TRUE(exportPng(folder / "t.sst", folder / "t.png").ok);
        const Bytes png = readBytes(folder / "t.png");
        // The signature takes 8 bytes, the chunk's length and type 8, width and height 8 and the
        // bit depth 1, which puts the colour type at 25.
        EXPECT_EQ(png[25], bits == 32 ? 6 : 2); // colour type: with or without alpha
        const Decoded back = readPng(png.data(), png.size());
        ASSERT_TRUE(back.ok) << back.problem;
        // pictureOfTexture turns the bottom-up BGR rows into top-down RGBA, the order readPng
        // gives.
        EXPECT_EQ(Bytes(back.picture.rgba.begin(), back.picture.rgba.end()),
                  pictureOfTexture(texture));
    }
    // Exporting a texture onto itself must be refused, or the PNG would replace its own source.
    EXPECT_FALSE(exportPng(folder / "t.sst", folder / "t.sst").ok);
    writeBytes(folder / "packed.sst", {'P', 'K', '0', '1', 0, 0});
    EXPECT_FALSE(exportPng(folder / "packed.sst", folder / "p.png").ok);
    // A refused export must not leave a file behind.
    EXPECT_FALSE(fs::exists(folder / "p.png"));
}

// The streaming PNG writer on pictures that take each part of its encoder:
// incompressible noise (stored as literals, many IDAT chunks), long runs
// (the longest matches, reaching back across the window's moves), a single
// pixel and a column of one pixel a row. A real reader (stb_image) must give
// back every byte.
TEST(PngWriter, PicturesOfEveryShapeReadBackExactly) {
    struct Case {
        const char* what;
        int width, height, channels;
        // Gives the value of channel i of the pixel at (x, y).
        std::function<Byte(std::size_t i, std::size_t x, std::size_t y)> byte;
        int leastChunks; // IDAT chunks at least
    };
    std::uint32_t seed = 12345;
    // The seed is captured by reference, so each call moves it on, also through the copy kept in
    // the table. The fixed start makes the noise the same in every run.
    const auto noise = [&seed](std::size_t, std::size_t, std::size_t) {
        seed = seed * 1103515245u + 12345u;
        // Bits 23 to 30 are taken because the low bits of such a generator repeat after short
        // periods.
        return static_cast<Byte>(seed >> 23);
    };
    // The noise picture has 700 * 400 * 4 = 1,120,000 bytes that hardly shrink, so its data has to
    // spread over several chunks; the others need just one.
    const Case cases[] = {
        {"noise with alpha", 700, 400, 4, noise, 4},
        {"bands and runs", 1500, 300, 3,
         [](std::size_t i, std::size_t x, std::size_t y) {
             return static_cast<Byte>((x / 300) * 50 + (y / 7) % 3 + (i % 3));
         },
         1},
        {"one pixel", 1, 1, 4,
         [](std::size_t i, std::size_t, std::size_t) { return Byte(i * 60 + 7); }, 1},
        {"a column", 1, 3000, 3,
         [](std::size_t i, std::size_t, std::size_t y) { return static_cast<Byte>(y * 3 + i); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes pixels;
        // Rows, then pixels, then channels: the packed order encodePng reads, without padding
        // between rows.
        for (std::size_t y = 0; y < static_cast<std::size_t>(c.height); ++y)
            for (std::size_t x = 0; x < static_cast<std::size_t>(c.width); ++x)
                for (std::size_t i = 0; i < static_cast<std::size_t>(c.channels); ++i)
                    pixels.push_back(c.byte(i, x, y));
        const Bytes png = encodePng(pixels.data(), c.width, c.height, c.channels);
        ASSERT_FALSE(png.empty());
        int chunks = 0;
        // Starts after the signature and steps from chunk to chunk: length, type and checksum take
        // 12 bytes besides the data. The header chunk holds 13 bytes, so the next one starts at 8
        // + 25 = 33.
        for (std::size_t at = 8; at + 8 <= png.size(); at += 12 + be32(&png[at]))
            chunks += std::memcmp(&png[at + 4], "IDAT", 4) == 0;
        EXPECT_GE(chunks, c.leastChunks);
        const Decoded back = readPng(png.data(), png.size());
        ASSERT_TRUE(back.ok) << back.problem;
        ASSERT_EQ(back.picture.width, c.width);
        ASSERT_EQ(back.picture.height, c.height);
        // p walks the source by its own channel count and i the decoded picture by 4, so with
        // three channels the third pixel is at p = 6 and i = 8. The missing alpha must read back
        // as 255.
        for (std::size_t p = 0, i = 0; p < pixels.size();
             p += static_cast<std::size_t>(c.channels), i += 4)
            for (std::size_t k = 0; k < 4; ++k) {
                const Byte want = k < static_cast<std::size_t>(c.channels) ? pixels[p + k] : 255;
                if (back.picture.rgba[i + k] != want) {
                    // FAIL leaves the test at the first wrong byte, which avoids a message for
                    // every byte after it.
                    FAIL() << "byte " << k << " of pixel " << p / c.channels << ": "
                           << int(back.picture.rgba[i + k]) << " instead of " << int(want);
                }
            }
    }
}

// The value moves to the top of the byte and its leading bits fill the rest: 10000 becomes 10000
// followed by 100, which is 132. This way 0 stays 0 and the largest value of any tested width
// reaches 255, which a plain shift would miss (31 << 3 is 248).
TEST(Widening, RepeatsTheTopBits) {
    EXPECT_EQ(widen(0, 5), 0);
    EXPECT_EQ(widen(31, 5), 255);
    EXPECT_EQ(widen(0b10000, 5), 0b10000100);
    EXPECT_EQ(widen(63, 6), 255);
    EXPECT_EQ(widen(0b100000, 6), 0b10000010);
    EXPECT_EQ(widen(1, 1), 255);
    EXPECT_EQ(widen(0b101, 3), 0b10110110);
    EXPECT_EQ(widen(0x3FF, 10), 255);
}

} // namespace
} // namespace quillmere::texture::image
