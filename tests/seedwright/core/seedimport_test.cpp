// Seed maps and premade data imported into the working folder: counts told
// from the bytes, names the generator expects, nothing else touched.

#include "core/seedimport.h"

#include "core/demodata.h"
#include "maps_fixture.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace seedwright;
using namespace seedwright::seeds;

namespace {

// The default names a test map holds: "P1" is "Player 1", "C5" is "CPUpla 5".
quickname::DefaultNamesFound names(std::initializer_list<const char*> which) {
    quickname::DefaultNamesFound found;
    for (const char* n : which) {
        // The digit is the index itself: "C5" gives '5' - '0' = 5, so slots count from 1 and a
        // name here has a single digit.
        const auto slot = static_cast<std::size_t>(n[1] - '0');
        (n[0] == 'P' ? found.human : found.computer)[slot] = true;
    }
    return found;
}

// A map's bytes: filler around each default name.
std::string mapWith(std::initializer_list<const char*> which, const std::string& filler = "x") {
    // The filler also sets maps apart: two maps with the same names but different fillers have the
    // same counts and different bytes.
    std::string bytes = "\x01\x02" + filler;
    for (const char* n : which)
        bytes += std::string(n[0] == 'P' ? "Player " : "CPUpla ") + n[1] + "\xfe\xfd" + filler;
    return bytes;
}

} // namespace

TEST(SlotCounts, AreToldFromTheDefaultNamesAndOnlyTheNameSettlesWhatTheyLeaveOpen) {
    // An empty `counts` means the map must be refused; only then is `reasonPart` looked at.
    struct Case {
        quickname::DefaultNamesFound found;
        const char* fileName;
        std::optional<SlotCounts> counts;
        const char* reasonPart; // a piece of the reason when refused
    };
    // Humans fill the slots from 1 without a gap and computers follow directly: P1 to P4 with C5
    // and C6 give 4 and 2. Once slot 8 is a computer, more may exist without a name, up to 16
    // players in all. P1 to P3 with C4 to C8 name 5 computers, and 16 - 3 = 13, hence "5 to 13". A
    // file name settles this only if its human count matches and its computer count lies in that
    // range: 3PM9 does, 3PM2 and 4PM9 do not.
    const Case cases[] = {
        {names({"P1", "P2"}), "arena.scn", SlotCounts{2, 0}, ""},
        {names({"P1", "P2", "P3", "P4", "C5", "C6"}), "x.ini", SlotCounts{4, 2}, ""},
        {names({"P1", "P2", "C3", "C4", "C5", "C6", "C7"}), "x.ini", SlotCounts{2, 5}, ""},
        // The bytes are clear: a name saying otherwise does not count.
        {names({"P1", "P2"}), "Dunmarrow2PM5.ini", SlotCounts{2, 0}, ""},
        // Computer players up to slot 8: more of them carry no name.
        {names({"P1", "P2", "P3", "C4", "C5", "C6", "C7", "C8"}), "pack.scn", std::nullopt,
         "may have 5 to 13 of them: name it Dunmarrow3PM5.ini ... Dunmarrow3PM13.ini"},
        {names({"P1", "P2", "P3", "C4", "C5", "C6", "C7", "C8"}), "dunmarrow3pm9.INI",
         SlotCounts{3, 9}, ""},
        {names({"P1", "P2", "P3", "C4", "C5", "C6", "C7", "C8"}), "Dunmarrow3PM2.ini", std::nullopt,
         "may have 5 to 13"},
        {names({"P1", "P2", "P3", "C4", "C5", "C6", "C7", "C8"}), "Dunmarrow4PM9.ini", std::nullopt,
         "may have 5 to 13"},
        {names({"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8"}), "eight.scn", std::nullopt,
         "no slot is left to name a computer player, so it may have 0 to 8"},
        {names({"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8"}), "Dunmarrow8PM0.ini",
         SlotCounts{8, 0}, ""},
        {names({}), "notes.txt", std::nullopt, "holds none of the default player names"},
        {names({"C4"}), "notes.txt", std::nullopt, "holds none of the default player names"},
        {names({"P1"}), "solo.scn", std::nullopt, "it holds only \"Player 1\""},
        {names({"P1", "P3"}), "gap.scn", std::nullopt,
         "it holds \"Player 3\" but not \"Player 2\""},
        {names({"P2", "P3"}), "gap.scn", std::nullopt,
         "it holds \"Player 2\" but not \"Player 1\""},
        {names({"P1", "P2", "P3", "C3"}), "both.scn", std::nullopt,
         "it holds both \"Player 3\" and \"CPUpla 3\""},
        {names({"P1", "P2", "C3", "C5"}), "cpugap.scn", std::nullopt,
         "it holds \"CPUpla 5\" but not \"CPUpla 4\""},
    };
    for (const Case& c : cases) {
        const SlotReading reading = readSlotCounts(c.found, c.fileName);
        EXPECT_EQ(reading.counts, c.counts) << c.fileName << ": " << reading.reason;
        if (!c.counts) {
            // Only a piece of the reason is compared, so the wording around it can change without
            // breaking the test.
            EXPECT_NE(reading.reason.find(c.reasonPart), std::string::npos)
                << c.fileName << ": " << reading.reason;
        }
    }
}

