// The studio's windows by keyboard: accelerators, the panel row as the
// window's menu (F10, a lone Alt, the arrows), Enter on the focused and the
// default button, Escape on the secondary windows, the Tab order and where
// the focus goes next.

#include "studio_fixture.h"
#include "ui/form1.h"
#include "ui/frmtip.h"
#include "ui/keyboard.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <fstream>
#include <map>
#include <set>

using namespace quillmere;
using namespace quillmere::testsupport;
using Kind = HostCall::Kind;

// The executable's QApplication comes from form2_test.cpp.

namespace {

QString focused() {
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() : QStringLiteral("<none>");
}

// The visible buttons of `window` whose accelerators are not unique or
// missing, with their captions.
QStringList acceleratorProblems(const QWidget* window) {
    std::map<QChar, QString> seen;
    QStringList problems;
    for (const QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!b->isVisible()) continue;
        const QChar letter = acceleratorOf(b->text());
        if (letter.isNull()) {
            problems << b->objectName() + QStringLiteral(" has none");
        } else if (const auto [it, fresh] = seen.emplace(letter, b->objectName()); !fresh) {
            problems << b->objectName() + QStringLiteral(" shares ") + letter +
                            QStringLiteral(" with ") + it->second;
        }
    }
    return problems;
}

} // namespace

class Keyboard : public StudioTest {
  protected:
    Keyboard() {
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // A key as the window system delivers it: to the active window's focus,
    // through its shortcuts.
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QWidget* target =
            QApplication::activeWindow() ? QApplication::activeWindow() : window.get();
        QTest::keyClick(target->windowHandle(), static_cast<Qt::Key>(k), m);
        // An accelerator presses its button as a click seen on the screen:
        // the click comes when the button rises again.
        (void)QTest::qWaitFor(
            [] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
                        if (b->isDown()) return false;
                return true;
            },
            2000);
        waitForTextSave();
    }
    // Alt pressed and released with nothing between, as a player opens a menu.
    // The front-end from the Main panel, made the active window.
    Form1* activeFrontEnd() {
        click("Bo_Main");
        click("Bo_PK01");
        Form1* front = window->decompressorWindow();
        if (front == nullptr) return nullptr;
        front->activateWindow();
        QApplication::setActiveWindow(front);
        EXPECT_TRUE(QTest::qWaitForWindowActive(front));
        return front;
    }
    void altDown() { QTest::keyPress(window->windowHandle(), Qt::Key_Alt, Qt::AltModifier); }
    void altUp() { QTest::keyRelease(window->windowHandle(), Qt::Key_Alt, Qt::NoModifier); }
    // The controls Tab visits from `start`, until it comes back or reaches
    // a text editor (where Tab is a character to type).
    QStringList tabCycle(QWidget* start) {
        start->setFocus(Qt::TabFocusReason);
        QStringList names{focused()};
        for (int i = 0; i < 40; ++i) {
            key(Qt::Key_Tab);
            if (QApplication::focusWidget() == start) break;
            names << focused();
            if (qobject_cast<QPlainTextEdit*>(QApplication::focusWidget())) break;
        }
        return names;
    }
};

TEST_F(Keyboard, EveryButtonOfEachPanelHasAnAcceleratorOfItsOwn) {
    for (const char* panel : {"Bo_Main", "Bo_SST", "Bo_TAI", "Bo_Log", "Bo_Misc"}) {
        click(panel);
        EXPECT_EQ(acceleratorProblems(window.get()), QStringList()) << panel;
    }
    ASSERT_NE(window->tipWindow(), nullptr);
    EXPECT_EQ(acceleratorProblems(window->tipWindow()), QStringList());
    click("Bo_Main");
    click("Bo_PK01");
    ASSERT_NE(window->decompressorWindow(), nullptr);
    EXPECT_EQ(acceleratorProblems(window->decompressorWindow()), QStringList());
}

// Alt and a caption's letter press that button: the panels, Open, the
// launchers.
TEST_F(Keyboard, AcceleratorsPressTheirButtons) {
    key(Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(window->panel(), Form2::Panel::Textures);
    key(Qt::Key_U, Qt::AltModifier);
    EXPECT_EQ(window->panel(), Form2::Panel::UnitAIs);
    host.expectOpenFile(std::nullopt);
    key(Qt::Key_O, Qt::AltModifier);
    ASSERT_EQ(host.of(Kind::OpenFile).size(), 1u);
    EXPECT_EQ(host.of(Kind::OpenFile).front().title, "Open unit AI script");
    key(Qt::Key_M, Qt::AltModifier);
    EXPECT_EQ(window->panel(), Form2::Panel::Main);
    host.expectMessage();
    key(Qt::Key_A, Qt::AltModifier);
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages().front().text, "Nothing here yet");
}

