#pragma once
// The frame window of the map tool (Vostrel): a multiple-document frame that
// holds the main window and the Quick Name window, at most one of them at a
// time. Its own menu "&Tools" shows while no child with menus of its own is
// active; otherwise the active child's menus take its place.

#include "windows/orvantispart.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <vector>

class QMdiArea;
class QMdiSubWindow;
class QMenu;

namespace seedwright {

class MenuKeys;
class Orvantis;

class Vostrel : public QMainWindow {
    Q_OBJECT
  public:
    // The windows and parts that other areas of the program bring in.
    struct Plugins {
        // Builds a fresh, reset Quick Name window. Without it "&Quick Name"
        // is disabled and "Edit" of the main window does nothing.
        std::function<QWidget*(Vostrel&)> quickName;
        // Closes the Name Editor if it is loaded (no question, no saving).
        std::function<void()> closeNameEditor;
        // Parts of the main window (generator, premade maps).
        std::vector<OrvantisPartFactory> mainWindowParts;
    };

    explicit Vostrel(Plugins plugins = {}, QWidget* parent = nullptr);
    ~Vostrel() override;

    Orvantis* mainWindow() const;
    QWidget* quickNameWindow() const;
    QMdiArea* workspace() const { return workspace_; }

    // "&Generator": open the main window unless it is open (an open one is
    // left as it is), then close the Name Editor and the Quick Name window.
    void openGenerator();
    // "&Quick Name" and the main window's "Edit": close the main window and
    // the Name Editor, then open the Quick Name window.
    void openQuickName();
    // Ends the program at once: no questions, no saving.
    void endProgram();
    bool programEnded() const { return ended_; }

    // "Orvantis", or "Orvantis (demo)" while the program works in its demo.
    void updateTitle();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void createActions();
    void fitToScreen(const QSize& wanted);
    void sizeMainWindow();
    QSize wantedSize() const;
    void fitChildren();
    void openMainWindow();
    QMdiSubWindow* addChild(QWidget* child);
    void childActivated(QMdiSubWindow* window);
    void childWindowEnded(QMdiSubWindow* sub);
    void updateMenus();
    void closeNameEditor();

    Plugins plugins_;
    QMdiArea* workspace_ = nullptr;
    QMenu* mnuTool_ = nullptr;
    QAction* mnuGen_ = nullptr;
    QAction* mnuQuick_ = nullptr;
    MenuKeys* menuKeys_ = nullptr;     // F10 and a lone Alt open the menu bar
    QPointer<QMdiSubWindow> mainSub_;  // the main window's frame in the workspace
    QPointer<QMdiSubWindow> quickSub_; // the Quick Name window's frame in the workspace
    bool ended_ = false;               // endProgram() has run
    bool sized_ = false;               // sized for its screen when it first showed
    bool destroying_ = false;          // the frame is being destroyed: menus stay as they are
};

} // namespace seedwright
