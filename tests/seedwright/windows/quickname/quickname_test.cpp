// The Quick Name window on the offscreen platform, driven by object name,
// with every dialog answered by the scripted dialog layer.

#include "windows/quickname.h"

#include "qt_support.h"
#include "sample_maps.h"
#include "scripted_dialogs.h"
#include "windows/searchnames.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "program_run.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using seedwright::Answer;
using seedwright::Buttons;
using seedwright::Icon;
using seedwright::QuickName;
using seedwright::testsupport::DialogCall;
using seedwright::testsupport::ensureApplication;
using seedwright::testsupport::readFile;
using seedwright::testsupport::ScriptedDialogs;
using seedwright::testsupport::writeFile;

// Ends the refusal messages of Open to Edit and is the whole text after a cancelled confirmation.
const QString kAborted = QStringLiteral("Player Naming Process Aborted.");

// A small map: a header, then every name in `names` three times, each time
// between filler bytes that can never spell a name.
QByteArray makeMap(const std::vector<std::string>& names) {
    // The length is passed because the header contains zero bytes; without it the array would end
    // after the fifth byte.
    QByteArray out("DMSC\x01\x00\x00\x00", 8);
    // Three sections are why the tests expect a name to be counted three times. A map for two
    // players has 8 + 3 * (4 + 2 * 21) + 40 = 186 bytes.
    for (int section = 0; section < 3; ++section) {
        out.append("SECT", 4);
        for (const auto& name : names) {
            // The name is preceded by its length in one byte, 8 for "Player 1".
            out.append(static_cast<char>(name.size()));
            out.append(name.data(), static_cast<qsizetype>(name.size()));
            // The values run from 0x01 to 0x0c in the first section and from 0x03 to 0x0e in the
            // last, all below the printable characters, so no letter or digit can arise between
            // two names.
            for (int i = 0; i < 12; ++i)
                out.append(static_cast<char>(0x01 + (i + section) % 0x1e));
        }
    }
    out.append(QByteArray(40, '\x7f'));
    return out;
}

// Gives "Player 1" up to "Player count". With the counts used here, at most 8, the number is one
// digit and each name is exactly eight characters long.
std::vector<std::string> humans(int count) {
    std::vector<std::string> names;
    for (int k = 1; k <= count; ++k)
        names.push_back("Player " + std::to_string(k));
    return names;
}

// Runs the window alone, without the frame, in a temporary working folder. A test writes its maps,
// calls open, queues the dialog answers and then clicks; afterwards it compares the recorded
// dialogs, the controls and the files on disk.
class QuickNameTest : public ::testing::Test {
  protected:
    // Does not open the window: the lists are filled on opening, so each test writes its files
    // first and then calls open.
    void SetUp() override {
        ensureApplication();
        ASSERT_TRUE(dir.isValid());
        oldCwd = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        saved = dir.filePath(QStringLiteral("Saved Games"));
        ASSERT_TRUE(QDir().mkpath(saved));
    }
    // The window is destroyed while its folder is still current, before the old folder comes back
    // and the temporary one is removed.
    void TearDown() override {
        window.reset();
        QDir::setCurrent(oldCwd);
    }

    // Opens the window on the files now in the working folder.
    void open() {
        // The folder is handed over as a function reading the member, not as a fixed text, so a
        // test can change `saved` while the window is open and the next save goes by the new
        // value.
        window = std::make_unique<QuickName>([this] { return std::optional<QString>(saved); });
        window->show();
    }

    // A missing control is recorded as a failure with its name, but null is still returned,
    // because an ASSERT cannot be used in a function that returns a value.
    template <typename T = QWidget> T* find(const QString& name) const {
        T* w = window->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << "no control " << name.toStdString();
        return w;
    }
    QPushButton* button(const char* name) const {
        return find<QPushButton>(QString::fromLatin1(name));
    }
    // The index is 1-based like the player numbers: box 1 is txtNewName_1 and stands for "Player
    // 1".
    QLineEdit* box(int k) const { return find<QLineEdit>(QStringLiteral("txtNewName_%1").arg(k)); }
    // A real mouse click, so a disabled button does not react and the enabled state matters to the
    // tests.
    void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }

    // Picks a Quick Name map in FileQuick with the mouse.
    void pick(const QString& mapName) {
        auto* list = find<QListWidget>(QStringLiteral("FileQuick"));
        const auto items = list->findItems(mapName, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << mapName.toStdString();
        // The item's rectangle is in viewport coordinates, which is why the click goes to the
        // viewport and not to the list itself.
        const QRect rect = list->visualItemRect(items.front());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        // A failed assertion here leaves just this helper; the calling test goes on.
        ASSERT_EQ(list->currentItem(), items.front());
    }

    // Types a new name into box k, replacing what it holds.
    void typeName(int k, const QString& name) {
        QLineEdit* b = box(k);
        // The old text is deleted by key before typing, so an empty name really empties the box.
        // Going through the keyboard also keeps the length limit and the locked state in force,
        // which setText would pass by.
        b->selectAll();
        QTest::keyClick(b, Qt::Key_Delete);
        QTest::keyClicks(b, name);
    }

    // Open boxes, as 1-based indexes.
    std::vector<int> openBoxes() const {
        std::vector<int> out;
        // A box counts as open when it is enabled, whatever text it shows.
        for (int k = 1; k <= 8; ++k)
            if (box(k)->isEnabled()) out.push_back(k);
        return out;
    }

    // Describes the window after a reset: eight locked boxes with their default names, and Open to
    // Edit as the one step on offer of the three. Called after refusals and finished saves as well
    // as on opening.
    void expectNoMapOpen() {
        EXPECT_TRUE(openBoxes().empty());
        for (int k = 1; k <= 8; ++k) {
            EXPECT_EQ(box(k)->text(), QStringLiteral("Player %1").arg(k));
            // A locked box is painted from the disabled colours. This one marks a box with no map
            // open, unlike the grey that follows a finished rename.
            EXPECT_EQ(box(k)->palette().color(QPalette::Disabled, QPalette::Base),
                      QColor(255, 192, 255));
        }
        EXPECT_TRUE(button("cmdOpenQuick")->isEnabled());
        EXPECT_FALSE(button("cmdRenamed")->isEnabled());
        EXPECT_FALSE(button("cmdSaveQuick")->isEnabled());
        // Empty, not "0": zero is what a finished rename leaves here.
        EXPECT_EQ(window->txtXX(), QString());
        EXPECT_EQ(find<QProgressBar>(QStringLiteral("ProgressBar1"))->value(), 0);
    }

    // A fixed name in the working folder, the same for every map; that is why one opening replaces
    // the copy of another.
    QString workingCopy() const { return dir.filePath(QStringLiteral("tempnames.ini")); }

    // Opens `mapName` for two players, names them Aldric01 and Brenna02 and,
    // with `rename`, writes the names (answering OK): Save to Play is next.
    void openForTwo(const QString& mapName, bool rename) {
        // Queues two replies for the opening, the count and the notice, and two more for the
        // renaming, the confirmation and the notice that follows it. The recorded calls are not
        // cleared, so a test that reads them by index clears them afterwards.
        pick(mapName);
        dialogs.expectInput(QStringLiteral("2"));
        dialogs.expectMessage();
        click("cmdOpenQuick");
        typeName(1, QStringLiteral("Aldric01"));
        typeName(2, QStringLiteral("Brenna02"));
        // Stops with the names typed and nothing written, so that Done (Rename) is the next step.
        if (!rename) return;
        dialogs.expectMessage(Answer::Ok);
        dialogs.expectMessage();
        click("cmdRenamed");
        ASSERT_TRUE(button("cmdSaveQuick")->isEnabled());
    }

    // Declared first and so destroyed last, after the window and the scripted dialogs.
    QTemporaryDir dir;
    QString oldCwd;
    QString saved;
    // Holds the queued answers and the record of what was shown: `calls` has inputs, beeps and
    // messages in their order, `messages()` just the messages.
    ScriptedDialogs dialogs;
    std::unique_ptr<QuickName> window;
};