TEST(SlotCounts, ReadTheStandInMapsBackAsTheyWereWritten) {
    // The demo's writer and the import's reader agree on every supported pair.
    for (int h = 2; h <= 8; ++h)
        for (int c = 0; c <= 16 - h; ++c) {
            // The loops cover 84 pairs: 15 computer counts for 2 humans, 14 for 3, and so on down
            // to 9 for 8 humans.
            const std::string bytes = demo::standInMap(h, c, "Blank seed map", 7u);
            const std::string name = seedFileName({h, c});
            const SlotReading named = readSlotCounts(quickname::findDefaultNames(bytes), name);
            EXPECT_EQ(named.counts, (SlotCounts{h, c})) << name << ": " << named.reason;
            // Without its name the map is still told, unless its computer
            // players reach the last slot.
            const SlotReading bare = readSlotCounts(quickname::findDefaultNames(bytes), "map.scn");
            // 3 + 4 ends in slot 7, so the bytes alone tell the counts. 3 + 5 reaches slot 8,
            // where further computers could follow unnamed, so a name that says nothing leaves the
            // map refused. 8 + 0 is refused likewise, as no slot is left to name a computer.
            if (h + c < 8) {
                EXPECT_EQ(bare.counts, (SlotCounts{h, c})) << name;
            } else {
                EXPECT_FALSE(bare.counts) << name;
            }
        }
}

using SeedImport = testsupport::MapsTree;

