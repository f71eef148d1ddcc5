#pragma once
// The map tool's decorative pictures, drawn in code so the program carries
// no image files: the frame's backdrop, the two pictures of the main
// window, the Quick Name Map picture button and the window icon.

#include <QIcon>
#include <QPixmap>

namespace seedwright::artwork {

QPixmap frameBackdrop();    // 800 x 590: a chart on dark slate, for the frame's workspace
QPixmap chartPicture();     // 520 x 357: an island chart with a compass rose (Image2)
QPixmap landscapePicture(); // 800 x 438: hills, a keep and banners at dusk (Image1)
QPixmap quickNameBadge();   // 100 x 44: the Quick Name Map button (Image5)
QIcon windowIcon();         // a sprouting seed on a map pin

} // namespace seedwright::artwork
