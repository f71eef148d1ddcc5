// The one naming run and the Name Editor's working copy, through the real
// engine on real files.

#include "core/mapfiles.h"
#include "core/namingrun.h"
#include "nameeditor/engine.h"

#include "../nameeditor/engine_fixture.h"
#include "maps_fixture.h"

#include <gtest/gtest.h>

using namespace seedwright;
using maps::NamingOutcome;
using maps::NamingSlot;
namespace fs = std::filesystem;

namespace {

using nameeditor_test::EditorStandIn;
using nameeditor_test::Recorder;

// A message as the window shows it: "title: text".
std::string said(const Recorder& recorder, std::size_t i) {
    // at() throws when there is no such message, so a missing dialog fails the test instead of
    // reading past the end.
    return recorder.messages.at(i).title + ": " + recorder.messages.at(i).text;
}

// Records what the naming hooks report, so that a test can compare the calls with the result and
// with the file on disk. The vectors are not cleared between runs: a test that runs the engine
// several times sees the reports of all its runs joined together.
class Naming : public testsupport::MapsTree {
  protected:
    // The base must run first, because the working copy's path is built from the folder it sets.
    void SetUp() override {
        MapsTree::SetUp();
        copy = maps::fullPath(work, maps::kWorkingCopy);
    }
    // The hooks hold a reference to the engine and a pointer to this fixture, so both must outlive
    // the run. The engine is handed over through a function, which lets a hook answer with null
    // once the editor has gone.
    maps::NamingHooks hooksFor(NameEngine& engine) {
        maps::NamingHooks hooks;
        hooks.engine = [&engine] { return &engine; };
        hooks.progress = [this](int p) { progress.push_back(p); };
        hooks.slotDone = [this](std::size_t i) { done.push_back(i); };
        // Keeps the byte offset of the match, which lets a test check where in the map the search
        // landed.
        hooks.found = [this](const FindResult& r) { found.push_back(r.search.match); };
        hooks.replaced = [this](const ReplaceResult& r) { refusals.push_back(r.refusal); };
        hooks.saved = [this](const SaveResult& r) { saved.push_back(r.saved()); };
        return hooks;
    }
    std::string copy;
    std::vector<int> progress;
    std::vector<std::size_t> done;
    std::vector<std::int64_t> found; // each slot's first match
    std::vector<Refusal> refusals;   // each slot's Replace All
    // Hides the base's folder string of the same name; a test in this fixture that needs the saved
    // games folder must write MapsTree::saved.
    std::vector<bool> saved;
};

} // namespace

// Follows a full run over three slots. The first name occurs twice, once inside other text, and
// both places must change. Old and new names are all eight characters long, so the offsets of
// later names stay put: Player 2 is still at 9 and CPUpla 3 at 31 after the earlier replacements.
TEST_F(Naming, ReplacesEachDefaultNameEverywhereAndSaves) {
    const std::string seed = "Player 1|Player 2|x Player 1 y|CPUpla 3";
    put(work, maps::kWorkingCopy, seed);
    NameEngine engine;
    // In each slot the first text is searched for and the second is written in its place.
    const std::vector<NamingSlot> slots{{"Player 1", "Aldebarn", "player 1"},
                                        {"Player 2", "Betelgue", "player 2"},
                                        {"CPUpla 3", "Cygnusxx", "computer player 3"}};
    const maps::NamingResult result = maps::runNaming(copy, slots, hooksFor(engine));
    EXPECT_EQ(result.outcome, NamingOutcome::Completed);
    EXPECT_EQ(get(work, maps::kWorkingCopy), "Aldebarn|Betelgue|x Aldebarn y|Cygnusxx");
    EXPECT_EQ(done, (std::vector<std::size_t>{0, 1, 2}));
    // The progress starts again for each slot: four steps times three slots gives twelve values.
    EXPECT_EQ(progress, (std::vector<int>{10, 30, 50, 70, 10, 30, 50, 70, 10, 30, 50, 70}));
    // Every result reached the window, and none was a refusal.
    EXPECT_EQ(found, (std::vector<std::int64_t>{0, 9, 31}));
    EXPECT_EQ(refusals, std::vector<Refusal>(3, Refusal::None));
    EXPECT_EQ(saved, std::vector<bool>(3, true));
    // An assertion, since the lines after it index into the list.
    ASSERT_EQ(result.reached.size(), 3u);
    EXPECT_EQ(result.reached[0].replaced, 2); // both "Player 1"
    EXPECT_EQ(result.reached[1].replaced, 1);
    EXPECT_TRUE(result.reached[2].saved);
    // Closed before the listing, because the engine's temporary copy lives beside the file while
    // it is open.
    engine.close();
    EXPECT_EQ(listing(work), "tempnames.ini"); // no temporary copy left
}

