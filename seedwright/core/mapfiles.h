#pragma once
// Every file operation of the map tool, without Qt: copying maps between the
// folders, rename, delete, the working copy "tempnames.ini", generating a map
// from it, Save to Play, placing a premade map and keeping a scenario as a
// Quick Name map. The windows gather input, call these and turn the Result
// into their texts and message boxes.
//
// Folders and names are UTF-8 text. A full path is the folder, the host's
// separator and the name, exactly as typed: names are never trimmed, so the
// file written is the one the name policy checked. An empty folder setting is
// never taken to mean the root of a drive: it fails. The working folder is
// passed in like any other folder (normally host::workingFolder()).
//
// A file the player has is replaced only after a Yes: every operation that
// writes a map, a saved game or a Quick Name map takes a Replace, and with
// Replace::Ask it returns TargetExists instead of replacing another existing
// file. Only the program's own working copy is replaced without asking.
// Whatever the answer, a folder, a pipe or device, and a read-only file are
// never replaced (Failed, with that reason). A target that is a symbolic link
// is written through: the link stays and the file it leads to gets the map.
//
// Copies are whole and byte for byte, through the one safe write
// (host/safewrite.h): the data goes into a part file of the run's own beside
// the target ("<target>.<pid>.seedwright-part") and is renamed over it once
// complete and flushed. A part file left by a copy that was killed is
// removed by the next operation on that target and by
// sweepInterruptedCopies() at start-up, once its process is gone and nothing
// has written to it for half a minute. Files of other programs ("NAME.part",
// a download in progress) are never touched.

#include "core/namepolicy.h"
#include "core/premademaps.h"
#include "core/workingcopy.h"

#include <optional>
#include <string>

namespace seedwright::maps {

// The working copy in the working folder: a seed file or a Quick Name map
// whose player names are replaced before it is copied out under its name.
inline constexpr const char* kWorkingCopy = "tempnames.ini";

enum class Status {
    Done,
    Failed,       // the system refused a step; `file` and `reason` say which and why
    NameRefused,  // a typed name broke the name policy; `reason` is its message
    TargetExists, // another file has the target's name; nothing was touched
};

// What a failed operation found missing, for the windows that word its cause.
enum class Problem {
    None,
    FolderNotSet,  // the folder setting is empty
    FolderMissing, // the target folder does not exist
    SourceMissing, // the file to copy does not exist
    // The working copy is not what the window's own last step left there
    // (`workingCopy` says what became of it); nothing was written.
    WorkingCopyChanged,
};

struct Result {
    Status status = Status::Failed;
    std::string file;   // full path of the file concerned
    std::string reason; // the system's reason, or the name policy's message
    NameRule rule = NameRule::Ok;
    Problem problem = Problem::None;
    WorkingCopyState workingCopy = WorkingCopyState::Same; // for Problem::WorkingCopyChanged

    explicit operator bool() const { return status == Status::Done; }
    // One line for a message box: the reason, naming the file.
    std::string describe() const;
    // The question for TargetExists: "Arena.scn already exists. Replace it?"
    // (Yes/No, No by default).
    std::string replaceQuestion() const;

    static Result done(std::string file) { return {Status::Done, std::move(file), {}}; }
    static Result failed(std::string file, std::string reason) {
        return {Status::Failed, std::move(file), std::move(reason)};
    }
};

// Whether an operation may replace another existing file of the target's
// name. Ask returns TargetExists instead; the window asks the user and calls
// again with Yes.
enum class Replace { Ask, Yes };

// folder + separator + name.
std::string fullPath(const std::string& folder, const std::string& name);

// ---- folder settings -------------------------------------------------------

struct FolderSettings {
    std::optional<std::string> scenarios;  // nullopt: "Vostrel1.ini" missing or unreadable
    std::optional<std::string> savedGames; // nullopt: "Vostrel2.ini" missing or unreadable
};
// Reads both settings files of the working folder.
FolderSettings readFolderSettings(const std::string& workingFolder);

// ---- the file manager's operations ------------------------------------------

// Copies fromFolder/fromName to toFolder/toName; another existing file of
// the target's name is replaced only with Replace::Yes. Fails without
// touching anything when both name the same file.
Result copyMap(const std::string& fromFolder, const std::string& fromName,
               const std::string& toFolder, const std::string& toName, Replace replace);

// Renames folder/oldName to folder/(newName + extension), where newName is
// what the user typed and is checked by the name policy. Done as a copy and a
// delete: the old file is deleted only once the new one is complete. A rename
// onto the file itself fails and keeps it; onto another existing file it
// replaces that file only with Replace::Yes.
Result renameMap(const std::string& folder, const std::string& oldName, const std::string& newName,
                 const std::string& extension, Replace replace);

// Deletes folder/name (a regular file only).
Result deleteMap(const std::string& folder, const std::string& name);

// Keeps a scenario as a Quick Name map: copies scenariosFolder/scenarioName
// into the working folder as the name with every ".scn" removed, plus
// ".bak"; an older Quick Name map of that name is replaced only with
// Replace::Yes.
Result saveAsQuickNameMap(const std::string& scenariosFolder, const std::string& scenarioName,
                          const std::string& workingFolder, Replace replace);

// ---- seed maps and Quick Name maps -------------------------------------------

// "Dunmarrow" + humans + "PM" + computers + ".ini", the counts as typed.
std::string seedFileName(const std::string& humans, const std::string& computers);

// Copies sourceName (a seed file or a Quick Name map in the working folder)
// over the working copy "tempnames.ini", the program's own file, which is
// replaced without asking. `mark` then remembers the working copy this call
// made (workingcopy.h), and nothing when it fails; should another program
// replace the copy before it could be remembered, the call fails as
// WorkingCopyChanged.
Result makeWorkingCopy(const std::string& workingFolder, const std::string& sourceName,
                       WorkingCopyMark& mark);

// The two steps that copy the working copy out copy it only while it is the
// file `mark` remembers, byte for byte: its bytes are compared before the
// copy and the file is checked again right before the rename. Otherwise
// they fail as WorkingCopyChanged and write nothing (and ask nothing).

// Generate Blank Seed Map: copies the working copy to
// scenariosFolder/(mapName + ".scn"); the map name is checked by the name
// policy and an existing map is replaced only with Replace::Yes.
Result generateMap(const std::string& workingFolder, const std::string& scenariosFolder,
                   const std::string& mapName, Replace replace, const WorkingCopyMark& mark);

// Save to Play: copies the working copy to savedGamesFolder/(saveAs + ".ees"),
// the name checked by the name policy; an existing saved game is replaced
// only with Replace::Yes.
Result saveToPlay(const std::string& workingFolder, const std::string& savedGamesFolder,
                  const std::string& saveAs, Replace replace, const WorkingCopyMark& mark);

// Places a premade map: copies its data file from the working folder to
// folder/(stem + extension); an existing file (the player's own edited copy,
// perhaps) is replaced only with Replace::Yes.
Result placePremade(const std::string& workingFolder, const premade::PremadeMap& map,
                    const std::string& folder, const std::string& extension, Replace replace);

// ---- interrupted copies ------------------------------------------------------

// Removes the part files of the safe write left beside `target` by a copy
// that was interrupted: only this program's own ("<target>.<pid>.seedwright-part",
// the name cut to fit), once their process is gone and they are unwritten
// for half a minute. Returns how many were removed.
int removeInterruptedCopies(const std::string& target);

// Removes every such leftover in `folder`, whatever file it was made for.
int sweepInterruptedCopies(const std::string& folder);

} // namespace seedwright::maps
