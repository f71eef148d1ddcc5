// The Quick Name window and the premade maps as the program runs them: inside
// the frame, opened by its menu and by the main window's "Edit" action.

#include "windows/extensions.h"
#include "windows/orvantis.h"
#include "windows/quickname.h"
#include "windows/vostrel.h"

#include "qt_support.h"
#include "scripted_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace {

using seedwright::Answer;
using seedwright::Orvantis;
using seedwright::QuickName;
using seedwright::Vostrel;
using seedwright::testsupport::ensureApplication;
using seedwright::testsupport::readFile;
using seedwright::testsupport::ScriptedDialogs;
using seedwright::testsupport::writeFile;

// Gives each test a frame running in a temporary working folder of its own, with the settings
// files and maps it looks for there. The tests then trigger menu actions or click controls found
// by object name, with the dialog answers queued beforehand.
class FrameTest : public ::testing::Test {
  protected:
    // The order matters: the working folder is switched and the files are written before the frame
    // is built, so the windows that come up with it find their folders and lists in place. A
    // failed assertion here keeps the test body from running.
    void SetUp() override {
        ensureApplication();
        ASSERT_TRUE(dir.isValid());
        oldCwd = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        scenarios = dir.filePath(QStringLiteral("Scenarios"));
        saved = dir.filePath(QStringLiteral("Saved Games"));
        ASSERT_TRUE(QDir().mkpath(scenarios));
        ASSERT_TRUE(QDir().mkpath(saved));
        // Vostrel1.ini names the scenarios folder and Vostrel2.ini the saved games folder, each as
        // one line ending in a carriage return and line feed.
        writeFile(dir.filePath("Vostrel1.ini"), scenarios.toUtf8() + "\r\n");
        writeFile(dir.filePath("Vostrel2.ini"), saved.toUtf8() + "\r\n");
        writeFile(saved + "/Friday.ees", "a saved game");
        // Two default names, matching the count of 2 that the tests type. It is the one map
        // FileQuick is expected to list, though the folder also holds .ini files.
        writeFile(dir.filePath("Riverfork.bak"),
                  "hdr Player 1 .. Player 2 .. Player 1 .. Player 2 end");
        writeFile(dir.filePath("4PGVa.ini"), "premade map data, Player 1 to Player 4");
        frame = std::make_unique<Vostrel>(seedwright::builtInExtensions().frame);
        frame->show();
    }
    // The frame goes first, while its folder is still the working folder; then the old folder is
    // restored, so that the temporary one is no longer in use when its member removes it.
    void TearDown() override {
        frame.reset();
        QDir::setCurrent(oldCwd);
    }

