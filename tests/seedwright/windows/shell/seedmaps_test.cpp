// The panel "Seed Maps": what is missing and where it goes, the import of
// a folder of good and bad files, and the demo.

#include "window_fixture.h"

#include "windows/importseeds.h"

#include <QLabel>
#include <QStandardPaths>

using namespace seedwright;
using namespace seedwright::testsupport;

namespace {

// A map's bytes: filler around each default name ("P2" is "Player 2", "C5"
// is "CPUpla 5").
std::string mapWith(std::initializer_list<const char*> names, const std::string& filler) {
    std::string bytes = "\x01\x02" + filler;
    for (const char* n : names)
        bytes += std::string(n[0] == 'P' ? "Player " : "CPUpla ") + n[1] + "\xfe" + filler;
    return bytes;
}

const QString kNativeRoot(const fs::path& root) {
    return QString::fromStdString(host::utf8FromPath(fs::path(root).make_preferred()));
}

} // namespace

using SeedMaps = WindowTest;

TEST_F(SeedMaps, AFirstStartSaysWhatIsMissingAndWhereItGoes) {
    start();
    auto* panel = find<QWidget>("fraSeedMaps");
    ASSERT_TRUE(panel->isVisible());
    const QString text = find<QLabel>("lblSeedMaps")->text();
    EXPECT_TRUE(text.startsWith("There are no seed maps in the working folder yet."))
        << text.toStdString();
    EXPECT_TRUE(QString(text).remove(QChar(0x200B)).contains("\n  " + kNativeRoot(root) + "\n"))
        << "the folder they go into: " << text.toStdString();
    EXPECT_TRUE(text.contains("The premade maps' data (4PGVa.ini, 4P1CGVa.ini, 3PGVa.ini) is "
                              "missing from it too"));
    EXPECT_TRUE(dialogs.calls.empty()) << "the panel is no message box";

    // With seed maps and premade data there, it does not show.
    for (const char* name : {"Dunmarrow2PM0.ini", "4PGVa.ini", "4P1CGVa.ini", "3PGVa.ini"})
        writeFile(root / name, "x");
    trigger("mnuGen");
    frame.reset();
    start();
    EXPECT_FALSE(find<QWidget>("fraSeedMaps")->isVisible());
}

// The import of a map pack: each file's counts told from its bytes, copied
// in under the generator's names after one question for the maps it would
// replace; the files it cannot tell are listed with their reasons; the
// program's own files are left as they were.
TEST_F(SeedMaps, AFolderOfGoodAndBadFilesIsImported) {
    const fs::path pack = root / "Downloads" / "Geovale Pack";
    fs::create_directories(pack / "extra");
    writeFile(pack / "duel.scn", mapWith({"P1", "P2"}, "duel"));
    writeFile(pack / "extra" / "three and two.ees", mapWith({"P1", "P2", "P3", "C4", "C5"}, "x"));
    writeFile(pack / "4PGVa.ini", mapWith({"P1", "P2", "P3", "P4"}, "apex"));
    writeFile(pack / "renamed.scn", "Aldebarn Betelgue and more");
    writeFile(pack / "readme.txt", "Have fun!");
    writeFile(root / "Dunmarrow3PM2.ini", "an older seed map");
    writeFile(root / "Vostrel1.ini", "C:\\Games\r\n");
    start();

    dialogs.expectChooseFolder(QString::fromStdString(pack.string()));
    dialogs.expectMessage(Answer::No); // the older 3+2 seed stays
    dialogs.expectMessage();           // the report
    click("cmdImportFolder");
    const auto messages = dialogs.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].title, "Import Seed Maps");
    EXPECT_EQ(messages[0].buttons, Buttons::YesNo);
    EXPECT_EQ(messages[0].text, "This map in the folder " + kNativeRoot(root) +
                                    " differs from the one you import:\r\n  Dunmarrow3PM2.ini\r\n"
                                    "Replace it?");
    const QString report = messages[1].text;
    EXPECT_EQ(messages[1].icon, Icon::Warning) << "some files were not imported";
    const QString from = kNativeRoot(pack);
    const QString sep = QString(QLatin1Char(host::pathSeparator()));
    EXPECT_TRUE(report.startsWith("2 maps were copied into the folder " + kNativeRoot(root) +
                                  ":\r\n  4PGVa.ini (premade map) from " + from + sep +
                                  "4PGVa.ini\r\n  Dunmarrow2PM0.ini (2 human, 0 computer) from " +
                                  from + sep + "duel.scn\r\n"))
        << report.toStdString();
    EXPECT_TRUE(report.contains("Kept as they were:\r\n  " + from + sep + "extra" + sep +
                                "three and two.ees: not copied, the Dunmarrow3PM2.ini that was "
                                "there is kept"))
        << report.toStdString();
    EXPECT_TRUE(report.contains("Not imported:\r\n  " + from + sep +
                                "readme.txt: it holds none of the default player names"))
        << report.toStdString();
    EXPECT_TRUE(
        report.contains(from + sep + "renamed.scn: it holds none of the default player names"));

    EXPECT_EQ(readFile(root / "Dunmarrow2PM0.ini"), readFile(pack / "duel.scn"));
    EXPECT_EQ(readFile(root / "4PGVa.ini"), readFile(pack / "4PGVa.ini"));
    EXPECT_EQ(readFile(root / "Dunmarrow3PM2.ini"), "an older seed map");
    EXPECT_EQ(readFile(root / "Vostrel1.ini"), "C:\\Games\r\n");
    EXPECT_FALSE(fs::exists(root / "Dunmarrow2PM0.ini.part"));
    // Now there are seed maps, the panel says what is still missing.
    EXPECT_FALSE(find<QLabel>("lblSeedMaps")->isVisible() &&
                 find<QLabel>("lblSeedMaps")->text().startsWith("There are no seed maps"));
}

