#pragma once
// The picture view of the Textures panel: shows a picture at its own size
// from the top-left corner, and scrolls when it is larger than the view. On
// a screen scaled above 100 % each texture pixel is enlarged as a block of
// whole screen pixels, never smoothed, so that the pixels a modder edits are
// the ones on screen.

#include <QImage>
#include <QScrollArea>

namespace quillmere {

// Paints its picture enlarged pixel by pixel to the screen's scale.
class PictureCanvas : public QWidget {
    Q_OBJECT
  public:
    explicit PictureCanvas(QWidget* parent = nullptr);
    void setImage(const QImage& image);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage image_;  // at its own size
    QImage scaled_; // enlarged for the scale it was last painted at
    qreal scaledFor_ = 0;
};

// The picture `image` enlarged for a screen scale of `scale` (1.5 for
// 150 %): each pixel becomes a block of screen pixels, never a blend.
QImage enlargedPixels(const QImage& image, qreal scale);

class PictureView : public QScrollArea {
    Q_OBJECT
  public:
    explicit PictureView(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    void clear();
    const QImage& image() const { return image_; }

  private:
    PictureCanvas* canvas_;
    QImage image_; // the picture shown; null when the view is empty
};

} // namespace quillmere
