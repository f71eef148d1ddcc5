// The map tool's command line, parsed and run: a mistake prints the usage
// and ends with 2 before any window is made (also without a display); the
// import and the blank map work without a window.

#include "windows/askreplace.h"
#include "windows/commandline.h"

#include "program_run.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace seedwright::commandline;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps carriage returns and line feeds as stored, so comparing a copied map with its
// sample is byte for byte. A file that cannot be opened comes back as an empty string, not as an
// error.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The path depends on the name alone, so a folder left by an earlier run is emptied first, and a
// second call with the same name would clear what the first one holds. Tests that need two folders
// at once pass two names.
fs::path freshFolder(const std::string& name) {
    const fs::path folder = fs::temp_directory_path() / ("seedwright-program-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

} // namespace

TEST(CommandLine, IsParsedIntoOneModeOrAMistake) {
    struct Case {
        std::vector<std::string> args;
        Mode mode;
        std::vector<std::string> operands;
        bool replace;
        // Searched for inside the message, so the rest of the wording may change; rows that parse
        // leave it empty and it is not read for them.
        const char* mistake; // a piece of it
    };
    // Options may stand around the mode: "-platform offscreen" is passed over together with its
    // value, leaving Demo, and "--import-seed-maps --replace pack" gives replace as true and
    // "pack" as the sole operand. A word that fits no rule makes the whole line a mistake.
    const Case cases[] = {
        {{}, Mode::Window, {}, false, ""},
        {{"--demo"}, Mode::Demo, {}, false, ""},
        {{"--help"}, Mode::Help, {}, false, ""},
        {{"/?"}, Mode::Help, {}, false, ""},
        {{"--version"}, Mode::Version, {}, false, ""},
        {{"--name-editor"}, Mode::NameEditor, {}, false, ""},
        {{"--name-editor", "map.scn"}, Mode::NameEditor, {"map.scn"}, false, ""},
        {{"--import-seed-maps", "pack", "x.scn"},
         Mode::ImportSeedMaps,
         {"pack", "x.scn"},
         false,
         ""},
        {{"--import-seed-maps", "--replace", "pack"}, Mode::ImportSeedMaps, {"pack"}, true, ""},
        {{"--generate-map", "2", "0", "Arena"}, Mode::GenerateMap, {"2", "0", "Arena"}, false, ""},
        {{"-platform", "offscreen", "--demo"}, Mode::Demo, {}, false, ""},
        {{"--bogus"}, Mode::Mistake, {}, false, "unknown option --bogus"},
        {{"map.scn"}, Mode::Mistake, {}, false, "unexpected argument map.scn"},
        {{"--help", "x"}, Mode::Mistake, {}, false, "takes no arguments"},
        {{"--name-editor", "a", "b"}, Mode::Mistake, {}, false, "at most one file"},
        {{"--import-seed-maps"}, Mode::Mistake, {}, false, "needs the files or folders"},
        {{"--generate-map", "2", "0"}, Mode::Mistake, {}, false, "needs HUMANS, COMPUTERS"},
        {{"--replace"}, Mode::Mistake, {}, false, "--replace goes with"},
        {{"--import-seed-maps", "pack", "--force"},
         Mode::Mistake,
         {},
         false,
         "unknown option --force"},
    };
    for (const Case& c : cases) {
        // The joined arguments label a failed check, since the rows have no names of their own.
        std::string shown;
        for (const auto& a : c.args)
            shown += a + " ";
        const Command command = parse(c.args);
        EXPECT_EQ(command.mode, c.mode) << shown;
        // For a mistake just the message is compared; the operands and the replace flag in those
        // rows are fillers.
        if (c.mode == Mode::Mistake) {
            EXPECT_NE(command.mistake.find(c.mistake), std::string::npos)
                << shown << ": " << command.mistake;
        } else {
            EXPECT_EQ(command.operands, c.operands) << shown;
            EXPECT_EQ(command.replace, c.replace) << shown;
        }
    }
}

// Without a display (no DISPLAY, no platform chosen), a mistake still only
// prints the usage: no window is tried, so nothing aborts.
TEST(Program, AMistakePrintsTheUsageAndEndsWith2) {
#ifndef _WIN32
    // This changes the environment of the test process itself and is not undone, so tests that run
    // later in the same process see no display either.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
#endif
    const fs::path folder = freshFolder("mistake");
    // The first element spells out its type so that the braced list can be deduced. One line has
    // an unknown option, the other a known option with too many files.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--bogus"}, {"--name-editor", "a.scn", "b.scn"}}) {
        const auto run =
            test_support::RunProgram(test_support::BuiltProgram("seedwright"), args, folder);
        ASSERT_TRUE(run.started) << run.failure;
        // An abort, which is how Qt ends when it finds no usable platform, would show here as a
        // signal instead of a status.
        EXPECT_EQ(run.signal, 0) << args[0];
        EXPECT_EQ(run.status, 2) << args[0] << ": " << run.err;
        EXPECT_NE(run.err.find("Usage:\n  seedwright "), std::string::npos) << run.err;
        // The usage belongs on the error stream; standard output stays empty.
        EXPECT_TRUE(run.out.empty());
    }
    EXPECT_TRUE(fs::is_empty(folder)) << "a mistake writes nothing";
    fs::remove_all(folder);
}

