// The map tool from the keyboard alone: the menus open with F10, a lone Alt
// and their letters; every button and box label of a state has a letter of
// its own; Tab goes as the eye reads; Enter presses the focused button and a
// box's default button; Escape closes the panel on top; the focus is where
// the next step is; delete questions default to Cancel; message boxes open
// over the frame.

#include "../shell/window_fixture.h"

#include "platform/controls.h"
#include "platform/keyboard.h"
#include "windows/extensions.h"
#include "windows/quickname.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <map>

using namespace seedwright;
using namespace seedwright::testsupport;

namespace {

class Keyboard : public WindowTest {
  protected:
    Vostrel& startProgram() {
        Vostrel& started = start(builtInExtensions().frame);
        activate();
        return started;
    }
    void activate() {
        frame->activateWindow();
        QApplication::setActiveWindow(frame.get());
        QApplication::processEvents();
    }
    void writeSeed(const std::string& name) {
        writeFile(root / name, std::string("seed Player 1 Player 2 Player 3 Player 4 end", 44));
    }
    // The focused control by name; a combo box's edit line is its box.
    QString focused() const {
        QWidget* w = QApplication::focusWidget();
        if (!w) return QStringLiteral("(none)");
        if (auto* combo = qobject_cast<QComboBox*>(w->parentWidget());
            combo && w->objectName().isEmpty())
            return combo->objectName();
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                         : w->objectName();
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : frame.get();
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
        QApplication::processEvents();
        // A button's letter presses it as a click of the mouse does, shown
        // for a moment before it acts.
        if (modifiers & Qt::AltModifier) QTest::qWait(250);
    }
    // The menu of the menu bar that is open, or null.
    QMenu* openMenu() const { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
    void closeMenus() {
        while (QWidget* popup = QApplication::activePopupWidget()) {
            QTest::keyClick(popup, Qt::Key_Escape);
            QApplication::processEvents();
        }
        if (frame->menuBar()->activeAction()) QTest::keyClick(frame->menuBar(), Qt::Key_Escape);
        QApplication::processEvents();
    }
    // The accelerator letters of the visible, enabled buttons and box labels
    // of the main window, and of the menu bar; and the buttons without one.
    std::map<QChar, QStringList> accelerators(QStringList& without) const {
        std::map<QChar, QStringList> letters;
        for (QAction* a : frame->menuBar()->actions())
            letters[acceleratorOf(a->text())] << "menu " + shown(a->text());
        for (QWidget* w : frame->mainWindow()->findChildren<QWidget*>()) {
            if (!w->isVisible() || !w->isEnabled()) continue;
            QString caption;
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                caption = b->text();
            else if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy())
                caption = l->text();
            else
                continue;
            if (caption.isEmpty()) continue; // a picture button: its label has the letter
            const QChar letter = acceleratorOf(caption);
            if (letter.isNull())
                without << w->objectName() + " \"" + caption + "\"";
            else
                letters[letter] << w->objectName() + " \"" + shown(caption) + "\"";
        }
        return letters;
    }
    std::string clashes() const {
        QStringList without;
        std::string out;
        for (const auto& [letter, owners] : accelerators(without))
            if (owners.size() > 1)
                out +=
                    QString(letter).toStdString() + ": " + owners.join(", ").toStdString() + "; ";
        for (const QString& w : without)
            out += "no letter: " + w.toStdString() + "; ";
        return out;
    }
};

} // namespace

// A keyboard player reaches Settings and About: F10 and a lone Alt open the
// first menu, Alt and a menu's letter open that menu, and an item is chosen
// with Enter or its letter.
TEST_F(Keyboard, TheMenusOpenWithF10AltAndTheirLetters) {
    startProgram();
    QMenu* settings = find<QMenu>("mnuSettings");
    QMenu* about = find<QMenu>("mnuAbout");
    struct Case {
        const char* what;
        std::function<void()> keys;
        QMenu* opened;
    };
    const Case cases[] = {
        {"F10", [this] { press(Qt::Key_F10); }, settings},
        {"Alt alone",
         [this] {
             QWidget* target = QApplication::focusWidget();
             QTest::keyPress(target, Qt::Key_Alt, Qt::AltModifier);
             QTest::keyRelease(target, Qt::Key_Alt, Qt::NoModifier);
             QApplication::processEvents();
         },
         settings},
        {"Alt+S", [this] { press(Qt::Key_S, Qt::AltModifier); }, settings},
        {"Alt+A", [this] { press(Qt::Key_A, Qt::AltModifier); }, about},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        find<QWidget>("txtFileName")->setFocus();
        c.keys();
        EXPECT_EQ(frame->menuBar()->activeAction(), c.opened->menuAction());
        closeMenus();
    }

    // F10, Enter: the first item, "Set Scenario Directory Path", opens the
    // path panel with the focus in its path box.
    press(Qt::Key_F10);
    if (QMenu* menu = openMenu()) {
        QTest::keyClick(menu, Qt::Key_Return);
    } else {
        press(Qt::Key_Down); // the style's own menu bar navigation: open, then choose
        if (QMenu* opened = openMenu()) QTest::keyClick(opened, Qt::Key_Return);
    }
    QApplication::processEvents();
    EXPECT_TRUE(find<QWidget>("fraPath")->isVisible());
    EXPECT_EQ(focused(), "txtDisplay");

    // Alt+A, H: Help.
    press(Qt::Key_A, Qt::AltModifier);
    ASSERT_NE(openMenu(), nullptr);
    QTest::keyClick(openMenu(), Qt::Key_H);
    QApplication::processEvents();
    EXPECT_TRUE(find<QWidget>("txtHelp")->isVisible());

    // Alt+S, X: Exit asks.
    dialogs.expectMessage(Answer::No);
    press(Qt::Key_S, Qt::AltModifier);
    ASSERT_NE(openMenu(), nullptr);
    QTest::keyClick(openMenu(), Qt::Key_X);
    QApplication::processEvents();
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text, "Close Orvantis ?");
}

