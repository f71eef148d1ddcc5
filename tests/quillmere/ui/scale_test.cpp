// The Textures panel's preview on a screen scaled to 200 %: this executable
// runs its windows at that scale (set before the application starts), as a
// player's high-density screen does.

#include "qt_app.h"
#include "ui/pictureview.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>

using namespace quillmere;

namespace {

const bool scaled = [] {
    qputenv("QT_SCALE_FACTOR", "2");
    return true;
}();

} // namespace

QUILLMERE_QT_APP();

// Each texture pixel is shown as a block of 2 x 2 screen pixels: what the
// view paints equals a plain enlargement of the picture, without a single
// blended pixel.
TEST(PreviewScale, EachPixelIsEnlargedWithoutBlending) {
    ASSERT_TRUE(scaled);
    QImage picture(128, 128, QImage::Format_RGB32);
    std::uint32_t seed = 7;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            picture.setPixel(x, y, qRgb(seed >> 24, (seed >> 16) & 0xFF, (x * 2) & 0xFF));
        }
    PictureView view;
    view.resize(400, 400);
    view.setImage(picture);
    view.show();
    const QImage painted = view.widget()->grab().toImage();
    ASSERT_EQ(painted.devicePixelRatio(), 2.0);
    ASSERT_EQ(painted.size(), picture.size() * 2);
    int differing = 0;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x)
            differing += painted.pixel(x, y) != picture.pixel(x / 2, y / 2);
    EXPECT_EQ(differing, 0) << "of " << painted.width() * painted.height() << " pixels";
}

// The enlargement itself at other scales: every screen pixel is one of the
// picture's pixels, the one it covers.
TEST(PreviewScale, EnlargedPixelsAreBlocksOfTheirPixel) {
    QImage picture(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            picture.setPixel(x, y, qRgb(50 * x, 80 * y, 7));
    for (qreal scale : {1.0, 1.5, 2.0, 3.0}) {
        const QImage big = enlargedPixels(picture, scale);
        EXPECT_EQ(big.devicePixelRatio(), scale);
        ASSERT_EQ(big.width(), qRound(5 * scale));
        for (int y = 0; y < big.height(); ++y)
            for (int x = 0; x < big.width(); ++x)
                EXPECT_EQ(big.pixel(x, y),
                          picture.pixel(static_cast<int>(x / scale), static_cast<int>(y / scale)))
                    << scale << " at " << x << "," << y;
    }
}
