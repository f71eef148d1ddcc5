// The SearchNames window on the offscreen platform: its controls, function
// keys and menus, help boxes, the drawn result and the field wiring.

#include "../../nameeditor/engine_fixture.h"
#include "scripted_dialogs.h"
#include "windows/searchnames.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>

using namespace seedwright;
using nameeditor_test::temporaryCopies;
using testsupport::DialogCall;
using testsupport::ScriptedDialogs;
namespace fs = std::filesystem;

namespace {

// QApplication holds a reference to argc and uses argv for as long as it lives, so all three have
// static storage instead of sitting on the stack of SetUpTestSuite.
int argc = 1;
char arg0[] = "searchnames_test";
char* argv[] = {arg0, nullptr};

// Gives every test its own empty directory and a fresh window whose dialogs are answered by the
// script. The helpers work through the window's controls by object name, and the tests then
// compare the engine state, the drawn text, the recorded dialogs and the bytes on disk.
class SearchNamesTest : public ::testing::Test {
  public: // the case tables reach into the fixture
    // Widgets cannot be built without a QApplication, so it has to exist before the first SetUp.
    // It is made once per process and left alive, since Qt allows one instance at a time.
    static void SetUpTestSuite() {
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
    void SetUp() override {
        std::random_device rd;
        // Two random numbers in the name keep test processes that run side by side out of each
        // other's directory.
        dir = fs::temp_directory_path() /
              ("searchnames-test-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(dir);
        window = std::make_unique<SearchNames>();
        // Exit is counted instead of acted on, so a test can go on using the window after Esc.
        window->setExitHandler([this] { ++exits; });
    }
    // The order matters: the file is closed and the window destroyed before the directory with the
    // file is removed.
    void TearDown() override {
        // The window may already be gone, because one test resets it itself. Closing goes through
        // the presenter and not through F4, which would ask about unsaved replacements and need a
        // scripted answer.
        if (window && window->engine().isOpen()) window->presenter().closeFile();
        window.reset();
        std::error_code ec;
        // The overload taking an error code reports a failed removal there instead of throwing out
        // of TearDown.
        fs::remove_all(dir, ec);
    }

    // Writes the bytes in binary mode, so "\r\n" and the offsets the tests expect stay exact on
    // every platform. An existing file of that name is replaced. The stream is a temporary that
    // closes at the end of its statement, so the bytes are on disk when the path is returned.
    std::string file(const std::string& name, const std::string& bytes) {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }
    // Finds a control by its object name. EXPECT is used because ASSERT needs a function returning
    // void; a wrong name is therefore reported with the name, and null still goes back to the
    // caller.
    template <class T> T* child(const char* name) {
        T* w = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Menu items can be looked up the same way as controls, since findChild works on any QObject
    // and not just on widgets.
    QAction* action(const char* name) { return child<QAction>(name); }
    // Returns the whole content without newline conversion. A file that cannot be opened reads as
    // an empty string, so tests where the file may be missing check its existence separately.
    std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Opens `bytes` and finds `text` through the controls.
    std::string openAndFind(const std::string& bytes, const char* text) {
        // The name is the same on each call, so a second call in one test rewrites the same file.
        // The earlier file should be closed by then, or Find would go on with the one already
        // open.
        const std::string path = file("w.bin", bytes);
        child<QLineEdit>("Text1")->setText(QString::fromStdString(path));
        child<QLineEdit>("Text2")->setText(QString::fromLatin1(text));
        // One click does both steps: with no file open, Find first opens the file named in Text1
        // and then searches it.
        QTest::mouseClick(child<QPushButton>("cmdFind"), Qt::LeftButton);
        return path;
    }

    fs::path dir;
    ScriptedDialogs scripted; // installed before the window, removed after it
    std::unique_ptr<SearchNames> window;
    // Calls of the exit handler so far. Tests that loop over several windows set it back to 0 for
    // each run.
    int exits = 0;
};

} // namespace

TEST_F(SearchNamesTest, ControlsStartWithTheirDesignValues) {
    EXPECT_EQ(window->objectName(), "SearchNames");
    EXPECT_EQ(window->windowTitle(), "Vostrel Name Editor");
    // Constructing the window must not show it, as other windows use it as a hidden host.
    EXPECT_FALSE(window->isVisible());
    struct Box {
        const char* name;
        const char* text;
    };
    // The first element names its type so that the list is deduced as a list of Box; the plain
    // braces after it then convert to the same type.
    for (const Box& b : {Box{"Text1", "tempnames.ini"},
                         {"Text2", ""},
                         {"txtReplace", ""},
                         {"txtXX", "0"},
                         {"txtError", ""},
                         {"txtYY", ""},
                         {"txtErr", ""}})
        EXPECT_EQ(child<QLineEdit>(b.name)->text(), QString::fromLatin1(b.text)) << b.name;
    EXPECT_TRUE(child<QCheckBox>("Check1")->isChecked());
    EXPECT_EQ(child<QCheckBox>("Check1")->text(), "Case Sensitive");
    EXPECT_EQ(child<QPushButton>("cmdFind")->text(), "Find");
    EXPECT_EQ(child<QPushButton>("Command1")->text(), "Open");
    EXPECT_EQ(child<QPushButton>("Command2")->text(), "Exit");
    EXPECT_EQ(child<QLabel>("Label1")->text(), "File Name :");
    EXPECT_EQ(child<QLabel>("Label2")->text(), "String :");
    EXPECT_TRUE(child<QLabel>("Label3")->text().endsWith("[ F10 = HELP ]"));
    // isHidden is asked here and not isVisible: the window itself is not shown, so isVisible would
    // be false for every child, while isHidden tells which ones were hidden explicitly.
    EXPECT_TRUE(child<QLineEdit>("txtError")->isHidden());
    EXPECT_TRUE(child<QFrame>("fraInput")->isHidden());
    EXPECT_TRUE(child<QFrame>("fraStatus")->isHidden());

    QStringList menus;
    // Each menu becomes one line such as "File: Open, Save, ...", so a missing, extra or reordered
    // item fails the single comparison below. A separator would show up as an empty item.
    for (QAction* top : window->menuBar()->actions()) {
        QStringList items;
        for (QAction* a : top->menu()->actions())
            items << a->text();
        menus << top->text() + ": " + items.join(", ");
    }
    EXPECT_EQ(menus, QStringList({"File: Open, Save, Save As, Close, Exit",
                                  "Search: Find, Find Next, Replace, Replace All",
                                  "Help: Introduction, User Guide, Function Keys, Author"}));

    // This changes the two frames and not the window, which is why isHidden can turn false while
    // nothing is on screen.
    window->setPanelsVisible(true);
    EXPECT_FALSE(child<QFrame>("fraInput")->isHidden());
    EXPECT_FALSE(child<QFrame>("fraStatus")->isHidden());
}

// Each help box is opened twice, once by its function key and once by its menu item, and both ways
// must give the same text.
TEST_F(SearchNamesTest, HelpBoxes) {
    struct Case {
        int key;
        const char* menu;
        QString title;
        seedwright::Icon icon;
    };
    const Case cases[] = {
        {Qt::Key_F9, "mnuIntroduction", "INTRODUCTION", Icon::None},
        {Qt::Key_F10, "mnuFunctionKeys", "FUNCTION KEYS", Icon::None},
        {Qt::Key_F11, "mnuUserGuide", "HOW TO USE THIS PROGRAM", Icon::None},
        {Qt::Key_F12, "mnuAuthor", "Info", Icon::Information},
    };
    for (const auto& c : cases) {
        scripted.clear();
        // Two answers are queued because the key press and the menu item each bring up one box.
        scripted.expectMessage();
        scripted.expectMessage();
        // The key goes to an edit box, not to the window, so this also checks that the function
        // keys work while a control has the focus.
        QTest::keyClick(child<QLineEdit>("txtReplace"), static_cast<Qt::Key>(c.key));
        action(c.menu)->trigger();
        const auto m = scripted.messages();
        // Stops the test on a wrong count, because both entries are indexed below.
        ASSERT_EQ(m.size(), 2u) << c.menu;
        EXPECT_EQ(m[0].title, c.title);
        EXPECT_EQ(m[0].icon, c.icon);
        EXPECT_EQ(m[1].text, m[0].text);
        EXPECT_FALSE(m[0].text.isEmpty());
    }
    EXPECT_EQ(
        SearchNames::functionKeysText(),
        "F1= Open a file\rF2= Save file\rF3= Save file as\rF4= Close file\rF5= Find string\r"
        "F6= Find next string\rF7= Replace string\rF8= Replace all strings\rF9= Introduction\r"
        "F10= Function keys\rF11= How to use this program\rF12= Author\r\rESC= Exit");
    // Paragraphs are separated by an empty line, which is two carriage returns in a row. Splitting
    // there gives three parts, of which the openings and the final ending are compared.
    const QStringList intro = SearchNames::introductionText().split("\r\r");
    ASSERT_EQ(intro.size(), 3);
    EXPECT_TRUE(intro[0].startsWith("Vostrel v.1.0.2 Name Editor makes it easier"));
    EXPECT_TRUE(intro[2].endsWith("which are made by SIFTWELL program."));
    const QStringList guide = SearchNames::userGuideText().split("\r\r");
    ASSERT_EQ(guide.size(), 3);
    EXPECT_TRUE(
        guide[0].startsWith("TO START SCANNING OF FILE FOR REQUESTED STRING:\rOpen the file"));
    EXPECT_TRUE(
        guide[1].startsWith("TO REPLACE A STRING or ALL SAME STRINGS:\rUse 'replace' command"));
    EXPECT_TRUE(guide[2].startsWith("TO SAVE REPLACEMENTS:\rReplacement will be lost"));
}

TEST_F(SearchNamesTest, FunctionKeysAndMenusDriveTheEngine) {
    // Each row runs once by its key (sent to whichever control) and once by its menu item.
    struct Case {
        // Names the row in the failure trace, and also selects the F1 row in the loop below, so
        // the two spellings have to stay the same.
        const char* what;
        int key;
        const char* menu;
        // Runs after the file has been opened and searched, and before the key or menu item is
        // used.
        std::function<void(SearchNamesTest&)> arrange;
        std::function<void(SearchNamesTest&)> check;
    };
    // The string "ab" stands at offsets 2 and 6, counted from 0. These are the positions the rows
    // below expect.
    const std::string bytes = "..ab..ab..";
    const Case cases[] = {
        {"F5 finds", Qt::Key_F5, "mnuFind", [](SearchNamesTest&) {},
         [](SearchNamesTest& t) {
             EXPECT_EQ(t.window->engine().LastFound, 2);
             // txtXX starts at 0 and goes up by one with the find in openAndFind and by one more
             // with F5, which gives 2. LastFound is still 2, so Find starts again from the top of
             // the file and does not move on to offset 6.
             EXPECT_EQ(t.child<QLineEdit>("txtXX")->text(),
                       "2"); // opened and found, then found again
         }},
        {"F6 finds the next", Qt::Key_F6, "mnuFindNext", [](SearchNamesTest&) {},
         [](SearchNamesTest& t) { EXPECT_EQ(t.window->engine().LastFound, 6); }},
        {"F7 replaces", Qt::Key_F7, "mnuReplace",
         [](SearchNamesTest& t) { t.child<QLineEdit>("txtReplace")->setText("XY"); },
         [](SearchNamesTest& t) {
             EXPECT_EQ(t.window->engine().LastFound, 2); // the verification shows the bytes written
             // Replacing must leave the searched string alone: it stays "ab" although the bytes
             // now read "XY".
             EXPECT_EQ(t.window->engine().SearchText, "ab");
             // One find came from openAndFind, and the look at the replaced bytes counts as the
             // second.
             EXPECT_EQ(t.child<QLineEdit>("txtXX")->text(), "2");
         }},
        {"F8 replaces all", Qt::Key_F8, "mnuReplaceAll",
         [](SearchNamesTest& t) { t.child<QLineEdit>("txtReplace")->setText("XY"); },
         [](SearchNamesTest& t) { EXPECT_EQ(t.window->engine().LastFound, 2); }},
        {"F4 closes", Qt::Key_F4, "mnuClose", [](SearchNamesTest&) {},
         [](SearchNamesTest& t) {
             EXPECT_FALSE(t.window->engine().isOpen());
             // Closing must also delete the working copy beside the file.
             EXPECT_TRUE(temporaryCopies(t.dir / "w.bin").empty());
             EXPECT_EQ(t.child<QLineEdit>("Text1")->text(), "");
         }},
        {"F2 saves", Qt::Key_F2, "mnuSave",
         [](SearchNamesTest& t) {
             t.child<QLineEdit>("txtReplace")->setText("QQ");
             t.window->replaceAll();
         },
         [](SearchNamesTest& t) {
             // The file itself is read here, not the working copy, so the replacements must have
             // reached the disk.
             std::ifstream in(t.dir / "w.bin", std::ios::binary);
             EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "..QQ..QQ..");
             EXPECT_EQ(t.child<QLabel>("Label3")->text(),
                       "File has been saved as " +
                           QString::fromStdString((t.dir / "w.bin").string()));
         }},
        {"F3 saves as", Qt::Key_F3, "mnuSaveAs",
         [](SearchNamesTest& t) {
             t.scripted.expectSaveFile(QString::fromStdString((t.dir / "as.bin").string()));
         },
         [](SearchNamesTest& t) {
             const auto calls = t.scripted.calls;
             ASSERT_FALSE(calls.empty());
             // The save dialog is looked up by its kind, so the check does not depend on its place
             // among the recorded calls.
             auto it = std::find_if(calls.begin(), calls.end(), [](const DialogCall& c) {
                 return c.kind == DialogCall::Kind::SaveFile;
             });
             ASSERT_NE(it, calls.end());
             EXPECT_EQ(it->title, "SAVE FILE");
             EXPECT_EQ(it->text, QString::fromStdString(std::string(EditorPresenter::kFileFilter)));
             // The dialog starts from the name of the file that is open.
             EXPECT_EQ(it->initial, QString::fromStdString((t.dir / "w.bin").string()));
             EXPECT_TRUE(fs::exists(t.dir / "as.bin"));
         }},
        {"F1 with a file open refuses", Qt::Key_F1, "mnuOpen", [](SearchNamesTest&) {},
         [](SearchNamesTest& t) {
             const auto m = t.scripted.messages();
             ASSERT_EQ(m.size(), 1u);
             EXPECT_EQ(m[0].text, "Close current file before open a file!");
             EXPECT_EQ(m[0].title, "Vostrel Name Editor");
             EXPECT_EQ(m[0].icon, Icon::Warning);
         }},
        {"Esc exits", Qt::Key_Escape, "mnuExit", [](SearchNamesTest&) {},
         [](SearchNamesTest& t) {
             EXPECT_EQ(t.exits, 1);
             EXPECT_FALSE(t.window->engine().isOpen());
             EXPECT_TRUE(temporaryCopies(t.dir / "w.bin").empty());
         }},
    };
    // With a new window and a newly written file for each run, no row depends on the ones before
    // it.
    for (const auto& c : cases) {
        for (bool byKey : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (byKey ? " by key" : " by menu"));
            // A new window also resets the find counter in txtXX, on which the exact values in the
            // rows above depend.
            window = std::make_unique<SearchNames>();
            window->setExitHandler([this] { ++exits; });
            exits = 0;
            openAndFind(bytes, "ab");
            ASSERT_TRUE(window->engine().isOpen());
            // Of all rows this is the one that brings up a message, so an answer is queued for it
            // alone. The conversion to std::string makes the comparison go by content and not by
            // pointer.
            if (std::string(c.what) == "F1 with a file open refuses") scripted.expectMessage();
            c.arrange(*this);
            // Drops the calls recorded so far, so that the checks see just those of the key or
            // menu item. It comes after the answers were queued in arrange and above, and the F1
            // and F3 rows rely on those answers surviving it.
            scripted.clear();
            if (byKey)
                QTest::keyClick(child<QLineEdit>("Text2"), static_cast<Qt::Key>(c.key));
            else
                action(c.menu)->trigger();
            c.check(*this);
            // The F4 and Esc rows have closed the file already.
            if (window->engine().isOpen()) window->presenter().closeFile();
            // Without this the second F3 run would find the file left by the first, and its
            // existence would prove nothing. Removing a file that is not there is no error.
            fs::remove(dir / "as.bin");
        }
    }
}

// Follows the keyboard path through the window: the Open dialog, Enter in the file-name box, Enter
// in the search box and then F5.
TEST_F(SearchNamesTest, OpenDialogAndEnterKeys) {
    const std::string path = file("o.bin", "hello world");
    scripted.expectOpenFile(QString::fromStdString(path));
    QTest::mouseClick(child<QPushButton>("Command1"), Qt::LeftButton);
    ASSERT_EQ(scripted.calls.size(), 1u);
    EXPECT_EQ(scripted.calls[0].title, "OPEN FILE");
    // The filter is a chain of description and pattern pairs separated by bars. The blank after
    // "*.bin" belongs to the expected string.
    EXPECT_EQ(scripted.calls[0].text, "All files (*.*)|*.*|EXE files (*.exe)|*.exe|COM files "
                                      "(*.com)|*.com|BIN files (*.bin)|*.bin "
                                      "|SYS files (*.sys)|*.sys|DLL files (*.dll)|*.dll");
    EXPECT_TRUE(window->engine().isOpen());
    EXPECT_EQ(child<QLineEdit>("Text1")->text(), QString::fromStdString(path));
    window->closeFile();

    // Enter in Text1 opens the named file; Enter in Text2 goes to Find or beeps.
    window->setPanelsVisible(true);
    window->show();
    scripted.clear();
    auto* text1 = child<QLineEdit>("Text1");
    text1->setText(QString::fromStdString(path));
    QTest::keyClick(text1, Qt::Key_Return);
    EXPECT_TRUE(window->engine().isOpen());
    auto* text2 = child<QLineEdit>("Text2");
    // A string of nothing but blanks counts as empty: Enter beeps and does not go on to Find.
    text2->setText("   ");
    QTest::keyClick(text2, Qt::Key_Return);
    EXPECT_EQ(scripted.beeps, 1);
    // The typed text is added after the three blanks, because setText leaves the cursor at the
    // end.
    QTest::keyClicks(text2, "world");
    EXPECT_EQ(text2->text(), "   world");
    QTest::keyClick(text2, Qt::Key_Return);
    // Still 1, so the second Enter was accepted without a beep.
    EXPECT_EQ(scripted.beeps, 1);
    // Enter moves the focus to the Find button but does not search; the counter checked below
    // stands at 1 after F5.
    EXPECT_EQ(window->focusWidget(), child<QPushButton>("cmdFind"));
    QTest::keyClick(text2, Qt::Key_F5);
    // The box holds "   world", yet the match is at offset 6, the "w" of "hello world". The file
    // has one blank before that word, so the leading blanks cannot have been part of the search.
    EXPECT_EQ(window->engine().LastFound, 6);
    EXPECT_EQ(child<QLineEdit>("txtXX")->text(), "1");
}

// Checks the recorded text runs and not pixels: first a short match, then a match followed by line
// breaks, and last a search that reaches the end of the file.
TEST_F(SearchNamesTest, DrawsAMatchAndEof) {
    openAndFind("ABcd", "AB");
    const auto& drawn = window->drawnText();
    // One run is the offset line and the other two are the matched characters, drawn one by one.
    ASSERT_EQ(drawn.size(), 3u); // nothing follows: A - 1 = 1 is not more than L = 2
    EXPECT_EQ(drawn[0].text, "Byte :0");
    EXPECT_EQ(drawn[0].colour, QColor(0, 0, 0));
    EXPECT_EQ(drawn[0].left, 100);
    EXPECT_EQ(drawn[0].top, 2000);
    EXPECT_EQ(drawn[1].text + drawn[2].text, "AB");
    EXPECT_EQ(drawn[1].colour, QColor(128, 0, 0));
    EXPECT_EQ(drawn[2].colour, QColor(128, 0, 0));
    EXPECT_EQ(drawn[1].left, 100);
    // The second character stands to the right of the first on the same row, and the match lies
    // below the offset line.
    EXPECT_GT(drawn[2].left, 100);
    EXPECT_EQ(drawn[2].top, drawn[1].top);
    EXPECT_GT(drawn[1].top, drawn[0].top);
    EXPECT_EQ(window->findChild<QLabel*>("Label3")->text(),
              "F6= Find Next,  F7= Replace,  F10= HELP");

    // openAndFind rewrites the same file, so the first one is closed to make the next Find open
    // the new bytes.
    window->presenter().closeFile();
    // The size is 3 + 2 + 2 + 2 + 2 = 11 bytes up to "cd" plus 30 dots, 41 in all. The end-of-file
    // line further down shows that number.
    openAndFind("KEY\r\nab\r\ncd" + std::string(30, '.'), "KEY");
    // The bytes after the match break the line at once, then run over two
    // more lines, each starting at left 100.
    int redTop = -1;
    // All matched characters share one row, so it does not matter that the last one sets the
    // value.
    for (const auto& d : window->drawnText())
        if (d.colour == QColor(128, 0, 0)) redTop = d.top;
    // The map is sorted by top, so walking through it goes down the window row by row.
    std::map<int, std::pair<int, QString>> rows; // top -> first left, text
    for (const auto& d : window->drawnText())
        if (d.colour == QColor(0, 0, 128)) {
            // try_emplace does nothing when the row is already there. The left edge of the first
            // run is kept, while the text of every run is appended.
            auto [it, added] = rows.try_emplace(d.top, d.left, QString());
            it->second.second += d.text;
        }
    // The line break straight after "KEY" leaves the match row without following bytes, so just
    // the rows "ab" and "cd..." remain.
    ASSERT_EQ(rows.size(), 2u);
    auto row = rows.begin();
    EXPECT_GT(row->first, redTop);
    EXPECT_EQ(row->second, std::make_pair(100, QString("ab")));
    ++row;
    EXPECT_EQ(row->second.first, 100);
    EXPECT_TRUE(row->second.second.startsWith("cd..."));

    child<QLineEdit>("Text2")->setText("zzz");
    // Kept from before the search, to show below that a search without a match leaves the status
    // line as it was.
    const QString status = window->findChild<QLabel*>("Label3")->text();
    QTest::keyClick(child<QLineEdit>("Text2"), Qt::Key_F6);
    const auto& eof = window->drawnText();
    // The earlier drawing is replaced and not added to: only the size line and the end mark are
    // left.
    ASSERT_EQ(eof.size(), 2u);
    EXPECT_EQ(eof[0].text, QString("FILE SIZE : %1 bytes").arg(41));
    EXPECT_EQ(eof[0].colour, QColor(0, 128, 0));
    EXPECT_EQ(eof[0].top, 1700);
    EXPECT_EQ(eof[1].text, "[EOF]");
    EXPECT_EQ(eof[1].left, 100);
    EXPECT_EQ(eof[1].colour, QColor(0, 128, 0));
    EXPECT_EQ(window->findChild<QLabel*>("Label3")->text(), status);
    EXPECT_EQ(window->windowTitle(), "Vostrel Name Editor");
}

// Drives the engine directly and hands each result to the presenter, which is how a caller without
// a visible editor uses the window.
TEST_F(SearchNamesTest, HiddenHostForTheNamingWindows) {
    // Callers run the engine and show its results through the window; the
    // window stays hidden, its boxes follow and its messages still appear.
    const std::string path = file("tempnames.ini", "[1]Player 1\r\n[2]Player 1");
    NameEngine& e = window->engine();
    EditorPresenter& shown = window->presenter();
    shown.showFind(e.find(path, "Player 1", true));
    // Both names are 8 bytes long, so the replacement fits exactly.
    shown.showReplaceAll(e.replaceAll(path, "Player 1", "Ulfberht", true));
    EXPECT_EQ(child<QLineEdit>("txtXX")->text(), "2");
    shown.showSave(e.save(path));
    shown.showFind(e.find(path, "Ulfberht", true));
    scripted.expectMessage();
    // "Bo" has 2 bytes where the searched name has 8, so the replacement is refused. A message
    // appears even though the window is hidden.
    shown.showReplaceAll(e.replaceAll(path, "Ulfberht", "Bo", true));
    ASSERT_EQ(scripted.messages().size(), 1u);
    EXPECT_EQ(scripted.messages()[0].title, "! STRING REPLACEMENT ERROR !");
    EXPECT_EQ(child<QLineEdit>("txtError")->text(), "Err");
    EXPECT_FALSE(window->isVisible());
    // Loaded by another window it is still a window of its own.
    QWidget owner;
    // Declared after its parent and so destroyed before it. The parent therefore does not try to
    // delete an object that lives on the stack.
    SearchNames owned(&owner);
    // A QWidget with a parent is normally embedded in it; this one has to stay a top-level window.
    EXPECT_TRUE(owned.isWindow());
    // Unloading the window with the file still open removes its temporary copy.
    window.reset();
    EXPECT_TRUE(temporaryCopies(path).empty());
    std::ifstream in(path, std::ios::binary);
    // The file holds the result of the save. The refused replacement after it left no trace.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[1]Ulfberht\r\n[2]Ulfberht");
}

// A read-only map opens and can be searched: the working copy takes its
// bytes, not its read-only mode. Saving then fails with the usual warning
// and keeps the replacements in the copy.
TEST_F(SearchNamesTest, AReadOnlyFileIsSearchedAndItsSaveIsRefused) {
    file("w.bin", "..ab..ab..");
    // fs::permissions replaces the whole mode by default, so every write permission is gone after
    // this.
    fs::permissions(dir / "w.bin", fs::perms::owner_read | fs::perms::group_read);
    child<QLineEdit>("Text1")->setText(QString::fromStdString((dir / "w.bin").string()));
    child<QLineEdit>("Text2")->setText("ab");
    QTest::mouseClick(child<QPushButton>("cmdFind"), Qt::LeftButton);
    ASSERT_TRUE(window->engine().isOpen());
    EXPECT_EQ(window->engine().LastFound, 2);
    // Opening and searching a read-only file gives no warning; the refusal comes with the save.
    EXPECT_TRUE(scripted.messages().empty());

    child<QLineEdit>("txtReplace")->setText("XY");
    window->replaceAll();
    scripted.clear();
    scripted.expectMessage();
    action("mnuSave")->trigger();
    const auto m = scripted.messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].title, "! ERROR !");
    EXPECT_TRUE(m[0].text.startsWith("The file \"" +
                                     QString::fromStdString((dir / "w.bin").string()) +
                                     "\" has not been saved !"))
        << m[0].text.toStdString();
    // The message names the reason in words and carries no error number.
    EXPECT_TRUE(m[0].text.contains("It is read-only.")) << m[0].text.toStdString();
    EXPECT_FALSE(m[0].text.contains("Error No")) << m[0].text.toStdString();
    EXPECT_EQ(read(dir / "w.bin"), "..ab..ab..");
    // After the failed save the replacements are still in the working copy, while the file keeps
    // its old bytes.
    EXPECT_EQ(read(window->engine().tempName()), "..XY..XY..");
    // Adds the write permission back to the mode, because some platforms refuse to delete a
    // read-only file and TearDown has to remove it.
    fs::permissions(dir / "w.bin", fs::perms::owner_write, fs::perm_options::add);
}

