// The bytes the studio writes, read back by independent readers: Qt's BMP
// and TGA readers, and a TGA image written by ImageMagick converted in.

#include "qt_app.h"
#include "texture/image/imageexport.h"
#include "texture/image/imageimport.h"
#include "texture/texture.h"
#include "texture/thumbnail.h"
#include "texture_fixtures.h"

#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>

#include <functional>
#include <string>

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::testsupport;
using texture::View;

QUILLMERE_QT_APP();

namespace {

// 5 x 3 pixels, stored bottom row first (descriptor 8): pixel n has blue
// 10n, green 200 - 10n, red 7n, alpha 255 for even n and 60 + n otherwise.
constexpr int kW = 5, kH = 3;
int alphaOf(int n) {
    return n % 2 == 0 ? 255 : 60 + n;
}
Bytes samplePixels() {
    Bytes p;
    for (int n = 0; n < kW * kH; ++n)
        append(p, {10 * n, 200 - 10 * n, 7 * n, alphaOf(n)});
    return p;
}

QImage fromBytes(const Bytes& bytes, const char* format) {
    return QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), format);
}

QString findImageMagick() {
    for (const char* name : {"convert-im6.q16", "magick", "convert"}) {
        const QString path = QStandardPaths::findExecutable(QLatin1String(name));
        if (!path.isEmpty()) return path;
    }
    return {};
}

} // namespace

TEST(Interop, QtReadsThePreviewBitmapOfEachView) {
    const Bytes tex = makeTexture(kW, kH, 32, samplePixels());
    for (View view : {View::Picture, View::MaskedPicture, View::AlphaMask}) {
        const QImage image = fromBytes(texture::buildPreview(tex, view).bitmap, "BMP");
        ASSERT_EQ(image.size(), QSize(kW, kH));
        for (int n = 0; n < kW * kH; ++n) {
            const int storedRow = n / kW, x = n % kW;
            const int a = alphaOf(n);
            QRgb expected = qRgb(7 * n, 200 - 10 * n, 10 * n);
            if (view == View::MaskedPicture && a != 255) expected = qRgb(0, 255, 0);
            if (view == View::AlphaMask) expected = qRgb(a, a, a);
            // Rows go to the bitmap in stored order, and a bitmap is bottom-up.
            EXPECT_EQ(image.pixel(x, kH - 1 - storedRow), expected)
                << "view " << static_cast<int>(view) << ", pixel " << n;
        }
    }
}

TEST(Interop, QtReadsTheExportedTga) {
#ifdef _WIN32
    // The static Qt of the Windows build carries no TGA reader (an optional module).
    if (!QImageReader::supportedImageFormats().contains("tga"))
        GTEST_SKIP() << "this Qt has no TGA reader";
#endif
    TempFolder dir;
    // Qt's reader takes only TGA files that end in the 26-byte TGA 2.0
    // footer; a texture carries such a footer when its image had one.
    Bytes image = samplePixels();
    const std::string footer("\0\0\0\0\0\0\0\0TRUEVISION-XFILE.\0", 26);
    image.insert(image.end(), footer.begin(), footer.end());
    writeBytes(dir / "t.sst", makeTexture(kW, kH, 32, image));
    ASSERT_TRUE(texture::exportTga(dir / "t.sst", dir / "t.tga"));
    const QImage read = fromBytes(readBytes(dir / "t.tga"), "TGA");
    ASSERT_EQ(read.size(), QSize(kW, kH));
    for (int n = 0; n < kW * kH; ++n)
        EXPECT_EQ(read.pixel(n % kW, kH - 1 - n / kW),
                  qRgba(7 * n, 200 - 10 * n, 10 * n, alphaOf(n)))
            << "pixel " << n;
}

