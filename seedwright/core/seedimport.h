#pragma once
// Seed maps and premade map data brought into the working folder, without Qt.
//
// The generator looks for "Dunmarrow" + H + "PM" + C + ".ini" in the working
// folder, and the premade maps for their three data files. A player gets
// such maps as single files or as a folder of them (a map pack), often under
// other names. The import reads each offered file's bytes, tells its human
// and computer slot counts from the default player names in it ("Player 1"
// ... "Player H", "CPUpla k" for the computer slots up to slot 8), and copies
// it in under the name the generator expects. A file whose counts cannot be
// told is not copied; the plan says why. Nothing but the planned targets in
// the working folder is ever written, and another existing file is replaced
// only when the caller says so.
//
// Counts from the bytes: H is the number of human placeholders, which must
// be "Player 1" ... "Player H" without a gap (H from 2 to 8). The computer
// placeholders must follow the humans without a gap, "CPUpla H+1" ... up to
// some slot M; then C = M - H. When they reach slot 8 (or H is 8, leaving no
// slot for them) the bytes cannot say how many more computer players there
// are: only then does a file name "Dunmarrow<H>PM<C>.ini" with that H and a
// C in the possible range settle it.
//
// A file named like a premade data file ("4PGVa.ini", any letter case) is
// premade map data: it keeps that name, and its default names must be the
// ones of that map.

#include "core/mapfiles.h"
#include "core/quicknamecount.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace seedwright::seeds {

struct SlotCounts {
    int humans = 0;
    int computers = 0;
    bool operator==(const SlotCounts&) const = default;
};

// What a map's default names (and, where they leave it open, its file name)
// say of its slots: the counts, or why they cannot be told.
struct SlotReading {
    std::optional<SlotCounts> counts;
    std::string reason;
};
SlotReading readSlotCounts(const quickname::DefaultNamesFound& names, std::string_view fileName);

// "Dunmarrow2PM0.ini" for two human slots and no computer player.
std::string seedFileName(SlotCounts counts);

// Whether `folder` holds any seed map ("Dunmarrow*PM*.ini").
bool hasSeedMaps(const std::string& folder);

// The data files the map tool reads from its working folder that are not
// there: no seed map at all, and which premade data files are missing.
struct MissingData {
    bool noSeedMaps = false;
    std::vector<std::string> premadeFiles; // in list order
    bool any() const { return noSeedMaps || !premadeFiles.empty(); }
};
MissingData findMissingData(const std::string& workingFolder);

// ---- the import ---------------------------------------------------------------

enum class Outcome {
    Planned,      // will be copied in under `target`
    Replaces,     // planned, and another file of that name is there: needs a Yes
    AlreadyThere, // the working folder has this very map under `target` already
    Refused,      // its counts cannot be told, or it repeats another file; `reason` says
    Imported,     // copied in as a new file
    Replaced,     // copied in over the file that was there
    KeptExisting, // not copied: the file there was kept (no Yes to replace it)
    Failed,       // the copy failed; `reason` is the system's
};

struct ImportItem {
    std::string source;               // full path (UTF-8)
    std::string target;               // name in the working folder; empty when refused
    std::optional<SlotCounts> counts; // as read from the bytes
    bool premade = false;             // premade map data, kept under its own name
    Outcome outcome = Outcome::Refused;
    std::string reason;
};

struct ImportPlan {
    std::string workingFolder;
    std::vector<ImportItem> items;    // sorted by source path
    int count(Outcome outcome) const; // items with that outcome
};

// At most this many files are read from the folders of one import; the rest
// are left out, and the plan says so.
inline constexpr std::size_t kMostFilesPerImport = 2000;

// Reads every picked file and every regular file within each picked folder
// (its subfolders too, a few levels deep), and plans where each goes.
// Nothing is written. `leftOut` receives how many files were not read
// because of kMostFilesPerImport.
ImportPlan planImport(const std::vector<std::string>& picked, const std::string& workingFolder,
                      std::size_t* leftOut = nullptr);

// Copies the planned items in, each through the map tool's one safe write.
// Items that would replace another file are copied only with Replace::Yes,
// else they keep the file that is there (KeptExisting). A file that appeared
// under a target since the plan was made is treated the same way.
void runImport(ImportPlan& plan, maps::Replace replace);

// The names of the targets that need a Yes, for the question.
std::vector<std::string> replacedTargets(const ImportPlan& plan);

// The report, lines joined by CR LF: what was copied in where, and each file
// not copied with its reason. Long lists are cut after `mostLines` lines of
// each kind, saying how many more there are.
std::string importReport(const ImportPlan& plan, std::size_t leftOut = 0,
                         std::size_t mostLines = 12);

} // namespace seedwright::seeds
