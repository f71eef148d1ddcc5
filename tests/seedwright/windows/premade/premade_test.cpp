// The frame "Bonus Premade Maps" on the offscreen platform, driven by object
// name, placing the sample premade maps into temporary game folders.

#include "core/premademaps.h"
#include "windows/premade.h"

#include "qt_support.h"
#include "sample_maps.h"
#include "scripted_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace {

using seedwright::Icon;
using seedwright::PremadeMaps;
using seedwright::PremadeMapsHost;
using seedwright::testsupport::DialogCall;
using seedwright::testsupport::ensureApplication;
using seedwright::testsupport::readFile;
using seedwright::testsupport::ScriptedDialogs;
using seedwright::testsupport::writeFile;
namespace premade = seedwright::premade;

// Sample folder as a QString, so that paths can be built from it with plain + and a file name.
const QString kSamples = seedwright::testsupport::kSampleMaps;

// Passes the length along with the pointer, because a string_view need not end in a null
// character. The cast turns the unsigned size into Qt's signed length type.
QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Stands in for the main window: counts the reloads and keeps the caption of
// Command7.
class FakeMainWindow : public PremadeMapsHost {
  public:
    // Only counts. Tests set the counter back to zero before a click when they need the number for
    // that click alone.
    void reloadRecord() override { ++reloads; }
    QString scenariosFolder() const override { return scenarios; }
    QString savedGamesFolder() const override { return savedGames; }
    // Sets a caption that differs from the initial one, so a test can tell from the text alone
    // whether the frame made this call.
    void markListsRefreshed() override { command7 = QStringLiteral("Refresh List"); }

    // Both folders are read through the getters at call time, so a test can change them after the
    // frame has been built, as the failed copy test does with savedGames.
    QString scenarios;
    QString savedGames;
    int reloads = 0;
    QString command7 = QStringLiteral("Copy to Editor Folder");
};

// Gives each test its own temporary folder, a fake host pointing into it, scripted answers for
// message boxes and a shown frame. The tests then work through the widgets and check three things:
// the files on disk, the dialogs recorded and the calls counted by the host.
class PremadeTest : public ::testing::Test {
  protected:
    // The order matters: the application must exist before any widget, and the folders and data
    // files are in place before the frame is built. The temporary folder becomes the current one
    // and receives the data files, which is where the frame picks them up. A failed ASSERT here
    // makes GoogleTest skip the test body but still run TearDown.
    void SetUp() override {
        ensureApplication();
        ASSERT_TRUE(dir.isValid());
        oldCwd = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        host.scenarios = dir.filePath(QStringLiteral("Scenarios"));
        host.savedGames = dir.filePath(QStringLiteral("Saved Games"));
        ASSERT_TRUE(QDir().mkpath(host.scenarios));
        ASSERT_TRUE(QDir().mkpath(host.savedGames));
        for (const auto& map : premade::kMaps)
            ASSERT_TRUE(
                QFile::copy(kSamples + "/" + qs(map.dataFile), dir.filePath(qs(map.dataFile))))
                << map.dataFile;
        frame = std::make_unique<PremadeMaps>(host);
        frame->show();
    }
    // The frame goes first, while the host it was given and the current folder are still there.
    // The old current folder is then restored before dir is destroyed, since some systems refuse
    // to remove a folder that is still a process's current one.
    void TearDown() override {
        frame.reset();
        QDir::setCurrent(oldCwd);
    }

