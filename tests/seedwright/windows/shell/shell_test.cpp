/*
 * Drives the frame window and its child windows as a user would and checks what they show, which
 * menus they bring and which files they write. A test first puts files under the fixture's root,
 * then calls start(), acts on widgets found by their object names, and reads the widgets and files
 * back. Message boxes are scripted: the answer is queued with expectMessage() before the action
 * that raises the question, and the recorded calls are checked afterwards. Where a test must know
 * what the shell asks of its plugged-in areas, it passes recordingPlugins() to start() and
 * compares the counts in a Recorder.
 */
#include "window_fixture.h"

#include "platform/controls.h"

#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPointer>

using namespace seedwright;
using namespace seedwright::testsupport;

namespace {

// Stand-ins for the areas that plug into the shell, counting what the shell
// asks of them.
struct Recorder {
    int quickNameBuilt = 0;
    // Goes up on a switch in either direction and also when the generator is chosen with its
    // window already open, whether or not a name editor was ever opened.
    int nameEditorClosed = 0;
    int pathPanelOpening = 0;
    int aboutShown = 0;
    // Counts the times the generator was chosen while its main window was already open, as
    // GeneratorLeavesAnOpenMainWindowAsItIs shows.
    int generatorChosen = 0;
};

// Writes through a reference to the test's own Recorder, so the counts can be read in the test
// although the window owns the part.
class RecordingPart : public OrvantisPart {
  public:
    RecordingPart(Orvantis& window, Recorder& r) : r_(r) {
        // The label has the generator frame as its parent, so Qt deletes it with that frame.
        // Finding it by name proves that the part was built for the current main window.
        auto* label = new QLabel(QStringLiteral("generator"), window.generatorFrame());
        label->setObjectName(QStringLiteral("partLabel"));
    }
    void pathPanelOpening() override { ++r_.pathPanelOpening; }
    void aboutShown() override { ++r_.aboutShown; }
    void generatorChosen() override { ++r_.generatorChosen; }

  private:
    Recorder& r_;
};

// The lambdas hold the recorder by reference and run later, when the frame opens or closes
// something. Main window parts are given as a factory, because a part needs the window it belongs
// to, and a new window may be made after each switch.
Vostrel::Plugins recordingPlugins(Recorder& r) {
    Vostrel::Plugins plugins;
    plugins.quickName = [&r](Vostrel&) {
        ++r.quickNameBuilt;
        auto* w = new QWidget;
        w->setObjectName(QStringLiteral("QuickName"));
        w->setWindowTitle(QStringLiteral("Quick Name"));
        return w;
    };
    plugins.closeNameEditor = [&r] { ++r.nameEditorClosed; };
    plugins.mainWindowParts.push_back(
        [&r](Orvantis& w) { return std::make_unique<RecordingPart>(w, r); });
    return plugins;
}

// Delivers the deletions that deleteLater() has queued, for all objects, and leaves other posted
// events alone. Without it a closed child can still exist when a test looks at its QPointer or
// counts the windows.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

const QString kSep = QString(QLatin1Char(host::pathSeparator()));

} // namespace

using StartUp = WindowTest;

