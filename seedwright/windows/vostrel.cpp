#include "windows/vostrel.h"

#include "core/demodata.h"
#include "host/host.h"
#include "platform/artwork.h"
#include "platform/dialogs.h"
#include "platform/keyboard.h"
#include "windows/orvantis.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <algorithm>

namespace seedwright {

namespace {

// The workspace: the system's workspace colour with the frame's picture in
// its upper left corner. A child larger than the workspace shrinks to fit
// it (its content scrolls), so no part of it lies out of reach.
class Workspace : public QMdiArea {
  public:
    explicit Workspace(QWidget* parent) : QMdiArea(parent), backdrop_(artwork::frameBackdrop()) {}

    void fitChildren() {
        const QSize room = viewport()->size();
        if (!isVisible() || room.isEmpty()) return;
        for (QMdiSubWindow* sub : subWindowList()) {
            if (sub->isMaximized() || sub->isMinimized()) continue;
            const QRect inside = sub->geometry() & QRect(QPoint(0, 0), room);
            if (inside == sub->geometry()) continue;
            const QSize size = sub->size().boundedTo(room);
            sub->setGeometry(QRect(QPoint(std::clamp(sub->x(), 0, room.width() - size.width()),
                                          std::clamp(sub->y(), 0, room.height() - size.height())),
                                   size));
        }
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), palette().color(QPalette::Dark));
        painter.drawPixmap(0, 0, backdrop_);
    }
    void resizeEvent(QResizeEvent* event) override {
        QMdiArea::resizeEvent(event);
        fitChildren();
    }
    void showEvent(QShowEvent* event) override {
        QMdiArea::showEvent(event);
        fitChildren();
    }

  private:
    QPixmap backdrop_;
};

// The frame around a child window in the workspace. Maximizing, minimizing
// and restoring hide and show it for a moment; only an accepted close means
// that the child goes, so the frame learns of that here and not from hiding.
class ChildFrame : public QMdiSubWindow {
  public:
    explicit ChildFrame(std::function<void(ChildFrame*)> closing) : closing_(std::move(closing)) {}

  protected:
    void closeEvent(QCloseEvent* event) override {
        QMdiSubWindow::closeEvent(event);
        if (event->isAccepted() && closing_) closing_(this);
    }

  private:
    std::function<void(ChildFrame*)> closing_;
};

} // namespace

Vostrel::Vostrel(Plugins plugins, QWidget* parent)
    : QMainWindow(parent), plugins_(std::move(plugins)) {
    setObjectName(QStringLiteral("Vostrel"));
    updateTitle();
    setWindowIcon(artwork::windowIcon());
    setDialogOwner(this); // message boxes open over the frame
    workspace_ = new Workspace(this);
    workspace_->setObjectName(QStringLiteral("workspace"));
    setCentralWidget(workspace_);
    createActions();
    connect(workspace_, &QMdiArea::subWindowActivated, this, &Vostrel::childActivated);
    menuKeys_ = new MenuKeys(this, menuBar());

    // The main window is the start-up window; the frame opens as its parent.
    openMainWindow();
    fitToScreen(wantedSize());
    updateMenus();
}

void Vostrel::updateTitle() {
    // The demo says so in the title bar for as long as the program works in it.
    setWindowTitle(demo::isDemoFolder(host::workingFolder()) ? QStringLiteral("Orvantis (demo)")
                                                             : QStringLiteral("Orvantis"));
}

// The frame opens at its designed size where the screen has room for it,
// else as large as the screen allows (the main window scrolls inside).
void Vostrel::fitToScreen(const QSize& wanted) {
    const QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!where) {
        resize(wanted);
        return;
    }
    const QRect room = where->availableGeometry();
    // Room for the title bar and the borders the system adds around the frame.
    const QSize decoration(16, 40);
    const QSize size = wanted.boundedTo(room.size() - decoration);
    resize(size);
    move(room.x() + std::max(0, (room.width() - size.width() - decoration.width()) / 2),
         room.y() + std::max(0, (room.height() - size.height() - decoration.height()) / 2));
    // The workspace shrinks a child larger than itself once it has its size.
}

Vostrel::~Vostrel() {
    // Children go with the workspace; stop following them first (closed
    // ones waiting for deletion too, which the workspace no longer lists).
    destroying_ = true;
    setDialogOwner(nullptr);
    disconnect(workspace_, nullptr, this, nullptr);
    for (QMdiSubWindow* sub : workspace_->findChildren<QMdiSubWindow*>())
        disconnect(sub, nullptr, this, nullptr);
}

void Vostrel::createActions() {
    mnuTool_ = new QMenu(QStringLiteral("&Tools"), this);
    mnuTool_->setObjectName(QStringLiteral("mnuTool"));
    mnuGen_ = mnuTool_->addAction(QStringLiteral("&Generator"));
    mnuGen_->setObjectName(QStringLiteral("mnuGen"));
    mnuGen_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    mnuQuick_ = mnuTool_->addAction(QStringLiteral("&Quick Name"));
    mnuQuick_->setObjectName(QStringLiteral("mnuQuick"));
    mnuQuick_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    mnuQuick_->setEnabled(static_cast<bool>(plugins_.quickName));
    connect(mnuGen_, &QAction::triggered, this, &Vostrel::openGenerator);
    connect(mnuQuick_, &QAction::triggered, this, &Vostrel::openQuickName);
}