    // Looks the widget up by object name at each call. findChild gives null when there is no such
    // child, which the first test rules out for both widgets.
    QComboBox* combo() const { return frame->findChild<QComboBox*>(QStringLiteral("Combo2")); }
    QPlainTextEdit* info() const {
        return frame->findChild<QPlainTextEdit*>(QStringLiteral("txtMapInfo"));
    }
    // Sends a real left click, so the button's own signal path runs. The ASSERT leaves only this
    // helper, not the calling test, which continues after recording the failure.
    void click(const char* name) {
        auto* b = frame->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Chooses an entry the way the user does: open the list and pick a row.
    void choose(int row) {
        QComboBox* c = combo();
        // Home moves to row 0 from wherever the list stands, including from -1 when nothing is
        // chosen, and each Down moves one row further. Rows on the way are therefore chosen too:
        // choose(2) from an empty choice passes 0 and 1, and the frame reacts to each.
        c->setFocus();
        QTest::keyClick(c, Qt::Key_Home);
        for (int i = 0; i < row; ++i)
            QTest::keyClick(c, Qt::Key_Down);
        ASSERT_EQ(c->currentIndex(), row);
    }
    QStringList filesIn(const QString& folder) const {
        // Sorting ignores case, so "4P_Geovale_annex" comes before "4P_Geovale_Ax" because n
        // precedes x. A case-sensitive sort would put the capital A first and break the expected
        // lists below.
        return QDir(folder).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    }

    // Members are destroyed in reverse order of declaration, so the folder declared first outlives
    // the host, the dialogs and the frame.
    QTemporaryDir dir;
    QString oldCwd;
    FakeMainWindow host;
    ScriptedDialogs dialogs;
    std::unique_ptr<PremadeMaps> frame;
};

TEST_F(PremadeTest, StartsWithTheThreeEntriesAndNoneChosen) {
    ASSERT_NE(combo(), nullptr);
    EXPECT_FALSE(combo()->isEditable());
    ASSERT_EQ(combo()->count(), 3);
    EXPECT_EQ(combo()->itemText(0), QStringLiteral("4 Player Geovale Apex"));
    EXPECT_EQ(combo()->itemText(1), QStringLiteral("4 Player Geovale Annex"));
    EXPECT_EQ(combo()->itemText(2), QStringLiteral("3 Player Geovale"));
    // -1 is Qt's index for no current entry, so the user has to choose before a button can place
    // anything.
    EXPECT_EQ(combo()->currentIndex(), -1);
    ASSERT_NE(info(), nullptr);
    EXPECT_TRUE(info()->toPlainText().isEmpty());
}

TEST_F(PremadeTest, WithoutAChosenEntryNothingIsPlacedButListsAreReloaded) {
    for (const char* button : {"Editable", "Playable"}) {
        SCOPED_TRACE(button);
        // Both buttons run against the same fixture, so the counter, the caption and the dialog
        // record are reset for each round.
        host.reloads = 0;
        host.command7 = QStringLiteral("Copy to Editor Folder");
        dialogs.clear();
        dialogs.expectMessage();
        click(button);
        // The button says why nothing happened.
        ASSERT_EQ(dialogs.messages().size(), 1u);
        EXPECT_EQ(dialogs.messages()[0].text,
                  QStringLiteral("No premade map is chosen.\r\nChoose one of the maps in the "
                                 "list, then press Playable or Editable."));
        EXPECT_EQ(dialogs.messages()[0].icon, Icon::Warning);
        EXPECT_EQ(dialogs.beeps, 1);
        EXPECT_TRUE(filesIn(host.scenarios).isEmpty());
        EXPECT_TRUE(filesIn(host.savedGames).isEmpty());
        EXPECT_GE(host.reloads, 1);
        EXPECT_EQ(host.command7, QStringLiteral("Refresh List"));
    }
}

TEST_F(PremadeTest, EachMapIsPlacedUnderItsOwnStem) {
    for (int row = 0; row < 3; ++row) {
        // Relies on the list rows being in the same order as kMaps.
        const auto& map = premade::kMaps[static_cast<std::size_t>(row)];
        SCOPED_TRACE(map.entry);
        choose(row);
        const QByteArray data = readFile(dir.filePath(qs(map.dataFile)));
        // An empty source would let the byte comparison below succeed against an empty result.
        ASSERT_FALSE(data.isEmpty());

        struct Target {
            const char* button;
            QString folder;
            const char* extension;
            std::string message;
        };
        // The same data goes to either folder; only the extension and the message depend on the
        // button.
        const Target targets[] = {
            {"Editable", host.scenarios, ".scn", premade::editableMessage(map)},
            {"Playable", host.savedGames, ".ees", premade::playableMessage(map)},
        };
        for (const auto& t : targets) {
            SCOPED_TRACE(t.button);
            dialogs.clear();
            host.reloads = 0;
            // Emptied so that the caption checked below can only come from this click.
            host.command7.clear();
            dialogs.expectMessage();
            click(t.button);
            const QString placed = t.folder + "/" + qs(map.stem) + t.extension;
            // The placed file must match the data file byte for byte, so placing is a plain copy
            // under a new name, whichever extension it gets.
            EXPECT_EQ(readFile(placed), data);
            ASSERT_EQ(dialogs.messages().size(), 1u);
            const DialogCall m = dialogs.messages()[0];
            EXPECT_EQ(m.text, QString::fromStdString(t.message));
            EXPECT_TRUE(m.text.startsWith(qs(map.stem) + t.extension + " Generated.\r\n"));
            EXPECT_EQ(m.title, QString()); // the program title
            EXPECT_EQ(m.icon, Icon::Information);
            EXPECT_EQ(host.reloads, 2);
            EXPECT_EQ(host.command7, QStringLiteral("Refresh List"));
        }
    }
    // Files pile up over the three rounds, so each folder must end with exactly three, one per
    // map. A stem used twice would show up here as a missing name.
    EXPECT_EQ(filesIn(host.scenarios),
              (QStringList{"3P_Geovale_Ax.scn", "4P_Geovale_annex.scn", "4P_Geovale_Ax.scn"}));
    EXPECT_EQ(filesIn(host.savedGames),
              (QStringList{"3P_Geovale_Ax.ees", "4P_Geovale_annex.ees", "4P_Geovale_Ax.ees"}));
}

TEST_F(PremadeTest, MessagesReadAsWritten) {
    EXPECT_EQ(QString::fromStdString(premade::editableMessage(premade::kMaps[0])),
              QStringLiteral(
                  "4P_Geovale_Ax.scn Generated.\r\n"
                  "You can now Open your Dunmarrow Scenario Editor.\r\n"
                  "Load the file and start editing it.\r\n"
                  "\r\n"
                  "Once you're done editing, save the scenario and exit Dunmarrow.\r\n"
                  "Use this tool to convert and transfer the scenario for use as a saved Custom "
                  "Multiplayer file.\r\n"
                  "Distribute your map to your friends and have a fun!\r\n"
                  "\r\n"
                  "Thank you for using Vostrel v.1.0"));
    EXPECT_EQ(
        QString::fromStdString(premade::playableMessage(premade::kMaps[2])),
        QStringLiteral(
            "3P_Geovale_Ax.ees Generated.\r\n"
            "You can now play this map on Dunmarrow.\r\n"
            "While Hosting a Multiplayer Game, on Game Options; select Game Type, then Saved "
            "Games, "
            "then the map name.\r\n"
            "\r\n"
            "Remember, all players must be present and everyone must have the same file in their "
            "machines.\r\n"
            "Players must pick one of the preset or default player names only.\r\n"
            "\r\n"
            "Thank you for using Vostrel v.1.0"));
}

// The player's own file of a premade map's name (an edited
// 4P_Geovale_Ax.scn, say) is replaced only after a Yes to "... already
// exists. Replace it?". No writes nothing, shows no success and leaves the
// caption as it was.
TEST_F(PremadeTest, PlacingOverAnExistingFileAsksFirst) {
    struct Case {
        int row;
        const char* button;
        QString target;
        const char* dataFile;
    };
    // One case per button, with different maps, so both target folders are covered. Row 0 pairs
    // with 4PGVa.ini and row 2 with 3PGVa.ini.
    const Case cases[] = {
        {0, "Editable", host.scenarios + "/4P_Geovale_Ax.scn", "4PGVa.ini"},
        {2, "Playable", host.savedGames + "/3P_Geovale_Ax.ees", "3PGVa.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        writeFile(c.target, "the player's own edit");
        choose(c.row);
        // A caption that is neither the initial nor the refreshed one, so an unwanted refresh
        // after No is noticed.
        host.command7 = QStringLiteral("Load List");
        dialogs.clear();
        dialogs.expectMessage(seedwright::Answer::No);
        click(c.button);
        ASSERT_EQ(dialogs.messages().size(), 1u);
        EXPECT_EQ(dialogs.messages()[0].text,
                  QFileInfo(c.target).fileName() + " already exists. Replace it?");
        EXPECT_EQ(dialogs.messages()[0].icon, Icon::Question);
        EXPECT_EQ(dialogs.messages()[0].buttons, seedwright::Buttons::YesNo);
        EXPECT_EQ(readFile(c.target), QByteArray("the player's own edit"));
        EXPECT_EQ(host.command7, QStringLiteral("Load List"));

        dialogs.clear();
        // Two answers are queued in the order they are needed: Yes for the question, then one for
        // the success message that follows the copy.
        dialogs.expectMessage(seedwright::Answer::Yes);
        dialogs.expectMessage();
        click(c.button);
        ASSERT_EQ(dialogs.messages().size(), 2u);
        EXPECT_TRUE(
            dialogs.messages()[1].text.startsWith(QFileInfo(c.target).fileName() + " Generated."));
        EXPECT_EQ(readFile(c.target), readFile(dir.filePath(c.dataFile)));
        EXPECT_EQ(host.command7, QStringLiteral("Refresh List"));
    }
}

// A read-only file is refused with that reason, without a question.
TEST_F(PremadeTest, AReadOnlyFileIsNeverReplaced) {
    const QString target = host.scenarios + "/4P_Geovale_Ax.scn";
    writeFile(target, "kept on purpose");
    // Drops write permission for the owner as well, which is what makes the file read-only to the
    // frame.
    ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    choose(0);
    // Just one dialog is scripted and expected: the warning itself, with no Replace question
    // before it.
    dialogs.expectMessage();
    click("Editable");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].icon, Icon::Warning);
    // The folder as set, then the system's separator and the name, shown
    // with the system's separators.
    EXPECT_TRUE(dialogs.messages()[0].text.contains(
        QDir::toNativeSeparators(host.scenarios + QDir::separator() + "4P_Geovale_Ax.scn") +
        ": it is read-only"))
        << dialogs.messages()[0].text.toStdString();
    EXPECT_EQ(readFile(target), QByteArray("kept on purpose"));
    // Write permission is given back because some systems will not delete a read-only file, and
    // the temporary folder has to be removed afterwards.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(PremadeTest, AFailedCopyIsReportedAndTheListsStillReload) {
    // This is the data file for row 1, so the copy fails for want of a source while the target
    // folder is in order.
    ASSERT_TRUE(QFile::remove(dir.filePath("4P1CGVa.ini")));
    choose(1);
    dialogs.expectMessage();
    click("Editable");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].icon, Icon::Warning);
    EXPECT_TRUE(dialogs.messages()[0].text.startsWith(
        QStringLiteral("4P_Geovale_annex.scn could not be written.")))
        << dialogs.messages()[0].text.toStdString();
    EXPECT_TRUE(filesIn(host.scenarios).isEmpty());
    // Same count as after a successful placing: a failure does not cut the reloads short.
    EXPECT_EQ(host.reloads, 2);
    EXPECT_EQ(host.command7, QStringLiteral("Refresh List"));

    // A Saved Games folder that is not set is not taken for the root folder.
    host.savedGames.clear();
    // With the source back and row 1 still chosen, the empty folder is the only reason left for a
    // failure. An empty folder joined to "/" and the name would give "/4P_Geovale_annex.ees", the
    // path checked below.
    ASSERT_TRUE(QFile::copy(kSamples + "/4P1CGVa.ini", dir.filePath("4P1CGVa.ini")));
    dialogs.clear();
    dialogs.expectMessage();
    click("Playable");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].icon, Icon::Warning);
    EXPECT_FALSE(QFile::exists(QStringLiteral("/4P_Geovale_annex.ees")));
}