// One pack brings together each way a file can fare. The test plans, checks that planning only
// reads, runs the plan with Ask and then plans and runs the same pack again with Yes.
TEST_F(SeedImport, AFolderOfGoodAndBadFilesIsImportedUnderTheGeneratorsNames) {
    const std::string pack = host::utf8FromPath(root / "Map Pack");
    std::filesystem::create_directories(root / "Map Pack" / "more maps");
    const std::string arena = mapWith({"P1", "P2"}, "arena");
    const std::string four = mapWith({"P1", "P2", "P3", "P4", "C5", "C6"}, "four");
    const std::string wide = mapWith({"P1", "P2", "P3", "C4", "C5", "C6", "C7", "C8"}, "wide");
    const std::string apex = mapWith({"P1", "P2", "P3", "P4"}, "apex");
    put(pack, "arena.scn", arena);
    // Byte for byte the same as arena.scn, to be told apart from duel.scn, which has the same
    // counts but other bytes.
    put(pack, "arena copy.scn", arena);
    put(pack, "duel.scn", mapWith({"P1", "P2"}, "duel"));
    put(pack, "readme.txt", "Have fun with these maps!");
    // Only "Player 1" is left of the default names, so the counts can't be told.
    put(pack, "renamed.scn", "Aldebarn Betelgue " + mapWith({"P1"}));
    // The same bytes twice: wide.scn is refused because its name does not settle the counts, while
    // Dunmarrow3PM9.ini is accepted because its name does.
    put(pack, "wide.scn", wide);
    put(pack, "Dunmarrow3PM9.ini", wide);
    // Premade names match whatever their case, and the target gets the program's own spelling,
    // 4PGVa.ini.
    put(pack, "4pgva.INI", apex);
    // Holds the four-player map under the three-player name, so name and bytes contradict each
    // other and it must be refused.
    put(pack, "3PGVa.ini", apex);
    put(pack, ".hidden.scn", arena);
    // Lies one folder deeper, so its entry in the plan shows that subfolders are read too.
    put(host::utf8FromPath(root / "Map Pack" / "more maps"), "four.ees", four);

    // The working folder: an older, different 4+2 seed, the 2+0 seed already
    // there, and the program's own files.
    put(work, "Dunmarrow4PM2.ini", "an older seed map");
    // Has the same bytes as arena.scn, so the import has nothing to write for 2 and 0.
    put(work, "Dunmarrow2PM0.ini", arena);
    put(work, "Vostrel1.ini", "C:\\Games\\Scenarios\r\n");
    put(work, "tempnames.ini", "working copy");
    put(work, "Greyfen.bak", "quick name map");
    const std::string before = listing(work);

    ImportPlan plan = planImport({pack}, work);
    std::map<std::string, std::pair<Outcome, std::string>> byFile;
    // Keyed by the bare file name, since the full paths depend on where the test runs. The value
    // is the reason for a refused file and the target for the rest.
    for (const ImportItem& item : plan.items)
        byFile[host::utf8FromPath(host::pathFromUtf8(item.source).filename())] = {
            item.outcome, item.outcome == Outcome::Refused ? item.reason : item.target};
    // Ten entries for eleven files: .hidden.scn is passed over without even a refusal. "arena
    // copy.scn" comes before "arena.scn", as a space sorts before a dot, so the copy takes the 2
    // and 0 target and arena.scn becomes the duplicate.
    const std::map<std::string, std::pair<Outcome, std::string>> expected = {
        {"3PGVa.ini",
         {Outcome::Refused,
          "it is named like the premade map \"3 Player Geovale\" (3 human, 0 computer), but its "
          "default player names are those of a 4 human, 0 computer map"}},
        {"4pgva.INI", {Outcome::Planned, "4PGVa.ini"}},
        {"Dunmarrow3PM9.ini", {Outcome::Planned, "Dunmarrow3PM9.ini"}},
        {"arena copy.scn", {Outcome::AlreadyThere, "Dunmarrow2PM0.ini"}},
        {"arena.scn",
         {Outcome::Refused,
          "the same map as " + host::utf8FromPath(root / "Map Pack" / "arena copy.scn")}},
        {"duel.scn",
         {Outcome::Refused, "another file of the same counts, " +
                                host::utf8FromPath(root / "Map Pack" / "arena copy.scn") +
                                ", is imported as Dunmarrow2PM0.ini"}},
        {"four.ees", {Outcome::Replaces, "Dunmarrow4PM2.ini"}},
        {"readme.txt", {Outcome::Refused, readSlotCounts(names({}), "readme.txt").reason}},
        {"renamed.scn", {Outcome::Refused, readSlotCounts(names({"P1"}), "r").reason}},
        {"wide.scn",
         {Outcome::Refused,
          readSlotCounts(names({"P1", "P2", "P3", "C4", "C5", "C6", "C7", "C8"}), "w").reason}},
    };
    EXPECT_EQ(byFile, expected);
    // Only a target with different bytes needs the player's answer. Dunmarrow2PM0.ini exists as
    // well, but it is identical and is left out.
    EXPECT_EQ(replacedTargets(plan), std::vector<std::string>{"Dunmarrow4PM2.ini"});
    EXPECT_EQ(listing(work), before) << "planning writes nothing";

    // No to replacing: the older seed stays, the new ones come in.
    runImport(plan, maps::Replace::Ask);
    EXPECT_EQ(get(work, "Dunmarrow4PM2.ini"), "an older seed map");
    EXPECT_EQ(get(work, "Dunmarrow3PM9.ini"), wide);
    EXPECT_EQ(get(work, "4PGVa.ini"), apex);
    EXPECT_EQ(get(work, "Dunmarrow2PM0.ini"), arena);
    // Running the plan updates the outcomes in place. The two are Dunmarrow3PM9.ini and 4PGVa.ini;
    // the older 4 and 2 seed is the one kept.
    EXPECT_EQ(plan.count(Outcome::Imported), 2);
    EXPECT_EQ(plan.count(Outcome::KeptExisting), 1);
    EXPECT_EQ(listing(work), "4PGVa.ini Dunmarrow2PM0.ini Dunmarrow3PM9.ini Dunmarrow4PM2.ini "
                             "Greyfen.bak Vostrel1.ini tempnames.ini");
    EXPECT_EQ(get(work, "Vostrel1.ini"), "C:\\Games\\Scenarios\r\n");
    EXPECT_EQ(get(work, "tempnames.ini"), "working copy");
    EXPECT_EQ(get(work, "Greyfen.bak"), "quick name map");

    // Yes: the same pack again replaces the older seed and nothing else.
    ImportPlan again = planImport({pack}, work);
    // The two files imported by the first run now match as well, beside the 2 and 0 seed that was
    // there from the start.
    EXPECT_EQ(again.count(Outcome::AlreadyThere), 3);
    runImport(again, maps::Replace::Yes);
    EXPECT_EQ(get(work, "Dunmarrow4PM2.ini"), four);
    EXPECT_EQ(again.count(Outcome::Replaced), 1);
    EXPECT_EQ(again.count(Outcome::Imported), 0);
}