Orvantis* Vostrel::mainWindow() const {
    return mainSub_ ? qobject_cast<Orvantis*>(mainSub_->widget()) : nullptr;
}

QWidget* Vostrel::quickNameWindow() const {
    return quickSub_ ? quickSub_->widget() : nullptr;
}

QMdiSubWindow* Vostrel::addChild(QWidget* child) {
    child->setAttribute(Qt::WA_DeleteOnClose);
    auto* sub = new ChildFrame([this](ChildFrame* closed) { childWindowEnded(closed); });
    sub->setWidget(child);
    workspace_->addSubWindow(sub);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // A child deleted without a close leaves no dangling menus either.
    connect(sub, &QObject::destroyed, this, [this] { updateMenus(); });
    sub->move(0, 0);
    sub->show();
    workspace_->setActiveSubWindow(sub);
    return sub;
}

void Vostrel::openMainWindow() {
    auto* window = new Orvantis(plugins_.mainWindowParts);
    connect(window, &Orvantis::exitConfirmed, this, &Vostrel::endProgram);
    connect(window, &Orvantis::demoStarted, this, &Vostrel::updateTitle);
    connect(window, &Orvantis::quickNameRequested, this, [this] {
        if (plugins_.quickName) openQuickName();
    });
    mainSub_ = addChild(window);
    sizeMainWindow();
    static_cast<Workspace*>(workspace_)->fitChildren();
}

// The main window's client area keeps its designed size inside the child
// frame (known once its controls show, so again when the frame first shows).
void Vostrel::sizeMainWindow() {
    Orvantis* window = mainWindow();
    if (!window) return;
    const QMargins decoration = mainSub_->contentsMargins();
    const QSize client = window->designedSize();
    mainSub_->resize(client.width() + decoration.left() + decoration.right(),
                     client.height() + decoration.top() + decoration.bottom());
}

void Vostrel::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (sized_ || !mainSub_) return;
    sized_ = true;
    sizeMainWindow();
    fitToScreen(wantedSize());
    // Once the frame's layout has given the workspace its size, a child
    // larger than the workspace shrinks to fit it.
    QMetaObject::invokeMethod(
        this, [this] { static_cast<Workspace*>(workspace_)->fitChildren(); }, Qt::QueuedConnection);
}

// The frame's client area is 746 x 560 at least, and holds the main window.
QSize Vostrel::wantedSize() const {
    const QSize child = mainSub_ ? mainSub_->size() : QSize(746, 560);
    return {std::max(child.width(), 746) + 4,
            std::max(child.height(), 560) + menuBar()->sizeHint().height() + 4};
}

void Vostrel::openGenerator() {
    if (!mainSub_)
        openMainWindow();
    else if (Orvantis* window = mainWindow())
        window->generatorChosen();
    closeNameEditor();
    if (quickSub_) quickSub_->close();
    updateMenus();
}

void Vostrel::openQuickName() {
    if (!plugins_.quickName) return;
    if (mainSub_) mainSub_->close();
    closeNameEditor();
    if (!quickSub_) {
        if (QWidget* window = plugins_.quickName(*this)) quickSub_ = addChild(window);
    }
    updateMenus();
}

void Vostrel::closeNameEditor() {
    if (plugins_.closeNameEditor) plugins_.closeNameEditor();
}

void Vostrel::endProgram() {
    ended_ = true;
    hide();
    QCoreApplication::exit(0);
}

void Vostrel::closeEvent(QCloseEvent* event) {
    event->accept();
    if (!ended_) endProgram();
}

void Vostrel::childWindowEnded(QMdiSubWindow* sub) {
    // The closing child is still shown; the menus follow at once.
    if (sub == mainSub_) mainSub_ = nullptr;
    if (sub == quickSub_) quickSub_ = nullptr;
    updateMenus();
}

void Vostrel::childActivated(QMdiSubWindow* window) {
    // The workspace reports no active child while the whole frame is
    // inactive; the menus stay with the child that is current.
    if (window && window != mainSub_) {
        if (Orvantis* main = mainWindow()) main->focusLost();
    }
    updateMenus();
}

void Vostrel::updateMenus() {
    if (destroying_) return;
    QList<QMenu*> menus{mnuTool_};
    QMdiSubWindow* current = workspace_->currentSubWindow();
    if (!current || (current != mainSub_ && current != quickSub_) || current->isHidden())
        current = mainSub_ ? mainSub_.data() : quickSub_.data();
    if (current) {
        if (auto* provider = dynamic_cast<ChildMenus*>(current->widget())) {
            const QList<QMenu*> own = provider->windowMenus();
            if (!own.isEmpty()) menus = own;
        }
    }
    QList<QAction*> wanted;
    for (QMenu* menu : menus)
        wanted << menu->menuAction();
    if (menuBar()->actions() == wanted) return;
    menuBar()->clear();
    for (QMenu* menu : menus)
        menuBar()->addMenu(menu);
}

} // namespace seedwright