TEST_F(QuickNameTest, OpensWithNoMapOpenAndListsBothFolders) {
    writeFile(dir.filePath("Riverfork.bak"), makeMap(humans(4)));
    // Neither list may show this file: the counts of one below prove that the lists filter by
    // extension.
    writeFile(dir.filePath("notes.txt"), "x");
    writeFile(saved + "/Old Game.ees", "saved");
    open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quick Name"));
    expectNoMapOpen();
    auto* fileQuick = find<QListWidget>(QStringLiteral("FileQuick"));
    ASSERT_EQ(fileQuick->count(), 1);
    EXPECT_EQ(fileQuick->item(0)->text(), QStringLiteral("Riverfork.bak"));
    auto* fileSave = find<QListWidget>(QStringLiteral("FileSave"));
    ASSERT_EQ(fileSave->count(), 1);
    EXPECT_EQ(fileSave->item(0)->text(), QStringLiteral("Old Game.ees"));
    // The box itself stops at eight characters, so a typed name can be too short but not too long.
    EXPECT_EQ(box(3)->maxLength(), 8);
    EXPECT_EQ(seedwright::testsupport::shown(button("cmdOpenQuick")->text()),
              QStringLiteral(">>   Open to Edit   >>"));
    EXPECT_EQ(seedwright::testsupport::shown(button("cmdSaveQuick")->text()),
              QStringLiteral("<<   Save to Play   <<"));
}

TEST_F(QuickNameTest, OpenToEditWithoutSelectionWarns) {
    writeFile(dir.filePath("Riverfork.bak"), makeMap(humans(4)));
    open();
    dialogs.expectMessage();
    click("cmdOpenQuick");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("File Not Selected"));
    EXPECT_EQ(dialogs.messages()[0].icon, Icon::Warning);
    EXPECT_EQ(dialogs.beeps, 1);
    // The selection is checked before a working copy is made.
    EXPECT_FALSE(QFile::exists(workingCopy()));
}

TEST_F(QuickNameTest, UnsupportedCountsAbortWithoutCopying) {
    writeFile(dir.filePath("Riverfork.bak"), makeMap(humans(4)));
    open();
    // 1 is too few, 9 and 12 are more than the eight boxes. 8.6 rounds to 9 and is refused as 9,
    // so the rounding comes before the range check.
    for (const char* typed : {"1", "9", "12", "8.6"}) {
        SCOPED_TRACE(typed);
        dialogs.clear();
        pick(QStringLiteral("Riverfork.bak"));
        dialogs.expectInput(QString::fromLatin1(typed));
        dialogs.expectMessage();
        click("cmdOpenQuick");

        // The question, the beep and the refusal, in this order.
        ASSERT_EQ(dialogs.calls.size(), 3u);
        const DialogCall& input = dialogs.calls[0];
        EXPECT_EQ(input.kind, DialogCall::Kind::Input);
        EXPECT_EQ(input.title, QStringLiteral("Number of Players"));
        EXPECT_EQ(input.text,
                  QStringLiteral(
                      "Please enter number of players in this map - Riverfork.bak If known, this "
                      "method is quicker than letting the system detect for it. Leave blank or "
                      "non-numeric answers will start auto detect."));
        EXPECT_EQ(input.initial, QString());
        EXPECT_EQ(dialogs.calls[1].kind, DialogCall::Kind::Beep);
        // Repeats the rounding to get the number the message should show: "8.6" gives 9 and "12"
        // stays 12.
        const QString number = QString::number(qRound(QString::fromLatin1(typed).toDouble()));
        EXPECT_EQ(dialogs.calls[2].text, "This tool does not support " + number +
                                             " players. Player Naming Process Aborted.");
        EXPECT_EQ(dialogs.calls[2].icon, Icon::Warning);
        // The refused number is kept here, whereas an accepted count goes to txtXX and leaves this
        // field empty.
        EXPECT_EQ(window->txtZZ(), number);
        // The Save-as name is already filled in from the map's name, without its extension, when
        // the count is refused.
        EXPECT_EQ(find<QLineEdit>(QStringLiteral("txtSaveAs"))->text(),
                  QStringLiteral("Riverfork"));
        EXPECT_FALSE(QFile::exists(workingCopy()));
        EXPECT_TRUE(button("cmdOpenQuick")->isEnabled());
        EXPECT_TRUE(openBoxes().empty());
    }
}

TEST_F(QuickNameTest, ManualOpeningOpensTheTypedNumberOfBoxes) {
    const QByteArray map = makeMap(humans(4));
    writeFile(dir.filePath("Riverfork.bak"), map);
    // An older copy under the fixed name must be replaced whole, which the comparison with the map
    // below proves.
    writeFile(workingCopy(), "an older working copy");
    open();
    pick(QStringLiteral("Riverfork.bak"));
    // The map holds four names, yet three boxes must open: a typed count is taken as given and no
    // detection corrects it.
    dialogs.expectInput(QStringLiteral("3"));
    dialogs.expectMessage();
    click("cmdOpenQuick");

    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("You can begin editing."));
    EXPECT_EQ(dialogs.messages()[0].icon, Icon::Information);
    EXPECT_EQ(readFile(workingCopy()), map);
    EXPECT_EQ(openBoxes(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(window->txtXX(), QStringLiteral("3"));
    EXPECT_EQ(window->txtZZ(), QString());
    EXPECT_FALSE(button("cmdOpenQuick")->isEnabled());
    // Done (Rename) stays locked until a name has been changed.
    EXPECT_FALSE(button("cmdRenamed")->isEnabled());
    // The Name Editor stays loaded and hidden after a manual opening.
    ASSERT_NE(window->nameEditor(), nullptr);
    EXPECT_FALSE(window->nameEditor()->isVisible());
}

TEST_F(QuickNameTest, BlankCancelAndNonPositiveAnswersStartDetection) {
    writeFile(dir.filePath("Riverfork.bak"), makeMap(humans(4)));
    open();
    // A blank answer, a cancelled question, a text that is no number, zero and a negative number
    // lead to detection. Other numbers outside the range, such as 1 or 9, are refused instead.
    const std::optional<QString> answers[] = {QString(), std::nullopt, QStringLiteral("abc"),
                                              QStringLiteral("0"), QStringLiteral("-3")};
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer ? answer->toStdString() : std::string("<cancelled>"));
        // Returns the window to having no map open; after the previous round Open to Edit is still
        // disabled and the click would do nothing.
        window->Load_Record();
        QFile::remove(workingCopy());
        dialogs.clear();
        pick(QStringLiteral("Riverfork.bak"));
        dialogs.expectInput(answer);
        dialogs.expectMessage();
        click("cmdOpenQuick");

        ASSERT_EQ(dialogs.messages().size(), 1u);
        const DialogCall done = dialogs.messages()[0];
        EXPECT_EQ(done.title, QStringLiteral("Auto Detect"));
        EXPECT_EQ(done.icon, Icon::Information);
        EXPECT_EQ(done.text,
                  QStringLiteral(
                      "Auto Detect Process Complete.\r\nYou can now change the player names.\r\n"
                      "Note: there is an eight character limit, all player names must be eight "
                      "characters long."));
        // Detection finds the four default names of the map and opens as many boxes as a typed 4
        // would.
        EXPECT_EQ(openBoxes(), (std::vector<int>{1, 2, 3, 4}));
        EXPECT_EQ(window->txtXX(), QStringLiteral("4"));
        EXPECT_FALSE(button("cmdOpenQuick")->isEnabled());
        // Detection ends with no Name Editor loaded, unlike a manual opening, which keeps one
        // hidden.
        EXPECT_EQ(window->nameEditor(), nullptr);
        EXPECT_FALSE(QFile::exists(workingCopy() + ".tmp"));
        EXPECT_EQ(find<QProgressBar>(QStringLiteral("ProgressBar1"))->value(), 0);
    }
}