TEST_F(SeedImport, PickedFilesAreReadWhateverTheirNamesAndMissingOnesAreListed) {
    put(saved, "Clash of Four.ees", mapWith({"P1", "P2", "P3", "P4"}));
    const std::string picked = host::utf8FromPath(at(saved, "Clash of Four.ees"));
    const std::string missing = host::utf8FromPath(at(saved, "Gone.scn"));
    ImportPlan plan = planImport({picked, missing, picked}, work);
    // Two and not one: the missing file keeps an item of its own, so the report can name it.
    ASSERT_EQ(plan.items.size(), 2u) << "a file picked twice is read once";
    runImport(plan, maps::Replace::Ask);
    // The name says nothing about counts and the extension is that of a saved game; the 4 and 0
    // come from the bytes alone.
    EXPECT_EQ(get(work, "Dunmarrow4PM0.ini"), get(saved, "Clash of Four.ees"));
    const std::string report = importReport(plan);
    // Compared whole, to pin the singular "1 map was", the Windows line endings and the order,
    // copied files before those not imported.
    EXPECT_EQ(report, "1 map was copied into the folder " + work +
                          ":\r\n  Dunmarrow4PM0.ini (4 human, 0 computer) from " + picked +
                          "\r\n\r\nNot imported:\r\n  " + missing + ": it does not exist");
}

TEST_F(SeedImport, AFileThatAppearsMeanwhileIsKeptAndAFailedCopyIsTold) {
    put(scenarios, "two.scn", mapWith({"P1", "P2"}));
    put(scenarios, "three.scn", mapWith({"P1", "P2", "P3"}));
    ImportPlan plan = planImport({scenarios}, work);
    // Both targets must be free at this point; what gets in the way comes after the plan is made.
    ASSERT_EQ(plan.count(Outcome::Planned), 2);
    // Another program writes a seed of one target meanwhile; the folder of
    // the other target turns out to be a folder of that name.
    put(work, "Dunmarrow2PM0.ini", "made meanwhile");
    std::filesystem::create_directory(at(work, "Dunmarrow3PM0.ini"));
    // Yes covers only the files the plan listed as replaced. Dunmarrow2PM0.ini was free when
    // planned, so the player was not asked about it and the new file is kept.
    runImport(plan, maps::Replace::Yes);
    EXPECT_EQ(get(work, "Dunmarrow2PM0.ini"), "made meanwhile");
    EXPECT_EQ(plan.count(Outcome::KeptExisting), 1);
    ASSERT_EQ(plan.count(Outcome::Failed), 1);
    const std::string report = importReport(plan);
    // With nothing copied, the report opens with a sentence of its own and not with a count of
    // zero.
    EXPECT_NE(report.find("No map was copied into the folder " + work + "."), std::string::npos)
        << report;
    EXPECT_NE(report.find("three.scn: not copied: "), std::string::npos) << report;
    EXPECT_NE(report.find("it is a folder"), std::string::npos) << report;
}

TEST_F(SeedImport, LongReportsAreCutAndSayHowManyMore) {
    for (int i = 0; i < 5; ++i)
        put(scenarios, "note" + std::to_string(i) + ".txt", "no names here");
    const ImportPlan plan = planImport({scenarios}, work);
    // The 3 is the number of files left unread, the 2 the most lines to list. Five notes are
    // refused, so note0 and note1 are shown and 5 - 2 = 3 are summed up as "... and 3 more". The
    // other 3 in the report is the argument passed in.
    const std::string report = importReport(plan, 3, 2);
    EXPECT_NE(report.find("note1.txt"), std::string::npos);
    EXPECT_EQ(report.find("note2.txt"), std::string::npos) << report;
    EXPECT_NE(report.find("  ... and 3 more"), std::string::npos) << report;
    EXPECT_NE(report.find("3 more files were not read: one import reads at most 2000 files."),
              std::string::npos)
        << report;
}

TEST_F(SeedImport, MissingDataSaysWhich) {
    // An empty working folder lacks everything: no seed map and none of the three premade files.
    MissingData missing = findMissingData(work);
    EXPECT_TRUE(missing.noSeedMaps);
    EXPECT_EQ(missing.premadeFiles,
              (std::vector<std::string>{"4PGVa.ini", "4P1CGVa.ini", "3PGVa.ini"}));
    // One seed map of any counts is enough to clear noSeedMaps. The file holds just the word
    // "seed", so it is found by its name and not by its bytes.
    put(work, "Dunmarrow5PM1.ini", "seed");
    put(work, "4P1CGVa.ini", "premade");
    missing = findMissingData(work);
    EXPECT_FALSE(missing.noSeedMaps);
    EXPECT_EQ(missing.premadeFiles, (std::vector<std::string>{"4PGVa.ini", "3PGVa.ini"}));
    // Premade files that are absent count on their own, even with a seed map in place.
    EXPECT_TRUE(missing.any());
}