// Two Name Editors on one file: each works on a copy of its own, so the
// first save goes through; the second notices that the file changed since
// it opened it and asks before replacing it.
TEST_F(SearchNamesTest, TwoEditorsOnOneFileEachAskBeforeLosingTheOther) {
    const std::string path = openAndFind("..ab..ab..", "ab");
    child<QLineEdit>("txtReplace")->setText("XY");
    window->replaceAll();

    // The child and action helpers look in the fixture's own window, so the controls of this one
    // are found directly.
    auto second = std::make_unique<SearchNames>();
    second->findChild<QLineEdit*>("Text1")->setText(QString::fromStdString(path));
    second->findChild<QLineEdit*>("Text2")->setText("ab");
    QTest::mouseClick(second->findChild<QPushButton*>("cmdFind"), Qt::LeftButton);
    ASSERT_TRUE(second->engine().isOpen());
    // With a shared working copy, the replacements of one editor would show up in the other.
    EXPECT_NE(second->engine().tempName(), window->engine().tempName());

    scripted.clear();
    action("mnuSave")->trigger();
    // Nobody has touched the file since the first editor opened it, so this save needs no
    // question.
    EXPECT_TRUE(scripted.messages().empty());
    EXPECT_EQ(read(path), "..XY..XY..");

    second->findChild<QLineEdit*>("txtReplace")->setText("QQ");
    // The second working copy was made before the first editor saved. It still holds "ab" twice,
    // and that is why this replacement finds something to replace.
    second->replaceAll();
    scripted.clear();
    scripted.expectMessage(Answer::No);
    second->findChild<QAction*>("mnuSave")->trigger();
    ASSERT_EQ(scripted.messages().size(), 1u);
    EXPECT_EQ(scripted.messages()[0].icon, Icon::Question);
    EXPECT_EQ(read(path), "..XY..XY..") << "No keeps the other editor's save";
    scripted.expectMessage(Answer::Yes);
    second->findChild<QAction*>("mnuSave")->trigger();
    EXPECT_EQ(read(path), "..QQ..QQ..");
    // Both editors are closed before the directory is checked, since each one removes its own
    // working copy.
    second->presenter().closeFile();
    window->presenter().closeFile();
    EXPECT_TRUE(temporaryCopies(path).empty());
}