TEST_F(QuickNameTest, DetectionCountsTheDefaultNamesOfTheMap) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::vector<int> open; // boxes open afterwards
        QString middleLine;    // of the compatibility message; empty when it succeeds
    };
    // Eight names open all the boxes. "CPUpla 5" and "CPUpla 6" are not counted, so that map opens
    // four. One human is too few and custom names give none; the two failures have different
    // messages.
    const Case cases[] = {
        {"eight humans", humans(8), {1, 2, 3, 4, 5, 6, 7, 8}, {}},
        {"four humans and computers",
         {"Player 1", "Player 2", "Player 3", "Player 4", "CPUpla 5", "CPUpla 6"},
         {1, 2, 3, 4},
         {}},
        {"one human",
         humans(1),
         {},
         QStringLiteral("Not enough Vostrel v.1.0.2 default player names detected.")},
        {"no default names",
         {"Xanthe01", "Boris002"},
         {},
         QStringLiteral("Vostrel v.1.0.2 default player names not detected.")},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir.filePath("Map.bak"), makeMap(c.names));
        // The window was opened before Map.bak existed, so the list must be loaded again before
        // the map can be picked. It also closes the map of the previous row.
        window->Load_Record();
        dialogs.clear();
        pick(QStringLiteral("Map.bak"));
        dialogs.expectInput(QString());
        dialogs.expectMessage();
        click("cmdOpenQuick");

        ASSERT_EQ(dialogs.messages().size(), 1u);
        const DialogCall m = dialogs.messages()[0];
        EXPECT_EQ(openBoxes(), c.open);
        EXPECT_EQ(window->nameEditor(), nullptr);
        // An empty middle line stands for success; the other rows must end in the warning and
        // leave the window reset.
        if (c.middleLine.isEmpty()) {
            EXPECT_EQ(m.title, QStringLiteral("Auto Detect"));
        } else {
            EXPECT_EQ(m.title, QStringLiteral("File Compatibility Issue"));
            EXPECT_EQ(m.icon, Icon::Warning);
            EXPECT_EQ(m.text,
                      "This file may not be compatible.\r\n" + c.middleLine + "\r\n" + kAborted);
            expectNoMapOpen();
        }
    }
}

TEST_F(QuickNameTest, DetectionCountsNamesAndRenamingLeavesAGapAlone) {
    // "Player 1" and "Player 3": two names found, so boxes 1 and 2 open; the
    // renaming then replaces "Player 1", finds no "Player 2" and leaves
    // "Player 3" where it is.
    writeFile(dir.filePath("Gappy.bak"), makeMap({"Player 1", "Player 3"}));
    open();
    pick(QStringLiteral("Gappy.bak"));
    dialogs.expectInput(QStringLiteral("abc"));
    dialogs.expectMessage();
    click("cmdOpenQuick");
    ASSERT_EQ(openBoxes(), (std::vector<int>{1, 2}));

    typeName(1, QStringLiteral("Aldric01"));
    typeName(2, QStringLiteral("Brenna02"));
    // Drops what the opening recorded, so that message 0 is the confirmation.
    dialogs.clear();
    dialogs.expectMessage(Answer::Ok);
    dialogs.expectMessage();
    click("cmdRenamed");

    // The question never says complete: it tells which name was written
    // and which default name the map does not hold.
    ASSERT_EQ(dialogs.messages().size(), 2u);
    const DialogCall confirm = dialogs.messages()[0];
    EXPECT_EQ(confirm.title, QStringLiteral("Confirm Rename"));
    EXPECT_EQ(confirm.icon, Icon::Warning);
    EXPECT_EQ(confirm.buttons, Buttons::OkCancel);
    EXPECT_EQ(confirm.text, QStringLiteral("Rename Process Incomplete.\r\n"
                                           "Aldric01 was written in place of Player 1.\r\n"
                                           "Player 2 was not found in this map; Brenna02 was not "
                                           "written.\r\n"
                                           "Do you wish to transfer data to generator?"));
    // The map has three sections, so a name that was written appears three times and one that was
    // replaced no longer appears. "Brenna02" must be absent, because its "Player 2" was not there
    // to replace.
    const QByteArray result = readFile(workingCopy());
    EXPECT_EQ(result.count("Aldric01"), 3);
    EXPECT_EQ(result.count("Player 1"), 0);
    EXPECT_EQ(result.count("Brenna02"), 0);
    EXPECT_EQ(result.count("Player 3"), 3);
}

// A count typed higher than the map holds: the names past the map's own are
// found nowhere, and the question says so name by name.
TEST_F(QuickNameTest, ACountAboveTheMapsNamesIsToldNameByName) {
    writeFile(dir.filePath("Duel.bak"), makeMap(humans(2)));
    open();
    pick(QStringLiteral("Duel.bak"));
    dialogs.expectInput(QStringLiteral("3"));
    dialogs.expectMessage();
    click("cmdOpenQuick");
    // Three boxes open for a map with two names, since the typed count is not checked against the
    // map; the mismatch shows at the renaming.
    ASSERT_EQ(openBoxes(), (std::vector<int>{1, 2, 3}));
    typeName(1, QStringLiteral("Aldric01"));
    typeName(2, QStringLiteral("Brenna02"));
    typeName(3, QStringLiteral("Carlotta"));
    dialogs.clear();
    dialogs.expectMessage(Answer::Ok);
    dialogs.expectMessage();
    click("cmdRenamed");
    ASSERT_EQ(dialogs.messages().size(), 2u);
    // A warning instead of the information icon: one name without a place is enough to make the
    // renaming incomplete.
    EXPECT_EQ(dialogs.messages()[0].icon, Icon::Warning);
    EXPECT_EQ(dialogs.messages()[0].text,
              QStringLiteral("Rename Process Incomplete.\r\n"
                             "Aldric01 was written in place of Player 1.\r\n"
                             "Brenna02 was written in place of Player 2.\r\n"
                             "Player 3 was not found in this map; Carlotta was not written.\r\n"
                             "Do you wish to transfer data to generator?"));
    EXPECT_EQ(readFile(workingCopy()).count("Carlotta"), 0);
}

