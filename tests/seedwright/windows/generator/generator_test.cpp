// The map tool's main road on the offscreen platform: counts, "Set Player
// Names", the naming panel and its run through the hidden Name Editor, and
// "Generate Blank Seed Map", driven by object name and answered through the
// scripted dialog layer. Every test runs in its own working folder holding
// the sample seed maps it needs.

#include "captions.h"
#include "sample_maps.h"
#include "scripted_dialogs.h"
#include "windows/extensions.h"
#include "windows/generator.h"
#include "windows/naming.h"
#include "windows/orvantis.h"
#include "windows/searchnames.h"
#include "windows/vostrel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace seedwright;
using testsupport::DialogCall;
using testsupport::ScriptedDialogs;

namespace {

const QString kSamples = seedwright::testsupport::kSampleMaps;
const QString kCrLf = QStringLiteral("\r\n");

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// `seed` with every occurrence of each default name replaced by its new name.
QByteArray renamed(QByteArray seed, const std::vector<std::pair<QByteArray, QByteArray>>& names) {
    for (const auto& [from, to] : names)
        seed.replace(from, to);
    return seed;
}

class Generator_ : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(work.isValid());
        previousFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(work.path()));
        scenarios = work.filePath(QStringLiteral("Scenarios"));
        ASSERT_TRUE(QDir().mkpath(scenarios));
        for (const char* seed :
             {"Dunmarrow2PM0.ini", "Dunmarrow2PM2.ini", "Dunmarrow3PM1.ini", "Dunmarrow8PM8.ini"})
            ASSERT_TRUE(QFile::copy(kSamples + QLatin1Char('/') + QLatin1String(seed),
                                    work.filePath(QLatin1String(seed))))
                << seed;
        openMainWindow();
    }

    void TearDown() override {
        frame.reset();
        QDir::setCurrent(previousFolder);
    }

    // ---- the main window ---------------------------------------------------

    // The program's own frame with its built-in parts; the main window opens
    // inside it and reads the folder settings of the working folder.
    void openMainWindow() {
        QFile settings(work.filePath(QStringLiteral("Vostrel1.ini")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(scenarios.toLocal8Bit() + "\r\n");
        settings.close();
        frame = std::make_unique<Vostrel>(builtInExtensions().frame);
        frame->show();
        window = frame->mainWindow();
        ASSERT_NE(window, nullptr);
        generator = window->findChild<Generator*>();
        ASSERT_NE(generator, nullptr);
    }
    void trigger(const char* action) {
        auto* a = window->findChild<QAction*>(QLatin1String(action));
        ASSERT_NE(a, nullptr) << action;
        a->trigger();
    }
    void showAbout() { trigger("mnuVostrel"); }
    void openPathPanel() { trigger("mnuSen"); }
    bool visible(const char* name) { return find<QWidget>(QLatin1String(name))->isVisible(); }

    // ---- controls by name --------------------------------------------------

    template <class T> T* find(const QString& name) {
        T* w = window->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << "no control " << name.toStdString();
        return w;
    }
    QComboBox* combo(const char* name) { return find<QComboBox>(QLatin1String(name)); }
    QLineEdit* box(const QString& name) { return find<QLineEdit>(name); }
    QLineEdit* human(int slot) { return box(QStringLiteral("txtNewName_%1").arg(slot)); }
    QLineEdit* cpu(int slot) { return box(QStringLiteral("txtCPUname_%1").arg(slot)); }
    QPushButton* button(const char* name) { return find<QPushButton>(QLatin1String(name)); }
    QWidget* namingPanel() { return find<QWidget>(QStringLiteral("fraNames")); }

    void click(const char* name) {
        QPushButton* b = button(name);
        ASSERT_TRUE(b->isEnabled()) << name << " is disabled";
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Replaces the text of a box as a user does: select all, type.
    void type(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else if (text.toLatin1() == text.toUtf8())
            QTest::keyClicks(edit, text);
        else
            edit->insert(text); // as a paste: QTest types Latin-1 only
    }
    void typeCount(const char* name, const QString& text) { type(combo(name)->lineEdit(), text); }
    // Picks list entries of a count box with the arrow keys, one step each.
    void pickDown(const char* name, int steps) {
        for (int i = 0; i < steps; ++i)
            QTest::keyClick(combo(name), Qt::Key_Down);
    }

    // The generator's state as the controls show it.
    Generator::State state() {
        const bool inputs = combo("Combo1")->isEnabled();
        EXPECT_EQ(combo("Combo3")->isEnabled(), inputs);
        EXPECT_EQ(box(QStringLiteral("txtFileName"))->isEnabled(), inputs);
        const bool setNames = button("cmdSetNames")->isEnabled();
        const bool generate = button("cmdGenerate")->isEnabled();
        const bool panel = namingPanel()->isVisible();
        if (inputs && setNames && !generate && !panel) return Generator::State::Idle;
        if (!inputs && setNames && !generate && !panel) return Generator::State::Locked;
        if (!inputs && !setNames && !generate && panel) return Generator::State::Naming;
        if (!inputs && !setNames && generate && !panel) return Generator::State::Ready;
        ADD_FAILURE() << "controls match no state: inputs " << inputs << " set names " << setNames
                      << " generate " << generate << " panel " << panel;
        return Generator::State::Idle;
    }

    // ---- steps of the main road --------------------------------------------

    void setPlayerNames(int humans, int computers,
                        const QString& mapName = Generator::kDefaultMapName) {
        typeCount("Combo1", QString::number(humans));
        typeCount("Combo3", QString::number(computers));
        if (mapName != Generator::kDefaultMapName)
            type(box(QStringLiteral("txtFileName")), mapName);
        click("cmdSetNames");
    }
    // Runs the naming and answers "Confirm Rename" (and the message after it).
    void runNaming(Answer confirm) {
        dialogs.expectMessage(confirm);
        dialogs.expectMessage(Answer::Ok);
        click("cmdRenamed");
    }
    QByteArray workingCopy() { return readAll(work.filePath(Generator::kWorkingCopy)); }
    static void writeFinishedMap(const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a finished map");
    }
    QByteArray seed(const char* name) { return readAll(work.filePath(QLatin1String(name))); }

    void expectMessage(const DialogCall& call, const QString& text, Icon icon,
                       const QString& title = QString()) {
        EXPECT_EQ(call.kind, DialogCall::Kind::Message);
        EXPECT_EQ(call.text, text);
        EXPECT_EQ(call.icon, icon);
        EXPECT_EQ(call.title, title);
    }
    void expectConfirmRename(const DialogCall& call) {
        expectMessage(call,
                      QStringLiteral("Rename Process Complete.") + kCrLf +
                          QStringLiteral("Do you wish to transfer data to generator?"),
                      Icon::Information, QStringLiteral("Confirm Rename"));
        EXPECT_EQ(call.buttons, Buttons::OkCancel);
    }

    QTemporaryDir work;
    QString previousFolder;
    QString scenarios;
    ScriptedDialogs dialogs;
    std::unique_ptr<Vostrel> frame;
    Orvantis* window = nullptr;
    Generator* generator = nullptr;
};

using State = Generator::State;

TEST_F(Generator_, OpensIdleWithTheDefaultCountsAndName) {
    EXPECT_EQ(combo("Combo1")->currentText(), "2");
    EXPECT_EQ(combo("Combo3")->currentText(), "0");
    EXPECT_EQ(combo("Combo1")->count(), 7);
    EXPECT_EQ(combo("Combo3")->count(), 16);
    EXPECT_EQ(combo("Combo3")->itemText(15), "15");
    EXPECT_EQ(box(QStringLiteral("txtFileName"))->text(), "My_New_Map");
    EXPECT_EQ(state(), State::Idle);
    for (int slot = 1; slot <= 8; ++slot) {
        EXPECT_EQ(human(slot)->text(), QStringLiteral("Player %1").arg(slot));
        EXPECT_FALSE(human(slot)->isEnabled());
        EXPECT_EQ(human(slot)->maxLength(), 8);
    }
    EXPECT_EQ(cpu(3)->text(), "CPUpla 3");
    EXPECT_EQ(window->findChild<QLineEdit*>(QStringLiteral("txtCPUname_2")), nullptr);
}

// Two humans named Aldebarn and Betelgue, map Arena: Arena.scn holds the
// names wherever the seed held the default names, and every other byte.
TEST_F(Generator_, NamesTwoPlayersAndGeneratesTheMap) {
    setPlayerNames(2, 0, QStringLiteral("Arena"));
    const QByteArray original = seed("Dunmarrow2PM0.ini");
    ASSERT_EQ(workingCopy(), original);
    ASSERT_EQ(state(), State::Naming);
    EXPECT_EQ(testsupport::shown(button("Command7")->text()), "Refresh List");
    EXPECT_TRUE(human(1)->isEnabled());
    EXPECT_TRUE(human(2)->isEnabled());
    EXPECT_FALSE(human(3)->isEnabled());
    EXPECT_FALSE(cpu(3)->isEnabled());
    EXPECT_FALSE(button("cmdRenamed")->isEnabled());

    type(human(1), QStringLiteral("Aldebarn"));
    EXPECT_TRUE(button("cmdRenamed")->isEnabled());
    type(human(2), QStringLiteral("Betelgue"));
    runNaming(Answer::Ok);

    const auto messages = dialogs.messages();
    ASSERT_EQ(messages.size(), 2u);
    expectConfirmRename(messages[0]);
    expectMessage(messages[1], QStringLiteral("You can now Generate a Blank Seed Map."),
                  Icon::Information);
    EXPECT_EQ(window->lastAnswer(), Answer::Ok);
    EXPECT_EQ(state(), State::Ready);
    EXPECT_EQ(find<QProgressBar>(QStringLiteral("ProgressBar1"))->value(), 0);
    EXPECT_EQ(generator->nameEditor(), nullptr) << "a completed run unloads the Name Editor";
    EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("tempnames.ini.tmp"))));

    const QByteArray expected =
        renamed(original, {{"Player 1", "Aldebarn"}, {"Player 2", "Betelgue"}});
    EXPECT_EQ(workingCopy(), expected);
    ASSERT_TRUE(original.contains("Player 1") && original.contains("Player 2"));

    dialogs.clear();
    dialogs.expectMessage(Answer::Ok);
    click("cmdGenerate");
    const QByteArray map = readAll(scenarios + QStringLiteral("/Arena.scn"));
    ASSERT_EQ(map.size(), original.size());
    EXPECT_EQ(map, expected);
    EXPECT_EQ(map.count("Aldebarn"), original.count("Player 1"));
    EXPECT_EQ(map.count("Betelgue"), original.count("Player 2"));
    EXPECT_FALSE(map.contains("Player 1") || map.contains("Player 2"));

    ASSERT_EQ(dialogs.messages().size(), 1u);
    const QString success =
        QStringLiteral("Blank 2 Player Map Arena.scn Generated.\r\n"
                       "You can now Open your Dunmarrow Scenario Editor.\r\n"
                       "Load the file Arena.scn and start editing it.\r\n"
                       "\r\n"
                       "Once you're done editing, save the scenario and exit Dunmarrow.\r\n"
                       "Use this tool to convert and transfer the scenario for use as a saved "
                       "Custom Multiplayer file.\r\n"
                       "Distribute your map to your friends and have a fun!\r\n"
                       "\r\n"
                       "Thank you for using Vostrel v.1.0");
    expectMessage(dialogs.messages()[0], success, Icon::Information);
    EXPECT_EQ(state(), State::Idle);
    EXPECT_EQ(box(QStringLiteral("txtFileName"))->text(), "My_New_Map");
    EXPECT_EQ(workingCopy(), expected) << "the working copy stays after generating";
}