// Save (F2) to a name in the file-name box that is another existing file
// asks the map tool's question, No by default; the opened file's own name
// and a new name are saved without a question.
TEST_F(SearchNamesTest, SaveAsksBeforeReplacingAnotherFile) {
    const std::string other = file("other.bin", "the other file");
    const std::string path = openAndFind("..ab..ab..", "ab");
    child<QLineEdit>("txtReplace")->setText("XY");
    window->replaceAll();
    // Save goes by the name now in the box, which is no longer the file that was opened.
    child<QLineEdit>("Text1")->setText(QString::fromStdString(other));
    scripted.clear();
    scripted.expectMessage(Answer::No);
    QTest::keyClick(child<QLineEdit>("Text2"), Qt::Key_F2);
    const auto asked = scripted.messages();
    ASSERT_EQ(asked.size(), 1u);
    // The question gives the bare file name without its directory.
    EXPECT_EQ(asked[0].text, "other.bin already exists. Replace it?");
    EXPECT_EQ(asked[0].title, "Vostrel Name Editor");
    EXPECT_EQ(asked[0].icon, Icon::Question);
    EXPECT_EQ(asked[0].buttons, Buttons::YesNo);
    // After No, three things must be as before: the other file, the opened file and the mark that
    // replacements are unsaved.
    EXPECT_EQ(read(other), "the other file");
    EXPECT_EQ(read(path), "..ab..ab..");
    EXPECT_TRUE(window->engine().hasUnsavedChanges());

    scripted.expectMessage(Answer::Yes);
    QTest::keyClick(child<QLineEdit>("Text2"), Qt::Key_F2);
    EXPECT_EQ(read(other), "..XY..XY..");
    EXPECT_EQ(read(path), "..ab..ab..");
    // Once saved, the other file becomes the editor's own. That is why the next F2 with the same
    // name in the box asks nothing.
    EXPECT_EQ(window->engine().FileName, other);

    // Its own name, and a name no file has: no question.
    scripted.clear();
    QTest::keyClick(child<QLineEdit>("Text2"), Qt::Key_F2);
    child<QLineEdit>("Text1")->setText(QString::fromStdString((dir / "new.bin").string()));
    QTest::keyClick(child<QLineEdit>("Text2"), Qt::Key_F2);
    EXPECT_TRUE(scripted.messages().empty());
    // other.bin was saved with the replacements just before, so the new file must hold
    // "..XY..XY.." as well.
    EXPECT_EQ(read(dir / "new.bin"), read(other));
}