TEST_F(StartUp, FrameOpensWithTheMainWindowAndItsMenus) {
    start();
    EXPECT_EQ(frame->windowTitle(), "Orvantis");
    // The main window is a child inside the workspace, so a count of one means that nothing else
    // was opened beside it.
    EXPECT_EQ(frame->workspace()->subWindowList().size(), 1);
    ASSERT_NE(mainWindow(), nullptr);
    EXPECT_EQ(mainWindow()->windowTitle(), "Version 1.0.2");
    // The menu bar follows the open child: these two titles belong to the main window, and
    // "&Tools" takes their place when there is none.
    EXPECT_EQ(menuBarTitles(), (QStringList{"&Settings", "&About"}));

    QStringList settingsItems, aboutItems;
    for (QAction* a : find<QMenu>("mnuSettings")->actions()) {
        // Separators become "-", so a single list comparison covers the wording, the order and the
        // grouping of the items.
        settingsItems << (a->isSeparator() ? "-" : shown(a->text()));
        EXPECT_TRUE(a->shortcut().isEmpty());
    }
    for (QAction* a : find<QMenu>("mnuAbout")->actions())
        aboutItems << (a->isSeparator() ? "-" : shown(a->text()));
    EXPECT_EQ(settingsItems,
              (QStringList{"Set Scenario Directory Path", "Set Saved Games Directory Path",
                           "Import Seed Maps…", "Import Seed Maps from a Folder…", "-", "Exit"}));
    EXPECT_EQ(aboutItems, (QStringList{"Help", "-", "About Vostrel"}));
    EXPECT_EQ(find<QAction>("mnuGen")->text(), "&Generator");
    EXPECT_EQ(find<QAction>("mnuGen")->shortcut(), QKeySequence("Ctrl+G"));
    EXPECT_EQ(find<QAction>("mnuQuick")->text(), "&Quick Name");
    EXPECT_EQ(find<QAction>("mnuQuick")->shortcut(), QKeySequence("Ctrl+Q"));

    // Design-time state of the regions.
    for (const char* hidden : {"fraPath", "txtAbout", "txtHelp", "cmdSenPath", "cmdSavPath"})
        EXPECT_FALSE(find(hidden)->isVisible()) << hidden;
    // The loop variable hides the helper function shown() inside this loop; the line after the
    // loop calls the function again.
    for (const char* shown : {"Frame1", "Frame2", "Frame4", "Image1", "Image2", "Image5"})
        EXPECT_TRUE(find(shown)->isVisible()) << shown;
    EXPECT_EQ(shown(find<QAbstractButton>("Command7")->text()), "Load List");
    EXPECT_TRUE(find<QAbstractButton>("Option1_1")->isChecked());
    EXPECT_FALSE(find<QAbstractButton>("Option1_0")->isChecked());
    EXPECT_EQ(shown(find<QAbstractButton>("cmdCancel")->text()), "Exit / Cancel");
    const QColor background = mainWindow()->palette().color(QPalette::Window);
    EXPECT_EQ(background, QColor(255, 224, 192));
    EXPECT_EQ(find("Frame1")->palette().color(QPalette::Window), background);
}

