#pragma once
// The map tool's command line, without Qt:
//   seedwright                                    the map tool
//   seedwright --demo                             the map tool in its demo
//   seedwright --name-editor [FILE]               the Name Editor on its own
//   seedwright --import-seed-maps PATH... [--replace]
//   seedwright --generate-map HUMANS COMPUTERS NAME [--replace]
//   seedwright --help | --version
// Anything else is a mistake: the usage goes to standard error and the
// program ends with status 2, before any window (or display) is needed.

#include <string>
#include <vector>

namespace seedwright::commandline {

enum class Mode { Window, Demo, NameEditor, ImportSeedMaps, GenerateMap, Help, Version, Mistake };

struct Command {
    Mode mode = Mode::Window;
    std::vector<std::string> operands;  // the file, the paths, or humans, computers and name
    bool replace = false;               // --replace: other files of the same names may go
    std::vector<std::string> qtOptions; // "-platform X", "-style X": for the window toolkit
    std::string mistake;                // what is wrong, for Mode::Mistake
};

// `args` without the program name.
Command parse(const std::vector<std::string>& args);

// The usage text, lines ending in '\n'.
const char* usage();

} // namespace seedwright::commandline