// The commonest mistakes are refused before anything is written: the panel
// stays open with every typed name, the refused boxes are marked, the first
// gets the focus, and one message says what is wrong with each.
TEST_F(Generator_, EveryNameIsCheckedBeforeAnythingIsWritten) {
    setPlayerNames(8, 8);
    const QString typed[] = {
        QStringLiteral("Aldebarn"),                   // 1: fine
        QStringLiteral("Betel"),                      // 2: too short
        QStringLiteral(" Capella"),                   // 3: space in front
        QStringLiteral("\"Denebo\""),                 // 4: quotes
        QStringLiteral("Elnath\u738B\u738B").left(8), // 5: CJK
        QStringLiteral("Fom\U0001F600alh"),           // 6: emoji (two UTF-16 units)
        QStringLiteral("Aldebarn"),                   // 7: same as slot 1
        QStringLiteral("Player 8"),                   // 8: keeps its default name
    };
    for (int slot = 1; slot <= 8; ++slot)
        type(human(slot), typed[slot - 1]);

    // The counters already say which names will be refused.
    auto counter = [this](int slot) {
        return find<QLabel>(QStringLiteral("lblNameCount_%1").arg(slot));
    };
    auto green = [&](int slot) {
        return counter(slot)->palette().color(QPalette::WindowText) == QColor(0, 110, 0);
    };
    EXPECT_EQ(counter(1)->text(), "8/8");
    EXPECT_EQ(counter(2)->text(), "5/8");
    EXPECT_EQ(counter(6)->text(), "7/8") << "an emoji is one character";
    EXPECT_EQ(counter(8)->text(), "8/8");
    EXPECT_EQ(counter(4)->text(), "8/8");
    EXPECT_EQ(counter(5)->text(), "8/8");
    EXPECT_TRUE(green(8));
    for (int slot : {1, 2, 3, 4, 5, 6, 7}) // slot 7 clashes with slot 1, and 1 with 7
        EXPECT_FALSE(green(slot)) << slot;

    dialogs.expectMessage();
    click("cmdRenamed");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    const DialogCall refusal = dialogs.messages()[0]; // a copy: messages() returns a new list
    EXPECT_EQ(refusal.icon, Icon::Warning);
    EXPECT_EQ(dialogs.beeps, 1);
    const QStringList lines = refusal.text.split(kCrLf);
    EXPECT_EQ(lines.front(), "These player names cannot be written:");
    EXPECT_EQ(lines.back(), "Nothing has been written. Correct the marked names and try again.");
    EXPECT_TRUE(lines.contains("Player 2 \"Betel\": has 5 characters; a name needs exactly 8."));
    EXPECT_TRUE(lines.contains("Player 3 \" Capella\": starts or ends with a space."));
    EXPECT_TRUE(lines.contains("Player 4 \"\"Denebo\"\": holds a double quote (\")."));
    EXPECT_TRUE(
        lines.contains(QStringLiteral("Player 5 \"Elnath\u738B\u738B\": holds \u738B, which "
                                      "the game cannot store (only Windows-1252 "
                                      "characters can be used).")));
    EXPECT_TRUE(lines.contains("Player 7 \"Aldebarn\": is also the name of Player 1."));
    EXPECT_TRUE(lines.contains("Player 1 \"Aldebarn\": is also the name of Player 7."));
    EXPECT_TRUE(lines.contains(QStringLiteral("Player 6 \"Fom\U0001F600alh\": has 7 characters; a "
                                              "name needs exactly 8; holds \U0001F600, which the "
                                              "game cannot store (only Windows-1252 characters "
                                              "can be used).")));
    EXPECT_EQ(lines.size(), 2 + 7) << refusal.text.toStdString();

    // Nothing written, nothing lost.
    EXPECT_EQ(workingCopy(), seed("Dunmarrow8PM8.ini"));
    EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("tempnames.ini.tmp"))));
    EXPECT_EQ(state(), State::Naming);
    for (int slot = 1; slot <= 8; ++slot) {
        EXPECT_TRUE(human(slot)->isEnabled()) << slot;
        EXPECT_EQ(human(slot)->text(), typed[slot - 1].left(8)) << slot;
        const bool marked = human(slot)->palette().color(QPalette::Base) == QColor(255, 200, 200);
        EXPECT_EQ(marked, slot != 8) << slot;
    }
    EXPECT_EQ(window->focusWidget(), human(1)) << "the first refused box has the focus";

    // Corrected names lose their mark; the run then writes them all.
    const QString fixed[] = {"Aldebarn", "Betelgue", "Capella_", "Deneb___",
                             "Elnath__", "Fomalhau", "Gienah__", "Player 8"};
    for (int slot = 1; slot <= 8; ++slot)
        type(human(slot), fixed[slot - 1]);
    for (int slot = 1; slot <= 8; ++slot) {
        EXPECT_TRUE(green(slot)) << slot;
        EXPECT_EQ(human(slot)->palette().color(QPalette::Base), QColor(255, 255, 255)) << slot;
    }
    runNaming(Answer::Ok);
    EXPECT_EQ(state(), State::Ready);
    std::vector<std::pair<QByteArray, QByteArray>> names;
    for (int slot = 1; slot <= 7; ++slot)
        names.push_back(
            {QStringLiteral("Player %1").arg(slot).toLatin1(), fixed[slot - 1].toLatin1()});
    EXPECT_EQ(workingCopy(), renamed(seed("Dunmarrow8PM8.ini"), names));
}

