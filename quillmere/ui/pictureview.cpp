/*
 * Shows a picture unscaled on a label inside a scroll area, keeping the image beside the label's
 * pixmap so that callers can read it back.
 */
#include "ui/pictureview.h"

#include <QLabel>
#include <QPixmap>

namespace quillmere {

PictureView::PictureView(QWidget* parent) : QScrollArea(parent), canvas_(new QLabel) {
    canvas_->setObjectName(QStringLiteral("Pi_Canvas"));
    canvas_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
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
    canvas_->setPixmap(QPixmap::fromImage(image));
    // The scroll area does not resize its widget, so the scroll range follows this size.
    canvas_->resize(image.size());
}

void PictureView::clear() {
    image_ = QImage();
    canvas_->setPixmap(QPixmap());
    canvas_->resize(0, 0);
}

} // namespace quillmere
