// The one naming run and the Name Editor's working copy, through the real
// engine on real files.

#include "core/mapfiles.h"
#include "core/namingrun.h"
#include "nameeditor/engine.h"

#include "maps_fixture.h"

#include <gtest/gtest.h>

using namespace seedwright;
using maps::NamingOutcome;
using maps::NamingSlot;
namespace fs = std::filesystem;

namespace {

// Records the engine's messages; no file dialogs are expected.
class RecordedDialogs : public NameEngineDialogs {
  public:
    void message(const std::string& text, const std::string& title, Icon) override {
        messages.push_back(title + ": " + text);
    }
    void beep() override { ++beeps; }
    std::optional<std::string> chooseOpenFile(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> chooseSaveFile(const std::string&, const std::string&,
                                              const std::string&) override {
        return std::nullopt;
    }
    std::vector<std::string> messages;
    int beeps = 0;
};

class Naming : public testsupport::MapsTree {
  protected:
    void SetUp() override {
        MapsTree::SetUp();
        copy = maps::fullPath(work, maps::kWorkingCopy);
    }
    maps::NamingHooks hooksFor(NameEngine& engine) {
        maps::NamingHooks hooks;
        hooks.engine = [&engine] { return &engine; };
        hooks.progress = [this](int p) { progress.push_back(p); };
        hooks.slotDone = [this](std::size_t i) { done.push_back(i); };
        return hooks;
    }
    std::string copy;
    std::vector<int> progress;
    std::vector<std::size_t> done;
};

} // namespace

TEST_F(Naming, ReplacesEachDefaultNameEverywhereAndSaves) {
    const std::string seed = "Player 1|Player 2|x Player 1 y|CPUpla 3";
    put(work, maps::kWorkingCopy, seed);
    RecordedDialogs dialogs;
    NameEngine engine(&dialogs);
    const std::vector<NamingSlot> slots{{"Player 1", "Aldebarn", "player 1"},
                                        {"Player 2", "Betelgue", "player 2"},
                                        {"CPUpla 3", "Cygnusxx", "computer player 3"}};
    const maps::NamingResult result = maps::runNaming(copy, slots, hooksFor(engine));
    EXPECT_EQ(result.outcome, NamingOutcome::Completed);
    EXPECT_EQ(get(work, maps::kWorkingCopy), "Aldebarn|Betelgue|x Aldebarn y|Cygnusxx");
    EXPECT_EQ(done, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(progress, (std::vector<int>{10, 30, 50, 70, 10, 30, 50, 70, 10, 30, 50, 70}));
    EXPECT_TRUE(dialogs.messages.empty());
    engine.CloseFile();
    EXPECT_EQ(listing(work), "tempnames.ini"); // no temporary copy left
}

TEST_F(Naming, StopsAtTheFirstRefusedNameKeepingTheSlotsBefore) {
    put(work, maps::kWorkingCopy, "Player 1 Player 2 Player 3");
    RecordedDialogs dialogs;
    NameEngine engine(&dialogs);
    const std::vector<NamingSlot> slots{{"Player 1", "Aldebarn", "player 1"},
                                        {"Player 2", "Short", "player 2"},
                                        {"Player 3", "Cassiope", "player 3"}};
    const maps::NamingResult result = maps::runNaming(copy, slots, hooksFor(engine));
    EXPECT_EQ(result.outcome, NamingOutcome::Refused);
    EXPECT_EQ(result.stoppedAt, 1u);
    EXPECT_EQ(engine.txtError, ""); // ready for the next run
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].rfind("! STRING REPLACEMENT ERROR !", 0), 0u);
    EXPECT_EQ(done, std::vector<std::size_t>{0});
    EXPECT_EQ(get(work, maps::kWorkingCopy), "Aldebarn Player 2 Player 3");
}

TEST_F(Naming, StopsWhenTheEditorIsGone) {
    put(work, maps::kWorkingCopy, "Player 1 Player 2");
    auto engine = std::make_unique<NameEngine>();
    maps::NamingHooks hooks;
    hooks.engine = [&engine] { return engine.get(); };
    hooks.slotDone = [&](std::size_t) { engine.reset(); }; // unloaded after slot 1
    const maps::NamingResult result = maps::runNaming(
        copy, {{"Player 1", "Aldebarn", "player 1"}, {"Player 2", "Betelgue", "player 2"}}, hooks);
    EXPECT_EQ(result.outcome, NamingOutcome::EditorGone);
    EXPECT_EQ(result.stoppedAt, 1u);
    EXPECT_EQ(get(work, maps::kWorkingCopy), "Aldebarn Player 2");
}

// ---- the Name Editor's working copy ------------------------------------------

class WorkingCopy : public Naming {};