// Every button and labelled box that can be used has a letter, and no two
// share one, whichever panel shows.
TEST_F(Keyboard, EveryStateHasOneLetterPerControl) {
    writeSettings();
    writeSeed("Dunmarrow2PM0.ini");
    startProgram();
    EXPECT_EQ(clashes(), "") << "Idle";
    trigger("mnuSen");
    EXPECT_EQ(clashes(), "") << "the path panel";
    click("cmdSenPath");
    EXPECT_EQ(clashes(), "") << "the path panel after a set";
    click("cmdSetNames");
    ASSERT_TRUE(find<QWidget>("fraNames")->isVisible());
    EXPECT_EQ(clashes(), "") << "the naming panel over the path panel";
    click("cmdCancelName");
    std::filesystem::remove(root / "Dunmarrow2PM0.ini");
    trigger("mnuGen");
    frame->mainWindow()->offerSeedImport(QStringLiteral("Dunmarrow2PM0.ini"));
    ASSERT_TRUE(find<QWidget>("fraSeedMaps")->isVisible());
    EXPECT_EQ(clashes(), "") << "the panel Seed Maps";
    // Pressing a letter works the control: Alt+N is "Set Player Names".
    writeSeed("Dunmarrow2PM0.ini");
    find<QWidget>("txtFileName")->setFocus();
    press(Qt::Key_N, Qt::AltModifier);
    EXPECT_TRUE(find<QWidget>("fraNames")->isVisible());
}

TEST_F(Keyboard, TabGoesAsTheEyeReads) {
    writeSettings();
    writeSeed("Dunmarrow2PM0.ini");
    startProgram();
    find<QWidget>("Combo1")->setFocus();
    QStringList order{focused()};
    for (int i = 0; i < 40; ++i) {
        press(Qt::Key_Tab);
        if (focused() == order.first()) break;
        order << focused();
    }
    EXPECT_EQ(order, (QStringList{"Combo1", "Combo3", "txtFileName", "cmdSetNames", "File1",
                                  "Command7", "Command5", "Command6", "Command4", "Image5",
                                  "Option1_1", "File2", "Command10", "Command11", "Command9"}));

    // After "Set Player Names" the next step is the first name; Tab goes
    // through the open boxes and the panel's buttons.
    press(Qt::Key_Tab); // back at Combo1... to the button
    find<QWidget>("cmdSetNames")->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(find<QWidget>("fraNames")->isVisible());
    EXPECT_EQ(focused(), "txtNewName_1");
    QStringList naming{focused()};
    for (int i = 0; i < 3; ++i) {
        press(Qt::Key_Tab);
        naming << focused();
    }
    EXPECT_EQ(naming,
              (QStringList{"txtNewName_1", "txtNewName_2", "cmdCancelName", "cmdExitRename"}));
}