TEST_F(QuickNameTest, WholeRunRenamesEveryOccurrenceAndSavesToPlay) {
    // The computer's name is included to show that it passes through untouched; the comparison of
    // the whole file below would reveal any change to it.
    const QByteArray map = makeMap({"Player 1", "Player 2", "Player 3", "Player 4", "CPUpla 5"});
    writeFile(dir.filePath("Riverfork.bak"), map);
    // The same name as the map's, so that the default Save-as name meets an existing game and the
    // question about replacing it is asked.
    writeFile(saved + "/Riverfork.ees", "an older saved game of the same name");
    open();
    pick(QStringLiteral("Riverfork.bak"));
    dialogs.expectInput(QStringLiteral("4"));
    dialogs.expectMessage();
    click("cmdOpenQuick");
    ASSERT_EQ(openBoxes(), (std::vector<int>{1, 2, 3, 4}));

    const QString names[] = {QStringLiteral("Aldric01"), QStringLiteral("Brenna02"),
                             QStringLiteral("Caspar03"), QStringLiteral("Dagny_04")};
    for (int k = 1; k <= 4; ++k)
        typeName(k, names[k - 1]);
    EXPECT_TRUE(button("cmdRenamed")->isEnabled());

    dialogs.clear();
    // OK to the confirmation; the second reply is for the notice that a playable map can now be
    // generated.
    dialogs.expectMessage(Answer::Ok);
    dialogs.expectMessage();
    click("cmdRenamed");

    ASSERT_EQ(dialogs.messages().size(), 2u);
    const DialogCall confirm = dialogs.messages()[0];
    EXPECT_EQ(confirm.title, QStringLiteral("Confirm Rename"));
    EXPECT_EQ(confirm.icon, Icon::Information);
    EXPECT_EQ(confirm.buttons, Buttons::OkCancel);
    EXPECT_EQ(
        confirm.text,
        QStringLiteral("Rename Process Complete.\r\nDo you wish to transfer data to generator?"));
    EXPECT_EQ(dialogs.messages()[1].text, QStringLiteral("You can now Generate a Playable Map."));
    EXPECT_EQ(dialogs.messages()[1].icon, Icon::Information);

    // Names written everywhere, in the working copy only; same size.
    QByteArray expected = map;
    // The expected bytes come from replacing all occurrences in the source map. Old and new names
    // are eight characters each, so no byte after them moves.
    for (int k = 1; k <= 4; ++k)
        expected.replace(QStringLiteral("Player %1").arg(k).toLatin1(), names[k - 1].toLatin1());
    EXPECT_EQ(readFile(workingCopy()), expected);
    // The map in the list is never written to; the window works on its copy.
    EXPECT_EQ(readFile(dir.filePath("Riverfork.bak")), map);
    // No temporary file may be left beside the working copy.
    EXPECT_FALSE(QFile::exists(workingCopy() + ".tmp"));

    // Names written: boxes done, Save to Play available.
    EXPECT_TRUE(openBoxes().empty());
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(box(k)->palette().color(QPalette::Disabled, QPalette::Base),
                  QColor(224, 224, 224));
    EXPECT_TRUE(button("cmdSaveQuick")->isEnabled());
    EXPECT_FALSE(button("cmdRenamed")->isEnabled());
    // Zero open boxes after the renaming, whereas a window without a map has this field empty.
    EXPECT_EQ(window->txtXX(), QStringLiteral("0"));
    EXPECT_EQ(window->nameEditor(), nullptr);

    // Save to Play over the older saved game asks first. No writes nothing
    // and leaves the window as it was, names written, ready to save again.
    dialogs.clear();
    // One reply suffices: answering No ends the step without a further message.
    dialogs.expectMessage(Answer::No);
    click("cmdSaveQuick");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text,
              QStringLiteral("Riverfork.ees already exists. Replace it?"));
    EXPECT_EQ(dialogs.messages()[0].icon, Icon::Question);
    EXPECT_EQ(dialogs.messages()[0].buttons, Buttons::YesNo);
    EXPECT_EQ(readFile(saved + "/Riverfork.ees"), "an older saved game of the same name");
    EXPECT_TRUE(button("cmdSaveQuick")->isEnabled());
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(box(k)->text(), names[k - 1]);

    dialogs.clear();
    // Yes to the replacement, then the notice of success.
    dialogs.expectMessage(Answer::Yes);
    dialogs.expectMessage();
    click("cmdSaveQuick");
    ASSERT_EQ(dialogs.messages().size(), 2u);
    EXPECT_EQ(dialogs.messages()[1].text, QStringLiteral("Conversion and Save Successful"));
    EXPECT_EQ(dialogs.messages()[1].icon, Icon::Information);
    EXPECT_EQ(readFile(saved + "/Riverfork.ees"), expected);
    EXPECT_EQ(readFile(dir.filePath("Riverfork.bak")), map);
    expectNoMapOpen();
    // Still one entry: the older game was replaced, not joined by a second one.
    EXPECT_EQ(find<QListWidget>(QStringLiteral("FileSave"))->count(), 1);
}

// The working copy is shared by every program working in the folder. A
// rename run of seedwright-names on it between this window's steps is
// never renamed over nor saved to play under this window's name: the
// player is told which file, that another program changed it and to take
// Open to Edit again; nothing is written and the window has no map open.
TEST_F(QuickNameTest, AWorkingCopyAnotherProgramChangedIsNeitherRenamedNorSaved) {
    // The two rows place the other program's change before the renaming and before the saving, the
    // two steps that use the working copy after Open to Edit made it.
    struct Case {
        const char* what;
        bool renameFirst;  // this window's Done (Rename) before the other program's run
        const char* other; // what seedwright-names renames
        const char* step;  // the button pressed next
    };
    // The other program must find a name to replace. Before the renaming the copy still holds
    // "Player 1"; after it, "Aldric01" stands in its place.
    const Case cases[] = {
        {"before Done (Rename)", false, "Player 1=Kathrine", "cmdRenamed"},
        {"before Save to Play", true, "Aldric01=Kathrine", "cmdSaveQuick"},
    };
    const QByteArray map = makeMap(humans(2));
    writeFile(dir.filePath("Twin_Peaks.bak"), map);
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.clear();
        // Each round starts from a fresh copy, which removes what the other program wrote in the
        // round before.
        openForTwo(QStringLiteral("Twin_Peaks.bak"), c.renameFirst);

        // Run while the window is open, in its folder, so the relative tempnames.ini is the very
        // file the window made.
        const test_support::ProgramRun other = test_support::RunProgram(
            test_support::BuiltProgram("seedwright-names"), {"rename", "tempnames.ini", c.other},
            dir.path().toStdString());
        ASSERT_TRUE(other.started) << other.failure;
        ASSERT_EQ(other.status, 0) << other.err;
        // The state the other program left; the window's step must not change one byte of it.
        const QByteArray theirs = readFile(workingCopy());
        // Makes sure there was a change to notice, so the refusal below is not tested against an
        // untouched copy.
        ASSERT_TRUE(theirs.contains("Kathrine"));

        dialogs.clear();
        dialogs.expectMessage();
        click(c.step);
        ASSERT_EQ(dialogs.messages().size(), 1u);
        EXPECT_EQ(dialogs.messages()[0].text,
                  QStringLiteral("Another program changed the working copy ") +
                      QDir::toNativeSeparators(workingCopy()) +
                      QStringLiteral(" after Open to Edit made it: another map tool or "
                                     "seedwright-names working in the same folder, perhaps.\r\n"
                                     "Nothing was written.\r\nChoose Open to Edit again to "
                                     "start anew."));
        EXPECT_EQ(dialogs.messages()[0].icon, Icon::Warning);
        EXPECT_EQ(dialogs.beeps, 1);
        EXPECT_EQ(readFile(workingCopy()), theirs) << "nothing renamed in it";
        EXPECT_TRUE(QDir(saved).isEmpty()) << "nothing saved to play";
        // The refused step must not leave a temporary file behind either.
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.tmp")}, QDir::Files),
                  QStringList());
        expectNoMapOpen();
        EXPECT_EQ(window->nameEditor(), nullptr);
        // The source map is intact, so Open to Edit can start again from it.
        EXPECT_EQ(readFile(dir.filePath("Twin_Peaks.bak")), map);
    }

    // Open to Edit again makes the window's own working copy, which goes
    // out as the player named it.
    dialogs.clear();
    openForTwo(QStringLiteral("Twin_Peaks.bak"), true);
    // One reply: no saved game of this name exists, because the refused rounds wrote none, so no
    // question about replacing comes first.
    dialogs.expectMessage();
    click("cmdSaveQuick");
    const QByteArray game = readFile(saved + "/Twin_Peaks.ees");
    EXPECT_EQ(game.count("Aldric01"), 3);
    EXPECT_EQ(game.count("Kathrine"), 0);
}