TEST(Interop, ATgaWrittenByImageMagickConvertsAndPreviews) {
    const QString magick = findImageMagick();
    if (magick.isEmpty()) GTEST_SKIP() << "ImageMagick is not installed";
    TempFolder dir;
    // Qt cannot write TGA; it writes a PNG that ImageMagick turns into a TGA.
    QImage source(4, 3, QImage::Format_ARGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            source.setPixel(x, y, qRgba(40 * x + 20, 60 * y + 30, 90, x == 3 ? 100 : 255));
    const QString png = QString::fromStdString((dir / "in.png").string());
    const QString tga = QString::fromStdString((dir / "in.tga").string());
    ASSERT_TRUE(source.save(png, "PNG"));
    ASSERT_EQ(QProcess::execute(magick, {png, tga}), 0);

    texture::image::Imported imported;
    ASSERT_TRUE(texture::image::importImage(dir / "in.tga", dir / "tmptga.sst", imported));
    const Bytes tex = readBytes(dir / "tmptga.sst");
    EXPECT_EQ(texture::readHeader(tex.data(), tex.size()).bitsPerPixel, 32);
    // The preview keeps the TGA's stored row order, and which row a writer
    // stores first is its own affair (this ImageMagick stores the top row
    // first); the rows must match the source one to one in either order.
    for (View view : {View::Picture, View::MaskedPicture}) {
        const QImage image = fromBytes(texture::buildPreview(tex, view).bitmap, "BMP");
        ASSERT_EQ(image.size(), source.size());
        const bool flipped = qGreen(image.pixel(0, 0)) != qGreen(source.pixel(0, 0));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                const QRgb s = source.pixel(x, y);
                const QRgb expected = (view == View::MaskedPicture && x == 3)
                                          ? qRgb(0, 255, 0)
                                          : qRgb(qRed(s), qGreen(s), qBlue(s));
                EXPECT_EQ(image.pixel(x, flipped ? 2 - y : y), expected) << x << "," << y;
            }
    }
}

// --- One picture per texture ---------------------------------------------------

namespace {

// A 3 x 2 picture, top row first, every pixel its own colour and alpha.
constexpr int kPw = 3, kPh = 2;
QRgb pictureAt(int x, int y) {
    const int n = x + kPw * y;
    return qRgba(40 * x + 10, 100 * y + 20, 30 * n + 5, 250 - 40 * n);
}

// The pixels of that picture stored as the origin bits say: bit 5 set, the
// top row first; bit 4 set, each row from the right. Blue, green, red
// (alpha); then the TGA 2.0 footer Qt's reader needs.
Bytes storedPixels(Byte origin, int bits) {
    Bytes p;
    for (int s = 0; s < kPh; ++s)
        for (int i = 0; i < kPw; ++i) {
            const int y = (origin & 0x20) ? s : kPh - 1 - s;
            const int x = (origin & 0x10) ? kPw - 1 - i : i;
            const QRgb c = pictureAt(x, y);
            append(p, {qBlue(c), qGreen(c), qRed(c)});
            if (bits == 32) p.push_back(static_cast<Byte>(qAlpha(c)));
        }
    const std::string footer("\0\0\0\0\0\0\0\0TRUEVISION-XFILE.\0", 26);
    p.insert(p.end(), footer.begin(), footer.end());
    return p;
}

QRgb expectedOf(int x, int y, bool alpha) {
    const QRgb c = pictureAt(x, y);
    return alpha ? c : qRgb(qRed(c), qGreen(c), qBlue(c));
}

bool hasTgaReader() {
    return QImageReader::supportedImageFormats().contains("tga");
}

} // namespace