// A map pack imported and a blank map generated, as the installer check
// does it on Windows.
TEST(Program, ImportsSeedMapsAndGeneratesABlankMapWithoutAWindow) {
    const fs::path work = freshFolder("work");
    const fs::path pack = freshFolder("pack");
    const fs::path samples = SAMPLE_MAPS_DIR;
    // The new names carry no count in the form the program uses, so the names Dunmarrow2PM0.ini
    // and Dunmarrow4PM1.ini expected below must come from the maps' contents.
    fs::copy_file(samples / "Dunmarrow2PM0.ini", pack / "Two Player Arena.scn");
    fs::copy_file(samples / "Dunmarrow4PM1.ini", pack / "four-one.ini");
    { std::ofstream(pack / "readme.txt") << "Have fun!"; }
    fs::create_directories(work / "Scenarios");
    {
        // This settings file names the folder where the generated map is expected below. Binary
        // mode keeps the line end at exactly two bytes on Windows too.
        std::ofstream(work / "Vostrel1.ini", std::ios::binary)
            << (work / "Scenarios").string() << "\r\n";
    }
    const fs::path program = test_support::BuiltProgram("seedwright");

    auto run = test_support::RunProgram(program, {"--import-seed-maps", pack.string()}, work);
    ASSERT_TRUE(run.started) << run.failure;
    // One file that is refused is enough for status 1, although the two maps beside it are still
    // copied.
    EXPECT_EQ(run.status, 1) << "one file could not be told: " << run.out << run.err;
    EXPECT_EQ(read(work / "Dunmarrow2PM0.ini"), read(samples / "Dunmarrow2PM0.ini"));
    EXPECT_EQ(read(work / "Dunmarrow4PM1.ini"), read(samples / "Dunmarrow4PM1.ini"));
    EXPECT_NE(run.out.find("2 maps were copied into the folder "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("readme.txt: it holds none of the default player names"),
              std::string::npos)
        << run.out;

    // Four humans and one computer select Dunmarrow4PM1.ini, which lies in the working folder
    // because the import above put it there; the two runs cannot change places.
    run = test_support::RunProgram(program, {"--generate-map", "4", "1", "Harbour Clash"}, work);
    ASSERT_TRUE(run.started) << run.failure;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read(work / "Scenarios" / "Harbour Clash.scn"), read(samples / "Dunmarrow4PM1.ini"));
    // Again: the map is there, and is replaced only with --replace.
    run = test_support::RunProgram(program, {"--generate-map", "4", "1", "Harbour Clash"}, work);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Harbour Clash.scn already exists"), std::string::npos) << run.err;
    // Three humans and no computer need Dunmarrow3PM0.ini, which the pack did not hold.
    run = test_support::RunProgram(program, {"--generate-map", "3", "0", "Three"}, work);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("the seed file Dunmarrow3PM0.ini for these counts is missing"),
              std::string::npos)
        << run.err;
    fs::remove_all(work);
    fs::remove_all(pack);
}

// A failure's path is shown with the host's separators (on Windows '\',
// whatever the folder setting was typed with); the reason stays as worded.
TEST(Messages, AFailedFileIsShownWithTheHostsSeparators) {
    // The reason holds both kinds of separator on purpose: converting the joined message instead
    // of just the path would alter the reason on Windows. Elsewhere the conversion leaves the path
    // as it is.
    const seedwright::maps::Result failure = seedwright::maps::Result::failed(
        "C:/Games/Scenarios/Arena.scn", "it is read-only (a path separator is / or \\)");
    EXPECT_EQ(seedwright::describeFailure(failure),
              QDir::toNativeSeparators(QStringLiteral("C:/Games/Scenarios/Arena.scn")) +
                  QStringLiteral(": it is read-only (a path separator is / or \\)"));
    EXPECT_EQ(seedwright::failureMessage(QStringLiteral("File Not Selected"), failure),
              QStringLiteral("File Not Selected\r\n") + seedwright::describeFailure(failure));
}