TEST_F(QuickNameTest, SaveToPlayUsesTheEditedSaveAsName) {
    const QByteArray map = makeMap(humans(2));
    writeFile(dir.filePath("Twin_Peaks.bak"), map);
    open();
    pick(QStringLiteral("Twin_Peaks.bak"));
    dialogs.expectInput(QStringLiteral("2"));
    dialogs.expectMessage();
    click("cmdOpenQuick");
    typeName(1, QStringLiteral("Aldric01"));
    typeName(2, QStringLiteral("Brenna02"));
    dialogs.expectMessage(Answer::Ok);
    dialogs.expectMessage();
    click("cmdRenamed");

    auto* saveAs = find<QLineEdit>(QStringLiteral("txtSaveAs"));
    EXPECT_EQ(saveAs->text(), QStringLiteral("Twin_Peaks"));
    // With the text selected, typing replaces the suggested name instead of adding to it.
    saveAs->selectAll();
    QTest::keyClicks(saveAs, QStringLiteral("Friday Night"));
    // No question is expected, since "Friday Night.ees" does not exist yet; the one message is the
    // notice of success.
    dialogs.expectMessage();
    click("cmdSaveQuick");

    EXPECT_FALSE(QFile::exists(saved + "/Twin_Peaks.ees"));
    const QByteArray game = readFile(saved + "/Friday Night.ees");
    EXPECT_EQ(game.count("Aldric01"), 3);
    EXPECT_EQ(game.count("Brenna02"), 3);
    // Names of equal length leave the size of the map as it was.
    EXPECT_EQ(game.size(), map.size());
}

TEST_F(QuickNameTest, SaveToPlayIntoAMissingFolderWarns) {
    writeFile(dir.filePath("Twin_Peaks.bak"), makeMap(humans(2)));
    open();
    openForTwo(QStringLiteral("Twin_Peaks.bak"), true);

    // The window asks for the folder when it saves, so changing the member after opening is enough
    // to point it at a missing folder.
    saved = dir.filePath(QStringLiteral("no such folder"));
    find<QLineEdit>(QStringLiteral("txtSaveAs"))->setText(QStringLiteral("Friday Night"));
    dialogs.clear();
    dialogs.expectMessage();
    click("cmdSaveQuick");
    // The warning, then the file (the folder as set, the system's separator,
    // the name, shown with the system's separators) and the reason in words.
    ASSERT_EQ(dialogs.messages().size(), 1u);
    const QString text = dialogs.messages()[0].text;
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("File Not Selected\r\n") +
        QDir::toNativeSeparators(saved + QDir::separator() + QStringLiteral("Friday Night.ees: "))))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("it does not exist)"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Error No")));
    EXPECT_EQ(dialogs.messages()[0].icon, Icon::Warning);
    EXPECT_EQ(dialogs.beeps, 1);
    // The save reports the missing folder and does not create it.
    EXPECT_FALSE(QDir(saved).exists());
}

// A Save-as name that is refused (or a save that fails) keeps the window as
// it was: the typed names stay, and Save to Play works once the name is
// fixed, without naming the players again.
TEST_F(QuickNameTest, ARefusedSaveAsKeepsTheTypedNames) {
    writeFile(dir.filePath("Twin_Peaks.bak"), makeMap(humans(2)));
    open();
    pick(QStringLiteral("Twin_Peaks.bak"));
    dialogs.expectInput(QStringLiteral("2"));
    dialogs.expectMessage();
    click("cmdOpenQuick");
    typeName(1, QStringLiteral("Aldric01"));
    typeName(2, QStringLiteral("Brenna02"));
    dialogs.expectMessage(Answer::Ok);
    dialogs.expectMessage();
    click("cmdRenamed");
    ASSERT_TRUE(button("cmdSaveQuick")->isEnabled());

    auto* saveAs = find<QLineEdit>(QStringLiteral("txtSaveAs"));
    // The separator is what breaks the rule; the name is refused before a path is built from it.
    saveAs->setText(QStringLiteral("../evil"));
    dialogs.clear();
    dialogs.expectMessage();
    click("cmdSaveQuick");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text,
              QStringLiteral("The name \"../evil\" cannot be used: it contains a path separator "
                             "(/ or \\); a name cannot lead into another folder."));
    EXPECT_EQ(box(1)->text(), QStringLiteral("Aldric01"));
    EXPECT_EQ(box(2)->text(), QStringLiteral("Brenna02"));
    // Grey, the colour of boxes whose names were written: the refusal did not send the window back
    // to its start.
    EXPECT_EQ(box(1)->palette().color(QPalette::Disabled, QPalette::Base), QColor(224, 224, 224));
    EXPECT_TRUE(button("cmdSaveQuick")->isEnabled());
    EXPECT_EQ(saveAs->text(), QStringLiteral("../evil"));
    EXPECT_TRUE(QDir(saved).isEmpty());

    // Correcting the name alone must be enough: the renamed working copy is still there and is
    // saved as it stands.
    saveAs->setText(QStringLiteral("Friday Night"));
    dialogs.clear();
    dialogs.expectMessage();
    click("cmdSaveQuick");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("Conversion and Save Successful"));
    EXPECT_EQ(readFile(saved + "/Friday Night.ees").count("Aldric01"), 3);
    // A successful save, unlike the refused one, does reset the window.
    expectNoMapOpen();
}

