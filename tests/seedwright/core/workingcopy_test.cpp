// The working copy between a window's steps: what one window's step left in
// "tempnames.ini" is the only thing its Generate, Save to Play and naming
// run work on. Another program's step in the same working folder (another
// map tool's Set Player Names or Open to Edit, a rename run of
// seedwright-names, anything that writes or removes the file) is never
// copied out or renamed in under this window's name.

#include "core/mapfiles.h"
#include "core/namingrun.h"
#include "core/workingcopy.h"
#include "host/safewrite.h"
#include "nameeditor/engine.h"

#include "maps_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

using namespace seedwright;
using maps::Replace;
using maps::Status;
using maps::WorkingCopyState;
namespace fs = std::filesystem;

namespace {

const std::string kSeedA = "seed A|Player 1|Player 2|";
const std::string kSeedB = "seed B|Player 1|Player 2|Player 3|CPUpla 4";

class OwnWorkingCopy : public testsupport::MapsTree {
  protected:
    void SetUp() override {
        MapsTree::SetUp();
        put(work, "Dunmarrow2PM0.ini", kSeedA);
        put(work, "Dunmarrow3PM1.ini", kSeedB);
        put(work, "Twin.bak", kSeedA); // a Quick Name map with the same bytes as seed A
        copy = maps::workingCopyPath(work);
    }

    // This window's "Set Player Names" with two humans and no computer.
    maps::WorkingCopyMark setPlayerNames() {
        maps::WorkingCopyMark mark;
        EXPECT_TRUE(maps::makeWorkingCopy(work, "Dunmarrow2PM0.ini", mark));
        EXPECT_TRUE(mark.isSet());
        return mark;
    }

    maps::NamingResult rename(const std::vector<maps::NamingSlot>& slots, NameEngine& engine,
                              maps::WorkingCopyMark& mark,
                              const std::function<void(std::size_t)>& afterSlot = {}) {
        maps::NamingHooks hooks;
        hooks.engine = [&engine] { return &engine; };
        hooks.found = [this](const FindResult&) { ++engineResults; };
        hooks.slotDone = afterSlot;
        return maps::runNaming(copy, slots, hooks, &mark);
    }

    std::string copy;
    int engineResults = 0; // engine results the run passed on to be shown
};

// What other programs do to the working copy between two steps of this
// window.
struct Change {
    const char* what;
    std::function<void(const std::string& work, const std::string& copy)> apply;
    WorkingCopyState state;
};

std::vector<Change> changes() {
    return {
        {"another map tool's Set Player Names",
         [](const std::string& work, const std::string&) {
             maps::WorkingCopyMark theirs;
             ASSERT_TRUE(maps::makeWorkingCopy(work, "Dunmarrow3PM1.ini", theirs));
         },
         WorkingCopyState::Changed},
        {"another map tool's Open to Edit of a map with the same bytes",
         [](const std::string& work, const std::string&) {
             maps::WorkingCopyMark theirs;
             ASSERT_TRUE(maps::makeWorkingCopy(work, "Twin.bak", theirs));
         },
         WorkingCopyState::Changed},
        {"a rename run of seedwright-names (same size, new file)",
         [](const std::string&, const std::string& copy) {
             ASSERT_TRUE(
                 host::writeFileReplacing(host::pathFromUtf8(copy), "seed A|Kathrine|Player 2|"));
         },
         WorkingCopyState::Changed},
        {"a write in place that keeps the size and puts the time back",
         [](const std::string&, const std::string& copy) {
             const fs::path path = host::pathFromUtf8(copy);
             const auto time = fs::last_write_time(path);
             {
                 std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
                 file.seekp(5);
                 file.put('Z');
             }
             fs::last_write_time(path, time);
         },
         WorkingCopyState::Changed},
        {"removed",
         [](const std::string&, const std::string& copy) { fs::remove(host::pathFromUtf8(copy)); },
         WorkingCopyState::Removed},
#ifndef _WIN32
        {"a link in its place, to a file with the same bytes",
         [](const std::string& work, const std::string& copy) {
             const fs::path path = host::pathFromUtf8(copy);
             fs::copy_file(path, host::pathFromUtf8(work) / "elsewhere.ini");
             fs::remove(path);
             fs::create_symlink("elsewhere.ini", path);
         },
         WorkingCopyState::Changed},
#endif
    };
}

} // namespace