TEST_F(WorkingCopy, AReadOnlyFileCanBeSearchedButNotSaved) {
    put(work, "Locked.scn", "Player 1 here");
    const fs::path file = at(work, "Locked.scn");
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    RecordedDialogs dialogs;
    NameEngine engine(&dialogs);
    engine.Text1 = host::utf8FromPath(file);
    engine.Text2 = "Player 1";
    engine.cmdFind1();
    ASSERT_TRUE(engine.isOpen()) << (dialogs.messages.empty() ? "" : dialogs.messages[0]);
    EXPECT_EQ(engine.LastFound, 0);
    const fs::perms copyPerms = fs::status(at(work, "Locked.scn.tmp")).permissions();
    EXPECT_NE(copyPerms & fs::perms::owner_write, fs::perms::none)
        << "the working copy must not inherit the read-only mode";

    engine.txtReplace = "Aldebarn";
    engine.ReplaceAll1();
    engine.Save1();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0],
              "! ERROR !: The file \"" + host::utf8FromPath(file) +
                  "\" has not been saved !\r\rIt is unchanged; the replacements are kept in \"" +
                  host::utf8FromPath(file) + ".tmp\".\r\rError No: " + std::to_string(EACCES));
    EXPECT_EQ(get(work, "Locked.scn"), "Player 1 here");
    EXPECT_EQ(get(work, "Locked.scn.tmp"), "Aldebarn here");
    EXPECT_TRUE(engine.isOpen());
}

TEST_F(WorkingCopy, AStaleReadOnlyCopyNeverBlocksAnOpen) {
    put(work, "Map.scn", "Player 1 map");
    put(work, "Map.scn.tmp", "stale copy of an earlier run");
    fs::permissions(at(work, "Map.scn.tmp"), fs::perms::owner_read);
    RecordedDialogs dialogs;
    NameEngine engine(&dialogs);
    engine.Text1 = host::utf8FromPath(at(work, "Map.scn"));
    engine.Text2 = "Player 1";
    engine.cmdFind1();
    ASSERT_TRUE(engine.isOpen());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(get(work, "Map.scn.tmp"), "Player 1 map");
    engine.CloseFile();
    EXPECT_FALSE(has(work, "Map.scn.tmp"));
}

// Two editors on one file: where the host lets the second open make the
// working copy anew, the first one's replacements are gone. Its save must
// say so instead of reporting success; the second editor saves normally.
TEST_F(WorkingCopy, ASaveNoticesItsCopyWasReplacedOrRemoved) {
    for (const bool removed : {false, true}) {
        put(work, "Map.scn", "Player 1 map");
        const std::string path = host::utf8FromPath(at(work, "Map.scn"));
        RecordedDialogs firstDialogs, secondDialogs;
        NameEngine first(&firstDialogs), second(&secondDialogs);
        first.Text1 = path;
        first.Text2 = "Player 1";
        first.cmdFind1();
        ASSERT_TRUE(first.isOpen());
        first.txtReplace = "Aldebarn";
        first.ReplaceAll1();

        // Windows keeps a file that is open from being deleted: there the
        // copy cannot be taken away and the first save simply works.
        if (removed) {
            std::error_code ec;
            fs::remove(at(work, "Map.scn.tmp"), ec);
            if (ec) {
                first.CloseFile();
                continue;
            }
        } else {
            second.Text1 = path;
            second.Text2 = "Player 1";
            second.cmdFind1();
            if (!second.isOpen()) {
                first.Save1();
                EXPECT_TRUE(firstDialogs.messages.empty());
                EXPECT_EQ(get(work, "Map.scn"), "Aldebarn map");
                first.CloseFile();
                continue;
            }
        }
        first.Save1();
        ASSERT_EQ(firstDialogs.messages.size(), 1u) << removed;
        EXPECT_EQ(firstDialogs.messages[0],
                  "! ERROR !: The file \"" + path +
                      "\" has not been saved !\r\rIts temporary copy \"" + path +
                      ".tmp\" was removed or replaced by another program since it was opened; the "
                      "file is unchanged.\r\rOpen the file again and repeat the changes.");
        EXPECT_FALSE(first.isOpen());
        EXPECT_EQ(get(work, "Map.scn"), "Player 1 map");
        first.CloseFile();
        EXPECT_EQ(has(work, "Map.scn.tmp"), !removed) << "the other editor's copy stays";

        if (!removed) {
            second.txtReplace = "Betelgue";
            second.ReplaceAll1();
            second.Save1();
            EXPECT_TRUE(secondDialogs.messages.empty());
            EXPECT_EQ(get(work, "Map.scn"), "Betelgue map");
            second.CloseFile();
        }
        EXPECT_FALSE(has(work, "Map.scn.tmp"));
    }
}