// Enter presses the focused button, and in a box the button the box is for.
TEST_F(Keyboard, EnterPressesTheFocusedAndTheDefaultButton) {
    writeSettings();
    writeSeed("Dunmarrow2PM0.ini");
    startProgram();
    // A focused button.
    find<QWidget>("Command7")->setFocus();
    press(Qt::Key_Return);
    EXPECT_EQ(shown(find<QAbstractButton>("Command7")->text()), "Refresh List");
    // The map name box: "Set Player Names".
    find<QWidget>("txtFileName")->setFocus();
    press(Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(find<QWidget>("fraNames")->isVisible());
    // A name box, once a name was edited: the naming run, which asks.
    auto* first = find<QLineEdit>("txtNewName_1");
    first->setFocus();
    first->selectAll();
    QTest::keyClicks(first, "Aldebarn");
    dialogs.expectMessage(Answer::Cancel); // "Rename Process Complete. ..."
    dialogs.expectMessage();               // "Player Naming Process Aborted."
    press(Qt::Key_Return);
    ASSERT_EQ(dialogs.messages().size(), 2u);
    EXPECT_EQ(dialogs.messages()[0].title, "Confirm Rename");
    EXPECT_EQ(focused(), "cmdSetNames") << "Idle again: the next step is Set Player Names";
    // The path box: Enter sets the path.
    trigger("mnuSav");
    auto* path = find<QLineEdit>("txtDisplay");
    path->setText(scenarios);
    press(Qt::Key_Return);
    EXPECT_EQ(readFile(root / "Vostrel2.ini"), scenarios.toStdString() + "\r\n");
    EXPECT_EQ(shown(find<QAbstractButton>("cmdCancel")->text()), "EXIT");
}

// Escape closes the naming panel (as Cancel does), the path panel and the
// panel Seed Maps, and the focus comes back to the next step.
TEST_F(Keyboard, EscapeClosesThePanelOnTop) {
    writeSeed("Dunmarrow2PM0.ini");
    startProgram();
    find<QWidget>("cmdSetNames")->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(find<QWidget>("fraNames")->isVisible());
    press(Qt::Key_Escape);
    EXPECT_FALSE(find<QWidget>("fraNames")->isVisible());
    EXPECT_TRUE(find<QWidget>("Combo1")->isEnabled()) << "Idle, as after Cancel";
    EXPECT_EQ(focused(), "cmdSetNames");

    find<QWidget>("File1")->setFocus();
    trigger("mnuSen");
    ASSERT_TRUE(find<QWidget>("fraPath")->isVisible());
    press(Qt::Key_Escape);
    EXPECT_FALSE(find<QWidget>("fraPath")->isVisible());
    EXPECT_EQ(focused(), "File1") << "back where it was";

    frame->mainWindow()->offerSeedImport(QStringLiteral("Dunmarrow5PM0.ini"));
    ASSERT_TRUE(find<QWidget>("fraSeedMaps")->isVisible());
    EXPECT_EQ(focused(), "cmdImportFiles");
    press(Qt::Key_Escape);
    EXPECT_FALSE(find<QWidget>("fraSeedMaps")->isVisible());
}

// Enter on a delete question keeps the file: the questions default to Cancel.
TEST_F(Keyboard, DeleteQuestionsDefaultToCancel) {
    writeSettings();
    writeFile(scenarioPath("Alpha.scn"), "a");
    writeFile(savedPath("Alpha.ees"), "a");
    writeFile(root / "Greyfen.bak", "quick name map");
    startProgram();
    click("Command7");
    for (const auto& [list, button] : {std::pair{"File1", "Command6"}, {"File2", "Command11"}}) {
        pick(list, list == std::string("File1") ? "Alpha.scn" : "Alpha.ees");
        dialogs.expectMessage(Answer::Cancel);
        click(button);
    }
    trigger("mnuQuick");
    auto* quick = frame->quickNameWindow();
    ASSERT_NE(quick, nullptr);
    auto* maps = quick->findChild<QListWidget*>("FileQuick");
    ASSERT_NE(maps, nullptr);
    maps->setCurrentRow(0);
    dialogs.expectMessage(Answer::Cancel);
    quick->findChild<QAbstractButton*>("cmdDeleteQuick")->click();

    const auto asked = dialogs.messages();
    ASSERT_EQ(asked.size(), 3u);
    for (const DialogCall& call : asked) {
        EXPECT_EQ(call.title, "Confirm Delete");
        EXPECT_EQ(call.defaultButton, std::optional<Answer>(Answer::Cancel))
            << call.text.toStdString();
    }
    EXPECT_TRUE(fs::exists(scenarioPath("Alpha.scn")));
    EXPECT_TRUE(fs::exists(root / "Greyfen.bak"));
}

// A message box of the main window opens over the frame, also when no window
// of the program is active.
TEST_F(Keyboard, MessageBoxesOpenOverTheFrame) {
    startProgram();
    dialogs.expectMessage();
    click("Command6"); // "File Not Selected"
    QApplication::setActiveWindow(nullptr);
    dialogs.expectMessage();
    click("Command5");
    const auto shownBoxes = dialogs.messages();
    ASSERT_EQ(shownBoxes.size(), 2u);
    for (const DialogCall& call : shownBoxes)
        EXPECT_EQ(call.parent, frame.get()) << call.text.toStdString();
}

// An empty list shows that it has the focus.
TEST_F(Keyboard, AnEmptyListShowsItsFocus) {
    startProgram();
    auto* list = find<QListWidget>("File1");
    ASSERT_EQ(list->count(), 0);
    find<QWidget>("Combo1")->setFocus();
    const QImage unfocused = list->grab().toImage();
    list->setFocus();
    ASSERT_TRUE(list->hasFocus());
    const QImage focusedList = list->grab().toImage();
    EXPECT_NE(unfocused, focusedList) << "the focus is not drawn";
}