// The run works slot by slot and saves each one before the next, so a refusal in the middle leaves
// earlier names on disk. "Short" has five characters against the eight of "Player 2", which the
// engine refuses; Player 3 is then not tried at all.
TEST_F(Naming, StopsAtTheFirstRefusedNameKeepingTheSlotsBefore) {
    put(work, maps::kWorkingCopy, "Player 1 Player 2 Player 3");
    NameEngine engine;
    const std::vector<NamingSlot> slots{{"Player 1", "Aldebarn", "player 1"},
                                        {"Player 2", "Short", "player 2"},
                                        {"Player 3", "Cassiope", "player 3"}};
    const maps::NamingResult result = maps::runNaming(copy, slots, hooksFor(engine));
    EXPECT_EQ(result.outcome, NamingOutcome::Refused);
    // Slots are counted from zero, so 1 is the second slot.
    EXPECT_EQ(result.stoppedAt, 1u);
    // The refusal went to the window (which shows the engine's message for
    // it), and the run saved nothing after it.
    EXPECT_EQ(refusals, (std::vector<Refusal>{Refusal::None, Refusal::ReplacementTooShort}));
    EXPECT_EQ(saved, std::vector<bool>{true});
    // The refused slot is counted as reached, though it is neither saved nor reported as done.
    // This is how a caller tells the slot that failed from those never tried.
    ASSERT_EQ(result.reached.size(), 2u);
    EXPECT_FALSE(result.reached[1].saved);
    EXPECT_EQ(done, std::vector<std::size_t>{0});
    EXPECT_EQ(get(work, maps::kWorkingCopy), "Aldebarn Player 2 Player 3");
}

// The run has to ask for the engine again after slot 1 instead of keeping the pointer, since the
// object is destroyed in between.
TEST_F(Naming, StopsWhenTheEditorIsGone) {
    put(work, maps::kWorkingCopy, "Player 1 Player 2");
    auto engine = std::make_unique<NameEngine>();
    // Only two hooks are set; the run must manage without the others.
    maps::NamingHooks hooks;
    // Returns null once the pointer has been reset, which the run reports as EditorGone.
    hooks.engine = [&engine] { return engine.get(); };
    hooks.slotDone = [&](std::size_t) { engine.reset(); }; // unloaded after slot 1
    const maps::NamingResult result = maps::runNaming(
        copy, {{"Player 1", "Aldebarn", "player 1"}, {"Player 2", "Betelgue", "player 2"}}, hooks);
    EXPECT_EQ(result.outcome, NamingOutcome::EditorGone);
    EXPECT_EQ(result.stoppedAt, 1u);
    // The first slot was saved before its done hook ran, so its name survives the loss of the
    // engine.
    EXPECT_EQ(get(work, maps::kWorkingCopy), "Aldebarn Player 2");
}

