// The studio's windows on a screen of 1600 x 1000 pixels with frames drawn
// around the windows, at the scaling this executable is built for
// (SCREEN_SCALE: 1 for 100 %, 2 for 200 %, where the screen holds 800 x 500
// of the windows' pixels): every window opens wholly on the screen, every
// control can be scrolled to and none overlaps another, and maximizing
// moves none of the fixed controls.

#include "qt_app.h"
#include "studio_fixture.h"
#include "ui/form1.h"
#include "ui/frmtip.h"
#include "ui/texturebrowser.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include <map>

#ifndef SCREEN_SCALE
#error "SCREEN_SCALE (1 or 2) is set by the build"
#endif

using namespace quillmere;
using namespace quillmere::testsupport;

namespace {

constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 1000;

// The offscreen platform's screen and the scaling, set before the
// application starts. The platform's options are separated by ":", so the
// configuration file is named relative to the working folder (a Windows
// path would carry its drive's colon); it is removed when the test ends.
class ScreenConfiguration {
  public:
    ScreenConfiguration()
        : file_(QStringLiteral("quillmere-screen-%1-%2.json")
                    .arg(SCREEN_SCALE)
                    .arg(QCoreApplication::applicationPid())) {
        QFile out(file_);
        if (!out.open(QIODevice::WriteOnly)) return;
        out.write(QStringLiteral("{ \"windowFrameMargins\": true, \"screens\": [ { \"name\": "
                                 "\"Player\", \"x\": 0, \"y\": 0, \"width\": %1, \"height\": %2, "
                                 "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1 } ] }")
                      .arg(kScreenWidth)
                      .arg(kScreenHeight)
                      .toUtf8());
        out.close();
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + file_).toUtf8());
        qputenv("QT_SCALE_FACTOR", QByteArray::number(SCREEN_SCALE));
        set_ = true;
    }
    ~ScreenConfiguration() { QFile::remove(file_); }
    bool set() const { return set_; }

  private:
    QString file_;
    bool set_ = false;
};

const ScreenConfiguration screenConfiguration;

} // namespace

QUILLMERE_QT_APP();

namespace {

QRect inWindow(const QWidget* w) {
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

// Whether `w` lies inside a view that scrolls on its own (the picture, the
// text), short of `outer`.
bool insideOwnView(const QWidget* w, const QWidget* outer) {
    for (const QWidget* p = w->parentWidget(); p != nullptr && p != outer; p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p)) return true;
    return false;
}

// The shown controls of `window` that a player acts on or reads.
std::vector<QWidget*> shownControls(QWidget* window, const QWidget* scroller) {
    std::vector<QWidget*> out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->objectName().isEmpty() || insideOwnView(w, scroller)) continue;
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w) ||
            qobject_cast<QPlainTextEdit*>(w) || w->objectName() == QLatin1String("Pi_Viewer"))
            out.push_back(w);
    }
    return out;
}

// Every pair of shown buttons that overlap, by name.
QStringList overlaps(QWidget* window) {
    QStringList found;
    const auto buttons = window->findChildren<QAbstractButton*>();
    for (int i = 0; i < buttons.size(); ++i)
        for (int j = i + 1; j < buttons.size(); ++j) {
            const QAbstractButton* a = buttons[i];
            const QAbstractButton* b = buttons[j];
            if (!a->isVisible() || !b->isVisible()) continue;
            if (inWindow(a).intersects(inWindow(b)))
                found << a->objectName() + QStringLiteral(" and ") + b->objectName();
        }
    return found;
}

} // namespace

