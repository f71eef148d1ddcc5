/*
 * Paints a picture from a cached copy enlarged for the screen's scale. The view hands each image
 * to its canvas, whose own size sets how far the view scrolls; the enlarged copy is built at the
 * next paint.
 */
#include "ui/pictureview.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace quillmere {

QImage enlargedPixels(const QImage& image, qreal scale) {
    if (image.isNull() || scale <= 1.0) return image;
    // Rounded to whole pixels: 5 pixels at 1.5 make 7.5, so 8.
    const QSize size(static_cast<int>(std::lround(image.width() * scale)),
                     static_cast<int>(std::lround(image.height() * scale)));
    QImage out = image.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // With this ratio, 150 pixels at 1.5 cover 100 logical units, matching the canvas's size.
    out.setDevicePixelRatio(scale);
    return out;
}

PictureCanvas::PictureCanvas(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Pi_Canvas"));
}

void PictureCanvas::setImage(const QImage& image) {
    image_ = image;
    scaled_ = QImage();
    // No screen has scale 0, so the next paint must enlarge the new picture.
    scaledFor_ = 0;
    resize(image.size());
    update();
}

void PictureCanvas::paintEvent(QPaintEvent* event) {
    if (image_.isNull()) return;
    QPainter painter(this);
    const qreal scale = painter.device()->devicePixelRatioF();
    if (scale != scaledFor_) {
        scaled_ = enlargedPixels(image_, scale);
        scaledFor_ = scale;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setClipRect(event->rect());
    painter.drawImage(QPointF(0, 0), scaled_);
}

PictureView::PictureView(QWidget* parent) : QScrollArea(parent), canvas_(new PictureCanvas) {
    // The scroll area owns the canvas from here on.
    setWidget(canvas_);
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    clear();
}

void PictureView::setImage(const QImage& image) {
    image_ = image;
    if (image.isNull()) {
        clear();
        return;
    }
    canvas_->setImage(image);
}

void PictureView::clear() {
    image_ = QImage();
    canvas_->setImage(QImage());
}

} // namespace quillmere