// The Name Editor is loaded while a run is under way; "&Generator" closes it
// and keeps the main window as it is, and the run ends without it. A refused
// name never loads it.
TEST_F(Generator_, TheFrameClosesTheNameEditor) {
    type(box(QStringLiteral("txtFileName")), QStringLiteral("Arena"));
    setPlayerNames(2, 0);
    type(human(1), QStringLiteral("Short"));
    dialogs.expectMessage();
    click("cmdRenamed");
    EXPECT_EQ(generator->nameEditor(), nullptr);

    type(human(1), QStringLiteral("Aldebarn"));
    dialogs.clear();
    auto* generatorMenu = frame->findChild<QAction*>(QStringLiteral("mnuGen"));
    ASSERT_NE(generatorMenu, nullptr);
    bool editorWasLoaded = false;
    dialogs.expectMessage(Answer::Ok, [&] { // "Confirm Rename" is up
        QPointer<SearchNames> editor = generator->nameEditor();
        editorWasLoaded = !editor.isNull() && !editor->isVisible();
        generatorMenu->trigger();
        EXPECT_EQ(editor, nullptr);
        EXPECT_EQ(frame->mainWindow(), window) << "the open main window is kept";
    });
    dialogs.expectMessage();
    click("cmdRenamed");
    EXPECT_TRUE(editorWasLoaded);
    EXPECT_EQ(generator->nameEditor(), nullptr);
    EXPECT_EQ(state(), State::Ready);
    EXPECT_EQ(box(QStringLiteral("txtFileName"))->text(), "Arena");
    EXPECT_EQ(workingCopy(), renamed(seed("Dunmarrow2PM0.ini"), {{"Player 1", "Aldebarn"}}));
}