class Screens : public StudioTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(screenConfiguration.set());
        QScreen* screen = window->screen();
        ASSERT_NE(screen, nullptr);
        // The screen as the player has it, in the windows' pixels.
        ASSERT_EQ(screen->geometry().size(),
                  QSize(kScreenWidth / SCREEN_SCALE, kScreenHeight / SCREEN_SCALE));
        room = screen->availableGeometry();
        QApplication::processEvents();
    }
    // The window opens wholly on the screen.
    void expectOnTheScreen(QWidget* w) {
        QApplication::processEvents();
        EXPECT_TRUE(room.contains(w->frameGeometry()))
            << w->objectName().toStdString() << " at " << w->frameGeometry().x() << ","
            << w->frameGeometry().y() << " " << w->frameGeometry().width() << "x"
            << w->frameGeometry().height() << " on a screen of " << room.width() << "x"
            << room.height();
    }
    // Each shown control can be brought into view, whole where it fits.
    void expectEveryControlReachable() {
        auto* scroller = find<QScrollArea>("studioScroller");
        ASSERT_NE(scroller, nullptr);
        const QRect view(QPoint(0, 0), scroller->viewport()->size());
        for (QWidget* w : shownControls(window.get(), scroller)) {
            scroller->ensureWidgetVisible(w, 0, 0);
            QApplication::processEvents();
            const QRect at(w->mapTo(scroller->viewport(), QPoint(0, 0)), w->size());
            if (w->width() <= view.width() && w->height() <= view.height())
                EXPECT_TRUE(view.contains(at)) << w->objectName().toStdString();
            else
                EXPECT_TRUE(view.intersects(at)) << w->objectName().toStdString();
        }
    }
    QRect room;
};

// The studio at its designed 960 x 640 where that fits, else in the room
// the screen has, its controls in reach and apart, in every panel.
TEST_F(Screens, TheStudioOpensOnTheScreenWithEveryControlInReach) {
    expectOnTheScreen(window.get());
    if (SCREEN_SCALE == 1) {
        EXPECT_EQ(window->size(), QSize(960, 640));
    }
    for (const char* panel : {"Bo_Main", "Bo_SST", "Bo_TAI", "Bo_Log", "Bo_Misc"}) {
        SCOPED_TRACE(panel);
        click(panel);
        EXPECT_EQ(overlaps(window.get()), QStringList());
        expectEveryControlReachable();
    }
}

TEST_F(Screens, TheSecondaryWindowsOpenOnTheScreen) {
    click("Bo_PK01");
    click("Bo_Misc");
    std::filesystem::create_directories(dir / "textures");
    window->browseFolder(qs(dir / "textures"));
    for (QWidget* w : std::initializer_list<QWidget*>{
             window->decompressorWindow(), window->tipWindow(), window->textureBrowser()}) {
        ASSERT_NE(w, nullptr);
        expectOnTheScreen(w);
        EXPECT_EQ(overlaps(w), QStringList()) << w->objectName().toStdString();
    }
}

// Maximized, the panel row and the left column stay where they were; the
// buttons at the foot of the column keep their distance to the foot of the
// controls' area, the display keeps its place and fills the rest.
TEST_F(Screens, MaximizingMovesNoFixedControl) {
    window->showNormal();
    QApplication::processEvents();
    const char* fixed[] = {"Bo_Main", "Bo_SST", "Bo_TAI",  "Bo_Log",
                           "Bo_Misc", "Bo_SSA", "Bo_PK01", "Label16"};
    const char* foot[] = {"Bo_url", "Command1"};
    // Places within the controls' area (which scrolls where the screen is
    // smaller than it, so its edges are the ones the controls keep to).
    QWidget* content = find("studioContent");
    ASSERT_NE(content, nullptr);
    auto measure = [&] {
        const auto in = [&](const char* name) {
            QWidget* w = find(name);
            return QRect(w->mapTo(content, QPoint(0, 0)), w->size());
        };
        std::map<std::string, QRect> at;
        for (const char* name : fixed)
            at[name] = in(name);
        for (const char* name : foot) {
            const QRect r = in(name);
            at[name] = QRect(r.x(), content->height() - r.y(), r.width(), r.height());
        }
        const QRect display = in("displayFrame");
        at["displayFrame"] = QRect(display.topLeft(), QSize(content->width() - display.right(),
                                                            content->height() - display.bottom()));
        return at;
    };
    const auto normal = measure();
    window->showMaximized();
    QApplication::processEvents();
    QTest::qWait(50);
    ASSERT_TRUE(window->isMaximized());
    expectOnTheScreen(window.get());
    const auto maximized = measure();
    for (const auto& [name, rect] : normal)
        EXPECT_EQ(maximized.at(name), rect) << name;
}