TEST_F(StartUp, WithoutSettingsFilesEverythingStartsEmptyAndSilent) {
    // The folder really holds a scenario, so the empty list below shows that no folder is in use,
    // not that the folder had nothing to list.
    writeFile(scenarioPath("Alpha.scn"), "a");
    start();
    EXPECT_EQ(mainWindow()->scenariosFolder(), "");
    EXPECT_EQ(mainWindow()->savedGamesFolder(), "");
    EXPECT_EQ(find<QLineEdit>("Text7")->text(), "");
    EXPECT_TRUE(listed("File1").isEmpty());
    EXPECT_TRUE(listed("File2").isEmpty());
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(StartUp, SettingsFilesFillTheMirrorsAndBothLists) {
    writeSettings();
    // The names test filter and order together. "Alpha.SCN" must match in spite of its capitals,
    // while "notes.txt" and "old.ees" must drop out. Sorting ignores case: by plain character
    // codes "Gamma.scn" would come before "beta.scn".
    for (const char* name : {"beta.scn", "Alpha.SCN", "Gamma.scn", "notes.txt", "old.ees"})
        writeFile(scenarioPath(name), "x");
    for (const char* name : {"Zulu.ees", "alpha.EES", "map.scn"})
        writeFile(savedPath(name), "x");
    start();
    EXPECT_EQ(mainWindow()->text1(), scenarios);
    EXPECT_EQ(mainWindow()->text2(), saved);
    EXPECT_EQ(find<QLineEdit>("Text7")->text(), scenarios);
    EXPECT_EQ(find<QLineEdit>("Text8")->text(), saved);
    EXPECT_EQ(listed("File1"), (QStringList{"Alpha.SCN", "beta.scn", "Gamma.scn"}));
    EXPECT_EQ(listed("File2"), (QStringList{"alpha.EES", "Zulu.ees"}));
}

TEST_F(StartUp, SettingsFilesAreReadByTheirWholeFirstValue) {
    const std::string folder = scenarios.toStdString();
    struct Case {
        std::string content;
        QString expected;
    };
    // In turn: leading spaces are dropped, surrounding quotes are dropped, a tab is dropped from a
    // line without an ending, and a comma stays part of the path while the second line is ignored.
    const Case cases[] = {
        {"   " + folder + "\r\n", scenarios},
        {"\"" + folder + "\"\r\n", scenarios},
        {"\t" + folder, scenarios},
        {"D:\\Games,Old\\Scenarios\r\nsecond line\r\n", "D:\\Games,Old\\Scenarios"},
    };
    for (const auto& c : cases) {
        writeFile(root / "Vostrel1.ini", c.content);
        // Each case starts the window afresh, because the settings file is read at the start.
        start();
        EXPECT_EQ(mainWindow()->scenariosFolder(), c.expected) << c.content;
        EXPECT_EQ(find<QLineEdit>("Text7")->text(), c.expected);
    }
}

using Switching = WindowTest;

TEST_F(Switching, QuickNameAndGeneratorKeepOneWindowOpen) {
    Recorder r;
    start(recordingPlugins(r));
    EXPECT_NE(find<QLabel>("partLabel"), nullptr) << "a part fills the generator frame";
    // A QPointer turns null when its object is deleted, so it can show that the old window is
    // really gone and not just hidden.
    QPointer<Orvantis> first = mainWindow();

    trigger("mnuQuick");
    flushDeletes();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(frame->mainWindow(), nullptr);
    ASSERT_NE(frame->quickNameWindow(), nullptr);
    EXPECT_EQ(frame->workspace()->subWindowList().size(), 1);
    EXPECT_EQ(menuBarTitles(), (QStringList{"&Tools"}));
    EXPECT_EQ(r.quickNameBuilt, 1);
    EXPECT_EQ(r.nameEditorClosed, 1);

    trigger("mnuGen");
    flushDeletes();
    ASSERT_NE(mainWindow(), nullptr);
    EXPECT_EQ(frame->quickNameWindow(), nullptr);
    EXPECT_EQ(frame->workspace()->subWindowList().size(), 1);
    EXPECT_EQ(menuBarTitles(), (QStringList{"&Settings", "&About"}));
    // One call came from the switch to Quick Name and the second from the switch back.
    EXPECT_EQ(r.nameEditorClosed, 2);
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(Switching, GeneratorLeavesAnOpenMainWindowAsItIs) {
    Recorder r;
    writeSettings();
    writeFile(scenarioPath("Alpha.scn"), "a");
    start(recordingPlugins(r));
    QPointer<Orvantis> window = mainWindow();
    trigger("mnuSen");
    pick("File1", "Alpha.scn");
    // Opens the path panel again for the other folder, so that the window now carries two marks,
    // the open panel and the picked file. A newly made window would have neither.
    trigger("mnuSav");
    ASSERT_TRUE(find("fraPath")->isVisible());

    // Calls the frame directly instead of using the menu; the open window must be kept and its
    // part told of the choice.
    frame->openGenerator();
    flushDeletes();
    EXPECT_EQ(mainWindow(), window.data());
    EXPECT_TRUE(find("fraPath")->isVisible());
    EXPECT_EQ(mainWindow()->fileManager()->text3(), "Alpha.scn");
    EXPECT_EQ(r.generatorChosen, 1);
    EXPECT_EQ(r.nameEditorClosed, 1);
}

TEST_F(Switching, EditOfTheQuickNamePictureOpensTheQuickNameWindow) {
    Recorder r;
    start(recordingPlugins(r));
    // The picture has to take the same path as the menu item: the main window closes and one Quick
    // Name window is built.
    click("Image5");
    flushDeletes();
    EXPECT_EQ(mainWindow(), nullptr);
    EXPECT_NE(frame->quickNameWindow(), nullptr);
    EXPECT_EQ(r.quickNameBuilt, 1);
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(Switching, WithoutAQuickNameWindowNothingIsClosedForIt) {
    // Started without plugins, the frame has nothing that could build a Quick Name window. The
    // menu item is disabled, and both the picture and the direct call must leave the main window
    // open instead of closing it for nothing.
    start();
    EXPECT_FALSE(find<QAction>("mnuQuick")->isEnabled());
    click("Image5");
    frame->openQuickName();
    flushDeletes();
    EXPECT_NE(mainWindow(), nullptr);
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(Switching, ClosingTheMainWindowShowsToolsAndGeneratorStartsAfresh) {
    writeSettings();
    writeFile(scenarioPath("Alpha.scn"), "a");
    start();
    pick("File1", "Alpha.scn");
    // Loading changes the button from "Load List" to "Refresh List". Together with the picked file
    // this is the state that must be gone in the window opened later.
    click("Command7");
    ASSERT_EQ(shown(find<QAbstractButton>("Command7")->text()), "Refresh List");

    mainWindow()->parentWidget()->close(); // the child window's close box
    flushDeletes();
    EXPECT_EQ(mainWindow(), nullptr);
    EXPECT_EQ(menuBarTitles(), (QStringList{"&Tools"}));
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->programEnded());

    trigger("mnuGen");
    ASSERT_NE(mainWindow(), nullptr);
    EXPECT_EQ(shown(find<QAbstractButton>("Command7")->text()), "Load List");
    EXPECT_EQ(mainWindow()->fileManager()->text3(), "");
    EXPECT_EQ(menuBarTitles(), (QStringList{"&Settings", "&About"}));
}

// The title-bar buttons of a child change its state; the frame keeps the
// same single child and the menus of the active child through all of them.
TEST_F(Switching, MaximizeMinimizeAndRestoreKeepOneChildAndItsMenus) {
    // Pairs a name for the failure message with a QWidget member function. The function is called
    // on parentWidget(), the child window around the content, since that is what the title-bar
    // buttons change.
    struct Step {
        const char* name;
        void (QWidget::*change)();
    };
    // The order makes "restore" start once from the minimized and once from the maximized state,
    // and each step begins where the previous one ended.
    const Step steps[] = {{"maximize", &QWidget::showMaximized},
                          {"minimize", &QWidget::showMinimized},
                          {"restore", &QWidget::showNormal},
                          {"maximize again", &QWidget::showMaximized},
                          {"restore again", &QWidget::showNormal}};

    Recorder r;
    start(recordingPlugins(r));
    QPointer<Orvantis> main = mainWindow();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        (main->parentWidget()->*step.change)();
        // State changes and activation may arrive as events, so these are handled first and
        // pending deletions afterwards; only then is the number of children settled.
        QApplication::processEvents();
        flushDeletes();
        ASSERT_EQ(mainWindow(), main.data());
        EXPECT_EQ(menuBarTitles(), (QStringList{"&Settings", "&About"}));
        EXPECT_EQ(frame->workspace()->subWindowList().size(), 1);

        // "&Generator" leaves the one main window as it is.
        trigger("mnuGen");
        flushDeletes();
        EXPECT_EQ(mainWindow(), main.data());
        EXPECT_EQ(frame->workspace()->subWindowList().size(), 1);
    }

    // "&Quick Name" closes the changed main window and opens its own.
    main->parentWidget()->showMaximized();
    trigger("mnuQuick");
    flushDeletes();
    EXPECT_TRUE(main.isNull());
    EXPECT_EQ(frame->workspace()->subWindowList().size(), 1);
    EXPECT_EQ(menuBarTitles(), (QStringList{"&Tools"}));

    // The same for the Quick Name window: its state changes keep it the one
    // child, and "&Generator" swaps it for a single main window.
    QWidget* quick = frame->quickNameWindow();
    ASSERT_NE(quick, nullptr);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        (quick->parentWidget()->*step.change)();
        QApplication::processEvents();
        // Choosing Quick Name while its window is open must keep that same window, so the pointer
        // is compared and not just the count.
        trigger("mnuQuick");
        flushDeletes();
        EXPECT_EQ(frame->quickNameWindow(), quick);
        EXPECT_EQ(frame->workspace()->subWindowList().size(), 1);
        EXPECT_EQ(menuBarTitles(), (QStringList{"&Tools"}));
    }
    // The swap back begins from a minimized child, as the swap above began from a maximized one.
    quick->parentWidget()->showMinimized();
    trigger("mnuGen");
    flushDeletes();
    EXPECT_EQ(frame->quickNameWindow(), nullptr);
    ASSERT_NE(mainWindow(), nullptr);
    EXPECT_EQ(frame->workspace()->subWindowList().size(), 1);
    EXPECT_EQ(menuBarTitles(), (QStringList{"&Settings", "&About"}));
    EXPECT_TRUE(dialogs.calls.empty());
}

// A child closed just before the frame goes (its deletion still pending)
// leaves nothing for the frame to trip over while it is destroyed.
TEST_F(Switching, TheFrameGoesCleanlyRightAfterItsChildEnded) {
    Recorder r;
    start(recordingPlugins(r));
    trigger("mnuQuick"); // closes the main window; its deletion waits
    ASSERT_NE(frame->quickNameWindow(), nullptr);
    // There is deliberately no flushDeletes() before this: the closed main window must still be
    // waiting for deletion when the frame is destroyed. The test passes if this line returns
    // without a crash.
    frame.reset();
    SUCCEED();
}

using Leaving = WindowTest;

TEST_F(Leaving, ExitAsksAndOnlyYesEndsTheProgram) {
    start();
    for (Answer answer : {Answer::No, Answer::Cancel}) {
        // The answer is queued first because the question is asked and answered while trigger() is
        // still running.
        dialogs.expectMessage(answer);
        trigger("mnuExit");
        EXPECT_FALSE(frame->programEnded());
        EXPECT_TRUE(frame->isVisible());
        ASSERT_NE(mainWindow(), nullptr);
        EXPECT_EQ(mainWindow()->lastAnswer(), answer);
    }
    dialogs.expectMessage(Answer::Yes);
    trigger("mnuExit");
    EXPECT_TRUE(frame->programEnded());
    EXPECT_FALSE(frame->isVisible());

    const auto asked = dialogs.messages();
    // One question for each of the answers No, Cancel and Yes, all with the same wording and
    // buttons.
    ASSERT_EQ(asked.size(), 3u);
    for (const auto& m : asked) {
        EXPECT_EQ(m.text, "Close Orvantis ?");
        EXPECT_EQ(m.title, "Exit Vostrel v.1.0");
        EXPECT_EQ(m.icon, Icon::Warning);
        EXPECT_EQ(m.buttons, Buttons::YesNoCancel);
    }
}

TEST_F(Leaving, ClosingTheFrameEndsWithoutAQuestion) {
    start();
    // Closing the frame itself ends the program at once; the question belongs to the Exit item.
    frame->close();
    EXPECT_TRUE(frame->programEnded());
    EXPECT_TRUE(dialogs.calls.empty());
}

using Panels = WindowTest;

TEST_F(Panels, AboutAndHelpShowTheirTextsAndHideOnTheListedEvents) {
    Recorder r;
    writeSettings();
    writeFile(scenarioPath("Alpha.scn"), "a");
    start(recordingPlugins(r));
    trigger("mnuSen");
    trigger("mnuVostrel");
    // Opening About puts the path panel away, and the part is told once that About was shown.
    EXPECT_FALSE(find("fraPath")->isVisible());
    EXPECT_TRUE(find("txtAbout")->isVisible());
    EXPECT_EQ(r.aboutShown, 1);
    trigger("mnuHelp");
    EXPECT_TRUE(find("txtHelp")->isVisible());

    const QStringList about = find<QPlainTextEdit>("txtAbout")->toPlainText().split('\n');
    // Stops the test before mid() if the text is too short; the first line is a single space, not
    // an empty line.
    ASSERT_GE(about.size(), 4);
    EXPECT_EQ(about.mid(0, 3), (QStringList{" ", "Orvantis", "version 1.0.2"}));
    EXPECT_TRUE(find<QPlainTextEdit>("txtHelp")->toPlainText().startsWith(
        "\n\nHelp Notes:  This application is a tool to work in conjuction with Dunmarrow's "
        "Scenario Editor."));

    // A pick in a list hides both.
    pick("File1", "Alpha.scn");
    EXPECT_FALSE(find("txtAbout")->isVisible());
    EXPECT_FALSE(find("txtHelp")->isVisible());
    // So does every reload, and the main window losing the focus to another child.
    trigger("mnuVostrel");
    click("Command7");
    EXPECT_FALSE(find("txtAbout")->isVisible());
    trigger("mnuHelp");
    // The workspace takes over the new child and deletes it with itself, so the test need not.
    QMdiSubWindow* other = frame->workspace()->addSubWindow(new QWidget);
    other->show();
    frame->workspace()->setActiveSubWindow(other);
    EXPECT_FALSE(find("txtHelp")->isVisible());
    EXPECT_TRUE(dialogs.calls.empty());
}

using PathPanelTest = WindowTest;

TEST_F(PathPanelTest, FirstOpeningSuggestsTheDefaultFolderWithoutStoringIt) {
    Recorder r;
    start(recordingPlugins(r));
    trigger("mnuSen");
    EXPECT_EQ(r.pathPanelOpening, 1);
    EXPECT_TRUE(find("fraPath")->isVisible());
    EXPECT_TRUE(find("cmdSenPath")->isVisible());
    EXPECT_FALSE(find("cmdSavPath")->isVisible());
    // This button's text tells the state of the panel: "Exit / Cancel" before the first opening,
    // "Cancel" while nothing is stored, "EXIT" once a folder has been stored.
    EXPECT_EQ(shown(find<QAbstractButton>("cmdCancel")->text()), "Cancel");
    // The default depends on the platform, so the expected value is asked from the host and not
    // written out here.
    const QString defaultScenarios = QString::fromStdString(host::defaultScenariosFolder());
    EXPECT_EQ(find<QLineEdit>("txtDisplay")->text(), defaultScenarios);
    EXPECT_EQ(mainWindow()->scenariosFolder(), defaultScenarios);
    EXPECT_EQ(
        find<QPlainTextEdit>("Notes1")->toPlainText(),
        " Notes: Search and Set the Scenario Folder. For example: \\Dunmarrow\\Data\\Scenarios");
    EXPECT_EQ(find<FileListBox>("filFileBox")->pattern(), "*.scn");

    click("cmdCancel");
    EXPECT_FALSE(find("fraPath")->isVisible());
    EXPECT_FALSE(find("cmdSenPath")->isVisible());
    EXPECT_FALSE(fs::exists(root / "Vostrel1.ini"));
    EXPECT_EQ(mainWindow()->scenariosFolder(), defaultScenarios) << "the suggestion stays in use";

    // The same panel serves both folders: this menu item swaps the visible button, the suggested
    // folder, the note and the file pattern.
    trigger("mnuSav");
    EXPECT_TRUE(find("cmdSavPath")->isVisible());
    EXPECT_FALSE(find("cmdSenPath")->isVisible());
    EXPECT_EQ(find<QLineEdit>("txtDisplay")->text(),
              QString::fromStdString(host::defaultSavedGamesFolder()));
    EXPECT_EQ(find<QPlainTextEdit>("Notes1")->toPlainText(),
              " Notes: Search and Set the Saved Games Folder. For example: "
              "\\Dunmarrow\\Data\\Saved Games");
    EXPECT_EQ(find<FileListBox>("filFileBox")->pattern(), "*.ees");
    click("cmdCancel");
    EXPECT_FALSE(fs::exists(root / "Vostrel2.ini"));
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(PathPanelTest, SetStoresTheFolderAndReloadsTheLists) {
    writeFile(scenarioPath("Alpha.scn"), "a");
    writeFile(savedPath("Alpha.ees"), "a");
    start();
    struct Step {
        const char* menu;
        const char* button;
        QString folder;
        fs::path file;
        const char* mirror;
        const char* list;
    };
    const Step steps[] = {
        {"mnuSen", "cmdSenPath", scenarios, root / "Vostrel1.ini", "Text7", "File1"},
        {"mnuSav", "cmdSavPath", saved, root / "Vostrel2.ini", "Text8", "File2"},
    };
    for (const auto& s : steps) {
        trigger(s.menu);
        find<QLineEdit>("txtDisplay")->setText(s.folder);
        click(s.button);
        // The file holds the folder followed by a carriage return and line feed, on every
        // platform.
        EXPECT_EQ(readFile(s.file), s.folder.toStdString() + "\r\n");
        EXPECT_EQ(find<QLineEdit>(s.mirror)->text(), s.folder);
        EXPECT_EQ(listed(s.list),
                  QStringList{s.list == std::string("File1") ? "Alpha.scn" : "Alpha.ees"});
        EXPECT_EQ(shown(find<QAbstractButton>("cmdCancel")->text()), "EXIT");
        EXPECT_TRUE(find("fraPath")->isVisible());
    }
    EXPECT_EQ(mainWindow()->scenariosFolder(), scenarios);
    EXPECT_EQ(mainWindow()->savedGamesFolder(), saved);
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(PathPanelTest, CommaAndTrailingSeparatorPathsAreKeptAsTyped) {
    const QString commaFolder = QString::fromStdString(host::utf8FromPath(root / "Games,Old"));
    fs::create_directories(root / "Games,Old");
    writeFile(root / "Games,Old" / "Comma.scn", "c");
    // The saved games folder gets a separator at its end, which must survive both the write and
    // the next read unchanged.
    const QString trailing = saved + kSep;
    writeFile(savedPath("Trail.ees"), "t");
    start();
    for (const auto& [menu, button, folder] : {std::tuple{"mnuSen", "cmdSenPath", commaFolder},
                                               std::tuple{"mnuSav", "cmdSavPath", trailing}}) {
        trigger(menu);
        find<QLineEdit>("txtDisplay")->setText(folder);
        click(button);
    }
    EXPECT_EQ(readFile(root / "Vostrel1.ini"), commaFolder.toStdString() + "\r\n");
    EXPECT_EQ(readFile(root / "Vostrel2.ini"), trailing.toStdString() + "\r\n");

    // A fresh start reads both back whole.
    start();
    EXPECT_EQ(find<QLineEdit>("Text7")->text(), commaFolder);
    EXPECT_EQ(find<QLineEdit>("Text8")->text(), trailing);
    EXPECT_EQ(listed("File1"), QStringList{"Comma.scn"});
    EXPECT_EQ(listed("File2"), QStringList{"Trail.ees"});

    // Paths formed from the trailing separator still reach the files.
    pick("File1", "Comma.scn");
    dialogs.expectMessage();
    // Copies the picked scenario into the saved games folder under the other extension:
    // "Comma.scn" with the content "c" becomes "Comma.ees". The target path is built from a folder
    // that already ends in a separator.
    click("Command4");
    EXPECT_EQ(readFile(savedPath("Comma.ees")), "c");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text, "Conversion and Save Successful");
}

TEST_F(PathPanelTest, AnEmptyPathIsRefused) {
    start();
    trigger("mnuSen");
    // Opening the panel has filled in the default folder, so the box must be emptied to reach the
    // refusal.
    find<QLineEdit>("txtDisplay")->clear();
    dialogs.expectMessage();
    click("cmdSenPath");
    EXPECT_EQ(dialogs.beeps, 1);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text,
              "No Path Selected. Please select path, copy/paste path, or type in path.");
    EXPECT_EQ(dialogs.messages()[0].icon, Icon::Warning);
    EXPECT_EQ(dialogs.calls.front().kind, DialogCall::Kind::Beep) << "the beep comes first";
    EXPECT_FALSE(fs::exists(root / "Vostrel1.ini"));
    EXPECT_EQ(shown(find<QAbstractButton>("cmdCancel")->text()), "Cancel");
    EXPECT_TRUE(find("fraPath")->isVisible());
}

TEST_F(PathPanelTest, ASettingThatCannotBeWrittenIsReportedAndNotPretended) {
    writeSettings();
    // Takes the write permission away from everyone and leaves the other permissions, so the old
    // setting can still be read at the start but not replaced.
    fs::permissions(root / "Vostrel1.ini",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    start();
    trigger("mnuSen");
    // A folder different from the stored one, so that the checks below can tell the kept setting
    // from the refused one.
    find<QLineEdit>("txtDisplay")->setText(saved);
    dialogs.expectMessage();
    click("cmdSenPath");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].icon, Icon::Warning);
    EXPECT_TRUE(dialogs.messages()[0].text.startsWith("The folder setting was not saved.\r\n"));
    EXPECT_TRUE(dialogs.messages()[0].text.contains("Vostrel1.ini"))
        << dialogs.messages()[0].text.toStdString();
    EXPECT_EQ(readFile(root / "Vostrel1.ini"), scenarios.toStdString() + "\r\n");
    EXPECT_EQ(find<QLineEdit>("Text7")->text(), scenarios);
    EXPECT_EQ(mainWindow()->scenariosFolder(), scenarios);
    EXPECT_EQ(shown(find<QAbstractButton>("cmdCancel")->text()), "Cancel");
}