TEST_F(Generator_, CancelToConfirmRenameKeepsTheNamesAndReturnsToIdle) {
    setPlayerNames(2, 0);
    type(human(1), QStringLiteral("Aldebarn"));
    type(human(2), QStringLiteral("Betelgue"));
    runNaming(Answer::Cancel);
    const auto messages = dialogs.messages();
    ASSERT_EQ(messages.size(), 2u);
    expectConfirmRename(messages[0]);
    expectMessage(messages[1], QStringLiteral("Player Naming Process Aborted."), Icon::Warning);
    EXPECT_EQ(window->lastAnswer(), Answer::Cancel);
    EXPECT_EQ(state(), State::Idle);
    EXPECT_EQ(workingCopy(), renamed(seed("Dunmarrow2PM0.ini"),
                                     {{"Player 1", "Aldebarn"}, {"Player 2", "Betelgue"}}));
    EXPECT_EQ(generator->nameEditor(), nullptr);
}

TEST_F(Generator_, ExitWithDefaultNames) {
    struct Case {
        Answer answer;
        State after;
        const char* text;
        Icon icon;
    };
    const Case cases[] = {
        {Answer::Ok, State::Ready, "You can now Generate a Blank Seed Map.", Icon::Information},
        {Answer::Cancel, State::Locked, "Player Naming Process Aborted.", Icon::Warning},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        openPathPanel(); // back to Idle between the cases
        dialogs.clear();
        setPlayerNames(3, 1);
        type(human(1), QStringLiteral("Changed!")); // never written: Exit skips the run
        dialogs.expectMessage(c.answer);
        dialogs.expectMessage(Answer::Ok);
        click("cmdExitRename");
        const auto messages = dialogs.messages();
        ASSERT_EQ(messages.size(), 2u);
        expectConfirmRename(messages[0]);
        expectMessage(messages[1], QLatin1String(c.text), c.icon);
        EXPECT_EQ(state(), c.after);
        EXPECT_FALSE(human(1)->isEnabled());
        EXPECT_FALSE(cpu(4)->isEnabled());
        EXPECT_EQ(workingCopy(), seed("Dunmarrow3PM1.ini"));
    }
    // From Locked, "Set Player Names" works with the locked counts.
    click("cmdSetNames");
    EXPECT_EQ(state(), State::Naming);
    EXPECT_EQ(human(1)->text(), "Player 1") << "opening resets the boxes to their default names";
}

