// The map tool's windows keep their shape. The screen is 1600 x 1000 pixels;
// CTest runs this file twice, at 100 % and with QT_SCALE_FACTOR=2 (where
// the screen holds 800 x 500 of the windows' own pixels, less than their
// design). In every state no control overlaps another or is cut by the
// frame that holds it, a refused name's reason keeps to its own room, the
// frame fits the screen and every control can be scrolled into view.

#include "captions.h"
#include "platform/controls.h"
#include "scripted_dialogs.h"
#include "windows/extensions.h"
#include "windows/orvantis.h"
#include "windows/vostrel.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

using namespace seedwright;
using testsupport::ScriptedDialogs;

namespace {

constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 1000;

// One application for the run, on an offscreen screen of the size above.
void ensureApplication() {
    if (QApplication::instance()) return;
    static QTemporaryDir config;
    const QString file = config.filePath(QStringLiteral("screen.json"));
    QFile json(file);
    if (json.open(QIODevice::WriteOnly))
        json.write(QStringLiteral("{ \"screens\": [ { \"name\": \"wide\", \"x\": 0, \"y\": 0, "
                                  "\"width\": %1, \"height\": %2, \"logicalDpi\": 96 } ] }")
                       .arg(kScreenWidth)
                       .arg(kScreenHeight)
                       .toUtf8());
    json.close();
    // The platform's options are split at colons, so the file is named
    // without its folder (a Windows path has a colon of its own).
    const QString before = QDir::currentPath();
    QDir::setCurrent(config.path());
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=screen.json");
    static int argc = 1;
    static char name[] = "seedwright_layout_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    QDir::setCurrent(before);
}

bool isControl(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QListWidget*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QProgressBar*>(w) ||
           (qobject_cast<const QLabel*>(w) && !static_cast<const QLabel*>(w)->text().isEmpty());
}

// The controls shown inside `region`, not counting the parts of a control
// (a combo box's edit line, a list's scroll bars).
std::vector<QWidget*> controlsIn(QWidget* region) {
    std::vector<QWidget*> found;
    for (QWidget* w : region->findChildren<QWidget*>()) {
        if (!w->isVisible() || !isControl(w)) continue;
        bool part = false;
        for (QWidget* up = w->parentWidget(); up && up != region; up = up->parentWidget())
            if (isControl(up)) part = true;
        if (!part) found.push_back(w);
    }
    return found;
}

QString nameOf(const QWidget* w) {
    if (!w->objectName().isEmpty()) return w->objectName();
    if (auto* label = qobject_cast<const QLabel*>(w)) return "label \"" + label->text() + "\"";
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        return "button \"" + testsupport::shown(button->text()) + "\"";
    return QString::fromLatin1(w->metaObject()->className());
}

QRect rectIn(const QWidget* w, const QWidget* region) {
    return QRect(w->mapTo(region, QPoint(0, 0)), w->size());
}

// Every pair of controls of `region` that overlap, and every control that
// its frame cuts (that reaches out of the widget holding it).
std::string layoutFaults(QWidget* region) {
    std::ostringstream faults;
    const std::vector<QWidget*> controls = controlsIn(region);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const QRect a = rectIn(controls[i], region);
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            if (controls[i]->isAncestorOf(controls[j]) || controls[j]->isAncestorOf(controls[i]))
                continue;
            const QRect b = rectIn(controls[j], region);
            if (a.intersects(b))
                faults << nameOf(controls[i]).toStdString() << " overlaps "
                       << nameOf(controls[j]).toStdString() << "; ";
        }
        const QWidget* holder = controls[i]->parentWidget();
        if (holder && !holder->rect().contains(controls[i]->geometry()))
            faults << nameOf(controls[i]).toStdString() << " is cut by its frame; ";
        // Squeezed below the size its content needs, a control cuts its text.
        const QSize least = controls[i]->minimumSizeHint();
        if (!qobject_cast<const QAbstractScrollArea*>(controls[i]) && least.isValid() &&
            (controls[i]->height() < least.height() ||
             controls[i]->width() < std::min(least.width(), 60)))
            faults << nameOf(controls[i]).toStdString() << " is squeezed to "
                   << controls[i]->width() << "x" << controls[i]->height() << "; ";
    }
    return faults.str();
}