TEST(Interop, EveryViewShowsATextureAsItsOriginBitsSay) {
    TempFolder dir;
    struct View {
        const char* name;
        bool alpha; // the view keeps the alpha channel
        std::function<QImage(const std::filesystem::path&)> picture;
    };
    const View views[] = {
        {"preview bitmap in memory", false,
         [](const std::filesystem::path& t) {
             return fromBytes(texture::buildPreview(readBytes(t), texture::View::Picture).bitmap,
                              "BMP");
         }},
        {"preview bitmap of the Textures panel", false,
         [](const std::filesystem::path& t) {
             Bytes bitmap;
             if (!texture::previewFileInto(t, texture::View::Picture, bitmap)) return QImage();
             return fromBytes(bitmap, "BMP");
         }},
        {"--preview-bmp file", false,
         [&](const std::filesystem::path& t) {
             if (!texture::writePreviewFile(t, dir / "p.bmp", texture::View::Picture))
                 return QImage();
             return fromBytes(readBytes(dir / "p.bmp"), "BMP");
         }},
        {"browser thumbnail", true,
         [](const std::filesystem::path& t) {
             const texture::Thumbnail th = texture::makeThumbnail(t, 128);
             return QImage(th.rgba.data(), th.pictureWidth, th.pictureHeight, th.pictureWidth * 4,
                           QImage::Format_RGBA8888)
                 .copy();
         }},
        {"PNG export", true,
         [&](const std::filesystem::path& t) {
             if (!texture::image::exportPng(t, dir / "e.png")) return QImage();
             return fromBytes(readBytes(dir / "e.png"), "PNG");
         }},
        {"TGA export", true,
         [&](const std::filesystem::path& t) {
             if (!hasTgaReader() || !texture::exportTga(t, dir / "e.tga")) return QImage();
             return fromBytes(readBytes(dir / "e.tga"), "TGA");
         }},
    };
    for (Byte origin : {0x00, 0x10, 0x20, 0x30})
        for (int bits : {24, 32}) {
            const Byte descriptor = static_cast<Byte>(origin | (bits == 32 ? 8 : 0));
            writeBytes(dir / "t.sst",
                       makeTexture(kPw, kPh, bits, storedPixels(origin, bits), descriptor));
            for (const View& view : views) {
                SCOPED_TRACE(std::string(view.name) + ", origin bits " + std::to_string(origin) +
                             ", " + std::to_string(bits) + " bits");
                if (std::string(view.name) == "TGA export" && !hasTgaReader()) continue;
                const QImage image =
                    view.picture(dir / "t.sst").convertToFormat(QImage::Format_ARGB32);
                ASSERT_EQ(image.size(), QSize(kPw, kPh));
                for (int y = 0; y < kPh; ++y)
                    for (int x = 0; x < kPw; ++x) {
                        const QRgb got = image.pixel(x, y);
                        const bool alpha = view.alpha && bits == 32;
                        EXPECT_EQ(alpha ? got : got | 0xFF000000u, expectedOf(x, y, alpha))
                            << "pixel " << x << "," << y;
                    }
            }
        }
}

TEST(Interop, ATgaOfEveryOriginBecomesATextureTheRightWayRound) {
    TempFolder dir;
    for (Byte origin : {0x00, 0x10, 0x20, 0x30})
        for (int bits : {24, 32}) {
            SCOPED_TRACE("origin bits " + std::to_string(origin) + ", " + std::to_string(bits) +
                         " bits");
            // The image holds pictureAt() stored as its origin bits say (Qt's
            // reader ignores bit 4, so the picture itself is the oracle).
            writeBytes(dir / "in.tga",
                       makeTga(kPw, kPh, bits, static_cast<Byte>(origin | (bits == 32 ? 8 : 0)),
                               storedPixels(origin, bits)));
            texture::image::Imported imported;
            ASSERT_TRUE(texture::image::importImage(dir / "in.tga", dir / "t.sst", imported));
            EXPECT_EQ(imported.turned, origin != 0);
            const Bytes tex = readBytes(dir / "t.sst");
            // Laid out as the game's textures are: origin bits clear.
            EXPECT_EQ(tex[32] & 0x30, 0);
            const QImage preview =
                fromBytes(texture::buildPreview(tex, texture::View::Picture).bitmap, "BMP");
            ASSERT_EQ(preview.size(), QSize(kPw, kPh));
            for (int y = 0; y < kPh; ++y)
                for (int x = 0; x < kPw; ++x)
                    EXPECT_EQ(preview.pixel(x, y), expectedOf(x, y, false))
                        << "pixel " << x << "," << y;
        }
}