// Renaming slot 1 to "Player 2" and slot 2 to something else would leave
// both slots with slot 2's name: the run is refused before it writes.
// A name may be neither another slot's final name (a slot that keeps its
// default name included) nor the default name of a slot the run renames.
TEST_F(Generator_, NamesClashingWithOtherSlotsAreRefused) {
    setPlayerNames(2, 2);
    struct Case {
        const char* what;
        QString human1, human2, cpu3;
        QString expected; // the one refusal line about player 1
    };
    const Case cases[] = {
        {"a later slot's default name", "Player 2", "Betelgue", "CPUpla 3",
         "Player 1 \"Player 2\": is the default name of Player 2, which is renamed in the same "
         "run."},
        {"a default name kept by its slot", "Player 2", "Player 2", "CPUpla 3",
         "Player 1 \"Player 2\": is also the name of Player 2."},
        {"a computer slot's default name", "CPUpla 3", "Player 2", "Cortexa3",
         "Player 1 \"CPUpla 3\": is the default name of Computer player 3, which is renamed in "
         "the same run."},
        {"the same typed name", "Aldebarn", "Aldebarn", "CPUpla 3",
         "Player 1 \"Aldebarn\": is also the name of Player 2."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.clear();
        type(human(1), c.human1);
        type(human(2), c.human2);
        type(cpu(3), c.cpu3);
        dialogs.expectMessage();
        click("cmdRenamed");
        ASSERT_EQ(dialogs.messages().size(), 1u);
        EXPECT_TRUE(dialogs.messages()[0].text.split(kCrLf).contains(c.expected))
            << dialogs.messages()[0].text.toStdString();
        EXPECT_EQ(state(), State::Naming);
        EXPECT_EQ(workingCopy(), seed("Dunmarrow2PM2.ini"));
    }

    // Keeping one's own default name is no clash.
    dialogs.clear();
    type(human(1), QStringLiteral("Aldebarn"));
    type(human(2), QStringLiteral("Player 2"));
    type(cpu(3), QStringLiteral("CPUpla 3"));
    runNaming(Answer::Ok);
    EXPECT_EQ(state(), State::Ready);
    EXPECT_EQ(workingCopy(), renamed(seed("Dunmarrow2PM2.ini"), {{"Player 1", "Aldebarn"}}));
}

TEST_F(Generator_, CancelLeavesNamingForIdle) {
    setPlayerNames(2, 2);
    type(human(2), QStringLiteral("Betelgue"));
    click("cmdCancelName");
    EXPECT_TRUE(dialogs.calls.empty());
    EXPECT_EQ(state(), State::Idle);
    EXPECT_FALSE(human(2)->isEnabled());
    EXPECT_EQ(human(2)->text(), "Betelgue") << "typed names stay until the next opening";
    EXPECT_FALSE(cpu(3)->isEnabled());
    EXPECT_EQ(workingCopy(), seed("Dunmarrow2PM2.ini"));
}

// Computer players: boxes for the slots after the humans up to slot 8, each
// name written over its "CPUpla k" under the same eight-character rule.
TEST_F(Generator_, ComputerNamesAreWrittenLikeHumanNames) {
    setPlayerNames(2, 2);
    EXPECT_TRUE(cpu(3)->isEnabled());
    EXPECT_TRUE(cpu(4)->isEnabled());
    EXPECT_FALSE(cpu(5)->isEnabled());
    EXPECT_FALSE(human(3)->isEnabled());
    type(human(1), QStringLiteral("Aldebarn"));
    type(cpu(4), QStringLiteral("Cortexa4"));
    runNaming(Answer::Ok);
    EXPECT_EQ(state(), State::Ready);
    const QByteArray original = seed("Dunmarrow2PM2.ini");
    ASSERT_TRUE(original.contains("CPUpla 4"));
    EXPECT_EQ(workingCopy(),
              renamed(original, {{"Player 1", "Aldebarn"}, {"CPUpla 4", "Cortexa4"}}));

    // Eight humans and eight computers: no computer slot is left to name.
    openPathPanel();
    setPlayerNames(8, 8);
    for (int slot = 3; slot <= 8; ++slot)
        EXPECT_FALSE(cpu(slot)->isEnabled()) << slot;
    EXPECT_TRUE(human(8)->isEnabled());
}

TEST_F(Generator_, AShortComputerNameIsRefusedBeforeAnythingIsWritten) {
    setPlayerNames(2, 2);
    type(human(1), QStringLiteral("Aldebarn"));
    type(cpu(3), QStringLiteral("Bot"));
    dialogs.expectMessage();
    click("cmdRenamed");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_TRUE(dialogs.messages()[0].text.contains(
        "Computer player 3 \"Bot\": has 3 characters; a name needs exactly 8."));
    EXPECT_EQ(state(), State::Naming);
    EXPECT_EQ(workingCopy(), seed("Dunmarrow2PM2.ini")) << "not even player 1 was written";
    EXPECT_EQ(window->focusWidget(), cpu(3));
}

TEST_F(Generator_, TheComputerCountIsKeptWithinSixteenPlayers) {
    // 2 humans, 15 computers picked: warning, then 14.
    openPathPanel();
    ASSERT_TRUE(visible("fraPath"));
    dialogs.expectMessage();
    pickDown("Combo3", 15);
    EXPECT_FALSE(visible("fraPath")) << "a count change hides the path panel";
    ASSERT_EQ(dialogs.messages().size(), 1u);
    expectMessage(
        dialogs.messages()[0],
        QStringLiteral(
            "Sorry, you can only pick up to 14 CPU Players when you have 2 Human Players."),
        Icon::Warning);
    EXPECT_EQ(combo("Combo3")->currentText(), "14");
    EXPECT_EQ(generator->Text9, "14");
    EXPECT_EQ(generator->Text10, "14");

    // 14 computers, then 8 humans: warning with the limit 8, then 8.
    dialogs.clear();
    dialogs.expectMessage();
    typeCount("Combo1", QStringLiteral("8"));
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text,
              "Sorry, you can only pick up to 8 CPU Players when you have 8 Human Players.");
    EXPECT_EQ(combo("Combo3")->currentText(), "8");
    EXPECT_EQ(generator->Text9, "8");
}

TEST_F(Generator_, CountsThatAreNotNumbersFallBackToTheFirstEntry) {
    typeCount("Combo3", QString());
    EXPECT_EQ(combo("Combo3")->currentText(), "0");
    typeCount("Combo1", QStringLiteral("x"));
    EXPECT_EQ(combo("Combo1")->currentText(), "2");
    EXPECT_EQ(dialogs.beeps, 2);
    EXPECT_TRUE(dialogs.messages().empty());
}

// A user corrects a count by deleting it and typing another: the box takes
// only the counts it offers, and the computer limit never goes below eight.
TEST_F(Generator_, CountBoxesTakeOnlyTheCountsTheyOffer) {
    QLineEdit* humans = combo("Combo1")->lineEdit();
    humans->setFocus();
    QTest::keyClick(humans, Qt::Key_End);
    QTest::keyClick(humans, Qt::Key_Backspace); // empty: back to "2", beep
    EXPECT_EQ(combo("Combo1")->currentText(), "2");
    QTest::keyClicks(humans, QStringLiteral("3"));
    EXPECT_EQ(combo("Combo1")->currentText(), "3");
    EXPECT_EQ(dialogs.beeps, 1);

    // More digits, or counts the list does not offer, are refused with a beep.
    struct Typed {
        const char* box;
        const char* keys;
        bool selectFirst;
        const char* stays;
    };
    const Typed refused[] = {
        {"Combo1", "1", false, "3"}, // 31
        {"Combo1", "9", true, "3"},  {"Combo1", "0", true, "3"},  {"Combo1", "-", true, "3"},
        {"Combo1", "x", true, "3"},  {"Combo3", "7", false, "0"}, // 07
        {"Combo3", "16", true, "1"}, {"Combo3", "2.", true, "2"},
    };
    for (const Typed& t : refused) {
        SCOPED_TRACE(std::string(t.box) + " " + t.keys);
        QLineEdit* edit = combo(t.box)->lineEdit();
        edit->setFocus();
        if (t.selectFirst)
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        else
            QTest::keyClick(edit, Qt::Key_End);
        const int before = dialogs.beeps;
        QTest::keyClicks(edit, QLatin1String(t.keys));
        EXPECT_EQ(combo(t.box)->currentText(), QLatin1String(t.stays));
        EXPECT_EQ(dialogs.beeps, before + 1);
    }
    EXPECT_TRUE(dialogs.messages().empty());

    // A computer count above the limit is warned about once and corrected.
    dialogs.expectMessage();
    typeCount("Combo3", QStringLiteral("15"));
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text,
              "Sorry, you can only pick up to 13 CPU Players when you have 3 Human Players.");
    EXPECT_EQ(combo("Combo3")->currentText(), "13");
    EXPECT_EQ(generator->Text9, "13");
}