    // Gives null when the frame has no action of that name.
    QAction* action(const char* name) const {
        return frame->findChild<QAction*>(QString::fromLatin1(name));
    }
    // Null both when no Quick Name window is open and when the window there is of another type.
    QuickName* quickName() const { return qobject_cast<QuickName*>(frame->quickNameWindow()); }
    // Lets closed windows go (they are deleted on close, later).
    static void settle() { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Members are destroyed in reverse order, so the folder and the scripted dialogs outlive the
    // frame even if TearDown did not reset it.
    QTemporaryDir dir;
    QString oldCwd, scenarios, saved;
    ScriptedDialogs dialogs;
    std::unique_ptr<Vostrel> frame;
};

TEST_F(FrameTest, QuickNameReplacesTheMainWindowAndCancelExitBringsItBack) {
    ASSERT_NE(frame->mainWindow(), nullptr);
    ASSERT_NE(action("mnuQuick"), nullptr);
    EXPECT_EQ(action("mnuQuick")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_TRUE(action("mnuQuick")->isEnabled());

    action("mnuQuick")->trigger();
    // The main window is deleted through a posted event, so without this step the checks that
    // follow could still see it.
    settle();
    EXPECT_EQ(frame->mainWindow(), nullptr);
    QuickName* quick = quickName();
    ASSERT_NE(quick, nullptr);
    EXPECT_EQ(quick->windowTitle(), QStringLiteral("Quick Name"));
    // Reset read the Saved Games folder from its settings file.
    auto* fileSave = quick->findChild<QListWidget*>(QStringLiteral("FileSave"));
    ASSERT_EQ(fileSave->count(), 1);
    EXPECT_EQ(fileSave->item(0)->text(), QStringLiteral("Friday.ees"));
    EXPECT_EQ(quick->findChild<QListWidget*>(QStringLiteral("FileQuick"))->count(), 1);

    // A manual opening leaves the Name Editor loaded; Cancel / Exit closes it
    // with the window and opens the main window.
    auto* fileQuick = quick->findChild<QListWidget*>(QStringLiteral("FileQuick"));
    fileQuick->setCurrentRow(0);
    // The answers are queued before the click because the dialogs run inside it: first the player
    // count, then the notice that editing can begin.
    dialogs.expectInput(QStringLiteral("2"));
    dialogs.expectMessage();
    QTest::mouseClick(quick->findChild<QPushButton*>(QStringLiteral("cmdOpenQuick")),
                      Qt::LeftButton);
    ASSERT_NE(quick->nameEditor(), nullptr);
    // A QPointer turns null when its object is destroyed, so the check after the exit shows that
    // the editor was deleted, not just hidden.
    QPointer<seedwright::SearchNames> editor = quick->nameEditor();

    QTest::mouseClick(quick->findChild<QPushButton*>(QStringLiteral("cmdCancelName")),
                      Qt::LeftButton);
    settle();
    EXPECT_TRUE(editor.isNull());
    EXPECT_EQ(frame->quickNameWindow(), nullptr);
    ASSERT_NE(frame->mainWindow(), nullptr);
    // A single sub-window means the Quick Name window has also left the workspace and the main
    // window was not opened twice.
    EXPECT_EQ(frame->workspace()->subWindowList().size(), 1);
}

TEST_F(FrameTest, EditActionOfTheMainWindowOpensTheQuickNameWindow) {
    Orvantis* main = frame->mainWindow();
    ASSERT_NE(main, nullptr);
    auto* edit = main->findChild<QRadioButton*>(QStringLiteral("Option1_1"));
    ASSERT_NE(edit, nullptr);
    edit->setChecked(true);
    // The radio button just selects what to do; this click carries it out.
    QTest::mouseClick(main->findChild<QAbstractButton*>(QStringLiteral("Image5")), Qt::LeftButton);
    settle();
    EXPECT_EQ(frame->mainWindow(), nullptr);
    ASSERT_NE(quickName(), nullptr);
    EXPECT_TRUE(quickName()->findChild<QPushButton*>(QStringLiteral("cmdOpenQuick"))->isEnabled());

    // "&Generator" closes it again.
    action("mnuGen")->trigger();
    settle();
    EXPECT_EQ(frame->quickNameWindow(), nullptr);
    EXPECT_NE(frame->mainWindow(), nullptr);
}

TEST_F(FrameTest, QuickNameAgainClosesTheNameEditorButKeepsTheWindow) {
    action("mnuQuick")->trigger();
    settle();
    QuickName* quick = quickName();
    ASSERT_NE(quick, nullptr);
    quick->findChild<QListWidget*>(QStringLiteral("FileQuick"))->setCurrentRow(0);
    dialogs.expectInput(QStringLiteral("2"));
    dialogs.expectMessage();
    QTest::mouseClick(quick->findChild<QPushButton*>(QStringLiteral("cmdOpenQuick")),
                      Qt::LeftButton);
    ASSERT_NE(quick->nameEditor(), nullptr);

    // The second trigger meets an open window: the pointer stays the same, which shows the window
    // was not rebuilt, while its Name Editor is gone.
    action("mnuQuick")->trigger();
    settle();
    EXPECT_EQ(quickName(), quick);
    EXPECT_EQ(quick->nameEditor(), nullptr);
}

TEST_F(FrameTest, PremadeMapsLiveInThePathPanelAndUseTheFolderSettings) {
    Orvantis* main = frame->mainWindow();
    ASSERT_NE(main, nullptr);
    QGroupBox* premade = main->premadeFrame();
    ASSERT_NE(premade, nullptr);
    auto* combo = premade->findChild<QComboBox*>(QStringLiteral("Combo2"));
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(0);

    // One reply is queued, for the notice that names the generated scenario.
    dialogs.expectMessage();
    QTest::mouseClick(premade->findChild<QPushButton*>(QStringLiteral("Editable")), Qt::LeftButton);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_TRUE(
        dialogs.messages()[0].text.startsWith(QStringLiteral("4P_Geovale_Ax.scn Generated.")));
    // The file lands in the folder named by Vostrel1.ini, not in the working folder.
    EXPECT_TRUE(QFile::exists(scenarios + "/4P_Geovale_Ax.scn"));
    auto* command7 = main->findChild<QPushButton*>(QStringLiteral("Command7"));
    ASSERT_NE(command7, nullptr);
    EXPECT_EQ(seedwright::testsupport::shown(command7->text()), QStringLiteral("Refresh List"));
    // The reload put the new scenario into the Scenario Manager's list.
    auto* file1 = main->findChild<QListWidget*>(QStringLiteral("File1"));
    ASSERT_NE(file1, nullptr);
    EXPECT_EQ(file1->findItems(QStringLiteral("4P_Geovale_Ax.scn"), Qt::MatchExactly).size(), 1);
}

} // namespace

namespace {

// On the path panel the drive, folder and file lists get most of the room;
// the premade description takes what its text needs, a few lines at most.
TEST_F(FrameTest, PathPanelGivesItsListsTheRoomAndTheDescriptionItsText) {
    Orvantis* main = frame->mainWindow();
    ASSERT_NE(main, nullptr);
    // Opens the path panel; the pending events must run afterwards, or the heights would be read
    // before the layout has been applied.
    main->findChild<QAction*>(QStringLiteral("mnuSen"))->trigger();
    QApplication::processEvents();
    auto* panel = main->findChild<QWidget*>(QStringLiteral("fraPath"));
    ASSERT_TRUE(panel->isVisible());
    auto* folders = main->findChild<QWidget*>(QStringLiteral("dirDirBox"));
    auto* files = main->findChild<QListWidget*>(QStringLiteral("filFileBox"));
    auto* info = main->findChild<QPlainTextEdit*>(QStringLiteral("txtMapInfo"));
    ASSERT_TRUE(folders && files && info);
    const int line = info->fontMetrics().lineSpacing();

    // The file list must take at least a third of the panel, such as 200 of 600 pixels, and show
    // about ten rows. It runs twice, because a description that grows could take that room away.
    auto listsGetTheRoom = [&] {
        EXPECT_GE(files->height() * 3, panel->height())
            << "file list " << files->height() << " of " << panel->height();
        EXPECT_EQ(folders->height(), files->height());
        EXPECT_GE(files->height(), 10 * files->fontMetrics().height());
    };
    listsGetTheRoom();
    // The limit leaves space for the frame and margins: with a line spacing of 15 pixels it is 46.
    EXPECT_LE(info->height(), 2 * line + 16) << "an empty description is one line";

    auto* combo = main->findChild<QComboBox*>(QStringLiteral("Combo2"));
    combo->setCurrentIndex(0);
    QApplication::processEvents();
    ASSERT_FALSE(info->toPlainText().isEmpty());
    // The filled description must take between four lines and about five: 60 to 91 pixels at a
    // line spacing of 15.
    EXPECT_GE(info->height(), 4 * line);
    EXPECT_LE(info->height(), 5 * line + 16);
    listsGetTheRoom();
}

} // namespace