// The file changed by another program after it was opened: Save asks
// before replacing it. No leaves the file as the other program left it and
// keeps the replacements in the temporary copy; Yes saves them.
TEST_F(SearchNamesTest, SaveAsksWhenAnotherProgramChangedTheFile) {
    // Each row alters the file on disk between the replacement in the editor and its save.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
    };
    const Case cases[] = {
        {"other bytes of the same size, the same time",
         [](const fs::path& p) {
             // The write time is put back afterwards and the size stays at 10 bytes, so neither of
             // them gives the change away.
             const auto when = fs::last_write_time(p);
             // The stream closes at the end of this statement. If it stayed open, its bytes could
             // be written after the time was restored and change it again.
             std::ofstream(p, std::ios::binary) << "..cd..cd..";
             fs::last_write_time(p, when);
         }},
        {"bytes added", [](const fs::path& p) { std::ofstream(p, std::ios::app) << "more"; }},
        {"replaced by another file",
         [](const fs::path& p) {
             // The new bytes arrive by renaming a second file over the first, so the path leads to
             // a different file of the same size.
             std::ofstream(p.string() + ".new", std::ios::binary) << "..cd..cd..";
             fs::rename(p.string() + ".new", p);
         }},
        {"removed", [](const fs::path& p) { fs::remove(p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        window = std::make_unique<SearchNames>();
        // Writes the file anew, which also brings it back after a row that removed or replaced it.
        const std::string path = openAndFind("..ab..ab..", "ab");
        child<QLineEdit>("txtReplace")->setText("XY");
        window->replaceAll();
        c.change(path);
        // False just for the row that removes the file. There a No must not create it again.
        const bool existed = fs::exists(path);
        const std::string left = existed ? read(path) : std::string();
        scripted.clear();
        scripted.expectMessage(Answer::No);
        action("mnuSave")->trigger();
        const auto asked = scripted.messages();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].icon, Icon::Question);
        EXPECT_EQ(asked[0].buttons, Buttons::YesNo);
        EXPECT_TRUE(asked[0].text.contains("has been changed by another program"))
            << asked[0].text.toStdString();
        EXPECT_EQ(fs::exists(path), existed);
        if (existed) {
            EXPECT_EQ(read(path), left);
        }
        EXPECT_EQ(read(window->engine().tempName()), "..XY..XY..");
        scripted.expectMessage(Answer::Yes);
        action("mnuSave")->trigger();
        // In the removed case Yes has to create the file, and in the others it replaces what the
        // other program wrote.
        EXPECT_EQ(read(path), "..XY..XY..");
        window->presenter().closeFile();
        EXPECT_TRUE(temporaryCopies(path).empty());
    }
}

