#include "window_fixture.h"

#include "windows/filemanager.h"

#include <chrono>
#include <string>
#include <vector>

using namespace seedwright;
using namespace seedwright::testsupport;

namespace {

class FileManagerTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        writeSettings();
    }
    FileManager* manager() const { return mainWindow()->fileManager(); }

    // Every message of the run so far was the single warning, each after a
    // beep; after a failed file operation the file and the reason follow it.
    void expectOnlyTheWarning(int times = 1, const std::string& detail = {}) {
        const auto m = dialogs.messages();
        ASSERT_EQ(m.size(), static_cast<size_t>(times));
        for (const auto& call : m) {
            EXPECT_EQ(call.text, detail.empty()
                                     ? QStringLiteral("File Not Selected")
                                     : "File Not Selected\r\n" + QString::fromStdString(detail));
            EXPECT_EQ(call.title, "");
            EXPECT_EQ(call.icon, Icon::Warning);
            EXPECT_EQ(call.buttons, Buttons::Ok);
        }
        EXPECT_EQ(dialogs.beeps, times);
    }
    void expectOnlySuccess() {
        const auto m = dialogs.messages();
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].text, "Conversion and Save Successful");
        EXPECT_EQ(m[0].icon, Icon::Information);
        EXPECT_EQ(m[0].title, "");
        EXPECT_EQ(dialogs.beeps, 0);
    }
    // The caption as the player reads it (without the accelerator mark).
    QString caption(const char* button) { return shown(find<QAbstractButton>(button)->text()); }
    bool hasSelection(const char* list) {
        return !find<QListWidget>(list)->selectedItems().isEmpty();
    }
};

const std::string kMap("DMAP\0\x01\x80\xffPlayer 1\0\r\n", 18);

} // namespace