class Layout : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ensureApplication(); }

    void SetUp() override {
        previous = QDir::currentPath();
        ASSERT_TRUE(work.isValid());
        QDir(work.path()).mkpath(QStringLiteral("Scenarios"));
        QDir(work.path()).mkpath(QStringLiteral("Saved Games"));
        ASSERT_TRUE(QDir::setCurrent(work.path()));
    }
    void TearDown() override {
        frame.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QDir::setCurrent(previous);
    }

    void writeSettings(const QString& scenarios, const QString& saved) {
        for (const auto& [file, folder] : {std::pair{QStringLiteral("Vostrel1.ini"), scenarios},
                                           std::pair{QStringLiteral("Vostrel2.ini"), saved}}) {
            QFile f(work.filePath(file));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(folder.toUtf8() + "\r\n");
        }
    }
    void writeSeed(const QString& name) {
        QFile f(work.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("seed Player 1 Player 2 Player 3 Player 4 end");
    }

    Vostrel& start() {
        frame = std::make_unique<Vostrel>(std::move(builtInExtensions().frame));
        frame->show();
        QApplication::processEvents();
        return *frame;
    }
    template <class T = QWidget> T* find(const QString& name) const {
        T* found = frame->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    void settle() {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    // The left column's three frames and the overlay that shows, each
    // without faults, and the frames not overlapping one another.
    std::string mainWindowFaults() {
        settle();
        std::string faults;
        std::vector<QWidget*> frames;
        for (const char* name : {"Frame2", "Frame1", "Frame4"}) {
            QWidget* region = find(QLatin1String(name));
            faults += layoutFaults(region);
            frames.push_back(region);
        }
        for (std::size_t i = 0; i < frames.size(); ++i)
            for (std::size_t j = i + 1; j < frames.size(); ++j)
                if (frames[i]->geometry().intersects(frames[j]->geometry()))
                    faults += nameOf(frames[i]).toStdString() + " overlaps " +
                              nameOf(frames[j]).toStdString() + "; ";
        for (const char* name : {"fraNames", "fraPath", "fraSeedMaps"}) {
            QWidget* panel = find(QLatin1String(name));
            if (panel->isVisible()) faults += layoutFaults(panel);
        }
        return faults;
    }

    QString previous;
    QTemporaryDir work;
    ScriptedDialogs dialogs;
    std::unique_ptr<Vostrel> frame;
};

} // namespace

// A refused map name shows its reason in room kept for it: nothing moves,
// nothing overlaps, and a reason longer than the room ends in an ellipsis
// with the whole of it as the tooltip.
TEST_F(Layout, ARefusedMapNameMovesNoControl) {
    writeSeed(QStringLiteral("Dunmarrow2PM0.ini"));
    start();
    auto* name = find<QLineEdit>(QStringLiteral("txtFileName"));
    auto* reason = find<ReasonLabel>(QStringLiteral("lblMapNameRule"));
    ASSERT_TRUE(name && reason);
    EXPECT_EQ(mainWindowFaults(), "") << "at start";
    std::vector<QRect> before;
    const QStringList moved{"cmdSetNames", "cmdGenerate", "Frame1",  "Command4",
                            "Command6",    "Frame4",      "Command9"};
    for (const QString& control : moved)
        before.push_back(find(control)->geometry());

    const QString longName = QString(180, QLatin1Char('w')) + QStringLiteral(" .");
    for (const QString& typed : {QStringLiteral("CON"), QStringLiteral("a|b"), longName}) {
        SCOPED_TRACE(typed.toStdString());
        name->setText(typed);
        settle();
        ASSERT_TRUE(reason->isVisible());
        EXPECT_EQ(mainWindowFaults(), "");
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(find(moved[static_cast<int>(i)])->geometry(), before[i])
                << moved[static_cast<int>(i)].toStdString() << " moved";
        // The reason is whole, or its start with an ellipsis; the tooltip
        // holds the whole of it.
        const QString shown = reason->shownText();
        const QString whole = reason->text();
        EXPECT_EQ(reason->toolTip(), whole);
        if (QString(shown).replace(QLatin1Char('\n'), QLatin1Char(' ')) != whole) {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            EXPECT_TRUE(whole.startsWith(shown.section(QLatin1Char('\n'), 0, 0)))
                << shown.toStdString();
        }
        EXPECT_LE(shown.count(QLatin1Char('\n')) + 1, reason->lines());
        // Every line fits the width of the reason's room.
        for (const QString& line : shown.split(QLatin1Char('\n')))
            EXPECT_LE(reason->fontMetrics().horizontalAdvance(line), reason->contentsRect().width())
                << line.toStdString();
        EXPECT_TRUE(find("Frame2")->rect().contains(reason->geometry()));
    }
    // The reason of CON is shown in full: it fits its room.
    name->setText(QStringLiteral("CON"));
    settle();
    EXPECT_EQ(QString(reason->shownText()).replace(QLatin1Char('\n'), QLatin1Char(' ')),
              reason->text());

    // A click on the upper part of "Save Selected Scenario..." is a click on
    // that button.
    auto* save = find<QAbstractButton>(QStringLiteral("Command4"));
    auto* deleteButton = find<QAbstractButton>(QStringLiteral("Command6"));
    const QPoint upper = save->mapTo(find("Frame1"), QPoint(save->width() / 2, 2));
    EXPECT_FALSE(QRect(deleteButton->mapTo(find("Frame1"), QPoint(0, 0)), deleteButton->size())
                     .contains(upper));
}

// The panels of the right-hand area lay out without faults, and the frame's
// menus, buttons and lists all fit.
TEST_F(Layout, EveryPanelKeepsItsShape) {
    writeSettings(work.filePath(QStringLiteral("Scenarios")),
                  work.filePath(QStringLiteral("Saved Games")));
    start();
    EXPECT_TRUE(find("fraSeedMaps")->isVisible()) << "no seed maps yet";
    EXPECT_EQ(mainWindowFaults(), "") << "the panel Seed Maps";
    find<QAction>(QStringLiteral("mnuSav"))->trigger();
    EXPECT_EQ(mainWindowFaults(), "") << "the path panel";
    find<QAbstractButton>(QStringLiteral("cmdCancel"))->click();

    writeSeed(QStringLiteral("Dunmarrow4PM3.ini"));
    find<QComboBox>(QStringLiteral("Combo1"))->setCurrentText(QStringLiteral("4"));
    find<QComboBox>(QStringLiteral("Combo3"))->setCurrentText(QStringLiteral("3"));
    find<QAbstractButton>(QStringLiteral("cmdSetNames"))->click();
    ASSERT_TRUE(find("fraNames")->isVisible());
    EXPECT_EQ(mainWindowFaults(), "") << "the naming panel";
    EXPECT_TRUE(dialogs.calls.empty());
}

// The frame fits the screen it opens on, and whatever part of the main
// window the screen cannot show can be scrolled into view: the file
// manager's last button and the premade map buttons too.
TEST_F(Layout, TheFrameFitsTheScreenAndEveryControlCanBeReached) {
    start();
    // The run at 200 % really is at 200 %.
    if (qEnvironmentVariable("QT_SCALE_FACTOR") == QLatin1String("2")) {
        EXPECT_EQ(frame->devicePixelRatio(), 2.0);
        EXPECT_EQ(frame->screen()->availableGeometry().size(),
                  QSize(kScreenWidth / 2, kScreenHeight / 2));
    }
    const QRect room = frame->screen()->availableGeometry();
    EXPECT_TRUE(room.contains(frame->frameGeometry()))
        << "frame " << frame->frameGeometry().width() << "x" << frame->frameGeometry().height()
        << " on " << room.width() << "x" << room.height();
    EXPECT_LE(frame->minimumSizeHint().width(), room.width());
    EXPECT_LE(frame->minimumSizeHint().height(), room.height());
    Orvantis* main = frame->mainWindow();
    ASSERT_NE(main, nullptr);
    QMdiSubWindow* sub = frame->workspace()->subWindowList().value(0);
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(
        QRect(QPoint(0, 0), frame->workspace()->viewport()->size()).contains(sub->geometry()))
        << "the main window lies within the frame";

    const QSize design = main->designedSize();
    EXPECT_GE(design.width(), 746);
    EXPECT_GE(design.height(), 541);
    const bool designFits =
        room.width() >= design.width() + 60 && room.height() >= design.height() + 120;
    if (designFits) {
        // Where the screen has room, the main window opens at its designed
        // size and need not scroll.
        EXPECT_EQ(main->size(), design);
        EXPECT_EQ(main->scrollArea()->verticalScrollBar()->maximum(), 0);
        EXPECT_EQ(main->scrollArea()->horizontalScrollBar()->maximum(), 0);
    } else {
        EXPECT_GT(main->scrollArea()->verticalScrollBar()->maximum(), 0)
            << "a screen smaller than the design scrolls";
    }
    find<QAction>(QStringLiteral("mnuSen"))->trigger();
    settle();
    for (const char* name : {"Command9", "Command11", "Option1_0", "Playable", "Editable",
                             "cmdSenPath", "cmdCancel"}) {
        auto* control = find(QLatin1String(name));
        main->scrollArea()->ensureWidgetVisible(control, 0, 0);
        settle();
        const QWidget* viewport = main->scrollArea()->viewport();
        const QRect shown(control->mapTo(viewport, QPoint(0, 0)), control->size());
        EXPECT_TRUE(viewport->rect().contains(shown)) << name << " cannot be brought into view";
    }
}

// Maximized, the main window grows, and the boxes of the naming panel stay
// beside their labels.
TEST_F(Layout, NothingDriftsWhenMaximized) {
    writeSeed(QStringLiteral("Dunmarrow4PM3.ini"));
    start();
    find<QComboBox>(QStringLiteral("Combo1"))->setCurrentText(QStringLiteral("4"));
    find<QComboBox>(QStringLiteral("Combo3"))->setCurrentText(QStringLiteral("3"));
    find<QAbstractButton>(QStringLiteral("cmdSetNames"))->click();
    settle();
    // The gaps between a row's boxes and the text of the label between
    // them (its text is centred in the label).
    const auto gaps = [this] {
        const auto* label = find<QLabel>(QStringLiteral("Label15"));
        const QWidget* human = find(QStringLiteral("txtNewName_5"));
        const QWidget* cpu = find(QStringLiteral("txtCPUname_5"));
        const int text = label->fontMetrics().horizontalAdvance(label->text());
        const int textLeft = label->x() + (label->width() - text) / 2;
        return std::pair{textLeft - (human->x() + human->width()), cpu->x() - (textLeft + text)};
    };
    const auto before = gaps();
    frame->showMaximized();
    frame->workspace()->subWindowList().value(0)->showMaximized();
    settle();
    EXPECT_GT(frame->mainWindow()->width(), 746);
    EXPECT_EQ(gaps(), before);
    EXPECT_EQ(mainWindowFaults(), "") << "maximized";
}

// With a plain Arial-wide font (what a system without Arial Narrow might
// give), the main window still keeps its shape at its designed size.
TEST_F(Layout, AWideFallbackFontStillFits) {
    start();
    QFont wide = frame->mainWindow()->font();
    wide.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    frame->mainWindow()->setFont(wide);
    find<QLineEdit>(QStringLiteral("txtFileName"))->setText(QStringLiteral("CON"));
    EXPECT_EQ(mainWindowFaults(), "");
}

// Long folder paths can be read in full.
TEST_F(Layout, LongPathsCanBeReadInFull) {
    const QString deep =
        work.filePath(QString(60, QLatin1Char('d')) + QStringLiteral("/") +
                      QString(60, QLatin1Char('e')) + QStringLiteral("/Scenarios"));
    QDir().mkpath(deep);
    writeSettings(deep, work.filePath(QStringLiteral("Saved Games")));
    start();
    find<QAction>(QStringLiteral("mnuSen"))->trigger();
    auto* text7 = find<QLineEdit>(QStringLiteral("Text7"));
    auto* display = find<QLineEdit>(QStringLiteral("txtDisplay"));
    EXPECT_EQ(text7->toolTip(), deep);
    EXPECT_EQ(display->toolTip(), deep);
    EXPECT_LT(text7->width(), text7->fontMetrics().horizontalAdvance(deep)) << "the path is cut";
}

// The Quick Name window keeps its shape too, fits the frame, and shows a
// name too long for its list with an ellipsis in the middle (the extension
// stays), the whole name as the item's tooltip.
TEST_F(Layout, TheQuickNameWindowKeepsItsShapeAndItsNamesReadable) {
    const QString longName = QStringLiteral("Bataille à Noël € et la très longue nuit des "
                                            "quatre royaumes.bak");
    QFile map(work.filePath(longName));
    ASSERT_TRUE(map.open(QIODevice::WriteOnly));
    map.write("Player 1 Player 2");
    map.close();
    start();
    find<QAction>(QStringLiteral("mnuQuick"))->trigger();
    settle();
    QWidget* quick = frame->quickNameWindow();
    ASSERT_NE(quick, nullptr);
    EXPECT_EQ(layoutFaults(quick->findChild<QWidget*>(QStringLiteral("fraQuick"))), "");
    QMdiSubWindow* sub = frame->workspace()->subWindowList().value(0);
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(
        QRect(QPoint(0, 0), frame->workspace()->viewport()->size()).contains(sub->geometry()));
    auto* list = quick->findChild<QListWidget*>(QStringLiteral("FileQuick"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), longName);
    EXPECT_EQ(list->item(0)->toolTip(), longName);
    EXPECT_EQ(list->textElideMode(), Qt::ElideMiddle);
    EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    auto* scroll = quick->findChild<QScrollArea*>(QStringLiteral("QuickNameScroll"));
    ASSERT_NE(scroll, nullptr);
    for (const char* name : {"cmdSaveQuick", "cmdCancelName", "txtNewName_8"}) {
        auto* control = quick->findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(control, nullptr) << name;
        scroll->ensureWidgetVisible(control, 0, 0);
        settle();
        const QRect shown(control->mapTo(scroll->viewport(), QPoint(0, 0)), control->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << name;
    }
}