// Close (F4), Exit (Esc) and closing the window with replacements not yet
// saved ask first: Yes saves them, No drops them, Cancel keeps the file
// open with its replacements.
TEST_F(SearchNamesTest, UnsavedReplacementsAreNeverDroppedWithoutAQuestion) {
    // Three ways to leave the file, each tried with all three answers, which makes nine runs.
    struct Way {
        const char* what;
        std::function<void(SearchNamesTest&)> close;
    };
    const Way ways[] = {
        {"F4",
         [](SearchNamesTest& t) { QTest::keyClick(t.child<QLineEdit>("Text2"), Qt::Key_F4); }},
        {"Esc",
         [](SearchNamesTest& t) { QTest::keyClick(t.child<QLineEdit>("Text2"), Qt::Key_Escape); }},
        {"closing the window", [](SearchNamesTest& t) { t.window->close(); }},
    };
    for (const auto& way : ways) {
        for (const Answer answer : {Answer::Cancel, Answer::No, Answer::Yes}) {
            SCOPED_TRACE(std::string(way.what) + " answered " +
                         (answer == Answer::Yes  ? "Yes"
                          : answer == Answer::No ? "No"
                                                 : "Cancel"));
            window = std::make_unique<SearchNames>();
            window->setExitHandler([this] { ++exits; });
            exits = 0;
            window->setPanelsVisible(true);
            window->show();
            const std::string path = openAndFind("..ab..ab..", "ab");
            child<QLineEdit>("txtReplace")->setText("XY");
            window->replaceAll();
            scripted.clear();
            scripted.expectMessage(answer);
            way.close(*this);
            const auto asked = scripted.messages();
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].text, "The replacements in \"" + QString::fromStdString(path) +
                                         "\" have not been saved.\r\rSave them before the file "
                                         "is closed?");
            EXPECT_EQ(asked[0].buttons, Buttons::YesNoCancel);
            EXPECT_EQ(asked[0].icon, Icon::Question);
            // Only Cancel keeps the file open; Yes and No both close it and differ in whether it
            // is saved first.
            EXPECT_EQ(window->engine().isOpen(), answer == Answer::Cancel);
            if (answer == Answer::Cancel) {
                EXPECT_EQ(read(path), "..ab..ab..");
                EXPECT_EQ(exits, 0);
                EXPECT_TRUE(window->engine().hasUnsavedChanges());
                // The file on disk has not changed since it was opened, so this save asks nothing
                // and needs no queued answer.
                action("mnuSave")->trigger(); // the replacements are still there
                EXPECT_EQ(read(path), "..XY..XY..");
                window->presenter().closeFile();
            } else {
                // Yes writes the replacements before closing. No leaves the original bytes.
                EXPECT_EQ(read(path), answer == Answer::Yes ? "..XY..XY.." : "..ab..ab..");
                if (std::string(way.what) == "Esc") {
                    EXPECT_EQ(exits, 1);
                }
            }
            EXPECT_TRUE(temporaryCopies(path).empty());
            // Nothing unsaved: no question.
            scripted.clear();
            // The same window is used again: Esc just counted, and closing the window hides it
            // without deleting it. This time nothing is replaced, so leaving must not ask.
            openAndFind("..ab..", "ab");
            way.close(*this);
            EXPECT_TRUE(scripted.messages().empty());
        }
    }
}

