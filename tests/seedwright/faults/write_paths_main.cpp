// A small program that runs one of the map tool's write paths through the
// map-file core, exactly as the windows call it, so that the fault-injection
// test can break it at every file-system call. The working folder is the
// current folder; the game folders are "Scenarios" and "Saved Games" in it.
//
//   seedwright_write_paths [--ask] OPERATION [ARGUMENTS...]
//     save-as-multiplayer NAME.scn   Scenarios/NAME.scn -> Saved Games/NAME.ees
//     copy-to-editor NAME.ees        Saved Games/NAME.ees -> Scenarios/NAME.scn
//     generate MAPNAME               tempnames.ini -> Scenarios/MAPNAME.scn
//     save-to-play SAVEAS            tempnames.ini -> Saved Games/SAVEAS.ees
//     quick-name NAME.scn            Scenarios/NAME.scn -> NAME.bak
//     premade-editable               4PGVa.ini -> Scenarios/4P_Geovale_Ax.scn
//     working-copy SOURCE            SOURCE -> tempnames.ini
//     settings FOLDER                FOLDER -> Vostrel1.ini
//
// Every write that would replace a file is told Yes, as after the user's
// answer; with --ask it is not, as before the question. generate and
// save-to-play take the working copy as it is when the program starts for
// the one its window's own step left (the window remembers it; a change
// after that fails the write). Exit status 0 only
// when the core reports the write done; 3 when it would ask first (nothing
// written); 1 with the file and the reason on standard error when it
// failed; 2 for a wrong call; 4 when interrupted (SIGINT, SIGTERM, SIGHUP)
// before the write was done, with its part file removed, as the window
// program does.

#include "core/foldersettings.h"
#include "core/mapfiles.h"
#include "core/premademaps.h"
#include "host/host.h"
#include "host/ownfiles.h"

#include <iostream>
#include <string>

using namespace seedwright;

namespace {

int report(const maps::Result& result) {
    if (result) return 0;
    if (result.status == maps::Status::TargetExists) return 3;
    std::cerr << result.describe() << "\n";
    return 1;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    host::installInterruptHandling(4, "seedwright_write_paths: interrupted\n");
    host::lastWriteAhead();
    int first = 1;
    const bool ask = argc > 1 && std::string(argv[1]) == "--ask";
    if (ask) ++first;
    if (argc <= first) return 2;
    const std::string op = argv[first];
    const std::string arg = argc > first + 1 ? argv[first + 1] : "";
    const std::string work = host::utf8FromPath(host::workingFolder());
    const std::string scenarios = maps::fullPath(work, "Scenarios");
    const std::string saved = maps::fullPath(work, "Saved Games");
    const auto yes = ask ? maps::Replace::Ask : maps::Replace::Yes;

    if (op == "save-as-multiplayer")
        return report(maps::copyMap(scenarios, arg, saved, replaceAll(arg, ".scn", ".ees"), yes));
    if (op == "copy-to-editor")
        return report(maps::copyMap(saved, arg, scenarios, replaceAll(arg, ".ees", ".scn"), yes));
    maps::WorkingCopyMark mark;
    if (op == "generate" || op == "save-to-play") mark.take(maps::workingCopyPath(work));
    if (op == "generate") return report(maps::generateMap(work, scenarios, arg, yes, mark));
    if (op == "save-to-play") return report(maps::saveToPlay(work, saved, arg, yes, mark));
    if (op == "quick-name") return report(maps::saveAsQuickNameMap(scenarios, arg, work, yes));
    if (op == "premade-editable") {
        const auto* map = premade::findByEntry("4 Player Geovale Apex");
        return map ? report(maps::placePremade(work, *map, scenarios, ".scn", yes)) : 2;
    }
    if (op == "working-copy") return report(maps::makeWorkingCopy(work, arg, mark));
    if (op == "settings") {
        const host::FileResult written = settings::writeFolderSetting(
            host::pathFromUtf8(maps::fullPath(work, settings::kScenariosFile)), arg);
        if (written) return 0;
        std::cerr << written.reason << "\n";
        return 1;
    }
    return 2;
}
