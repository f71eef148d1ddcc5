// The map-file core's operations against real files: copies between the
// folders, rename and delete, generate and Save to Play, premade placement,
// replace-or-ask, path escapes and what interrupted copies leave behind.

#include "core/mapfiles.h"

#include "maps_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace seedwright;
using maps::Replace;
using maps::Status;
namespace fs = std::filesystem;

class MapFiles : public testsupport::MapsTree {};

TEST_F(MapFiles, CopyBetweenFoldersAlsoThroughATrailingSeparator) {
    const std::string map("DMAP\0\x80Player 1\0", 16);
    put(scenarios, "Arena.scn", map);
    ASSERT_TRUE(maps::copyMap(scenarios, "Arena.scn", saved, "Arena.ees"));
    EXPECT_EQ(get(saved, "Arena.ees"), map);
    const std::string withSeparator = scenarios + host::pathSeparator();
    ASSERT_TRUE(maps::copyMap(saved, "Arena.ees", withSeparator, "Back.scn"));
    EXPECT_EQ(get(scenarios, "Back.scn"), map);
    // Copies between the game folders replace: that is their job.
    put(saved, "Arena.ees", "older saved game");
    ASSERT_TRUE(maps::copyMap(scenarios, "Arena.scn", saved, "Arena.ees"));
    EXPECT_EQ(get(saved, "Arena.ees"), map);
}

TEST_F(MapFiles, AFailureNamesTheFileAndTheReason) {
    const maps::Result missing = maps::copyMap(scenarios, "Gone.scn", saved, "Gone.ees");
    EXPECT_EQ(missing.status, Status::Failed);
    EXPECT_EQ(missing.file, maps::fullPath(saved, "Gone.ees"));
    EXPECT_NE(missing.describe().find("Gone.scn"), std::string::npos) << missing.describe();
    EXPECT_FALSE(has(saved, "Gone.ees"));

    const maps::Result noFolder = maps::copyMap(scenarios, "Arena.scn", "", "Arena.ees");
    EXPECT_EQ(noFolder.describe(), "Arena.ees: no folder is set");
}

TEST_F(MapFiles, AnEmptyFolderSettingNeverMeansTheDriveRoot) {
    put(scenarios, "Arena.scn", "x");
    EXPECT_FALSE(maps::copyMap(scenarios, "Arena.scn", "", "Arena.ees"));
    EXPECT_FALSE(maps::copyMap("", "Arena.scn", saved, "Arena.ees"));
    EXPECT_FALSE(maps::renameMap("", "Arena.scn", "B", ".scn", Replace::Yes));
    EXPECT_FALSE(maps::deleteMap("", "Arena.scn"));
    EXPECT_FALSE(maps::generateMap(work, "", "Rootless", Replace::Yes));
    EXPECT_FALSE(maps::saveToPlay(work, "", "Rootless"));
    // No name at all names the folder itself, which is never copied or deleted.
    EXPECT_FALSE(maps::copyMap(scenarios, "", saved, ""));
    EXPECT_FALSE(maps::deleteMap(scenarios, ""));
    EXPECT_TRUE(fs::is_directory(root / "Scenarios"));
}

TEST_F(MapFiles, RenameMovesTheFileUnderTheTypedNameAndExtension) {
    put(scenarios, "Alpha.scn", "alpha bytes");
    ASSERT_TRUE(maps::renameMap(scenarios, "Alpha.scn", "Beta", ".scn", Replace::Ask));
    EXPECT_FALSE(has(scenarios, "Alpha.scn"));
    EXPECT_EQ(get(scenarios, "Beta.scn"), "alpha bytes");
    // The answer is taken as typed: "Gamma.scn" gives Gamma.scn.scn.
    ASSERT_TRUE(maps::renameMap(scenarios, "Beta.scn", "Gamma.scn", ".scn", Replace::Ask));
    EXPECT_EQ(get(scenarios, "Gamma.scn.scn"), "alpha bytes");
}

TEST_F(MapFiles, RenameOntoItselfKeepsTheFile) {
    put(scenarios, "Alpha.scn", "alpha bytes");
    for (const Replace replace : {Replace::Ask, Replace::Yes}) {
        const maps::Result result =
            maps::renameMap(scenarios, "Alpha.scn", "Alpha", ".scn", replace);
        EXPECT_EQ(result.status, Status::Failed);
        EXPECT_EQ(get(scenarios, "Alpha.scn"), "alpha bytes");
    }
}