// Shown on its own, the window reads as a tool: every box it shows has a
// label, the engine's marker fields stay hidden (they are still there and
// still set), and Replace All says how many strings it replaced.
TEST_F(SearchNamesTest, ShownOnItsOwnEveryBoxHasALabelAndReplaceAllCounts) {
    window->setPanelsVisible(true);
    window->show();
    // Lets pending show and layout events run before visibility and positions are read.
    QApplication::processEvents();
    for (const char* hidden : {"txtErr", "txtError", "txtYY"})
        EXPECT_FALSE(child<QLineEdit>(hidden)->isVisible()) << hidden;
    // Each shown box has a label ending just left of it, on its row.
    const std::map<std::string, std::string> labelOf = {{"Text1", "File Name :"},
                                                        {"Text2", "String :"},
                                                        {"txtXX", "Found :"},
                                                        {"txtReplace", "Replace :"}};
    // Goes through all edit boxes of the window and not a fixed list, so a box added later without
    // a label fails here.
    for (QLineEdit* box : window->findChildren<QLineEdit*>()) {
        if (!box->isVisible()) continue;
        const std::string name = box->objectName().toStdString();
        // Stops before labelOf.at below, which would throw for an unknown name.
        ASSERT_TRUE(labelOf.count(name)) << name << " is shown without a label";
        const QLabel* label = nullptr;
        for (QLabel* l : window->findChildren<QLabel*>())
            if (l->isVisible() && l->text().toStdString() == labelOf.at(name)) label = l;
        ASSERT_NE(label, nullptr) << name;
        // geometry is relative to a widget's parent, so these comparisons hold for a label and a
        // box with the same parent.
        EXPECT_LE(label->geometry().right(), box->geometry().left()) << name;
        // On the same row means that the vertical centres are less than one box height apart.
        EXPECT_LT(std::abs(label->geometry().center().y() - box->geometry().center().y()),
                  box->height())
            << name;
    }
    EXPECT_TRUE(child<QLineEdit>("txtXX")->isReadOnly());

    const std::string path = openAndFind("Player 1 and Player 1 and Player 1", "Player 1");
    // As long as "Player 1", 8 bytes, so all three places are replaced.
    child<QLineEdit>("txtReplace")->setText("Aldebarn");
    window->replaceAll();
    EXPECT_EQ(child<QLabel>("lblReplaced")->text(), "Replaced : 3");
    child<QLineEdit>("txtReplace")->setText("Bo"); // refused: too short; the count stays
    scripted.expectMessage();
    window->replaceAll();
    EXPECT_EQ(child<QLabel>("lblReplaced")->text(), "Replaced : 3");
    EXPECT_EQ(child<QLineEdit>("txtError")->text(), "Err") << "the hidden marker is still set";
    // The three replacements are still unsaved here. Closing through the presenter drops them
    // without a question.
    window->presenter().closeFile();
    (void)path;
}