TEST_F(PremadeTest, ChoosingAgainShowsTheDescriptionOnce) {
    choose(0);
    const QString first = info()->toPlainText();
    EXPECT_EQ(first.count(QStringLiteral("File Name: 4P_Geovale_Ax")), 1);
    choose(2);
    EXPECT_EQ(info()->toPlainText().count(QStringLiteral("File Name: 3P_Geovale_Ax")), 1);
    // Counts the label without a stem. Together with the line above it proves that the text of row
    // 0, and of row 1 passed on the way, was replaced and not added to.
    EXPECT_EQ(info()->toPlainText().count(QStringLiteral("File Name: ")), 1);
    choose(0);
    EXPECT_EQ(info()->toPlainText(), first);
    // Picking the entry already chosen from the list shows it once again.
    combo()->activated(0);
    EXPECT_EQ(info()->toPlainText(), first);
}

TEST_F(PremadeTest, DescriptionsFollowTheLayoutAndNameTheMapsDefaultNames) {
    for (const auto& map : premade::kMaps) {
        SCOPED_TRACE(map.entry);
        const QStringList lines =
            QString::fromStdString(premade::description(map)).split(QStringLiteral("\r\n"));
        ASSERT_EQ(lines.size(), 20);
        EXPECT_FALSE(lines[0].isEmpty());
        EXPECT_EQ(lines[1], "File Name: " + qs(map.stem));
        EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Version:    "))) << lines[2].toStdString();
        // The prefix is 12 characters long, eight for "Version:" and four spaces, so a longer line
        // means that something follows it.
        EXPECT_GT(lines[2].size(), 12);
        EXPECT_TRUE(lines[3].isEmpty());
        ASSERT_TRUE(lines[4].startsWith(QStringLiteral("Default Player Names: ")));
        EXPECT_TRUE(lines[5].isEmpty());
        EXPECT_EQ(lines[6], QStringLiteral("Special Features:"));
        EXPECT_EQ(lines[7], QStringLiteral("-----"));
        for (int i = 8; i < 16; ++i)
            EXPECT_FALSE(lines[i].isEmpty()) << i;
        EXPECT_TRUE(lines[16].isEmpty());
        for (int i = 17; i < 20; ++i)
            EXPECT_FALSE(lines[i].isEmpty()) << i;

        // The names stated are exactly the default names in the data file.
        const QStringList stated = lines[4]
                                       .mid(QStringLiteral("Default Player Names: ").size())
                                       .split(QStringLiteral(", "));
        // Read as Latin-1 below, which maps every byte to one character, so bytes that are not
        // text cannot upset the search.
        const QByteArray data = readFile(dir.filePath(qs(map.dataFile)));
        QStringList present;
        const QRegularExpression name(QStringLiteral("(Player|CPUpla) [1-8]"));
        for (auto it = name.globalMatch(QString::fromLatin1(data)); it.hasNext();) {
            const QString found = it.next().captured(0);
            // Keeps the first appearance of each name: "Player 1", "Player 2", "Player 1" in the
            // data gives two entries. The comparison below is of whole lists, so the description
            // must also state the names in the order in which the file first has them.
            if (!present.contains(found)) present << found;
        }
        EXPECT_EQ(stated, present);
    }
}

} // namespace