TEST_F(Generator_, AMissingSeedFileIsNamedAndNothingIsCopied) {
    dialogs.expectMessage();
    typeCount("Combo1", QStringLiteral("4"));
    type(box(QStringLiteral("txtFileName")), QStringLiteral("Arena"));
    click("cmdSetNames");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    const DialogCall error = dialogs.messages()[0]; // a copy: messages() returns a new list
    EXPECT_EQ(error.icon, Icon::Critical);
    EXPECT_EQ(error.text, QStringLiteral("An Error occurred while generating the file.\r\n"
                                         "Please check your settings and try again.\r\n"
                                         "The seed file Dunmarrow4PM0.ini for these counts is "
                                         "missing from the folder ") +
                              QDir::toNativeSeparators(QDir::currentPath()) +
                              ".\r\n\r\nSeed maps are blank scenarios saved with Dunmarrow's "
                              "scenario editor, one for each number of human and computer "
                              "players, often shared by other players as a map pack. Bring them "
                              "into this folder with Settings, Import Seed Maps.");
    EXPECT_EQ(state(), State::Idle);
    EXPECT_EQ(box(QStringLiteral("txtFileName"))->text(), "My_New_Map");
    EXPECT_FALSE(QFile::exists(work.filePath(Generator::kWorkingCopy)));
    // The panel "Seed Maps" names the missing seed map and offers the import.
    auto* panel = find<QWidget>(QStringLiteral("fraSeedMaps"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(find<QLabel>(QStringLiteral("lblSeedMaps"))
                    ->text()
                    .startsWith(QStringLiteral("There is no seed map Dunmarrow4PM0.ini for these "
                                               "numbers of players in the working folder:")));
}

TEST_F(Generator_, AFailedGenerateStaysReadyWithTheDefaultName) {
    setPlayerNames(2, 0, QStringLiteral("Arena"));
    dialogs.expectMessage();
    dialogs.expectMessage();
    click("cmdExitRename");
    ASSERT_EQ(state(), State::Ready);
    ASSERT_TRUE(QDir(scenarios).removeRecursively());

    dialogs.clear();
    dialogs.expectMessage();
    click("cmdGenerate");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    expectMessage(dialogs.messages()[0],
                  QStringLiteral("An Error occurred while generating the file.\r\nPlease check "
                                 "your settings and try again.\r\nThe Scenarios folder ") +
                      QDir::toNativeSeparators(scenarios) + QStringLiteral(" does not exist."),
                  Icon::Critical);
    EXPECT_EQ(state(), State::Ready);
    EXPECT_EQ(box(QStringLiteral("txtFileName"))->text(), "My_New_Map");

    // The flag was cleared: once the folder is back, Generate succeeds.
    ASSERT_TRUE(QDir().mkpath(scenarios));
    dialogs.clear();
    dialogs.expectMessage();
    click("cmdGenerate");
    EXPECT_EQ(dialogs.messages()[0].icon, Icon::Information);
    EXPECT_EQ(readAll(scenarios + QStringLiteral("/My_New_Map.scn")), seed("Dunmarrow2PM0.ini"));
    EXPECT_EQ(state(), State::Idle);
}

// A map name is checked by the name policy as it is typed: a refused name
// shows its reason under the box, and "Set Player Names" refuses it with
// that reason, copies nothing and leaves the generator Idle with the name as
// typed. Nothing ever turns it into another name.
TEST_F(Generator_, AMapNameIsCheckedAsItIsTyped) {
    struct Case {
        QString name;
        QString message;
    };
    const Case cases[] = {
        {"../evil", "The name \"../evil\" cannot be used: it contains a path separator (/ "
                    "or \\); a name cannot lead into another folder."},
        {"", "The name cannot be used: it is empty."},
        {"Bad:Na?e*<>|\"x", "The name \"Bad:Na?e*<>|\"x\" cannot be used: it contains the "
                            "character :, which Windows does not allow in a file name (< > : \" "
                            "/ \\ | ? *)."},
        {"CON", "The name \"CON\" cannot be used: it is a device name that Windows reserves "
                "(CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9)."},
        {"a.", "The name \"a.\" cannot be used: it ends with a dot or a space, which Windows "
               "drops from a file name."},
    };
    auto* rule = find<QLabel>(QStringLiteral("lblMapNameRule"));
    ASSERT_NE(rule, nullptr);
    EXPECT_TRUE(rule->isHidden()) << "My_New_Map is a fine name";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        dialogs.clear();
        type(box(QStringLiteral("txtFileName")), c.name);
        EXPECT_TRUE(rule->isVisible());
        EXPECT_EQ(rule->text(), c.message);
        EXPECT_TRUE(dialogs.calls.empty()) << "typing shows no message box";

        dialogs.expectMessage();
        click("cmdSetNames");
        ASSERT_EQ(dialogs.messages().size(), 1u);
        expectMessage(dialogs.messages()[0], c.message, Icon::Warning);
        EXPECT_EQ(dialogs.beeps, 1);
        EXPECT_EQ(state(), State::Idle);
        EXPECT_EQ(box(QStringLiteral("txtFileName"))->text(), c.name);
        EXPECT_FALSE(QFile::exists(work.filePath(Generator::kWorkingCopy)));
    }
    type(box(QStringLiteral("txtFileName")), QStringLiteral("Arena"));
    EXPECT_TRUE(rule->isHidden());
    click("cmdSetNames");
    EXPECT_EQ(state(), State::Naming);
}

// A name the policy refuses at Generate (the Scenarios folder changed since
// it was typed, and the full path is now too long) is told with its reason;
// the name stays as typed, the box is open to fix it, and Generate stays
// disabled until it is fixed. Nothing is written.
TEST_F(Generator_, GenerateNeverSwapsARefusedNameForAnother) {
    setPlayerNames(2, 0, QStringLiteral("Arena"));
    dialogs.expectMessage();
    dialogs.expectMessage();
    click("cmdExitRename");
    ASSERT_EQ(state(), State::Ready);
    const QString longFolder = scenarios + QLatin1Char('/') + QString(250, QLatin1Char('f'));
    QFile settings(work.filePath(QStringLiteral("Vostrel1.ini")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(longFolder.toLocal8Bit() + "\r\n");
    settings.close();

    dialogs.clear();
    dialogs.expectMessage();
    click("cmdGenerate");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].icon, Icon::Warning);
    EXPECT_TRUE(
        dialogs.messages()[0].text.startsWith(QStringLiteral("The name \"Arena\" cannot be used")))
        << dialogs.messages()[0].text.toStdString();
    EXPECT_EQ(box(QStringLiteral("txtFileName"))->text(), "Arena");
    EXPECT_TRUE(box(QStringLiteral("txtFileName"))->isEnabled());
    EXPECT_FALSE(button("cmdGenerate")->isEnabled());
    EXPECT_FALSE(combo("Combo1")->isEnabled());
    auto* rule = find<QLabel>(QStringLiteral("lblMapNameRule"));
    ASSERT_NE(rule, nullptr);
    EXPECT_TRUE(rule->isVisible());
    EXPECT_TRUE(QDir(scenarios).isEmpty());
}

// Generate onto an existing map asks first. No writes nothing and never
// locks the user in: the name box is editable again, Generate follows the
// name's verdict, and the same question comes again for the same name.
TEST_F(Generator_, GenerateOntoAnExistingMapAsksFirst) {
    const QString arena = scenarios + QStringLiteral("/Arena.scn");
    writeFinishedMap(arena);
    setPlayerNames(2, 0, QStringLiteral("Arena"));
    dialogs.expectMessage();
    dialogs.expectMessage();
    click("cmdExitRename");

    dialogs.clear();
    dialogs.expectMessage(Answer::No);
    click("cmdGenerate");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    expectMessage(dialogs.messages()[0], QStringLiteral("Arena.scn already exists. Replace it?"),
                  Icon::Question);
    EXPECT_EQ(dialogs.messages()[0].buttons, Buttons::YesNo);
    EXPECT_EQ(readAll(arena), QByteArray("a finished map"));
    QLineEdit* name = box(QStringLiteral("txtFileName"));
    EXPECT_EQ(name->text(), "Arena");
    EXPECT_TRUE(name->isEnabled()) << "after No the name box is editable again";
    EXPECT_FALSE(combo("Combo1")->isEnabled());
    EXPECT_FALSE(button("cmdSetNames")->isEnabled());
    EXPECT_TRUE(button("cmdGenerate")->isEnabled());

    type(name, QStringLiteral("../evil"));
    EXPECT_FALSE(button("cmdGenerate")->isEnabled());
    auto* rule = find<QLabel>(QStringLiteral("lblMapNameRule"));
    ASSERT_NE(rule, nullptr);
    EXPECT_TRUE(rule->isVisible());
    type(name, QStringLiteral("Arena"));
    EXPECT_TRUE(button("cmdGenerate")->isEnabled());

    dialogs.clear();
    dialogs.expectMessage(Answer::Yes);
    dialogs.expectMessage();
    click("cmdGenerate");
    ASSERT_EQ(dialogs.messages().size(), 2u);
    EXPECT_TRUE(dialogs.messages()[1].text.startsWith(
        QStringLiteral("Blank 2 Player Map Arena.scn Generated.")));
    EXPECT_EQ(readAll(arena), seed("Dunmarrow2PM0.ini"));
    EXPECT_EQ(state(), State::Idle);
}

// A read-only map of that name is refused with that reason, without a
// question whose Yes could not be carried out.
TEST_F(Generator_, GenerateNeverReplacesAReadOnlyMap) {
    const QString arena = scenarios + QStringLiteral("/Arena.scn");
    writeFinishedMap(arena);
    ASSERT_TRUE(QFile::setPermissions(arena, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    setPlayerNames(2, 0, QStringLiteral("Arena"));
    dialogs.expectMessage();
    dialogs.expectMessage();
    click("cmdExitRename");
    dialogs.clear();
    dialogs.expectMessage();
    click("cmdGenerate");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].icon, Icon::Critical);
    // The folder as set, then the system's separator and the name, shown
    // with the system's separators.
    EXPECT_TRUE(dialogs.messages()[0].text.endsWith(
        QDir::toNativeSeparators(scenarios + QDir::separator() + QStringLiteral("Arena.scn")) +
        QStringLiteral(": it is read-only")))
        << dialogs.messages()[0].text.toStdString();
    EXPECT_EQ(readAll(arena), QByteArray("a finished map"));
    QFile::setPermissions(arena, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The naming run says "complete" only when every typed name was written: a
// seed with a gap (Player 1 and Player 3) is told name by name.
TEST_F(Generator_, ANameTheMapDoesNotHoldIsNeverReportedComplete) {
    QFile gap(work.filePath(QStringLiteral("Dunmarrow3PM0.ini")));
    ASSERT_TRUE(gap.open(QIODevice::WriteOnly));
    gap.write("SEED Player 1 ... Player 3 ... Player 1");
    gap.close();
    setPlayerNames(3, 0, QStringLiteral("Gap"));
    type(human(1), QStringLiteral("Aldebarn"));
    type(human(2), QStringLiteral("Betelgue"));
    type(human(3), QStringLiteral("Carlotta"));
    runNaming(Answer::Ok);
    const auto messages = dialogs.messages();
    ASSERT_EQ(messages.size(), 2u);
    expectMessage(messages[0],
                  QStringLiteral("Rename Process Incomplete.\r\n"
                                 "Aldebarn was written in place of Player 1.\r\n"
                                 "Player 2 was not found in this map; Betelgue was not written.\r\n"
                                 "Carlotta was written in place of Player 3.\r\n"
                                 "Do you wish to transfer data to generator?"),
                  Icon::Warning, QStringLiteral("Confirm Rename"));
    EXPECT_EQ(messages[0].buttons, Buttons::OkCancel);
    EXPECT_EQ(workingCopy(), QByteArray("SEED Aldebarn ... Carlotta ... Aldebarn"));
    EXPECT_EQ(state(), State::Ready);
}

// Without a Scenarios folder the map would land in the root folder of the
// drive; Generate fails instead.
TEST_F(Generator_, GenerateWithoutAScenariosFolderFails) {
    window->parentWidget()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(QFile::remove(work.filePath(QStringLiteral("Vostrel1.ini"))));
    frame->findChild<QAction*>(QStringLiteral("mnuGen"))->trigger(); // a fresh main window
    window = frame->mainWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->scenariosFolder().isEmpty());
    generator = window->findChild<Generator*>();

    setPlayerNames(2, 0, QStringLiteral("Rootless"));
    dialogs.expectMessage();
    dialogs.expectMessage();
    click("cmdExitRename");
    dialogs.clear();
    dialogs.expectMessage();
    click("cmdGenerate");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].icon, Icon::Critical);
    EXPECT_TRUE(dialogs.messages()[0].text.endsWith(
        QStringLiteral("\r\nThe Scenarios folder is not set: choose it with Settings, Set "
                       "Scenario Directory Path.")))
        << dialogs.messages()[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(QDir::rootPath() + QStringLiteral("Rootless.scn")));
    EXPECT_EQ(state(), State::Ready);
}