// The run says, name by name, what it wrote: a default name the map does not
// hold writes nothing, and such a run is never reported as every name
// written.
TEST_F(Naming, SaysWhichNamesWereWrittenAndWhichWereNotFound) {
    struct Case {
        const char* what;
        std::string map;
        std::vector<NamingSlot> slots;
        std::string after;
        // Separate from the outcome: a run can complete and still leave a name unwritten because
        // the map does not hold it.
        bool everyName;
        // One line per slot, in slot order, including slots whose default name was not found.
        std::vector<std::string> lines;
    };
    // The second and third rows put the missing name in the middle and at the end. In both, the
    // run carries on past it and counts as Completed, so only the lines and the flag reveal the
    // gap.
    const Case cases[] = {
        {"every name found",
         "Player 1 Player 2",
         {{"Player 1", "Aldebarn", "player 1"}, {"Player 2", "Betelgue", "player 2"}},
         "Aldebarn Betelgue",
         true,
         {"Aldebarn was written in place of Player 1.",
          "Betelgue was written in place of Player 2."}},
        {"a gap: Player 1 and Player 3",
         "Player 1 .. Player 3",
         {{"Player 1", "Aldebarn", "player 1"},
          {"Player 2", "Betelgue", "player 2"},
          {"Player 3", "Carlotta", "player 3"}},
         "Aldebarn .. Carlotta",
         false,
         {"Aldebarn was written in place of Player 1.",
          "Player 2 was not found in this map; Betelgue was not written.",
          "Carlotta was written in place of Player 3."}},
        {"more names typed than the map holds",
         "Player 1 Player 2",
         {{"Player 1", "Aldebarn", "player 1"},
          {"Player 2", "Betelgue", "player 2"},
          {"Player 3", "Carlotta", "player 3"}},
         "Aldebarn Betelgue",
         false,
         {"Aldebarn was written in place of Player 1.",
          "Betelgue was written in place of Player 2.",
          "Player 3 was not found in this map; Carlotta was not written."}},
    };
    for (const Case& c : cases) {
        put(work, maps::kWorkingCopy, c.map);
        // A fresh engine for each row, so no open file or search state carries over to the next
        // map.
        NameEngine engine;
        const maps::NamingResult result = maps::runNaming(copy, c.slots, hooksFor(engine));
        engine.close();
        EXPECT_EQ(result.outcome, NamingOutcome::Completed) << c.what;
        EXPECT_EQ(get(work, maps::kWorkingCopy), c.after) << c.what;
        // The number of slots is passed as well, because a stopped run lists fewer reached entries
        // than there were slots.
        EXPECT_EQ(maps::everyNameWritten(result, c.slots.size()), c.everyName) << c.what;
        EXPECT_EQ(maps::describeNames(c.slots, result), c.lines) << c.what;
    }
}

// A run stopped by a refusal never counts as every name written, and the
// names it did not reach are told as not written.
TEST_F(Naming, AStoppedRunTellsTheNamesItNeverWrote) {
    put(work, maps::kWorkingCopy, "Player 1 Player 2 Player 3");
    NameEngine engine;
    const std::vector<NamingSlot> slots{{"Player 1", "Aldebarn", "player 1"},
                                        {"Player 2", "Short", "player 2"},
                                        {"Player 3", "Cassiope", "player 3"}};
    const maps::NamingResult result = maps::runNaming(copy, slots, hooksFor(engine));
    // Only one of three names was written, so the answer must be false. Two slots were reached,
    // and the third has no entry in the result at all.
    EXPECT_FALSE(maps::everyNameWritten(result, slots.size()));
    // The texts for Short and Cassiope do not say "not found": one was refused and the other never
    // searched for, so nothing is known about the map there.
    EXPECT_EQ(maps::describeNames(slots, result),
              (std::vector<std::string>{"Aldebarn was written in place of Player 1.",
                                        "Short was not written.", "Cassiope was not written."}));
}

// ---- the Name Editor's working copy ------------------------------------------

class WorkingCopy : public Naming {};

// Searching and replacing work on a temporary copy, so a read-only original is no obstacle until
// the save. The save must then fail with a reason, leave the original alone and keep the user's
// replacements.
TEST_F(WorkingCopy, AReadOnlyFileCanBeSearchedButNotSaved) {
    put(work, "Locked.scn", "Player 1 here");
    const fs::path file = at(work, "Locked.scn");
    // Replaces the whole mode, which takes the write permission away from everyone.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    Recorder dialogs;
    EditorStandIn engine(dialogs);
    engine.Text1 = host::utf8FromPath(file);
    engine.Text2 = "Player 1";
    // The find opens the file named in Text1 before it searches for Text2, so no separate open
    // call is needed.
    engine.cmdFind1();
    ASSERT_TRUE(engine.isOpen()) << (dialogs.messages.empty() ? "" : said(dialogs, 0));
    // The name stands at the very start of the file, so the match is at offset 0.
    EXPECT_EQ(engine.LastFound, 0);
    const fs::path temp = engine.core.tempName();
    const fs::perms copyPerms = fs::status(temp).permissions();
    // The permissions are bit flags; anything but none means the owner may write to the copy.
    EXPECT_NE(copyPerms & fs::perms::owner_write, fs::perms::none)
        << "the working copy must not inherit the read-only mode";

    engine.txtReplace = "Aldebarn";
    engine.ReplaceAll1();
    engine.Save1();
    // One message for the whole sequence: find and replace stayed silent, and only the save
    // complained.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(said(dialogs, 0),
              "! ERROR !: The file \"" + host::utf8FromPath(file) +
                  "\" has not been saved !\r\rIt is read-only.\r\rIt is unchanged; the "
                  "replacements are kept in \"" +
                  host::utf8FromPath(temp) + "\".");
    EXPECT_EQ(get(work, "Locked.scn"), "Player 1 here");
    // The copy named in the message really holds the replaced text, so the user can recover it
    // from there.
    EXPECT_EQ(get(work, host::utf8FromPath(temp.filename())), "Aldebarn here");
    EXPECT_TRUE(engine.isOpen());
}