// A folder the settings file cannot store is refused, its reason starting
// its line as a sentence does.
TEST_F(PathPanelTest, AFolderOutsideTheCodePageIsRefusedInASentence) {
    start();
    trigger("mnuSen");
    // The two added characters do not exist in Windows-1252, the encoding of the settings file;
    // the folder need not exist for the refusal.
    find<QLineEdit>("txtDisplay")->setText(scenarios + QStringLiteral("/\u5730\u56fe"));
    dialogs.expectMessage();
    click("cmdSenPath");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text,
              "The folder setting was not saved.\r\nThe folder name holds a character that "
              "Vostrel1.ini cannot store (Windows-1252)");
    EXPECT_FALSE(fs::exists(root / "Vostrel1.ini"));
}

TEST_F(PathPanelTest, BrowsingShowsThePickedFolder) {
    fs::create_directories(root / "Browse" / "Deeper");
    writeFile(root / "Browse" / "Pick.scn", "p");
    writeFile(root / "Browse" / "Other.ees", "o");
    start();
    trigger("mnuSen");
    auto* folders = find<FolderListBox>("dirDirBox");
    const QString browse = QString::fromStdString(host::utf8FromPath(root / "Browse"));
    const auto entries = folders->findItems("Browse", Qt::MatchEndsWith);
    ASSERT_EQ(entries.size(), 1);
    emit folders->itemActivated(entries.first()); // a double click opens it
    EXPECT_EQ(folders->path(), browse);
    // "Other.ees" lies in the same folder but is left out, because the panel was opened for
    // scenarios and filters by "*.scn".
    EXPECT_EQ(listed("filFileBox"), QStringList{"Pick.scn"});
    EXPECT_EQ(find<QLineEdit>("txtDisplay")->text(), browse);

    // The typed word is a marker: it must be overwritten by the folder path when a file is picked,
    // and again when the folder is clicked without a change of path.
    find<QLineEdit>("txtDisplay")->setText("typed");
    pick("filFileBox", "Pick.scn");
    EXPECT_EQ(find<QLineEdit>("txtDisplay")->text(), browse);
    find<QLineEdit>("txtDisplay")->setText("typed");
    emit folders->folderClicked();
    EXPECT_EQ(find<QLineEdit>("txtDisplay")->text(), browse);
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(PathPanelTest, AMissingDriveOffersRetryAndCancelMovesToTheSecondDrive) {
    fs::create_directories(root / "DriveA");
    fs::create_directories(root / "DriveB");
    start();
    trigger("mnuSen");
    auto* drives = find<DriveListBox>("drvDriveBox");
    const QString driveB = QString::fromStdString(host::utf8FromPath(root / "DriveB"));
    // Ordinary folders stand in for drives. The third, "NoMedium", is never created, so choosing
    // it fails as an empty drive would.
    drives->setDrives({QString::fromStdString(host::utf8FromPath(root / "DriveA")), driveB,
                       QString::fromStdString(host::utf8FromPath(root / "NoMedium"))});
    dialogs.expectMessage(Answer::Retry);
    dialogs.expectMessage(Answer::Cancel);
    // Choosing index 2 fails and asks; Retry tries the same missing folder and asks again; Cancel
    // then moves to index 1, "DriveB". That makes two questions and two beeps.
    drives->setCurrentIndex(2);
    EXPECT_EQ(drives->currentIndex(), 1);
    EXPECT_EQ(find<FolderListBox>("dirDirBox")->path(), driveB);
    EXPECT_EQ(dialogs.beeps, 2);
    const auto asked = dialogs.messages();
    ASSERT_EQ(asked.size(), 2u);
    for (const auto& m : asked) {
        EXPECT_EQ(m.text, "Drive is not available.");
        EXPECT_EQ(m.icon, Icon::Critical);
        EXPECT_EQ(m.buttons, Buttons::RetryCancel);
        EXPECT_FALSE(m.title.isEmpty());
    }
}
