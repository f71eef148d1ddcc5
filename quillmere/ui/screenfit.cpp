#include "ui/screenfit.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace quillmere {

namespace {

// The frame a window system draws around a window (title bar and borders)
// before the window is shown and its own frame is known.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 40;

} // namespace

void fitToScreen(QWidget* window, QSize design, const QWidget* beside) {
    QScreen* screen = beside != nullptr ? beside->screen() : window->screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        window->resize(design);
        return;
    }
    const QRect room = screen->availableGeometry();
    QSize frame(kFrameWidth, kFrameHeight);
    if (window->isVisible()) frame = window->frameGeometry().size() - window->geometry().size();
    const QSize size = design.boundedTo(room.size() - frame).expandedTo(QSize(1, 1));
    window->resize(size);
    QRect placed(QPoint(0, 0), size + frame);
    const QRect around = beside != nullptr ? beside->frameGeometry() : room;
    placed.moveCenter(around.center());
    // Wholly on the screen: the title bar first.
    if (placed.right() > room.right()) placed.moveRight(room.right());
    if (placed.bottom() > room.bottom()) placed.moveBottom(room.bottom());
    if (placed.left() < room.left()) placed.moveLeft(room.left());
    if (placed.top() < room.top()) placed.moveTop(room.top());
    window->move(placed.topLeft());
}

} // namespace quillmere
