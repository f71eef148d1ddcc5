// The map-file core's operations against real files: copies between the
// folders, rename and delete, generate and Save to Play, premade placement,
// replace-or-ask, path escapes and what interrupted copies leave behind.

#include "core/mapfiles.h"

#include "maps_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#ifdef _WIN32
#include <process.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace seedwright;
using maps::Replace;
using maps::Status;
namespace fs = std::filesystem;

// Fixture for the tests below. MapsTree supplies the work, scenarios and saved folders under root
// and the put, get, has, at and listing helpers; this class adds the one step they lack, a working
// copy together with its mark. Generate and Save to Play take that mark as their last argument, so
// a test that expects them to succeed calls putWorkingCopy or makeWorkingCopy first.
class MapFiles : public testsupport::MapsTree {
  protected:
    // Puts `bytes` as the working copy and remembers it, as the window's own
    // step that made it does.
    maps::WorkingCopyMark putWorkingCopy(const std::string& bytes) {
        // The file must be on disk first, because the mark is taken from the path and not from
        // `bytes`.
        put(work, maps::kWorkingCopy, bytes);
        maps::WorkingCopyMark mark;
        // EXPECT and not ASSERT: a gtest ASSERT returns without a value, which does not compile in
        // a function that returns a mark.
        EXPECT_TRUE(mark.take(maps::workingCopyPath(work)));
        return mark;
    }
};

namespace {
// The id that part files carry in their names. The casts give one type on every platform, so
// std::to_string prints it the same way.
unsigned long thisProcess() {
#ifdef _WIN32
    return static_cast<unsigned long>(_getpid());
#else
    return static_cast<unsigned long>(::getpid());
#endif
}
} // namespace

// The bytes must arrive unchanged in both directions, and a folder that already ends in a
// separator must lead to the same place as one that does not.
TEST_F(MapFiles, CopyBetweenFoldersAlsoThroughATrailingSeparator) {
    // The length is spelled out because the bytes hold zeros: built from the bare literal, the
    // string would stop after 4 characters. The 16 are 4 + 1 + 1 + 8 + 1 from the literal plus its
    // own closing zero.
    const std::string map("DMAP\0\x80Player 1\0", 16);
    put(scenarios, "Arena.scn", map);
    ASSERT_TRUE(maps::copyMap(scenarios, "Arena.scn", saved, "Arena.ees", Replace::Ask));
    EXPECT_EQ(get(saved, "Arena.ees"), map);
    const std::string withSeparator = scenarios + host::pathSeparator();
    // Copied back under a new name, so the check reads a file this call made and not the Arena.scn
    // put there at the start.
    ASSERT_TRUE(maps::copyMap(saved, "Arena.ees", withSeparator, "Back.scn", Replace::Ask));
    EXPECT_EQ(get(scenarios, "Back.scn"), map);
}

TEST_F(MapFiles, AFailureNamesTheFileAndTheReason) {
    // Yes is passed so that no question can come first; the missing source is then the only thing
    // left to report.
    const maps::Result missing =
        maps::copyMap(scenarios, "Gone.scn", saved, "Gone.ees", Replace::Yes);
    EXPECT_EQ(missing.status, Status::Failed);
    EXPECT_EQ(missing.describe(), maps::fullPath(scenarios, "Gone.scn") + ": it does not exist");
    // A failed copy must not leave an empty or partial target that looks like a saved game.
    EXPECT_FALSE(has(saved, "Gone.ees"));

    // Arena.scn is not created in this test either, yet the missing folder is what gets reported.
    // Without a folder there is no full path to show, so the message starts with the bare file
    // name.
    const maps::Result noFolder =
        maps::copyMap(scenarios, "Arena.scn", "", "Arena.ees", Replace::Yes);
    EXPECT_EQ(noFolder.describe(), "Arena.ees: no folder is set");
}