// Generate and Save to Play after another program's change: nothing is
// written (not even after a Yes to replacing), no question is asked, and
// the result says what became of the working copy.
TEST_F(OwnWorkingCopy, AnotherProgramsChangeIsNeverCopiedOut) {
    struct Step {
        const char* what;
        std::string folder, target;
        std::function<maps::Result(Replace, const maps::WorkingCopyMark&)> run;
    };
    const Step steps[] = {
        {"generate", scenarios, "Arena.scn",
         [&](Replace r, const maps::WorkingCopyMark& m) {
             return maps::generateMap(work, scenarios, "Arena", r, m);
         }},
        {"save to play", saved, "Arena.ees",
         [&](Replace r, const maps::WorkingCopyMark& m) {
             return maps::saveToPlay(work, saved, "Arena", r, m);
         }},
    };
    for (const Change& change : changes()) {
        for (const Step& step : steps) {
            for (const bool targetThere : {false, true}) {
                SCOPED_TRACE(std::string(change.what) + ", " + step.what +
                             (targetThere ? ", over an older file" : ", new file"));
                fs::remove(host::pathFromUtf8(copy));
                fs::remove(host::pathFromUtf8(work) / "elsewhere.ini");
                fs::remove(at(step.folder, step.target));
                if (targetThere) put(step.folder, step.target, "last week's map");
                const maps::WorkingCopyMark mark = setPlayerNames();
                change.apply(work, copy);
                const std::string theirs = get(work, maps::kWorkingCopy);
                const std::string before = listing(step.folder);

                for (const Replace replace : {Replace::Ask, Replace::Yes}) {
                    const maps::Result result = step.run(replace, mark);
                    EXPECT_EQ(result.status, Status::Failed);
                    EXPECT_EQ(result.problem, maps::Problem::WorkingCopyChanged);
                    EXPECT_EQ(result.workingCopy, change.state);
                    EXPECT_EQ(result.file, copy);
                }
                EXPECT_EQ(listing(step.folder), before) << "nothing written, no part file";
                if (targetThere) {
                    EXPECT_EQ(get(step.folder, step.target), "last week's map");
                }
                EXPECT_EQ(get(work, maps::kWorkingCopy), theirs) << "their working copy stays";
            }
        }
    }
}

// This window's own steps pass: the working copy it made, the names its
// naming run wrote (the mark follows each save), and a new Set Player Names
// after another program's change, which makes the working copy its own
// again.
TEST_F(OwnWorkingCopy, TheWindowsOwnStepsAreCopiedOut) {
    maps::WorkingCopyMark mark = setPlayerNames();
    ASSERT_TRUE(maps::generateMap(work, scenarios, "Plain", Replace::Ask, mark));
    EXPECT_EQ(get(scenarios, "Plain.scn"), kSeedA);

    NameEngine engine;
    const maps::NamingResult run = rename(
        {{"Player 1", "Aldebarn", "player 1"}, {"Player 2", "Betelgue", "player 2"}}, engine, mark);
    engine.close();
    ASSERT_EQ(run.outcome, maps::NamingOutcome::Completed);
    EXPECT_EQ(mark.compare(copy), WorkingCopyState::Same);
    ASSERT_TRUE(maps::generateMap(work, scenarios, "Named", Replace::Ask, mark));
    ASSERT_TRUE(maps::saveToPlay(work, saved, "Named", Replace::Ask, mark));
    EXPECT_EQ(get(scenarios, "Named.scn"), "seed A|Aldebarn|Betelgue|");
    EXPECT_EQ(get(saved, "Named.ees"), "seed A|Aldebarn|Betelgue|");

    ASSERT_TRUE(host::writeFileReplacing(host::pathFromUtf8(copy), kSeedB));
    EXPECT_EQ(mark.compare(copy), WorkingCopyState::Changed);
    mark = setPlayerNames();
    ASSERT_TRUE(maps::generateMap(work, scenarios, "Again", Replace::Ask, mark));
    EXPECT_EQ(get(scenarios, "Again.scn"), kSeedA);
}

#ifndef _WIN32
// A working copy that is a link the player made (to a file on another
// drive, say) is written through, remembered as the file it leads to, and
// copied out.
TEST_F(OwnWorkingCopy, AWorkingCopyThatIsALinkIsFollowed) {
    fs::create_directories(root / "elsewhere");
    fs::create_symlink(root / "elsewhere" / "names.ini", host::pathFromUtf8(copy));
    maps::WorkingCopyMark mark = setPlayerNames();
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(host::pathFromUtf8(copy))));
    EXPECT_EQ(get(host::utf8FromPath(root / "elsewhere"), "names.ini"), kSeedA);
    NameEngine engine;
    ASSERT_EQ(rename({{"Player 1", "Aldebarn", "player 1"}}, engine, mark).outcome,
              maps::NamingOutcome::Completed);
    engine.close();
    ASSERT_TRUE(maps::generateMap(work, scenarios, "Arena", Replace::Ask, mark));
    EXPECT_EQ(get(scenarios, "Arena.scn"), "seed A|Aldebarn|Player 2|");
}
#endif