TEST_F(FileManagerTest, PicksAreRememberedWithTheirOtherNames) {
    for (const char* name : {"Alpha.scn", "a.scn.scn", "Mixed.SCN"})
        writeFile(scenarioPath(name), "s");
    for (const char* name : {"b.ees", "x.ees.ees", "Up.EeS"})
        writeFile(savedPath(name), "e");
    start();
    struct Case {
        const char* list;
        const char* name;
        const char* other;
    };
    const Case cases[] = {
        {"File1", "Alpha.scn", "Alpha.ees"}, {"File1", "a.scn.scn", "a.ees.ees"},
        {"File1", "Mixed.SCN", "Mixed.ees"}, // any letter case; the new extension in lower case
        {"File2", "b.ees", "b.scn"},         {"File2", "Up.EeS", "Up.scn"},
        {"File2", "x.ees.ees", "x.scn.scn"},
    };
    for (const auto& c : cases) {
        pick(c.list, c.name);
        const bool first = c.list == std::string("File1");
        EXPECT_EQ(first ? manager()->text3() : manager()->text5(), c.name);
        EXPECT_EQ(first ? manager()->text4() : manager()->text6(), c.other);
    }
    // A reload clears the highlight but not the remembered picks.
    click("Command7");
    EXPECT_EQ(caption("Command7"), "Refresh List");
    EXPECT_FALSE(hasSelection("File1"));
    EXPECT_EQ(manager()->text3(), "Mixed.SCN");
    EXPECT_EQ(manager()->text5(), "x.ees.ees");
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(FileManagerTest, AListWhoseFolderIsGoneKeepsWhatItShowed) {
    writeFile(scenarioPath("Alpha.scn"), "a");
    writeFile(savedPath("Bravo.ees"), "b");
    start();
    writeFile(root / "Vostrel1.ini", "D:\\No\\Such\\Folder\r\n");
    fs::remove_all(root / "Game" / "Saved Games");
    click("Command7");
    EXPECT_EQ(mainWindow()->scenariosFolder(), "D:\\No\\Such\\Folder");
    EXPECT_EQ(listed("File1"), QStringList{"Alpha.scn"});
    EXPECT_EQ(listed("File2"), QStringList{"Bravo.ees"});
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(FileManagerTest, SaveAsMultiplayerMapCopiesTheRememberedPick) {
    writeFile(scenarioPath("Alpha.scn"), kMap);
    writeFile(scenarioPath("a.scn.scn"), "double");
    start();
    dialogs.expectMessage();
    click("Command4");
    expectOnlyTheWarning();
    EXPECT_TRUE(listed("File2").isEmpty());
    EXPECT_EQ(caption("Command7"), "Load List");

    dialogs.clear();
    pick("File1", "Alpha.scn");
    dialogs.expectMessage();
    click("Command4");
    expectOnlySuccess();
    EXPECT_EQ(readFile(savedPath("Alpha.ees")), kMap);
    EXPECT_EQ(listed("File2"), QStringList{"Alpha.ees"});
    EXPECT_EQ(caption("Command7"), "Refresh List");
    EXPECT_FALSE(hasSelection("File1"));

    // With no highlight left, the same pick is copied again over the saved
    // game, once the user says Yes.
    writeFile(savedPath("Alpha.ees"), "older saved game");
    dialogs.clear();
    dialogs.expectMessage(Answer::Yes);
    dialogs.expectMessage();
    click("Command4");
    ASSERT_EQ(dialogs.messages().size(), 2u);
    EXPECT_EQ(dialogs.messages()[0].text, "Alpha.ees already exists. Replace it?");
    EXPECT_EQ(dialogs.messages()[1].text, "Conversion and Save Successful");
    EXPECT_EQ(readFile(savedPath("Alpha.ees")), kMap);

    dialogs.clear();
    pick("File1", "a.scn.scn");
    dialogs.expectMessage();
    click("Command4");
    expectOnlySuccess();
    EXPECT_EQ(readFile(savedPath("a.ees.ees")), "double");
}

TEST_F(FileManagerTest, CopyToTheEditorsFolder) {
    writeFile(savedPath("Bravo.ees"), kMap);
    start();
    pick("File2", "Bravo.ees");
    dialogs.expectMessage();
    click("Command9");
    expectOnlySuccess();
    EXPECT_EQ(readFile(scenarioPath("Bravo.scn")), kMap);
    EXPECT_EQ(listed("File1"), QStringList{"Bravo.scn"});
    EXPECT_EQ(caption("Command7"), "Refresh List");
}

TEST_F(FileManagerTest, CopyFailuresEndInTheWarning) {
    writeFile(scenarioPath("Alpha.scn"), kMap);
    start();
    pick("File1", "Alpha.scn");
    // An empty Saved Games setting: nothing may land at the root of a drive.
    writeFile(root / "Vostrel2.ini", "\r\n");
    dialogs.expectMessage();
    click("Command4");
    expectOnlyTheWarning(1, "Alpha.ees: no folder is set");
    EXPECT_EQ(mainWindow()->savedGamesFolder(), "");
    EXPECT_FALSE(fs::exists(host::pathFromUtf8(host::joinPath("", "Alpha.ees"))));

    // The picked scenario was deleted behind the list's back.
    writeSettings();
    fs::remove(scenarioPath("Alpha.scn"));
    dialogs.clear();
    dialogs.expectMessage();
    click("Command4");
    expectOnlyTheWarning(1, host::utf8FromPath(scenarioPath("Alpha.scn")) + ": it does not exist");
    EXPECT_EQ(caption("Command7"), "Load List");
}

TEST_F(FileManagerTest, RenameScenarioAsksWithFourSpacesAndKeepsTheAnswerAsTyped) {
    writeFile(scenarioPath("Alpha.scn"), kMap);
    start();
    pick("File1", "Alpha.scn");
    dialogs.expectInput(QStringLiteral("Beta.scn"));
    dialogs.expectMessage();
    click("Command5");
    ASSERT_EQ(dialogs.calls.size(), 2u);
    const DialogCall& asked = dialogs.calls[0];
    EXPECT_EQ(asked.kind, DialogCall::Kind::Input);
    EXPECT_EQ(asked.title, "Rename Map");
    EXPECT_EQ(asked.text, "Enter New Name for Scenario - Alpha    ");
    EXPECT_EQ(asked.initial, "");
    EXPECT_EQ(dialogs.calls[1].text, "Conversion and Save Successful");
    EXPECT_EQ(readFile(scenarioPath("Beta.scn.scn")), kMap);
    EXPECT_FALSE(fs::exists(scenarioPath("Alpha.scn")));
    EXPECT_EQ(listed("File1"), QStringList{"Beta.scn.scn"});
    EXPECT_EQ(caption("Command7"), "Refresh List");
}

TEST_F(FileManagerTest, RenameThatChangesNothing) {
    writeFile(scenarioPath("Alpha.scn"), kMap);
    writeFile(savedPath("Zed.ees"), "zed");
    start();
    // Cancel and an empty answer: no message at all.
    for (const std::optional<QString>& answer :
         {std::optional<QString>(), std::optional<QString>("")}) {
        pick("File1", "Alpha.scn");
        dialogs.expectInput(answer);
        click("Command5");
        EXPECT_TRUE(dialogs.messages().empty());
        EXPECT_EQ(dialogs.beeps, 0);
    }
    // Its own name: the copy onto itself fails and the file stays whole.
    dialogs.clear();
    dialogs.expectInput(QStringLiteral("Alpha"));
    dialogs.expectMessage();
    click("Command5");
    expectOnlyTheWarning(1, host::utf8FromPath(scenarioPath("Alpha.scn")) +
                                ": a file cannot be copied onto itself");
    EXPECT_EQ(readFile(scenarioPath("Alpha.scn")), kMap);

    // Right after a reload there is no highlight: the warning, no question.
    click("Command7");
    dialogs.clear();
    dialogs.expectMessage();
    click("Command5");
    expectOnlyTheWarning();
    dialogs.clear();
    dialogs.expectMessage();
    click("Command10");
    expectOnlyTheWarning();
    EXPECT_EQ(listed("File1"), QStringList{"Alpha.scn"});
}

// A rename onto another existing map asks first; No changes nothing.
TEST_F(FileManagerTest, RenameSavedMapOntoAnotherAsksFirst) {
    writeFile(savedPath("Zed.ees"), kMap);
    writeFile(savedPath("Other.ees"), "other");
    start();
    pick("File2", "Zed.ees");
    dialogs.expectInput(QStringLiteral("Other"));
    dialogs.expectMessage(Answer::No);
    click("Command10");
    EXPECT_EQ(dialogs.calls[0].text, "Enter New Name for Scenario - Zed    ");
    EXPECT_EQ(dialogs.calls[0].title, "Rename Map");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text, "Other.ees already exists. Replace it?");
    EXPECT_EQ(dialogs.messages()[0].icon, Icon::Question);
    EXPECT_EQ(dialogs.messages()[0].buttons, Buttons::YesNo);
    EXPECT_EQ(readFile(savedPath("Other.ees")), "other");
    EXPECT_EQ(readFile(savedPath("Zed.ees")), kMap);

    dialogs.clear();
    pick("File2", "Zed.ees");
    dialogs.expectInput(QStringLiteral("Other"));
    dialogs.expectMessage(Answer::Yes);
    dialogs.expectMessage();
    click("Command10");
    ASSERT_EQ(dialogs.messages().size(), 2u);
    EXPECT_EQ(dialogs.messages()[1].text, "Conversion and Save Successful");
    EXPECT_EQ(readFile(savedPath("Other.ees")), kMap);
    EXPECT_EQ(listed("File2"), QStringList{"Other.ees"});
}

// Names the players' Windows cannot hold, or that lead out of the folder,
// are refused with the rule they broke; nothing moves.
TEST_F(FileManagerTest, RenameRefusesNamesWindowsCannotHold) {
    writeFile(scenarioPath("Alpha.scn"), kMap);
    start();
    struct Case {
        QString answer;
        QString message;
    };
    const Case cases[] = {
        {"../Moved", "The name \"../Moved\" cannot be used: it contains a path separator (/ or "
                     "\\); a name cannot lead into another folder."},
        {"Bad:Na?e*<>|\"x", "The name \"Bad:Na?e*<>|\"x\" cannot be used: it contains the "
                            "character :, which Windows does not allow in a file name (< > : \" "
                            "/ \\ | ? *)."},
        {"CON", "The name \"CON\" cannot be used: it is a device name that Windows reserves "
                "(CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9)."},
        {"a.", "The name \"a.\" cannot be used: it ends with a dot or a space, which Windows "
               "drops from a file name."},
    };
    for (const Case& c : cases) {
        dialogs.clear();
        pick("File1", "Alpha.scn");
        dialogs.expectInput(c.answer);
        dialogs.expectMessage();
        click("Command5");
        const auto m = dialogs.messages();
        ASSERT_EQ(m.size(), 1u) << c.answer.toStdString();
        EXPECT_EQ(m[0].text, c.message);
        EXPECT_EQ(m[0].icon, Icon::Warning);
        EXPECT_EQ(dialogs.beeps, 1);
        EXPECT_EQ(readFile(scenarioPath("Alpha.scn")), kMap);
        EXPECT_EQ(listed("File1"), QStringList{"Alpha.scn"});
    }
    EXPECT_FALSE(fs::exists(root / "Game" / "Moved.scn"));
}

TEST_F(FileManagerTest, DeleteBeepsFirstAndAsks) {
    writeFile(scenarioPath("Alpha.scn"), "a");
    writeFile(savedPath("Bravo.ees"), "b");
    start();
    struct Case {
        const char* list;
        const char* button;
        const char* name;
        fs::path file;
    };
    const Case cases[] = {
        {"File1", "Command6", "Alpha.scn", scenarioPath("Alpha.scn")},
        {"File2", "Command11", "Bravo.ees", savedPath("Bravo.ees")},
    };
    for (const auto& c : cases) {
        // Nothing highlighted: one beep, then the warning.
        dialogs.clear();
        dialogs.expectMessage();
        click(c.button);
        expectOnlyTheWarning();
        EXPECT_EQ(dialogs.calls.front().kind, DialogCall::Kind::Beep);

        // Cancel still beeps and keeps the file.
        dialogs.clear();
        pick(c.list, c.name);
        dialogs.expectMessage(Answer::Cancel);
        click(c.button);
        EXPECT_EQ(dialogs.beeps, 1);
        ASSERT_EQ(dialogs.messages().size(), 1u);
        const DialogCall confirm = dialogs.messages()[0];
        EXPECT_EQ(confirm.text, QStringLiteral("Permanently Delete ") + c.name + "?");
        EXPECT_EQ(confirm.title, "Confirm Delete");
        EXPECT_EQ(confirm.icon, Icon::Warning);
        EXPECT_EQ(confirm.buttons, Buttons::OkCancel);
        EXPECT_EQ(mainWindow()->lastAnswer(), Answer::Cancel);
        EXPECT_TRUE(fs::exists(c.file));

        // OK deletes it and reloads; the list caption stays.
        dialogs.clear();
        pick(c.list, c.name);
        dialogs.expectMessage(Answer::Ok);
        click(c.button);
        EXPECT_FALSE(fs::exists(c.file));
        EXPECT_TRUE(listed(c.list).isEmpty());
        EXPECT_EQ(caption("Command7"), "Load List");
        EXPECT_EQ(dialogs.messages().size(), 1u);
    }
}

TEST_F(FileManagerTest, QuickNameSaveKeepsTheScenarioInTheWorkingFolder) {
    writeFile(scenarioPath("a.scn.scn"), kMap);
    start();
    click("Option1_0");
    dialogs.expectMessage();
    click("Image5");
    expectOnlyTheWarning();

    dialogs.clear();
    pick("File1", "a.scn.scn");
    dialogs.expectMessage();
    click("Image5");
    expectOnlySuccess();
    EXPECT_EQ(readFile(root / "a.bak"), kMap);
    EXPECT_EQ(readFile(scenarioPath("a.scn.scn")), kMap);
    EXPECT_EQ(caption("Command7"), "Refresh List");
    ASSERT_NE(mainWindow(), nullptr) << "Save keeps the main window open";
}

// A name too long for a box is shortened in the middle where it is shown; the
// extension stays, and the operation still acts on the whole name.
TEST_F(FileManagerTest, LongNamesAreShortenedInQuestionsButActedOnWhole) {
    const std::string stem(240, 'x');
    writeFile(scenarioPath(stem + ".scn"), "a");
    start();
    const QString whole = QString::fromStdString(stem + ".scn");

    pick("File1", whole);
    dialogs.expectInput(QStringLiteral("Short"));
    dialogs.expectMessage();
    click("Command5");
    ASSERT_EQ(dialogs.calls.size(), 2u); // the prompt, then the success message
    EXPECT_EQ(dialogs.calls[1].text, "Conversion and Save Successful");
    const QString prompt = dialogs.calls[0].text;
    EXPECT_TRUE(prompt.startsWith(QStringLiteral("Enter New Name for Scenario - xxxxxxxx")));
    EXPECT_TRUE(prompt.endsWith(QStringLiteral("xx    "))) << prompt.toStdString();
    EXPECT_TRUE(prompt.contains(QChar(0x2026)));
    EXPECT_LE(prompt.size(), 90);
    EXPECT_EQ(listed("File1"), QStringList{"Short.scn"});

    // The long name again, then the delete question.
    writeFile(scenarioPath(stem + ".scn"), "a");
    click("Command7");
    dialogs.clear();
    pick("File1", whole);
    dialogs.expectMessage(Answer::Ok);
    click("Command6");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    const QString question = dialogs.messages()[0].text;
    EXPECT_TRUE(question.startsWith(QStringLiteral("Permanently Delete xxxxxxxx")));
    EXPECT_TRUE(question.endsWith(QStringLiteral("xx.scn?"))) << question.toStdString();
    EXPECT_TRUE(question.contains(QChar(0x2026)));
    EXPECT_LE(question.size(), 70);
    EXPECT_FALSE(fs::exists(scenarioPath(stem + ".scn")));
}

// The lists show names whatever the letter case of their extension; a copy
// lands under the other folder's extension in lower case, where that folder's
// list shows it, and only then is it reported a success.
TEST_F(FileManagerTest, ExtensionsInAnyCaseAreCopiedWhereTheOtherListLooks) {
    writeFile(scenarioPath("Upper.SCN"), kMap);
    writeFile(savedPath("Back.EES"), "saved");
    start();
    pick("File1", "Upper.SCN");
    dialogs.expectMessage();
    click("Command4");
    expectOnlySuccess();
    EXPECT_EQ(readFile(savedPath("Upper.ees")), kMap);
    EXPECT_FALSE(fs::exists(savedPath("Upper.SCN")));
    EXPECT_TRUE(listed("File2").contains("Upper.ees"));

    dialogs.clear();
    pick("File2", "Back.EES");
    dialogs.expectMessage();
    click("Command9");
    expectOnlySuccess();
    EXPECT_EQ(readFile(scenarioPath("Back.scn")), "saved");
    EXPECT_TRUE(listed("File1").contains("Back.scn"));
}

// A copy that was killed half-way leaves its part file beside its target
// ("<map>.<pid>.seedwright-part"); the main window removes such leftovers of
// ended runs from the three folders when it opens, and nothing that another
// program made: a download in progress ("Shared_Map.scn.part"), a file of
// another tool ("Campaign.ees.part2").
TEST_F(FileManagerTest, LeftoversOfInterruptedCopiesGoWhenTheWindowOpens) {
    writeFile(scenarioPath("Arena.scn"), kMap);
    // No process has this id (it is above the largest a system gives out).
    const std::string gone = ".2147483646.seedwright-part";
    const std::vector<fs::path> own{scenarioPath("Arena.scn" + gone), savedPath("Arena.ees" + gone),
                                    root / ("Quick.bak" + gone)};
    const std::vector<fs::path> others{scenarioPath("Shared_Map.scn.part"),
                                       savedPath("Campaign.ees.part2"), savedPath("Lake.ees.part"),
                                       scenarioPath("notes.txt.part")};
    for (const auto* files : {&own, &others})
        for (const fs::path& part : *files) {
            writeFile(part, "half a m");
            fs::last_write_time(part, fs::file_time_type::clock::now() - std::chrono::hours(1));
        }
    start();
    for (const fs::path& part : own)
        EXPECT_FALSE(fs::exists(part)) << part;
    for (const fs::path& part : others)
        EXPECT_EQ(readFile(part), "half a m") << part;
    EXPECT_EQ(readFile(scenarioPath("Arena.scn")), kMap);
    EXPECT_EQ(listed("File1"), QStringList{"Arena.scn"});
}

// Every copy of the file manager onto a file the player already has asks
// "... already exists. Replace it?" (No by default). No writes nothing,
// says nothing more and leaves the window as it was; Yes replaces it.
TEST_F(FileManagerTest, CopiesOntoAnExistingFileAskFirst) {
    writeFile(scenarioPath("Lake.scn"), kMap);
    writeFile(savedPath("Lake.ees"), "the saved Lake the players know");
    writeFile(savedPath("Hill.ees"), "hill saved game");
    writeFile(scenarioPath("Hill.scn"), "the player's edited Hill");
    writeFile(root / "Lake.bak", "an older Quick Name Lake");
    start();
    click("Option1_0"); // the Quick Name picture saves
    struct Case {
        const char* what;
        const char* list;
        const char* pick;
        const char* button;
        fs::path target;
        std::string question;
        std::string before, after;
    };
    const Case cases[] = {
        {"save as a multiplayer map", "File1", "Lake.scn", "Command4", savedPath("Lake.ees"),
         "Lake.ees already exists. Replace it?", "the saved Lake the players know", kMap},
        {"copy to the editor's folder", "File2", "Hill.ees", "Command9", scenarioPath("Hill.scn"),
         "Hill.scn already exists. Replace it?", "the player's edited Hill", "hill saved game"},
        {"keep as a Quick Name map", "File1", "Lake.scn", "Image5", root / "Lake.bak",
         "Lake.bak already exists. Replace it?", "an older Quick Name Lake", kMap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        click("Command7");
        dialogs.clear();
        pick(c.list, c.pick);
        const QStringList scenarioList = listed("File1"), savedList = listed("File2");
        dialogs.expectMessage(Answer::No);
        click(c.button);
        ASSERT_EQ(dialogs.messages().size(), 1u);
        EXPECT_EQ(dialogs.messages()[0].text, QString::fromStdString(c.question));
        EXPECT_EQ(dialogs.messages()[0].icon, Icon::Question);
        EXPECT_EQ(dialogs.messages()[0].buttons, Buttons::YesNo);
        EXPECT_EQ(dialogs.beeps, 0);
        EXPECT_EQ(readFile(c.target), c.before);
        EXPECT_EQ(listed("File1"), scenarioList);
        EXPECT_EQ(listed("File2"), savedList);

        dialogs.clear();
        pick(c.list, c.pick);
        dialogs.expectMessage(Answer::Yes);
        dialogs.expectMessage();
        click(c.button);
        ASSERT_EQ(dialogs.messages().size(), 2u);
        EXPECT_EQ(dialogs.messages()[1].text, "Conversion and Save Successful");
        EXPECT_EQ(readFile(c.target), c.after);
    }
}

// A failed copy keeps the one warning and says on the next line which file
// and why, in words. A target that can never be replaced (read-only, a
// folder) is refused without a question whose Yes could not be carried out.
TEST_F(FileManagerTest, AFailedCopyNamesTheFileAndTheReason) {
    writeFile(scenarioPath("Lake.scn"), kMap);
    writeFile(scenarioPath("Hill.scn"), kMap);
    writeFile(savedPath("Lake.ees"), "locked saved game");
    fs::permissions(savedPath("Lake.ees"),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    fs::create_directories(savedPath("Hill.ees"));
    start();
    struct Case {
        const char* pick;
        std::string detail;
    };
    const Case cases[] = {
        {"Lake.scn", host::utf8FromPath(savedPath("Lake.ees")) + ": it is read-only"},
        {"Hill.scn", host::utf8FromPath(savedPath("Hill.ees")) + ": it is a folder"},
    };
    for (const Case& c : cases) {
        dialogs.clear();
        pick("File1", c.pick);
        dialogs.expectMessage();
        click("Command4");
        expectOnlyTheWarning(1, c.detail);
    }
    EXPECT_EQ(readFile(savedPath("Lake.ees")), "locked saved game");
    EXPECT_TRUE(fs::is_directory(savedPath("Hill.ees")));
    EXPECT_EQ(caption("Command7"), "Load List");
}

// A saved game that is a link to a file elsewhere stays a link; the file it
// leads to gets the map.
TEST_F(FileManagerTest, ALinkedTargetIsWrittenThrough) {
    writeFile(scenarioPath("Lake.scn"), kMap);
    fs::create_directories(root / "shared");
    writeFile(root / "shared" / "Lake.ees", "last week's Lake");
#ifdef _WIN32
    // Windows makes symbolic links only with a right that Wine and most accounts lack.
    std::error_code ec;
    fs::create_symlink(root / "shared" / "Lake.ees", savedPath("Lake.ees"), ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
#else
    fs::create_symlink(root / "shared" / "Lake.ees", savedPath("Lake.ees"));
#endif
    start();
    pick("File1", "Lake.scn");
    dialogs.expectMessage(Answer::Yes);
    dialogs.expectMessage();
    click("Command4");
    ASSERT_EQ(dialogs.messages().size(), 2u);
    EXPECT_EQ(dialogs.messages()[1].text, "Conversion and Save Successful");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(savedPath("Lake.ees"))));
    EXPECT_EQ(readFile(root / "shared" / "Lake.ees"), kMap);
}