// F10 and a lone Alt put the focus on the button of the panel shown; the
// arrows move along the row and wrap; an accelerator is not taken for the
// menu key.
TEST_F(Keyboard, F10AndALoneAltReachThePanelRowAndTheArrowsMoveAlongIt) {
    click("Bo_TAI");
    find("RTF_Viewer")->setFocus();
    key(Qt::Key_F10);
    EXPECT_EQ(focused(), "Bo_TAI");
    key(Qt::Key_Right);
    EXPECT_EQ(focused(), "Bo_Log");
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    EXPECT_EQ(focused(), "Bo_Main") << "past the end, the row starts again";
    key(Qt::Key_Left);
    EXPECT_EQ(focused(), "Bo_Misc");
    key(Qt::Key_Home);
    EXPECT_EQ(focused(), "Bo_Main");
    key(Qt::Key_End);
    EXPECT_EQ(focused(), "Bo_Misc");
    // Space on a row button switches to its panel (and Misc shows the tips).
    find("Bo_Log")->setFocus();
    key(Qt::Key_Space);
    EXPECT_EQ(window->panel(), Form2::Panel::LogFiles);

    find("Command1")->setFocus();
    altDown();
    altUp();
    EXPECT_EQ(focused(), "Bo_Log");
    find("Command1")->setFocus();
    host.expectOpenFile(std::nullopt);
    altDown();
    key(Qt::Key_O, Qt::AltModifier);
    altUp();
    EXPECT_EQ(host.of(Kind::OpenFile).size(), 1u);
    EXPECT_NE(focused(), "Bo_Log") << "Alt with a letter is no menu key";
}

// Enter presses the focused button; in the front-end, Enter elsewhere
// presses Decompress; in the tips, OK.
TEST_F(Keyboard, EnterPressesTheFocusedButtonOrTheWindowsDefault) {
    find("Bo_url")->setFocus();
    host.expectMessage();
    key(Qt::Key_Return);
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages().back().text, "Nothing here yet");

    Form1* front = activeFrontEnd();
    ASSERT_NE(front, nullptr);
    auto* input = front->findChild<QLineEdit*>("Te_Input");
    input->setFocus();
    host.expectMessage();
    QTest::keyClick(input, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(host.messages().size(), 2u);
    EXPECT_EQ(host.messages().back().text, "You need to set an input file and an output file");
    EXPECT_TRUE(front->findChild<QPushButton*>("Bo_Uncompress")->isDefault());
    // The focused Close button is pressed, not the default one.
    QPointer<Form1> closing = front;
    auto* close = front->findChild<QPushButton*>("Command1");
    close->setFocus();
    QTest::keyClick(close, Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull() || !closing->isVisible());
    EXPECT_EQ(host.messages().size(), 2u);

    click("Bo_Misc");
    frmTip* tip = window->tipWindow();
    ASSERT_NE(tip, nullptr);
    QPointer<frmTip> tipAlive = tip;
    QTest::keyClick(tip, Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(tipAlive.isNull() || !tipAlive->isVisible());
}

// Escape closes the front-end, the tips and the texture browser; the studio
// stays.
TEST_F(Keyboard, EscapeClosesTheSecondaryWindows) {
    click("Bo_PK01");
    click("Bo_Misc");
    std::filesystem::create_directories(dir / "textures");
    window->browseFolder(qs(dir / "textures"));
    std::vector<QPointer<QWidget>> windows{window->decompressorWindow(), window->tipWindow(),
                                           window->textureBrowser()};
    for (QPointer<QWidget>& w : windows) {
        ASSERT_FALSE(w.isNull());
        ASSERT_TRUE(w->isVisible());
        w->activateWindow();
        QApplication::setActiveWindow(w);
        QTest::keyClick(w->focusWidget() ? w->focusWidget() : w.data(), Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(w.isNull() || !w->isVisible()) << (w ? w->objectName().toStdString() : "");
    }
    EXPECT_TRUE(window->isVisible());
}

// Tab visits the controls as the eye reads them: the panel row, the left
// column from the top, then the display.
TEST_F(Keyboard, TabFollowsTheScreen) {
    click("Bo_SST");
    EXPECT_EQ(
        tabCycle(find("Bo_Main")),
        (QStringList{"Bo_Main", "Bo_SST", "Bo_TAI", "Bo_Log", "Bo_Misc", "Bo_Open", "Bo_convert",
                     "Bo_Browse", "mask", "shmask", "Bo_url", "Command1", "Pi_Viewer"}));
    click("Bo_TAI");
    EXPECT_EQ(tabCycle(find("Bo_Main")),
              (QStringList{"Bo_Main", "Bo_SST", "Bo_TAI", "Bo_Log", "Bo_Misc", "Bo_Open", "Bo_url",
                           "Command1", "RTF_Viewer"}));
    // In the text Tab is a character; Ctrl+Tab goes on, Ctrl+Shift+Tab back.
    key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(focused(), "Bo_Main");
    find("RTF_Viewer")->setFocus();
    key(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(focused(), "Command1");
    Form1* front = activeFrontEnd();
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(tabCycle(front->findChild<QWidget*>("Te_Input")),
              (QStringList{"Te_Input", "Bo_ssainput", "Te_Output", "Bo_output", "Bo_Uncompress",
                           "Bo_UncompressFolder", "Command1"}));
}

// The focus waits where the next step is: Open on entering a file panel,
// the text once it is open; in the front-end the input's Browse, then the
// output's, then Decompress.
TEST_F(Keyboard, TheFocusIsWhereTheNextStepIs) {
    click("Bo_TAI");
    EXPECT_EQ(focused(), "Bo_Open");
    const auto script = dir / "archer.tai";
    std::ofstream(script) << "attack\r\n";
    host.expectOpenFile(qs(script));
    click("Bo_Open");
    EXPECT_EQ(focused(), "RTF_Viewer");

    ASSERT_NE(activeFrontEnd(), nullptr);
    EXPECT_EQ(focused(), "Bo_ssainput");
    host.expectOpenFile(qs(script));
    key(Qt::Key_Return);
    EXPECT_EQ(focused(), "Bo_output");
    host.expectSaveFile(qs(dir / "out.tai"));
    key(Qt::Key_Space);
    EXPECT_EQ(focused(), "Bo_Uncompress");
}