// Every name is checked before anything is written, an emptied box too: the
// counters show the verdict, one message lists each refused name, and the
// window stays as it is with the names as typed.
TEST_F(QuickNameTest, RefusedNamesStopDoneBeforeAnythingIsWritten) {
    const QByteArray map = makeMap(humans(4));
    writeFile(dir.filePath("Riverfork.bak"), map);
    open();
    pick(QStringLiteral("Riverfork.bak"));
    dialogs.expectInput(QStringLiteral("4"));
    dialogs.expectMessage();
    click("cmdOpenQuick");
    typeName(1, QStringLiteral("Aldric01"));
    // Three characters where eight are needed. Box 4 is emptied below for the other extreme.
    typeName(2, QStringLiteral("Bob"));
    typeName(3, QStringLiteral("Caspar03"));
    typeName(4, QString());

    // Finds the label beside box k, numbered from 1 like the boxes.
    auto counter = [this](int k) { return find<QLabel>(QStringLiteral("lblNameCount_%1").arg(k)); };
    for (int k = 1; k <= 8; ++k)
        ASSERT_NE(counter(k), nullptr) << "a counter beside every name box";
    // Green text stands for a name of the right length; "3/8" and "0/8" must have another colour.
    auto green = [&](int k) {
        return counter(k)->palette().color(QPalette::WindowText) == QColor(0, 110, 0);
    };
    EXPECT_EQ(counter(1)->text(), QStringLiteral("8/8"));
    EXPECT_EQ(counter(2)->text(), QStringLiteral("3/8"));
    EXPECT_EQ(counter(4)->text(), QStringLiteral("0/8"));
    EXPECT_TRUE(green(1));
    EXPECT_FALSE(green(2));
    EXPECT_FALSE(green(4));
    EXPECT_TRUE(counter(3)->isVisible());
    EXPECT_FALSE(counter(5)->isVisible()) << "no counter beside a locked box";

    dialogs.clear();
    // One message lists both refused names, so one reply is queued, not one for each name.
    dialogs.expectMessage();
    click("cmdRenamed");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    // Boxes 1 and 3 are not mentioned: only the names that break the rule appear, in the order of
    // their boxes.
    EXPECT_EQ(dialogs.messages()[0].text,
              QStringLiteral("These player names cannot be written:\r\n"
                             "Player 2 \"Bob\": has 3 characters; a name needs exactly 8.\r\n"
                             "Player 4 \"\": has 0 characters; a name needs exactly 8.\r\n"
                             "Nothing has been written. Correct the marked names and try again."));
    EXPECT_EQ(dialogs.messages()[0].icon, Icon::Warning);
    EXPECT_EQ(dialogs.beeps, 1);
    // "Aldric01" and "Caspar03" would have been acceptable, but one refused name holds back the
    // writing of all of them.
    EXPECT_EQ(readFile(workingCopy()), map) << "nothing written";
    EXPECT_EQ(openBoxes(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(box(2)->text(), QStringLiteral("Bob"));
    EXPECT_EQ(box(2)->palette().color(QPalette::Base), QColor(255, 200, 200));
    EXPECT_EQ(box(4)->palette().color(QPalette::Base), QColor(255, 200, 200));
    // Just the refused boxes turn red; box 1 passed the check.
    EXPECT_NE(box(1)->palette().color(QPalette::Base), QColor(255, 200, 200));
    // The focus goes to the first refused box, so the player can correct it at once.
    EXPECT_EQ(window->focusWidget(), box(2));
    EXPECT_TRUE(button("cmdRenamed")->isEnabled());
    EXPECT_EQ(window->txtXX(), QStringLiteral("4"));

    typeName(2, QStringLiteral("Brenna02"));
    // The default name typed by hand has eight characters and is accepted, so replacing "Player 4"
    // by itself leaves the map as it was there.
    typeName(4, QStringLiteral("Player 4"));
    EXPECT_TRUE(green(2));
    // The red mark goes as soon as the name is corrected, without a new press of Done (Rename).
    EXPECT_NE(box(2)->palette().color(QPalette::Base), QColor(255, 200, 200));
    dialogs.clear();
    dialogs.expectMessage(Answer::Ok);
    dialogs.expectMessage();
    click("cmdRenamed");
    ASSERT_EQ(dialogs.messages().size(), 2u);
    EXPECT_EQ(dialogs.messages()[0].title, QStringLiteral("Confirm Rename"));
    const QByteArray result = readFile(workingCopy());
    EXPECT_EQ(result.count("Aldric01"), 3);
    EXPECT_EQ(result.count("Brenna02"), 3);
    EXPECT_EQ(result.count("Caspar03"), 3);
    EXPECT_EQ(result.count("Player 4"), 3); // box 4 keeps its default name
    EXPECT_EQ(result.size(), map.size());
    EXPECT_EQ(readFile(dir.filePath("Riverfork.bak")), map);
}

// Cancel answers the question about the transfer, which comes after the names have been written.
// It resets the window but does not take the names back out of the working copy.
TEST_F(QuickNameTest, CancelledConfirmationResetsAndKeepsTheNamesWritten) {
    writeFile(dir.filePath("Riverfork.bak"), makeMap(humans(2)));
    open();
    pick(QStringLiteral("Riverfork.bak"));
    dialogs.expectInput(QStringLiteral("2"));
    dialogs.expectMessage();
    click("cmdOpenQuick");
    // Box 2 keeps its default name; one changed name is enough for Done (Rename).
    typeName(1, QStringLiteral("Aldric01"));

    dialogs.clear();
    dialogs.expectMessage(Answer::Cancel);
    dialogs.expectMessage();
    click("cmdRenamed");
    ASSERT_EQ(dialogs.messages().size(), 2u);
    // The whole message is the abort line, with no reason in front of it.
    EXPECT_EQ(dialogs.messages()[1].text, kAborted);
    EXPECT_EQ(dialogs.messages()[1].icon, Icon::Warning);
    expectNoMapOpen();
    EXPECT_EQ(window->nameEditor(), nullptr);
    EXPECT_FALSE(QFile::exists(workingCopy() + ".tmp"));
    EXPECT_EQ(readFile(workingCopy()).count("Aldric01"), 3);
}

TEST_F(QuickNameTest, OpenToEditStopsWhenTheMapCannotBeCopied) {
    writeFile(dir.filePath("Vanished.bak"), makeMap(humans(4)));
    // Three names against the four of the map, so an old copy taken for the new one would show in
    // the number of boxes and in the bytes.
    const QByteArray older = makeMap({"Player 1", "Player 2", "Player 3"});
    writeFile(workingCopy(), older);
    open();
    for (const char* typed : {"4", ""}) { // manual opening and detection
        SCOPED_TRACE(typed);
        // Written again because the previous round removed it; the list is then loaded while the
        // file exists, so that it can be picked.
        writeFile(dir.filePath("Vanished.bak"), makeMap(humans(4)));
        window->Load_Record();
        pick(QStringLiteral("Vanished.bak"));
        ASSERT_TRUE(QFile::remove(dir.filePath("Vanished.bak"))); // gone after the list was loaded
        dialogs.clear();
        dialogs.expectInput(QString::fromLatin1(typed));
        dialogs.expectMessage();
        click("cmdOpenQuick");

        ASSERT_EQ(dialogs.messages().size(), 1u);
        const DialogCall m = dialogs.messages()[0];
        EXPECT_TRUE(m.text.startsWith(
            QStringLiteral("The Quick Name map \"Vanished.bak\" could not be copied to the "
                           "working copy \"tempnames.ini\".")))
            << m.text.toStdString();
        EXPECT_TRUE(m.text.endsWith(kAborted));
        EXPECT_EQ(m.icon, Icon::Warning);
        // A failed copy leaves the older working copy whole instead of emptying or removing it.
        EXPECT_EQ(readFile(workingCopy()), older);
        expectNoMapOpen();
        EXPECT_EQ(window->nameEditor(), nullptr);
        // The lists were loaded again after the failure, so the vanished map is no longer offered.
        EXPECT_EQ(find<QListWidget>(QStringLiteral("FileQuick"))->count(), 0);
    }
}

TEST_F(QuickNameTest, OpenToEditAfterARefusalWorksOnTheNewCopy) {
    // After a refused name, Open to Edit of another map must detect and
    // rename in the copy it just made.
    writeFile(dir.filePath("First.bak"), makeMap(humans(2)));
    // Three names against two in the first map: the number of boxes tells which copy the detection
    // read.
    const QByteArray second = makeMap(humans(3));
    writeFile(dir.filePath("Second.bak"), second);
    open();
    pick(QStringLiteral("First.bak"));
    dialogs.expectInput(QStringLiteral("2"));
    dialogs.expectMessage();
    click("cmdOpenQuick");
    // Too short, so the renaming is refused with the first map still open.
    typeName(1, QStringLiteral("Bob"));
    dialogs.expectMessage(); // the refusal of the name
    click("cmdRenamed");

    window->Load_Record(); // as Rename and Delete end
    pick(QStringLiteral("Second.bak"));
    dialogs.clear();
    dialogs.expectInput(QString());
    dialogs.expectMessage();
    click("cmdOpenQuick");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].title, QStringLiteral("Auto Detect"));
    // Two boxes here would mean that the detection had counted the names of the first map.
    EXPECT_EQ(openBoxes(), (std::vector<int>{1, 2, 3}));

    typeName(3, QStringLiteral("Caspar03"));
    dialogs.expectMessage(Answer::Ok);
    dialogs.expectMessage();
    click("cmdRenamed");
    const QByteArray result = readFile(workingCopy());
    // The size and the names together show that the renaming worked on the copy of the second map;
    // "Player 2" stays because its box was not changed.
    EXPECT_EQ(result.size(), second.size());
    EXPECT_EQ(result.count("Caspar03"), 3);
    EXPECT_EQ(result.count("Player 2"), 3);
}