TEST_F(Generator_, AboutAndThePathPanelChangeTheState) {
    // About while Naming: Locked.
    setPlayerNames(2, 0);
    ASSERT_EQ(state(), State::Naming);
    showAbout();
    EXPECT_EQ(state(), State::Locked);

    // About while Idle stays Idle.
    openPathPanel();
    ASSERT_EQ(state(), State::Idle);
    showAbout();
    EXPECT_EQ(state(), State::Idle);

    // The path panel while Ready: Idle.
    click("cmdSetNames");
    dialogs.expectMessage();
    dialogs.expectMessage();
    click("cmdExitRename");
    ASSERT_EQ(state(), State::Ready);
    openPathPanel();
    EXPECT_EQ(state(), State::Idle);
}

TEST_F(Generator_, TheMapNameAndTheNameBoxesMakeTheTextPanelsGiveWay) {
    showAbout();
    trigger("mnuHelp");
    ASSERT_TRUE(visible("txtAbout") && visible("txtHelp"));
    QTest::mouseClick(box(QStringLiteral("txtFileName")), Qt::LeftButton);
    EXPECT_FALSE(visible("txtAbout"));
    EXPECT_FALSE(visible("txtHelp"));

    setPlayerNames(2, 0);
    showAbout();
    click("cmdSetNames"); // from Locked, as from Idle
    ASSERT_EQ(state(), State::Naming);
    trigger("mnuHelp");
    ASSERT_TRUE(visible("txtHelp"));
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    human(2)->setFocus();
    EXPECT_FALSE(visible("txtHelp")) << "entering a human name box hides the Help text";
}

