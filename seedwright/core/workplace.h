#pragma once
// Where the map tool works, without Qt. It keeps its settings, seed maps,
// premade map data, the working copy and the Quick Name maps in its working
// folder: the folder it was started in, unless that cannot be written, or
// unless an installed program (see isInstalledProgram) was started outside
// a folder of seed maps, as from the desktop menu. Then it works in a folder
// of the player's own data instead.
//
// The program never brings stand-in maps into a working folder: maps the
// game cannot open belong in the demo (core/demodata.h) only.

#include <filesystem>
#include <string>

namespace seedwright::workplace {

namespace fs = std::filesystem;

enum class UserFolderReason {
    None,              // the folder it was started in is the working folder
    CannotWrite,       // that folder cannot be written (or is a system folder)
    InstalledElsewhere // an installed program started outside a folder of seed maps
};

// Whether the program in `programFolder` is an installed one: it lies in a
// system folder (/usr/bin), or beside the desktop entry of an installed
// tree (bin/ and share/applications/seedwright.desktop).
bool isInstalledProgram(const fs::path& programFolder);

// Why the map tool started in `started` from the program folder
// `programFolder` works in the player's own folder instead.
UserFolderReason whyUseUserFolder(const fs::path& started, const fs::path& programFolder);

// Makes `userFolder` ready to stand in for the working folder `from` when
// that cannot be written: creates it when missing and copies into it each
// file of `from` that the program reads from its working folder (seed files,
// premade map files, settings files: "*.ini"; Quick Name maps: "*.bak") and
// that `userFolder` does not have yet. Files already there are kept. An
// empty `from` brings nothing.
struct UserFolder {
    bool ready = false;   // the folder exists and can be written
    bool created = false; // this call created it (its first use)
    std::string reason;   // why it is not ready
};
UserFolder prepareUserFolder(const fs::path& from, const fs::path& userFolder);

// What the map tool says the first time it works in the user folder, lines
// joined by CR LF. Empty for UserFolderReason::None.
std::string userFolderNotice(UserFolderReason reason, const fs::path& started,
                             const fs::path& userFolder);

} // namespace seedwright::workplace