TEST_F(QuickNameTest, RenameQuickNameMap) {
    const QByteArray map = makeMap(humans(4));
    writeFile(dir.filePath("Riverfork.bak"), map);
    open();

    // Nothing picked.
    dialogs.expectMessage();
    click("cmdRenameQuick");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("File Not Selected"));
    EXPECT_EQ(dialogs.beeps, 1);

    // Cancel and an empty answer end without a message.
    for (const auto& answer : {std::optional<QString>(), std::optional<QString>(QString())}) {
        dialogs.clear();
        pick(QStringLiteral("Riverfork.bak"));
        dialogs.expectInput(answer);
        click("cmdRenameQuick");
        // A single call, the question itself: neither a beep nor a message follows.
        ASSERT_EQ(dialogs.calls.size(), 1u);
        EXPECT_EQ(dialogs.calls[0].title, QStringLiteral("Rename Quick Name Map"));
        EXPECT_EQ(dialogs.calls[0].text,
                  QStringLiteral("Enter New Name for Quick Name Map - Riverfork"));
        // The map is still there under its old name.
        EXPECT_EQ(readFile(dir.filePath("Riverfork.bak")), map);
    }

    // The same name: the copy onto itself fails and the map is kept.
    dialogs.clear();
    // The map picked in the loop is still selected, so it is not picked again here.
    dialogs.expectInput(QStringLiteral("Riverfork"));
    dialogs.expectMessage();
    click("cmdRenameQuick");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(
        dialogs.messages()[0].text,
        QStringLiteral("File Not Selected\r\n") +
            QDir::toNativeSeparators(QDir::current().filePath(QStringLiteral("Riverfork.bak"))) +
            QStringLiteral(": a file cannot be copied onto itself"));
    EXPECT_EQ(readFile(dir.filePath("Riverfork.bak")), map);

    // A new name.
    dialogs.clear();
    // The name is typed without an extension; the window adds .bak, as the file expected below
    // shows.
    dialogs.expectInput(QStringLiteral("River Fork"));
    dialogs.expectMessage();
    click("cmdRenameQuick");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("Conversion and Save Successful"));
    EXPECT_EQ(dialogs.messages()[0].icon, Icon::Information);
    EXPECT_FALSE(QFile::exists(dir.filePath("Riverfork.bak")));
    EXPECT_EQ(readFile(dir.filePath("River Fork.bak")), map);
    // The list was loaded again and shows the new name in place of the old one.
    auto* list = find<QListWidget>(QStringLiteral("FileQuick"));
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("River Fork.bak"));
}

// Rename onto another Quick Name map asks first; No changes nothing.
TEST_F(QuickNameTest, RenameOntoAnotherQuickNameMapAsksFirst) {
    // Four and eight names make maps of different size and content, so the comparisons tell which
    // of the two ended up in Saltmarsh.bak.
    const QByteArray river = makeMap(humans(4));
    const QByteArray salt = makeMap(humans(8));
    writeFile(dir.filePath("Riverfork.bak"), river);
    writeFile(dir.filePath("Saltmarsh.bak"), salt);
    open();

    pick(QStringLiteral("Riverfork.bak"));
    dialogs.expectInput(QStringLiteral("Saltmarsh"));
    // No ends the step with no further message, and both files stay.
    dialogs.expectMessage(Answer::No);
    click("cmdRenameQuick");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text,
              QStringLiteral("Saltmarsh.bak already exists. Replace it?"));
    EXPECT_EQ(dialogs.messages()[0].icon, Icon::Question);
    EXPECT_EQ(dialogs.messages()[0].buttons, Buttons::YesNo);
    EXPECT_EQ(readFile(dir.filePath("Riverfork.bak")), river);
    EXPECT_EQ(readFile(dir.filePath("Saltmarsh.bak")), salt);

    dialogs.clear();
    pick(QStringLiteral("Riverfork.bak"));
    dialogs.expectInput(QStringLiteral("Saltmarsh"));
    dialogs.expectMessage(Answer::Yes);
    dialogs.expectMessage();
    click("cmdRenameQuick");
    ASSERT_EQ(dialogs.messages().size(), 2u);
    EXPECT_EQ(dialogs.messages()[1].text, QStringLiteral("Conversion and Save Successful"));
    EXPECT_FALSE(QFile::exists(dir.filePath("Riverfork.bak")));
    // Replaced by the content of the renamed map, whose old file is gone.
    EXPECT_EQ(readFile(dir.filePath("Saltmarsh.bak")), river);
}

// "Save as" and Rename take names, not paths: a name that leads out of its
// folder, or that the players' Windows cannot hold, is refused with the rule
// it broke and nothing is written anywhere.
TEST_F(QuickNameTest, SaveAsAndRenameRefuseNamesWindowsCannotHold) {
    // Stands in for the copy that Open to Edit makes, so a refusal must come from the name and not
    // from a missing map.
    writeFile(workingCopy(), makeMap(humans(2)));
    writeFile(dir.filePath("Riverfork.bak"), makeMap(humans(4)));
    open();
    // The parent of the test folder, where both escaping names would lead: "../../Escaped" from
    // the Saved Games folder and "../Moved" from the working folder.
    const QDir outside(dir.filePath(QStringLiteral("..")));
    struct Case {
        QString name;
        QString message;
    };
    // One row for each rule: a separator, an empty name, a forbidden character, a device name and
    // a trailing dot. Where a name breaks the rule several times, the message gives the first
    // character, here the colon.
    const Case cases[] = {
        {"../../Escaped", "The name \"../../Escaped\" cannot be used: it contains a path separator "
                          "(/ or \\); a name cannot lead into another folder."},
        {"", "The name cannot be used: it is empty."},
        {"Bad:Na?e*<>|\"x", "The name \"Bad:Na?e*<>|\"x\" cannot be used: it contains the "
                            "character :, which Windows does not allow in a file name (< > : \" "
                            "/ \\ | ? *)."},
        {"CON", "The name \"CON\" cannot be used: it is a device name that Windows reserves "
                "(CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9)."},
        {"a.", "The name \"a.\" cannot be used: it ends with a dot or a space, which Windows "
               "drops from a file name."},
    };
    auto* saveAs = find<QLineEdit>(QStringLiteral("txtSaveAs"));
    for (const Case& c : cases) {
        dialogs.clear();
        saveAs->setText(c.name);
        // Without this the click would have no effect, since no map was opened and renamed here.
        button("cmdSaveQuick")->setEnabled(true); // as after a rename answered with OK
        dialogs.expectMessage();
        click("cmdSaveQuick");
        ASSERT_EQ(dialogs.messages().size(), 1u) << c.name.toStdString();
        EXPECT_EQ(dialogs.messages()[0].text, c.message);
        EXPECT_EQ(dialogs.messages()[0].icon, Icon::Warning);
        EXPECT_EQ(dialogs.beeps, 1);
        EXPECT_TRUE(QDir(saved).isEmpty()) << c.name.toStdString();
    }
    // The result is noted first and a stray file is removed before the check, because the parent
    // folder is not cleaned up with the test folder.
    const bool escaped = QFile::exists(outside.filePath(QStringLiteral("Escaped.ees")));
    QFile::remove(outside.filePath(QStringLiteral("Escaped.ees")));
    EXPECT_FALSE(escaped) << "Save as wrote outside the Saved Games folder";

    dialogs.clear();
    pick(QStringLiteral("Riverfork.bak"));
    dialogs.expectInput(QStringLiteral("../Moved"));
    dialogs.expectMessage();
    click("cmdRenameQuick");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text,
              QStringLiteral("The name \"../Moved\" cannot be used: it contains a path separator "
                             "(/ or \\); a name cannot lead into another folder."));
    // Noted and cleaned up before the check, as with the saved game above.
    const bool moved = QFile::exists(outside.filePath(QStringLiteral("Moved.bak")));
    QFile::remove(outside.filePath(QStringLiteral("Moved.bak")));
    EXPECT_FALSE(moved) << "Rename moved the map out of the working folder";
    EXPECT_TRUE(QFile::exists(dir.filePath("Riverfork.bak")));
}