// Every operation that writes under a new name: onto another existing file
// it asks (TargetExists, nothing touched) unless told to replace.
TEST_F(MapFiles, GenerateAndEveryRenameAskBeforeReplacing) {
    struct Case {
        const char* what;
        std::string folder;
        std::string existing; // the file that is in the way
        std::function<maps::Result(Replace)> run;
        std::string source; // the file whose bytes end up there
        std::string sourceFolder;
    };
    put(work, maps::kWorkingCopy, "fresh seed");
    put(scenarios, "Arena.scn", "finished map");
    put(scenarios, "Alpha.scn", "alpha scenario");
    put(scenarios, "Beta.scn", "beta scenario");
    put(saved, "One.ees", "one saved");
    put(saved, "Two.ees", "two saved");
    put(work, "Quick.bak", "quick map");
    put(work, "Other.bak", "other quick map");
    const Case cases[] = {
        {"generate", scenarios, "Arena.scn",
         [&](Replace r) { return maps::generateMap(work, scenarios, "Arena", r); },
         maps::kWorkingCopy, work},
        {"rename scenario", scenarios, "Beta.scn",
         [&](Replace r) { return maps::renameMap(scenarios, "Alpha.scn", "Beta", ".scn", r); },
         "Alpha.scn", scenarios},
        {"rename saved map", saved, "Two.ees",
         [&](Replace r) { return maps::renameMap(saved, "One.ees", "Two", ".ees", r); }, "One.ees",
         saved},
        {"rename Quick Name map", work, "Other.bak",
         [&](Replace r) { return maps::renameMap(work, "Quick.bak", "Other", ".bak", r); },
         "Quick.bak", work},
    };
    for (const Case& c : cases) {
        const std::string before = get(c.folder, c.existing);
        const std::string bytes = get(c.sourceFolder, c.source);
        const std::string listed = listing(c.folder);

        const maps::Result asked = c.run(Replace::Ask);
        EXPECT_EQ(asked.status, Status::TargetExists) << c.what;
        EXPECT_EQ(asked.file, maps::fullPath(c.folder, c.existing)) << c.what;
        EXPECT_EQ(asked.replaceQuestion(), c.existing + " already exists. Replace it?");
        EXPECT_EQ(get(c.folder, c.existing), before) << c.what;
        EXPECT_EQ(listing(c.folder), listed) << c.what << ": nothing changes";

        ASSERT_TRUE(c.run(Replace::Yes)) << c.what;
        EXPECT_EQ(get(c.folder, c.existing), bytes) << c.what;
    }
    EXPECT_FALSE(has(scenarios, "Alpha.scn"));
    EXPECT_FALSE(has(saved, "One.ees"));
    EXPECT_FALSE(has(work, "Quick.bak"));
    EXPECT_TRUE(has(work, maps::kWorkingCopy)); // generating keeps the working copy
}

TEST_F(MapFiles, TypedNamesNeverLeaveTheirFolder) {
    put(work, maps::kWorkingCopy, "names");
    put(work, "Quick.bak", "quick");
    put(scenarios, "Alpha.scn", "alpha");
    struct Case {
        const char* what;
        std::function<maps::Result()> run;
    };
    const Case cases[] = {
        {"save to play ../../Escaped",
         [&] { return maps::saveToPlay(work, saved, "../../Escaped"); }},
        {"save to play ..\\Escaped", [&] { return maps::saveToPlay(work, saved, "..\\Escaped"); }},
        {"rename ../Moved",
         [&] { return maps::renameMap(work, "Quick.bak", "../Moved", ".bak", Replace::Yes); }},
        {"rename scenario ../x",
         [&] { return maps::renameMap(scenarios, "Alpha.scn", "../x", ".scn", Replace::Yes); }},
        {"generate ../Escaped",
         [&] { return maps::generateMap(work, scenarios, "../Escaped", Replace::Yes); }},
        {"generate empty", [&] { return maps::generateMap(work, scenarios, "", Replace::Yes); }},
        {"generate CON", [&] { return maps::generateMap(work, scenarios, "CON", Replace::Yes); }},
        {"save to play a:b", [&] { return maps::saveToPlay(work, saved, "a:b"); }},
    };
    const std::string rootListing = listing(host::utf8FromPath(root));
    for (const Case& c : cases) {
        const maps::Result result = c.run();
        EXPECT_EQ(result.status, Status::NameRefused) << c.what;
        EXPECT_NE(result.rule, maps::NameRule::Ok) << c.what;
        EXPECT_FALSE(result.describe().empty()) << c.what;
    }
    EXPECT_EQ(listing(host::utf8FromPath(root)), rootListing);
    EXPECT_EQ(listing(work), "Quick.bak tempnames.ini");
    EXPECT_EQ(listing(saved), "");
    EXPECT_EQ(listing(scenarios), "Alpha.scn");
}