// An empty folder joined to a name with a separator would give a path at the root of the drive.
// Each operation therefore has to fail on the empty folder, even with Yes as the answer.
TEST_F(MapFiles, AnEmptyFolderSettingNeverMeansTheDriveRoot) {
    // The source exists, so the first copy below can't fail merely for want of a file.
    put(scenarios, "Arena.scn", "x");
    EXPECT_FALSE(maps::copyMap(scenarios, "Arena.scn", "", "Arena.ees", Replace::Yes));
    EXPECT_FALSE(maps::copyMap("", "Arena.scn", saved, "Arena.ees", Replace::Yes));
    EXPECT_FALSE(maps::renameMap("", "Arena.scn", "B", ".scn", Replace::Yes));
    EXPECT_FALSE(maps::deleteMap("", "Arena.scn"));
    EXPECT_FALSE(maps::generateMap(work, "", "Rootless", Replace::Yes, {}));
    EXPECT_FALSE(maps::saveToPlay(work, "", "Rootless", Replace::Yes, {}));
    // No name at all names the folder itself, which is never copied or deleted.
    EXPECT_FALSE(maps::copyMap(scenarios, "", saved, "", Replace::Yes));
    EXPECT_FALSE(maps::deleteMap(scenarios, ""));
    // The empty names above lead to the folder itself, so it must still stand after the attempted
    // delete.
    EXPECT_TRUE(fs::is_directory(root / "Scenarios"));
}

// The old name comes with its extension, the new one without it: "Beta" and ".scn" are joined to
// Beta.scn.
TEST_F(MapFiles, RenameMovesTheFileUnderTheTypedNameAndExtension) {
    put(scenarios, "Alpha.scn", "alpha bytes");
    ASSERT_TRUE(maps::renameMap(scenarios, "Alpha.scn", "Beta", ".scn", Replace::Ask));
    EXPECT_FALSE(has(scenarios, "Alpha.scn"));
    EXPECT_EQ(get(scenarios, "Beta.scn"), "alpha bytes");
    // The answer is taken as typed: "Gamma.scn" gives Gamma.scn.scn.
    ASSERT_TRUE(maps::renameMap(scenarios, "Beta.scn", "Gamma.scn", ".scn", Replace::Ask));
    EXPECT_EQ(get(scenarios, "Gamma.scn.scn"), "alpha bytes");
}

// Source and target are the same file here, "Alpha" + ".scn" being Alpha.scn again. A rename that
// cleared the target first would destroy the only copy.
TEST_F(MapFiles, RenameOntoItselfKeepsTheFile) {
    put(scenarios, "Alpha.scn", "alpha bytes");
    for (const Replace replace : {Replace::Ask, Replace::Yes}) {
        const maps::Result result =
            maps::renameMap(scenarios, "Alpha.scn", "Alpha", ".scn", replace);
        // Failed and not TargetExists, also for Ask: the player is not asked about replacing a
        // file with itself.
        EXPECT_EQ(result.status, Status::Failed);
        EXPECT_EQ(get(scenarios, "Alpha.scn"), "alpha bytes");
    }
}