// A file named like a working copy (left read-only by an earlier run, or a
// user's own) never blocks an open and is never taken over or deleted.
TEST_F(WorkingCopy, AStaleReadOnlyCopyNeverBlocksAnOpen) {
    put(work, "Map.scn", "Player 1 map");
    // Takes the name a working copy might be given, with other content, so a mix-up shows in the
    // bytes.
    put(work, "Map.scn.tmp", "stale copy of an earlier run");
    fs::permissions(at(work, "Map.scn.tmp"), fs::perms::owner_read);
    Recorder dialogs;
    EditorStandIn engine(dialogs);
    engine.Text1 = host::utf8FromPath(at(work, "Map.scn"));
    engine.Text2 = "Player 1";
    engine.cmdFind1();
    ASSERT_TRUE(engine.isOpen());
    EXPECT_TRUE(dialogs.messages.empty());
    const fs::path temp = engine.core.tempName();
    // The copy holds the map's own bytes, not those of the stale file, so the engine opened a copy
    // under another name.
    EXPECT_EQ(get(work, host::utf8FromPath(temp.filename())), "Player 1 map");
    engine.CloseFile();
    // Closing removes the engine's own copy; the next check shows that it removes nothing else.
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(get(work, "Map.scn.tmp"), "stale copy of an earlier run");
    // Made writable again so that cleaning up also works where a read-only file cannot be deleted.
    fs::permissions(at(work, "Map.scn.tmp"), fs::perms::owner_all);
}

// The working copy taken away by another program (removed, or another file
// put under its name): the save must say so instead of reporting success,
// and the other program's file stays.
TEST_F(WorkingCopy, ASaveNoticesItsCopyWasReplacedOrRemoved) {
    // First another file takes the copy's place, then the copy is simply missing. Each round
    // writes the map anew and uses a new engine.
    for (const bool removed : {false, true}) {
        put(work, "Map.scn", "Player 1 map");
        const std::string path = host::utf8FromPath(at(work, "Map.scn"));
        Recorder firstDialogs;
        EditorStandIn first(firstDialogs);
        first.Text1 = path;
        first.Text2 = "Player 1";
        first.cmdFind1();
        ASSERT_TRUE(first.isOpen());
        first.txtReplace = "Aldebarn";
        first.ReplaceAll1();

        // Windows keeps a file that is open from being deleted: there the
        // copy cannot be taken away and the save simply works.
        const fs::path temp = first.core.tempName();
        std::error_code ec;
        // A refused deletion is an expected outcome here, so it is reported through the error code
        // instead of thrown.
        fs::remove(temp, ec);
        if (ec) {
            first.Save1();
            EXPECT_TRUE(firstDialogs.messages.empty());
            EXPECT_EQ(get(work, "Map.scn"), "Aldebarn map");
            first.CloseFile();
            continue;
        }
        // The path exists again, but it is not the file the engine created. A check for existence
        // alone would miss this and could put foreign bytes into the map.
        if (!removed) put(work, host::utf8FromPath(temp.filename()), "another program's file");
        first.Save1();
        ASSERT_EQ(firstDialogs.messages.size(), 1u) << removed;
        EXPECT_EQ(said(firstDialogs, 0),
                  "! ERROR !: The file \"" + path +
                      "\" has not been saved !\r\rIts temporary copy \"" +
                      host::utf8FromPath(temp) +
                      "\" was removed or replaced by another program since it was opened; the "
                      "file is unchanged.\r\rOpen the file again and repeat the changes.");
        // The copy with the replacements is lost, so the editor closes the file; the message tells
        // the user to open it again.
        EXPECT_FALSE(first.isOpen());
        EXPECT_EQ(get(work, "Map.scn"), "Player 1 map");
        // Closing once more must not delete whatever now has the copy's name.
        first.CloseFile();
        EXPECT_EQ(fs::exists(temp), !removed) << "the other program's file stays";
        // Clears the foreign file before the next round; in the removed case there is nothing to
        // delete and no exception follows.
        fs::remove(temp, ec);
    }
}