TEST_F(MapFiles, TheWorkingCopyGenerateAndSaveToPlay) {
    EXPECT_EQ(maps::seedFileName("2", "0"), "Dunmarrow2PM0.ini");
    EXPECT_EQ(maps::seedFileName("2.0", "15"), "Dunmarrow2.0PM15.ini");
    put(work, "Dunmarrow2PM0.ini", "seed Player 1 Player 2");
    put(work, maps::kWorkingCopy, "an older run");
    ASSERT_TRUE(maps::makeWorkingCopy(work, "Dunmarrow2PM0.ini"));
    EXPECT_EQ(get(work, maps::kWorkingCopy), "seed Player 1 Player 2");
    EXPECT_FALSE(maps::makeWorkingCopy(work, "Dunmarrow9PM0.ini"));
    EXPECT_EQ(get(work, maps::kWorkingCopy), "seed Player 1 Player 2");

    ASSERT_TRUE(maps::generateMap(work, scenarios, "Arena", Replace::Ask));
    EXPECT_EQ(get(scenarios, "Arena.scn"), "seed Player 1 Player 2");
    put(saved, "Arena.ees", "yesterday's names");
    ASSERT_TRUE(maps::saveToPlay(work, saved, "Arena")); // Save to Play replaces
    EXPECT_EQ(get(saved, "Arena.ees"), "seed Player 1 Player 2");
}

TEST_F(MapFiles, QuickNameSaveAndPremadePlacement) {
    put(scenarios, "a.scn.scn", "double");
    ASSERT_TRUE(maps::saveAsQuickNameMap(scenarios, "a.scn.scn", work));
    EXPECT_EQ(get(work, "a.bak"), "double");

    put(work, "4PGVa.ini", "apex map");
    const auto* apex = premade::findByEntry("4 Player Geovale Apex");
    ASSERT_NE(apex, nullptr);
    ASSERT_TRUE(maps::placePremade(work, *apex, scenarios, ".scn"));
    ASSERT_TRUE(maps::placePremade(work, *apex, saved, ".ees"));
    EXPECT_EQ(get(scenarios, "4P_Geovale_Ax.scn"), "apex map");
    EXPECT_EQ(get(saved, "4P_Geovale_Ax.ees"), "apex map");
    EXPECT_FALSE(maps::placePremade(work, *apex, "", ".ees"));
}

TEST_F(MapFiles, DeleteOnlyTheNamedFile) {
    put(saved, "One.ees", "1");
    put(saved, "Two.ees", "2");
    ASSERT_TRUE(maps::deleteMap(saved, "One.ees"));
    EXPECT_FALSE(has(saved, "One.ees"));
    EXPECT_TRUE(has(saved, "Two.ees"));
    EXPECT_FALSE(maps::deleteMap(saved, "One.ees"));
}

// A copy killed half-way leaves "<target>.part"; the next operation on that
// target removes it, and the start-up sweep removes every such leftover. A
// part that is still being written (another instance copying) stays.
TEST_F(MapFiles, InterruptedCopiesAreCleanedUp) {
    const auto leftover = [](const std::string& folder, const std::string& name) {
        put(folder, name, "half a m");
        fs::last_write_time(at(folder, name),
                            fs::file_time_type::clock::now() - std::chrono::hours(1));
    };
    put(work, maps::kWorkingCopy, "complete map");
    leftover(scenarios, "Arena.scn.part");
    leftover(scenarios, "Arena.scn.part2");
    leftover(scenarios, "Arena.scn.party"); // someone's own file
    put(scenarios, "Arena.scn.part3", "being written right now");
    ASSERT_TRUE(maps::generateMap(work, scenarios, "Arena", Replace::Ask));
    EXPECT_EQ(get(scenarios, "Arena.scn"), "complete map");
    EXPECT_EQ(listing(scenarios), "Arena.scn Arena.scn.part3 Arena.scn.party");

    leftover(saved, "One.ees.part");
    leftover(saved, "notes.txt.part"); // not a map's
    put(saved, "Two.ees.part", "being written right now");
    leftover(work, "Two.bak.part1");
    leftover(work, "Vostrel1.ini.part");
    EXPECT_EQ(maps::sweepInterruptedCopies(saved), 1);
    EXPECT_EQ(maps::sweepInterruptedCopies(work), 2);
    EXPECT_EQ(maps::sweepInterruptedCopies(""), 0);
    EXPECT_EQ(listing(saved), "Two.ees.part notes.txt.part");
    EXPECT_EQ(listing(work), "tempnames.ini");
}

TEST_F(MapFiles, ReadsBothFolderSettings) {
    put(work, "Vostrel1.ini", "D:\\Maps\\Scenarios\r\n");
    const maps::FolderSettings settings = maps::readFolderSettings(work);
    EXPECT_EQ(settings.scenarios, std::optional<std::string>("D:\\Maps\\Scenarios"));
    EXPECT_EQ(settings.savedGames, std::nullopt);
}