// Picked files, from the Settings menu, with a Yes to the question.
TEST_F(SeedMaps, PickedFilesReplaceAfterAYes) {
    writeFile(root / "Dunmarrow2PM0.ini", "an older seed map");
    writeFile(root / "Two.scn", mapWith({"P1", "P2"}, "two"));
    start();
    dialogs.expectOpenFiles(QStringList{QString::fromStdString((root / "Two.scn").string())});
    dialogs.expectMessage(Answer::Yes);
    dialogs.expectMessage();
    trigger("mnuImport");
    ASSERT_EQ(dialogs.messages().size(), 2u);
    EXPECT_EQ(dialogs.messages()[1].icon, Icon::Information);
    EXPECT_TRUE(dialogs.messages()[1].text.contains("Dunmarrow2PM0.ini (2 human, 0 computer, "
                                                    "replaced the file that was there)"));
    EXPECT_EQ(readFile(root / "Dunmarrow2PM0.ini"), readFile(root / "Two.scn"));
    // Cancelled dialogs import nothing and say nothing.
    dialogs.clear();
    dialogs.expectOpenFiles(std::nullopt);
    trigger("mnuImport");
    dialogs.expectChooseFolder(std::nullopt);
    trigger("mnuImportFolder");
    EXPECT_EQ(dialogs.messages().size(), 0u);
}

// "Try the Demo" makes a demo of its own in the player's data folder, works
// in it and says so: the title, a message, its own game folders.
TEST_F(SeedMaps, TheDemoSaysItIsADemoAndUsesItsOwnFolders) {
    QStandardPaths::setTestModeEnabled(true);
    const fs::path data = host::pathFromUtf8(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString());
    std::error_code ec;
    fs::remove_all(data / "seedwright-demo", ec);
    start();
    EXPECT_EQ(frame->windowTitle(), "Orvantis");
    dialogs.expectMessage();
    click("cmdTryDemo");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    const fs::path demo = data / "seedwright-demo";
    EXPECT_EQ(dialogs.messages()[0].title, "Demo");
    EXPECT_TRUE(dialogs.messages()[0].text.startsWith(
        "This is the demo of Seedwright.\r\n\r\nIts seed maps, premade maps and Quick Name maps "
        "are stand-ins that the game cannot open"));
    EXPECT_EQ(frame->windowTitle(), "Orvantis (demo)");
    EXPECT_EQ(host::workingFolder(), demo);
    EXPECT_EQ(mainWindow()->scenariosFolder().toStdString(),
              host::utf8FromPath(demo / "Game" / "Scenarios"));
    EXPECT_TRUE(listed("File1").contains("Frostmere Pass.scn"));
    EXPECT_FALSE(find<QWidget>("fraSeedMaps")->isVisible());
    EXPECT_FALSE(fs::exists(root / "Dunmarrow2PM0.ini")) << "nothing lands in the real folder";
    frame.reset();
    fs::current_path(root); // a folder in use cannot be removed on Windows
    fs::remove_all(data / "seedwright-demo", ec);
    QStandardPaths::setTestModeEnabled(false);
}
