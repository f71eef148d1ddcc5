#pragma once
// The picture view of the Textures panel: shows a picture at its own size
// from the top-left corner, and scrolls when it is larger than the view.

#include <QImage>
#include <QScrollArea>

class QLabel;

namespace quillmere {

class PictureView : public QScrollArea {
    Q_OBJECT
  public:
    explicit PictureView(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    void clear();
    const QImage& image() const { return image_; }

  private:
    QLabel* canvas_;
    QImage image_; // the picture shown; null when the view is empty
};

} // namespace quillmere