TEST_F(QuickNameTest, DeleteQuickNameMap) {
    writeFile(dir.filePath("Riverfork.bak"), makeMap(humans(4)));
    writeFile(dir.filePath("Saltmarsh.bak"), makeMap(humans(8)));
    open();

    dialogs.expectMessage();
    click("cmdDeleteQuick");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("File Not Selected"));
    EXPECT_EQ(dialogs.beeps, 1);

    dialogs.clear();
    pick(QStringLiteral("Saltmarsh.bak"));
    // Cancel keeps the file; no message follows the question.
    dialogs.expectMessage(Answer::Cancel);
    click("cmdDeleteQuick");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    const DialogCall ask = dialogs.messages()[0];
    EXPECT_EQ(ask.text, QStringLiteral("Permanently Delete Saltmarsh.bak?"));
    EXPECT_EQ(ask.title, QStringLiteral("Confirm Delete"));
    EXPECT_EQ(ask.icon, Icon::Warning);
    EXPECT_EQ(ask.buttons, Buttons::OkCancel);
    EXPECT_EQ(dialogs.beeps, 1);
    EXPECT_TRUE(QFile::exists(dir.filePath("Saltmarsh.bak")));

    dialogs.clear();
    // The selection survived the cancelled question, so the same map is deleted without being
    // picked again. Success shows no message, so the question's reply is the only one queued.
    dialogs.expectMessage(Answer::Ok);
    click("cmdDeleteQuick");
    EXPECT_FALSE(QFile::exists(dir.filePath("Saltmarsh.bak")));
    EXPECT_TRUE(QFile::exists(dir.filePath("Riverfork.bak")));
    auto* list = find<QListWidget>(QStringLiteral("FileQuick"));
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Riverfork.bak"));
}

TEST_F(QuickNameTest, CancelExitClosesTheNameEditorAndAsksForTheMainWindow) {
    writeFile(dir.filePath("Riverfork.bak"), makeMap(humans(4)));
    open();
    pick(QStringLiteral("Riverfork.bak"));
    dialogs.expectInput(QStringLiteral("4"));
    dialogs.expectMessage();
    click("cmdOpenQuick");
    ASSERT_NE(window->nameEditor(), nullptr);

    // The window does not open the main window itself; it sends this signal, and the test counts
    // that it comes exactly once.
    QSignalSpy exit(window.get(), &QuickName::exitRequested);
    click("cmdCancelName");
    EXPECT_EQ(exit.count(), 1);
    // The editor that the manual opening kept loaded is closed as part of the exit.
    EXPECT_EQ(window->nameEditor(), nullptr);
}

TEST_F(QuickNameTest, SampleQuickNameMapsAreDetected) {
    struct Case {
        const char* file;
        std::vector<int> open;
    };
    // The expected boxes follow the default names in the sample maps: four, two and eight.
    const Case cases[] = {
        {"Riverfork.bak", {1, 2, 3, 4}},
        {"Twin_Peaks.bak", {1, 2}},
        {"Saltmarsh.bak", {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    const QString samples = seedwright::testsupport::kSampleMaps;
    // Copied into the test folder before the window opens, so the lists show them and the samples
    // themselves are not worked on.
    for (const auto& c : cases)
        ASSERT_TRUE(QFile::copy(samples + "/" + c.file, dir.filePath(c.file))) << c.file;
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Closes the map of the previous round, without which Open to Edit would still be
        // disabled.
        window->Load_Record();
        pick(QString::fromLatin1(c.file));
        dialogs.clear();
        dialogs.expectInput(QString());
        dialogs.expectMessage();
        click("cmdOpenQuick");
        EXPECT_EQ(openBoxes(), c.open);
    }
}

} // namespace

namespace {

// A Quick Name map whose name is too long for a box is shortened in the
// middle wherever the window names it, and still acted on whole.
TEST_F(QuickNameTest, LongMapNamesAreShortenedInPromptsAndQuestions) {
    // With ".bak" the name has 244 characters, within the 255 that common file systems allow for
    // one name.
    const QString stem(240, QLatin1Char('q'));
    writeFile(dir.filePath(stem + ".bak"), makeMap(humans(2)));
    open();
    pick(stem + ".bak");

    dialogs.expectInput(std::nullopt); // detection follows
    dialogs.expectMessage();           // "Auto Detect"
    click("cmdOpenQuick");
    ASSERT_FALSE(dialogs.calls.empty());
    const QString prompt = dialogs.calls[0].text;
    EXPECT_TRUE(prompt.startsWith(QStringLiteral("Please enter number of players in this map - ")));
    // The end of the name with its extension survives the shortening; the ellipsis stands before
    // it.
    EXPECT_TRUE(prompt.contains(QStringLiteral("qq.bak If known, this method is quicker")));
    EXPECT_TRUE(prompt.contains(QChar(0x2026)));
    // The sentence has 176 characters of its own, so 48 of the name make 224; with the whole name
    // it would be 420.
    EXPECT_LE(prompt.size(), 230); // the sentence and at most 48 of the name
    // The Save-as box gets the full name, since a shortened one would change the name of the saved
    // game.
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("txtSaveAs"))->text(), stem);

    dialogs.clear();
    pick(stem + ".bak");
    dialogs.expectMessage(Answer::Ok);
    click("cmdDeleteQuick");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    const QString question = dialogs.messages()[0].text;
    EXPECT_TRUE(question.endsWith(QStringLiteral("qq.bak?"))) << question.toStdString();
    EXPECT_TRUE(question.contains(QChar(0x2026)));
    // "Permanently Delete " and the question mark take 20 characters, which with 48 of the name
    // makes 68.
    EXPECT_LE(question.size(), 70);
    // The file is found and deleted by its full name; the shortened form is for display.
    EXPECT_FALSE(QFile::exists(dir.filePath(stem + ".bak")));
}

} // namespace