// Every operation that writes a map, a saved game or a Quick Name map: onto
// another existing file it asks (TargetExists, nothing touched) unless told
// to replace.
TEST_F(MapFiles, EveryWriteOfAPlayersFileAsksBeforeReplacing) {
    // One row per operation. The answer is a parameter of `run`, so the loop can make the same
    // call twice, first with Ask and then with Yes.
    struct Case {
        const char* what;
        std::string folder;
        std::string existing; // the file that is in the way
        std::function<maps::Result(Replace)> run;
        std::string source; // the file whose bytes end up there
        std::string sourceFolder;
    };
    // Generate and Save to Play share this mark and this working copy; both read the copy and
    // leave it in place.
    const maps::WorkingCopyMark mark = putWorkingCopy("fresh seed");
    put(scenarios, "Arena.scn", "finished map");
    put(scenarios, "Alpha.scn", "alpha scenario");
    put(scenarios, "Beta.scn", "beta scenario");
    put(saved, "One.ees", "one saved");
    put(saved, "Two.ees", "two saved");
    put(work, "Quick.bak", "quick map");
    put(work, "Other.bak", "other quick map");
    put(scenarios, "Lake.scn", "lake scenario");
    put(saved, "Lake.ees", "lake saved game");
    put(saved, "Hill.ees", "hill saved game");
    put(scenarios, "Hill.scn", "hill scenario, edited");
    put(saved, "Evening.ees", "last week's names");
    put(work, "Lake.bak", "older quick name map");
    put(work, "4PGVa.ini", "apex map");
    put(scenarios, "4P_Geovale_Ax.scn", "the player's own edit of the apex map");
    put(work, "3PGVa.ini", "three-player map");
    put(saved, "3P_Geovale_Ax.ees", "the player's own 3P saved game");
    const auto* apex = premade::findByEntry("4 Player Geovale Apex");
    const auto* three = premade::findByEntry("3 Player Geovale");
    // Both pointers are dereferenced inside the lambdas below, so the test has to stop here if
    // either entry is not found.
    ASSERT_TRUE(apex && three);
    // The rows run in order on the same folders. No row's target is another row's source, so an
    // earlier replacement can't change what a later row expects; keep it so when adding one.
    // Lake.scn serves two rows, but only as a source that is copied.
    const Case cases[] = {
        {"generate", scenarios, "Arena.scn",
         [&](Replace r) { return maps::generateMap(work, scenarios, "Arena", r, mark); },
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
        {"save as multiplayer map", saved, "Lake.ees",
         [&](Replace r) { return maps::copyMap(scenarios, "Lake.scn", saved, "Lake.ees", r); },
         "Lake.scn", scenarios},
        {"copy to the editor's folder", scenarios, "Hill.scn",
         [&](Replace r) { return maps::copyMap(saved, "Hill.ees", scenarios, "Hill.scn", r); },
         "Hill.ees", saved},
        {"save to play", saved, "Evening.ees",
         [&](Replace r) { return maps::saveToPlay(work, saved, "Evening", r, mark); },
         maps::kWorkingCopy, work},
        {"keep as Quick Name map", work, "Lake.bak",
         [&](Replace r) { return maps::saveAsQuickNameMap(scenarios, "Lake.scn", work, r); },
         "Lake.scn", scenarios},
        {"premade, editable", scenarios, "4P_Geovale_Ax.scn",
         [&](Replace r) { return maps::placePremade(work, *apex, scenarios, ".scn", r); },
         "4PGVa.ini", work},
        {"premade, playable", saved, "3P_Geovale_Ax.ees",
         [&](Replace r) { return maps::placePremade(work, *three, saved, ".ees", r); }, "3PGVa.ini",
         work},
    };
    for (const Case& c : cases) {
        const std::string before = get(c.folder, c.existing);
        // Read before anything runs, because a rename takes its source away: after the Yes,
        // Alpha.scn is no longer there to compare with.
        const std::string bytes = get(c.sourceFolder, c.source);
        // Taken anew for each row, since the rows before it may have renamed files in the same
        // folder.
        const std::string listed = listing(c.folder);

        const maps::Result asked = c.run(Replace::Ask);
        EXPECT_EQ(asked.status, Status::TargetExists) << c.what;
        // The result carries the full path of the file in the way, while the question put to the
        // player shows only its name.
        EXPECT_EQ(asked.file, maps::fullPath(c.folder, c.existing)) << c.what;
        EXPECT_EQ(asked.replaceQuestion(), c.existing + " already exists. Replace it?");
        EXPECT_EQ(get(c.folder, c.existing), before) << c.what;
        // Comparing the whole listing also catches a part file left behind, which the comparison
        // of bytes above would miss.
        EXPECT_EQ(listing(c.folder), listed) << c.what << ": nothing changes";

        // Yes is a complete new call and not the continuation of the first one, so the operation
        // checks everything again.
        ASSERT_TRUE(c.run(Replace::Yes)) << c.what;
        EXPECT_EQ(get(c.folder, c.existing), bytes) << c.what;
    }
    // Renames take the source away, in all three folders; the copies leave theirs.
    EXPECT_FALSE(has(scenarios, "Alpha.scn"));
    EXPECT_FALSE(has(saved, "One.ees"));
    EXPECT_FALSE(has(work, "Quick.bak"));
    EXPECT_TRUE(has(work, maps::kWorkingCopy)); // generating keeps the working copy
}

// A target that can never be replaced is refused with its reason before any
// question, and a Yes does not override it: the player makes the file
// writable first.
TEST_F(MapFiles, FoldersAndReadOnlyFilesAreNeverReplaced) {
    const maps::WorkingCopyMark mark = putWorkingCopy("fresh names");
    put(scenarios, "Lake.scn", "lake scenario");
    put(saved, "Kept.ees", "a saved game the player locked");
    // Only the write bits are removed, for owner, group and others alike, so the file stays
    // readable for the comparison at the end.
    fs::permissions(at(saved, "Kept.ees"),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // These folders bear a map's complete name, extension included, so they sit exactly where the
    // files would go.
    fs::create_directories(at(saved, "Lake.ees"));
    fs::create_directories(at(scenarios, "Arena.scn"));
    struct Case {
        const char* what;
        std::function<maps::Result(Replace)> run;
        // Full path of the target, which the description must start with, followed by a colon and
        // the reason.
        std::string target;
        const char* reason;
    };
    const Case cases[] = {
        {"save to play over a read-only saved game",
         [&](Replace r) { return maps::saveToPlay(work, saved, "Kept", r, mark); },
         maps::fullPath(saved, "Kept.ees"), "it is read-only"},
        {"save as multiplayer map onto a folder",
         [&](Replace r) { return maps::copyMap(scenarios, "Lake.scn", saved, "Lake.ees", r); },
         maps::fullPath(saved, "Lake.ees"), "it is a folder"},
        {"generate onto a folder",
         [&](Replace r) { return maps::generateMap(work, scenarios, "Arena", r, mark); },
         maps::fullPath(scenarios, "Arena.scn"), "it is a folder"},
    };
    for (const Case& c : cases) {
        // The same refusal is expected for both answers. Failed in place of TargetExists on Ask
        // shows that the player is not asked something a Yes could not carry out.
        for (const Replace replace : {Replace::Ask, Replace::Yes}) {
            const maps::Result result = c.run(replace);
            EXPECT_EQ(result.status, Status::Failed) << c.what;
            EXPECT_EQ(result.describe(), c.target + ": " + c.reason) << c.what;
        }
    }
    EXPECT_EQ(get(saved, "Kept.ees"), "a saved game the player locked");
    EXPECT_TRUE(fs::is_directory(at(saved, "Lake.ees")));
    // Some copy calls put the file inside a folder given as the target; an empty folder shows that
    // did not happen.
    EXPECT_TRUE(fs::is_empty(at(saved, "Lake.ees")));
    // Exactly the two entries from the setup, so the refused attempts left no part file either.
    EXPECT_EQ(listing(saved), "Kept.ees Lake.ees");
}

// Names are used exactly as typed: the file written is the one the name
// policy checked, leading spaces and all.
TEST_F(MapFiles, TypedNamesAreUsedExactlyAsTheChecksSawThem) {
    const maps::WorkingCopyMark mark = putWorkingCopy("names");
    // The names without spaces are taken on purpose. If the leading spaces were trimmed, the Ask
    // calls below would meet these files and return TargetExists.
    put(scenarios, "Arena.scn", "the player's Arena");
    put(saved, "Arena.ees", "the player's saved Arena");
    ASSERT_TRUE(maps::generateMap(work, scenarios, " Arena", Replace::Ask, mark));
    ASSERT_TRUE(maps::saveToPlay(work, saved, "  Arena", Replace::Ask, mark));
    EXPECT_EQ(get(scenarios, " Arena.scn"), "names");
    EXPECT_EQ(get(saved, "  Arena.ees"), "names");
    EXPECT_EQ(get(scenarios, "Arena.scn"), "the player's Arena");
    EXPECT_EQ(get(saved, "Arena.ees"), "the player's saved Arena");
    // A trailing space is refused, never dropped.
    EXPECT_EQ(maps::saveToPlay(work, saved, "Arena ", Replace::Yes, mark).status,
              Status::NameRefused);
    // Had the trailing space been dropped, the Yes above would have overwritten this file.
    EXPECT_EQ(get(saved, "Arena.ees"), "the player's saved Arena");
}

#ifndef _WIN32
// A target that is a symbolic link is written through: the link stays a
// link, the file it leads to gets the map (after the question, as for any
// existing file). A pipe is never replaced by a regular file.
TEST_F(MapFiles, ALinkIsWrittenThroughAndAPipeIsRefused) {
    const maps::WorkingCopyMark mark = putWorkingCopy("tonight's names");
    // The link leads out of the saved games folder, so a write through it and a replacement of the
    // link itself show up in different places.
    fs::create_directories(root / "elsewhere");
    put(host::utf8FromPath(root / "elsewhere"), "Real.ees", "the saved game the link names");
    fs::create_symlink(root / "elsewhere" / "Real.ees", at(saved, "Linked.ees"));

    EXPECT_EQ(maps::saveToPlay(work, saved, "Linked", Replace::Ask, mark).status,
              Status::TargetExists);
    ASSERT_TRUE(maps::saveToPlay(work, saved, "Linked", Replace::Yes, mark));
    // symlink_status looks at the link itself; fs::status would follow it and report the regular
    // file behind it.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(at(saved, "Linked.ees"))));
    EXPECT_EQ(get(host::utf8FromPath(root / "elsewhere"), "Real.ees"), "tonight's names");
    // Neither the folder the link leads to nor the one that holds the link may keep a part file.
    EXPECT_EQ(listing(host::utf8FromPath(root / "elsewhere")), "Real.ees");
    EXPECT_EQ(listing(saved), "Linked.ees");

    // Opening a pipe for writing can block until something reads from it, so the refusal has to
    // come from its file type, before any attempt to open it.
    ASSERT_EQ(::mkfifo(at(saved, "Pipe.ees").c_str(), 0644), 0);
    for (const Replace replace : {Replace::Ask, Replace::Yes}) {
        const maps::Result result = maps::saveToPlay(work, saved, "Pipe", replace, mark);
        EXPECT_EQ(result.status, Status::Failed);
        EXPECT_EQ(result.reason, "it is not a regular file");
    }
    // Still a pipe after the Yes, so it was not swapped for a regular file.
    EXPECT_EQ(fs::symlink_status(at(saved, "Pipe.ees")).type(), fs::file_type::fifo);
}
#endif

TEST_F(MapFiles, TypedNamesNeverLeaveTheirFolder) {
    const maps::WorkingCopyMark mark = putWorkingCopy("names");
    put(work, "Quick.bak", "quick");
    put(scenarios, "Alpha.scn", "alpha");
    // `run` takes no answer here: each row passes Yes, which shows that permission to replace does
    // not get a name past the name policy.
    struct Case {
        const char* what;
        std::function<maps::Result()> run;
    };
    // Both kinds of slash are tried on every platform, although a backslash is an ordinary
    // character in a file name outside Windows. CON is a device name on Windows, and the colon has
    // a meaning of its own in Windows paths.
    const Case cases[] = {
        {"save to play ../../Escaped",
         [&] { return maps::saveToPlay(work, saved, "../../Escaped", Replace::Yes, mark); }},
        {"save to play ..\\Escaped",
         [&] { return maps::saveToPlay(work, saved, "..\\Escaped", Replace::Yes, mark); }},
        {"rename ../Moved",
         [&] { return maps::renameMap(work, "Quick.bak", "../Moved", ".bak", Replace::Yes); }},
        {"rename scenario ../x",
         [&] { return maps::renameMap(scenarios, "Alpha.scn", "../x", ".scn", Replace::Yes); }},
        {"generate ../Escaped",
         [&] { return maps::generateMap(work, scenarios, "../Escaped", Replace::Yes, mark); }},
        {"generate empty",
         [&] { return maps::generateMap(work, scenarios, "", Replace::Yes, mark); }},
        {"generate CON",
         [&] { return maps::generateMap(work, scenarios, "CON", Replace::Yes, mark); }},
        {"save to play a:b",
         [&] { return maps::saveToPlay(work, saved, "a:b", Replace::Yes, mark); }},
    };
    // Recorded after the setup and before the first attempt, because a name with one step up, such
    // as ../Escaped, would land beside the folders in root.
    const std::string rootListing = listing(host::utf8FromPath(root));
    for (const Case& c : cases) {
        const maps::Result result = c.run();
        EXPECT_EQ(result.status, Status::NameRefused) << c.what;
        // A refusal names the rule that was broken, and its description is not empty, so there is
        // something to tell the player.
        EXPECT_NE(result.rule, maps::NameRule::Ok) << c.what;
        EXPECT_FALSE(result.describe().empty()) << c.what;
    }
    EXPECT_EQ(listing(host::utf8FromPath(root)), rootListing);
    // Quick.bak is still under its old name, so the refused rename did not get as far as moving
    // it.
    EXPECT_EQ(listing(work), "Quick.bak tempnames.ini");
    EXPECT_EQ(listing(saved), "");
    EXPECT_EQ(listing(scenarios), "Alpha.scn");
}

TEST_F(MapFiles, TheWorkingCopyGenerateAndSaveToPlay) {
    // Both counts go into the name as text, exactly as given: "2.0" stays "2.0" and is not turned
    // into the number 2.
    EXPECT_EQ(maps::seedFileName("2", "0"), "Dunmarrow2PM0.ini");
    EXPECT_EQ(maps::seedFileName("2.0", "15"), "Dunmarrow2.0PM15.ini");
    put(work, "Dunmarrow2PM0.ini", "seed Player 1 Player 2");
    // A working copy from an earlier run is overwritten without a question; makeWorkingCopy has no
    // Replace parameter.
    put(work, maps::kWorkingCopy, "an older run");
    maps::WorkingCopyMark mark;
    ASSERT_TRUE(maps::makeWorkingCopy(work, "Dunmarrow2PM0.ini", mark));
    EXPECT_TRUE(mark.isSet());
    EXPECT_EQ(get(work, maps::kWorkingCopy), "seed Player 1 Player 2");
    // A copy that fails remembers nothing: its window cannot vouch for the
    // working copy any more.
    maps::WorkingCopyMark missing = mark;
    EXPECT_FALSE(maps::makeWorkingCopy(work, "Dunmarrow9PM0.ini", missing));
    EXPECT_FALSE(missing.isSet());
    // The failure clears only the mark passed in. The working copy from the successful call keeps
    // its bytes, and `mark` still serves for the two calls that follow.
    EXPECT_EQ(get(work, maps::kWorkingCopy), "seed Player 1 Player 2");

    ASSERT_TRUE(maps::generateMap(work, scenarios, "Arena", Replace::Ask, mark));
    EXPECT_EQ(get(scenarios, "Arena.scn"), "seed Player 1 Player 2");
    // One working copy and one mark serve both: generating first does not use them up.
    ASSERT_TRUE(maps::saveToPlay(work, saved, "Arena", Replace::Ask, mark));
    EXPECT_EQ(get(saved, "Arena.ees"), "seed Player 1 Player 2");
}

TEST_F(MapFiles, QuickNameSaveAndPremadePlacement) {
    put(scenarios, "a.scn.scn", "double");
    // Both extensions go: a.scn.scn becomes a.bak, where removing just one would give a.scn.bak.
    ASSERT_TRUE(maps::saveAsQuickNameMap(scenarios, "a.scn.scn", work, Replace::Ask));
    EXPECT_EQ(get(work, "a.bak"), "double");

    put(work, "4PGVa.ini", "apex map");
    const auto* apex = premade::findByEntry("4 Player Geovale Apex");
    ASSERT_NE(apex, nullptr);
    // The entry determines both names: 4PGVa.ini is read from the working folder and written as
    // 4P_Geovale_Ax plus the extension passed in. Only that extension and the folder differ
    // between an editable and a playable copy.
    ASSERT_TRUE(maps::placePremade(work, *apex, scenarios, ".scn", Replace::Ask));
    ASSERT_TRUE(maps::placePremade(work, *apex, saved, ".ees", Replace::Ask));
    EXPECT_EQ(get(scenarios, "4P_Geovale_Ax.scn"), "apex map");
    EXPECT_EQ(get(saved, "4P_Geovale_Ax.ees"), "apex map");
    EXPECT_FALSE(maps::placePremade(work, *apex, "", ".ees", Replace::Yes));
}

TEST_F(MapFiles, DeleteOnlyTheNamedFile) {
    put(saved, "One.ees", "1");
    put(saved, "Two.ees", "2");
    ASSERT_TRUE(maps::deleteMap(saved, "One.ees"));
    EXPECT_FALSE(has(saved, "One.ees"));
    EXPECT_TRUE(has(saved, "Two.ees"));
    // A second delete of the same file fails, so a file that is already gone is not reported as
    // deleted.
    EXPECT_FALSE(maps::deleteMap(saved, "One.ees"));
}

// A copy killed half-way leaves its part file "<target>.<pid>.seedwright-part";
// the next operation on that target removes it, and the start-up sweep
// removes every such leftover, but only the program's own of a process that
// is gone and that nothing has written to for half a minute. Files that
// other programs name like parts ("Shared_Map.scn.part", a download in
// progress; "Campaign.ees.part2"), the Name Editor's copies ("NAME.PID.tmp",
// no marker) and the part of a run still going all stay.
TEST_F(MapFiles, InterruptedCopiesAreCleanedUp) {
    // No process has this id (it is above the largest a system gives out).
    const std::string gone = "2147483646";
    // This test's own id stands for a run that is still going, since its process surely exists.
    const std::string running = std::to_string(thisProcess());
    const auto part = [](const std::string& target, const std::string& pid) {
        return target + "." + pid + ".seedwright-part";
    };
    // Backdates the file by an hour, well past the half minute of rest a part needs before it may
    // be removed. A plain put() leaves the present time, and the file then counts as still being
    // written.
    const auto leftover = [](const std::string& folder, const std::string& name) {
        put(folder, name, "half a m");
        fs::last_write_time(at(folder, name),
                            fs::file_time_type::clock::now() - std::chrono::hours(1));
    };
    // Builds the form listing() returns, sorted names joined by single spaces. The names come by
    // value, so sorting leaves the caller's list alone.
    const auto listed = [](std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        std::string out;
        for (const auto& n : names)
            out += (out.empty() ? "" : " ") + n;
        return out;
    };
    const maps::WorkingCopyMark mark = putWorkingCopy("complete map");
    leftover(scenarios, part("Arena.scn", gone));
    // A part may carry a number after the process id; this form has to be recognised as well.
    leftover(scenarios, "Arena.scn." + gone + "-2.seedwright-part");
    leftover(scenarios, "Arena.scn.part");
    leftover(scenarios, "Arena.scn.part2");
    leftover(scenarios, "Arena.scn.party");
    // Old enough to go, but its process is running, so it stays.
    leftover(scenarios, part("Arena.scn", running));
    // The opposite case: the process is gone, but the file was written just now, so it stays too.
    put(scenarios, "Arena.scn." + gone + "-3.seedwright-part", "written a moment ago");
    leftover(scenarios, part("Hill.scn", gone));
    leftover(scenarios, "Shared_Map.scn.part");
    // Ask is enough because Arena.scn itself is absent: leftovers beside it do not count as an
    // existing target.
    ASSERT_TRUE(maps::generateMap(work, scenarios, "Arena", Replace::Ask, mark));
    EXPECT_EQ(get(scenarios, "Arena.scn"), "complete map");
    // What neither the next operation nor the sweep may remove: three look-alikes of Arena's
    // parts, one part of a running process, one that is too fresh and another program's file.
    const std::vector<std::string> kept{"Arena.scn.part",
                                        "Arena.scn.part2",
                                        "Arena.scn.party",
                                        part("Arena.scn", running),
                                        "Arena.scn." + gone + "-3.seedwright-part",
                                        "Shared_Map.scn.part"};
    std::vector<std::string> scenariosNow = kept;
    // Hill's part is old and its process is gone, but generating Arena leaves it for the sweep
    // because it belongs to another target.
    scenariosNow.insert(scenariosNow.end(), {"Arena.scn", part("Hill.scn", gone)});
    EXPECT_EQ(listing(scenarios), listed(scenariosNow)) << "only Arena's own parts went";

    leftover(saved, part("One.ees", gone));
    leftover(saved, part("notes.txt", gone)); // the marker is the program's, whatever the file
    leftover(saved, "Campaign.ees.part2");
    leftover(saved, "Lake.ees.part");
    leftover(work, part("Two.bak", gone));
    leftover(work, part("Vostrel1.ini", gone));
    leftover(work, "map.scn." + gone + ".tmp");
    // The return value is the number of files removed. Here only Hill's part is left to take;
    // Arena's two went with the generate call above.
    EXPECT_EQ(maps::sweepInterruptedCopies(scenarios), 1);
    EXPECT_EQ(maps::sweepInterruptedCopies(saved), 2);
    EXPECT_EQ(maps::sweepInterruptedCopies(work), 2);
    // An empty setting sweeps nothing, in line with the other operations, which don't take it for
    // the drive root.
    EXPECT_EQ(maps::sweepInterruptedCopies(""), 0);
    std::vector<std::string> afterSweep = kept;
    afterSweep.push_back("Arena.scn");
    EXPECT_EQ(listing(scenarios), listed(afterSweep));
    EXPECT_EQ(listing(saved), "Campaign.ees.part2 Lake.ees.part");
    EXPECT_EQ(listing(work), listed({"map.scn." + gone + ".tmp", "tempnames.ini"}));
}

// The line ending is not part of the path, and a settings file that is absent reads as nullopt and
// not as an empty folder name.
TEST_F(MapFiles, ReadsBothFolderSettings) {
    put(work, "Vostrel1.ini", "D:\\Maps\\Scenarios\r\n");
    const maps::FolderSettings settings = maps::readFolderSettings(work);
    EXPECT_EQ(settings.scenarios, std::optional<std::string>("D:\\Maps\\Scenarios"));
    EXPECT_EQ(settings.savedGames, std::nullopt);
}