// A long run of bytes after a match wraps at the right edge of the window
// and goes on at the left margin; nothing is drawn past the edge.
TEST_F(SearchNamesTest, TheResultTextWrapsAtTheRightEdge) {
    window->show();
    // 600 wide letters are far more than one row can hold, so the text has to wrap.
    openAndFind("KEY" + std::string(600, 'W'), "KEY");
    const QFontMetrics metrics(window->font());
    std::map<int, int> rowLeft;
    for (const auto& d : window->drawnText()) {
        // Positions are in units of 1440 to the inch, while the font gives pixels. At 96 dots per
        // inch a run 10 pixels wide takes 10 * 1440 / 96 = 150 units.
        const int right = d.left + metrics.horizontalAdvance(d.text) * 1440 / window->logicalDpiX();
        EXPECT_LE(right, 10920) << d.text.toStdString() << " runs past the right edge";
        // The first run of a row sets its left edge, as try_emplace ignores the later ones.
        if (d.colour == QColor(0, 0, 128)) rowLeft.try_emplace(d.top, d.left);
    }
    EXPECT_GT(rowLeft.size(), 1u) << "512 following bytes need more than one line";
    for (const auto& [top, left] : rowLeft) {
        // The first row is left out because the following bytes start there to the right of the
        // match; every row after it must begin at the margin.
        if (top != rowLeft.begin()->first) {
            EXPECT_EQ(left, 100) << "row at " << top;
        }
    }
}

// "seedwright --name-editor FILE" opens FILE.
TEST_F(SearchNamesTest, OpensTheFileItIsGiven) {
    // The blank in the name checks that the path is taken whole.
    const std::string path = file("given map.scn", "a map with Player 1 in it");
    window->openNamed(QString::fromStdString(path));
    ASSERT_TRUE(window->engine().isOpen());
    // The box shows the path with the separators of the platform, which on Windows turns slashes
    // into backslashes.
    EXPECT_EQ(child<QLineEdit>("Text1")->text(),
              QDir::toNativeSeparators(QString::fromStdString(path)));
    child<QLineEdit>("Text2")->setText("Player 1");
    window->find();
    // "a map with " is 11 characters long, so the name starts at offset 11.
    EXPECT_EQ(window->engine().LastFound, 11);
}
