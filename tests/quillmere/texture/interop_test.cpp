// The bytes the studio writes, read back by independent readers: Qt's BMP
// and TGA readers, and a TGA image written by ImageMagick converted in.

#include "qt_app.h"
#include "texture/image/imageimport.h"
#include "texture/texture.h"
#include "texture_fixtures.h"

#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>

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
