#pragma once
// Windows that fit the screen they open on, at any scaling: a window gets
// the size it was designed for, or on a screen with less room the room
// there is (its contents scroll where they need more), and it opens wholly
// on that screen.

#include <QSize>

class QWidget;

namespace quillmere {

// Sizes and places the top-level `window`: `design` (in the window's own,
// scaled pixels) where the screen's free area holds it with the window's
// frame, else that area less the frame; centred on the screen of `beside`
// (the window it opens from), or on the screen it is on.
void fitToScreen(QWidget* window, QSize design, const QWidget* beside = nullptr);

} // namespace quillmere