// Two map tools in one working folder share its working copy. Each one's
// Generate and naming run work only on what its own Set Player Names (and
// naming run) left there: after the other one's Set Player Names, nothing
// is written, the player is told why and what to do, and the generator is
// Idle with the counts and map name as they were; Set Player Names again
// makes the map as asked.
TEST_F(Generator_, AnotherMapToolsWorkingCopyIsNeverGeneratedOrRenamed) {
    const auto changedText = [&] {
        return QStringLiteral("Another program changed the working copy ") +
               QDir::toNativeSeparators(work.filePath(Generator::kWorkingCopy)) +
               QStringLiteral(" after Set Player Names made it: another map tool or "
                              "seedwright-names working in the same folder, perhaps.\r\n"
                              "Nothing was written.\r\nChoose Set Player Names again to start "
                              "anew.");
    };
    const auto use = [&](Vostrel& tool) {
        window = tool.mainWindow();
        generator = window->findChild<Generator*>();
    };
    Vostrel& first = *frame;
    Vostrel second(builtInExtensions().frame);
    second.show();

    // The first player: two humans, default names, ready to generate Arena.
    setPlayerNames(2, 0, QStringLiteral("Arena"));
    dialogs.expectMessage(Answer::Ok);
    dialogs.expectMessage();
    click("cmdExitRename");
    ASSERT_EQ(state(), State::Ready);
    // The second player, in the same folder: three humans, one computer.
    use(second);
    setPlayerNames(3, 1, QStringLiteral("Hill"));
    ASSERT_EQ(state(), State::Naming);
    ASSERT_EQ(workingCopy(), seed("Dunmarrow3PM1.ini"));

    use(first);
    dialogs.clear();
    dialogs.expectMessage();
    click("cmdGenerate");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    expectMessage(dialogs.messages()[0], changedText(), Icon::Warning);
    EXPECT_EQ(dialogs.beeps, 1);
    EXPECT_FALSE(QFile::exists(scenarios + QStringLiteral("/Arena.scn")));
    EXPECT_EQ(QDir(scenarios).entryList(QDir::Files), QStringList());
    EXPECT_EQ(state(), State::Idle);
    EXPECT_EQ(combo("Combo1")->currentText(), "2");
    EXPECT_EQ(box(QStringLiteral("txtFileName"))->text(), "Arena");
    EXPECT_EQ(workingCopy(), seed("Dunmarrow3PM1.ini")) << "the other player's copy stays";

    // Set Player Names again: the first player's map after all.
    dialogs.clear();
    click("cmdSetNames");
    ASSERT_EQ(state(), State::Naming);
    type(human(1), QStringLiteral("Aldebarn"));
    runNaming(Answer::Ok);
    ASSERT_EQ(state(), State::Ready);
    dialogs.expectMessage();
    click("cmdGenerate");
    EXPECT_EQ(readAll(scenarios + QStringLiteral("/Arena.scn")),
              renamed(seed("Dunmarrow2PM0.ini"), {{"Player 1", "Aldebarn"}}));

    // The second player's naming run now meets the first player's working
    // copy: it renames nothing in it.
    use(second);
    const QByteArray firstPlayers = workingCopy();
    type(human(1), QStringLiteral("Cassiope"));
    dialogs.clear();
    dialogs.expectMessage();
    click("cmdRenamed");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    expectMessage(dialogs.messages()[0], changedText(), Icon::Warning);
    EXPECT_EQ(state(), State::Idle);
    EXPECT_EQ(workingCopy(), firstPlayers);
    EXPECT_EQ(QDir(work.path()).entryList({QStringLiteral("*.tmp")}, QDir::Files), QStringList())
        << "no copy of the engine's is left";
    use(first);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the cases (as CTest does before a run) needs no window system.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