// A window that made no working copy of its own (or whose Set Player Names
// failed) copies nothing out, whatever is there.
TEST_F(OwnWorkingCopy, NoWorkingCopyOfItsOwnCopiesNothing) {
    put(work, maps::kWorkingCopy, kSeedB);
    maps::WorkingCopyMark mark = setPlayerNames();
    EXPECT_FALSE(maps::makeWorkingCopy(work, "Dunmarrow9PM0.ini", mark));
    EXPECT_FALSE(mark.isSet());
    const maps::Result result = maps::generateMap(work, scenarios, "Arena", Replace::Yes, mark);
    EXPECT_EQ(result.problem, maps::Problem::WorkingCopyChanged);
    EXPECT_EQ(result.workingCopy, WorkingCopyState::NotMade);
    EXPECT_EQ(listing(scenarios), "");
}

// A naming run on a working copy another program changed since this
// window's step renames nothing in it and leaves no copy of the engine's
// behind; one changed during the run keeps the other program's bytes (the
// engine refuses the save) and is not copied out afterwards.
TEST_F(OwnWorkingCopy, TheNamingRunRenamesOnlyItsOwnWorkingCopy) {
    const std::vector<maps::NamingSlot> slots{{"Player 1", "Aldebarn", "player 1"},
                                              {"Player 2", "Betelgue", "player 2"}};
    for (const Change& change : changes()) {
        SCOPED_TRACE(change.what);
        fs::remove(host::pathFromUtf8(copy));
        fs::remove(host::pathFromUtf8(work) / "elsewhere.ini");
        maps::WorkingCopyMark mark = setPlayerNames();
        change.apply(work, copy);
        const std::string theirs = get(work, maps::kWorkingCopy);
        const std::string folder = listing(work);
        engineResults = 0;

        NameEngine engine;
        const maps::NamingResult run = rename(slots, engine, mark);
        EXPECT_EQ(run.outcome, maps::NamingOutcome::WorkingCopyChanged);
        EXPECT_EQ(run.workingCopy, change.state);
        EXPECT_EQ(run.stoppedAt, 0u);
        EXPECT_EQ(engineResults, 0) << "the run stops before the engine's first call";
        EXPECT_FALSE(engine.isOpen());
        EXPECT_EQ(get(work, maps::kWorkingCopy), theirs);
        EXPECT_EQ(listing(work), folder);
    }

    // Another program's Set Player Names between this run's two slots.
    maps::WorkingCopyMark mark = setPlayerNames();
    NameEngine engine;
    const maps::NamingResult run = rename(slots, engine, mark, [&](std::size_t slot) {
        if (slot != 0) return;
        maps::WorkingCopyMark theirs;
        ASSERT_TRUE(maps::makeWorkingCopy(work, "Dunmarrow3PM1.ini", theirs));
    });
    engine.close();
    EXPECT_EQ(get(work, maps::kWorkingCopy), kSeedB);
    ASSERT_EQ(run.reached.size(), 2u);
    EXPECT_TRUE(run.reached[0].saved);
    EXPECT_FALSE(run.reached[1].saved);
    const maps::Result result = maps::generateMap(work, scenarios, "Arena", Replace::Yes, mark);
    EXPECT_EQ(result.problem, maps::Problem::WorkingCopyChanged);
    EXPECT_EQ(listing(scenarios), "");
}

// The player is told which file, what became of it, that nothing was
// written, and which step to take again.
TEST(WorkingCopyMessage, NamesTheFileTheChangeAndTheStepToTakeAgain) {
    const std::string path = "C:\\Dunmarrow Toolkit\\tempnames.ini";
    struct Case {
        WorkingCopyState state;
        const char* madeBy;
        std::string text;
    };
    const Case cases[] = {
        {WorkingCopyState::Changed, "Set Player Names",
         "Another program changed the working copy C:\\Dunmarrow Toolkit\\tempnames.ini after "
         "Set Player Names made it: another map tool or seedwright-names working in the same "
         "folder, perhaps.\r\nNothing was written.\r\nChoose Set Player Names again to start "
         "anew."},
        {WorkingCopyState::Removed, "Open to Edit",
         "Another program removed the working copy C:\\Dunmarrow Toolkit\\tempnames.ini after "
         "Open to Edit made it.\r\nNothing was written.\r\nChoose Open to Edit again to start "
         "anew."},
        {WorkingCopyState::NotMade, "Set Player Names",
         "The working copy C:\\Dunmarrow Toolkit\\tempnames.ini was not made by Set Player Names "
         "in this window.\r\nNothing was written.\r\nChoose Set Player Names again to start "
         "anew."},
        {WorkingCopyState::Same, "Set Player Names", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(maps::workingCopyChangedMessage(path, c.state, c.madeBy), c.text);
}
