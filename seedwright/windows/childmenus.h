#pragma once
// A child window of the frame that brings menus of its own. While it is the
// active child, its menus take the place of the frame's in the menu bar.

#include <QList>

class QMenu;

namespace seedwright {

class ChildMenus {
  public:
    virtual ~ChildMenus() = default;
    virtual QList<QMenu*> windowMenus() const = 0;
};

} // namespace seedwright
