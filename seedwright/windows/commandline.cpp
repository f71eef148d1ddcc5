/*
 * Turns the argument list into one Command in two passes: the first takes out --replace and the
 * toolkit's options wherever they stand, the second reads the first remaining word as the mode and
 * the others as its operands. Nothing is printed or opened here; a bad line comes back as a
 * Command in mistake mode, with the reason as text.
 */
#include "windows/commandline.h"

namespace seedwright::commandline {

namespace {

// Starts from a fresh Command, so options collected before the error was found are not carried
// along.
Command mistake(std::string what) {
    Command command;
    command.mode = Mode::Mistake;
    command.mistake = std::move(what);
    return command;
}

// A lone "-" passes as an operand, while a negative number such as "-1" counts as an option and is
// refused.
bool isOption(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-';
}

} // namespace

const char* usage() {
    return "Usage:\n"
           "  seedwright                       the map tool, working in the current folder\n"
           "  seedwright --demo                the map tool in a demo of its own, with\n"
           "                                   stand-in maps and demo game folders\n"
           "  seedwright --name-editor [FILE]  the Name Editor on its own, with FILE open\n"
           "  seedwright --import-seed-maps PATH... [--replace]\n"
           "      copies seed maps (files, or the maps in folders such as a map pack)\n"
           "      into the working folder under the names the generator looks for,\n"
           "      their numbers of players told from their default player names; a\n"
           "      different map of the same name is kept unless --replace is given\n"
           "  seedwright --generate-map HUMANS COMPUTERS NAME [--replace]\n"
           "      writes a blank seed map with the default player names into the\n"
           "      Scenarios folder as NAME.scn (an existing one only with --replace)\n"
           "  seedwright --help                show this text\n"
           "  seedwright --version             show the version\n"
           "The map tool reads its seed maps (Dunmarrow<H>PM<C>.ini), premade maps and\n"
           "Quick Name maps from its working folder. When that folder cannot be written,\n"
           "or an installed map tool is started outside a folder of seed maps, it works\n"
           "in a folder of the user's own data (seedwright) and says so the first time.\n"
           "Every file is written beside its target and renamed over it once it is whole\n"
           "and on the disk; a replaced file keeps its permissions, and its other hard\n"
           "links keep the old bytes. Ctrl+C, SIGINT, SIGTERM or SIGHUP ends the program\n"
           "with exit status 3 and removes its temporary files.\n";
}

Command parse(const std::vector<std::string>& args) {
    Command command;
    std::vector<std::string> rest;
    // The window toolkit's own options, with their values.
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The value is taken unseen, even if it begins with a dash: in "-style --demo" the demo
        // switch is only a style name. As the last argument, the option has no value and falls
        // through to rest, where it is reported as unknown.
        if ((args[i] == "-platform" || args[i] == "-style") && i + 1 < args.size()) {
            command.qtOptions.push_back(args[i]);
            command.qtOptions.push_back(args[++i]);
        } else if (args[i] == "--replace") {
            command.replace = true;
        } else {
            rest.push_back(args[i]);
        }
    }
    if (rest.empty()) {
        if (command.replace)
            return mistake("--replace goes with --import-seed-maps or --generate-map");
        // Mode::Window is the default, so toolkit options alone still open the map tool.
        return command;
    }
    const std::string& first = rest[0];
    const std::vector<std::string> operands(rest.begin() + 1, rest.end());
    // Checked before the mode is looked at, so a stray option among the operands is named ahead of
    // a wrong count.
    for (const std::string& operand : operands)
        if (isOption(operand)) return mistake("unknown option " + operand);

    // --replace has already left the list, so testing for empty operands alone would let "--help
    // --replace" through.
    const bool alone = operands.empty() && !command.replace;
    if (first == "--help" || first == "-h" || first == "/?") {
        if (!alone) return mistake(first + " takes no arguments");
        command.mode = Mode::Help;
    } else if (first == "--version") {
        if (!alone) return mistake("--version takes no arguments");
        command.mode = Mode::Version;
    } else if (first == "--demo") {
        if (!alone) return mistake("--demo takes no arguments");
        command.mode = Mode::Demo;
    } else if (first == "--name-editor") {
        if (operands.size() > 1 || command.replace)
            return mistake("--name-editor takes at most one file");
        command.mode = Mode::NameEditor;
    } else if (first == "--import-seed-maps") {
        if (operands.empty())
            return mistake("--import-seed-maps needs the files or folders to import");
        command.mode = Mode::ImportSeedMaps;
    } else if (first == "--generate-map") {
        // Only the count is checked; the numbers stay text. An unquoted name of two words makes
        // four operands and is refused.
        if (operands.size() != 3)
            return mistake("--generate-map needs HUMANS, COMPUTERS and the map's NAME");
        command.mode = Mode::GenerateMap;
    } else if (isOption(first)) {
        return mistake("unknown option " + first);
    } else {
        return mistake("unexpected argument " + first);
    }
    command.operands = operands;
    return command;
}

} // namespace seedwright::commandline
