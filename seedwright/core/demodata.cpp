/*
 * Builds a folder of small generated map files for trying the program, plus the game folders and
 * settings that go with them. prepareDemo drives the work: it makes the folders, writes the mark
 * file, then the maps, then the settings, and stops at the first failure. Map bytes come from
 * standInMap, which depends only on its arguments, and reach the disk through writeFile. Apart
 * from the mark, prepareDemo keeps files that already exist, so a second run fills gaps.
 * isDemoFolder later recognises the folder by its mark.
 */
#include "core/demodata.h"

#include "core/foldersettings.h"
#include "core/premademaps.h"
#include "host/bytes.h"
#include "host/safewrite.h"

#include <algorithm>
#include <vector>

namespace seedwright::demo {

namespace {

namespace fs = std::filesystem;

// A small deterministic generator, so the files are the same on every run.
class Filler {
  public:
    // A zero state would stay zero through every shift and xor, so seed 0 becomes 1.
    explicit Filler(std::uint32_t seed) : state_(seed ? seed : 1u) {}
    // Bytes that can never spell a player name: every value stays below 0x20
    // or above 0x7e, outside printable ASCII.
    void append(std::string& out, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            state_ ^= state_ << 13;
            state_ ^= state_ >> 17;
            state_ ^= state_ << 5;
            auto b = static_cast<Byte>(state_ >> 8);
            // Setting the top bit moves 0x20..0x7e to 0xa0..0xfe; for example 0x41 becomes 0xc1.
            if (b >= 0x20 && b <= 0x7e) b = static_cast<std::uint8_t>(b | 0x80);
            out.push_back(static_cast<char>(b));
        }
    }

  private:
    std::uint32_t state_;
};

std::vector<std::string> defaultNames(int humans, int computers) {
    std::vector<std::string> names;
    for (int k = 1; k <= humans; ++k)
        names.push_back("Player " + std::to_string(k));
    // Computer numbers carry on from the humans and stop at 8: 2 humans and 14 computers give
    // Player 1 and 2, then CPUpla 3 to 8.
    for (int k = humans + 1; k <= std::min(humans + computers, 8); ++k)
        names.push_back("CPUpla " + std::to_string(k));
    return names;
}

host::FileResult writeFile(const fs::path& path, const std::string& bytes, bool replace) {
    std::error_code ec;
    // symlink_status does not follow links, so even a dangling link counts as existing and is
    // kept. Keeping a file is reported as success.
    if (!replace && fs::exists(fs::symlink_status(path, ec))) return host::FileResult::success();
    return host::writeFileReplacing(path, bytes);
}

host::FileResult makeFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The folder's presence decides the result, not what create_directories returned, which is
    // false for a folder that was already there.
    if (fs::is_directory(folder, ec)) return host::FileResult::success();
    return host::FileResult::failure(host::utf8FromPath(folder) + ": " + host::reasonInWords(ec));
}

// A settings file's line as the map tool writes it, unless the demo has one.
host::FileResult writeSetting(const fs::path& file, const fs::path& folder) {
    std::error_code ec;
    if (fs::exists(file, ec)) return host::FileResult::success();
    return settings::writeFolderSetting(file, host::utf8FromPath(folder));
}

constexpr const char* kMarkText =
    "This folder is the demo of Seedwright, the Dunmarrow map tool.\r\n"
    "\r\n"
    "Its seed maps, premade maps and Quick Name maps are stand-ins: small files\r\n"
    "that carry the default player names, made to try the program. The game\r\n"
    "cannot open them. Its Scenarios and Saved Games folders are the demo's own\r\n"
    "(Game\\Scenarios and Game\\Saved Games here), not the game's.\r\n"
    "\r\n"
    "To work with real maps, start Seedwright again and import your seed maps\r\n"
    "(Settings, Import Seed Maps...).\r\n";

} // namespace

// One Filler serves the whole map, so adding, removing or resizing a fill changes the filler bytes
// after it.
std::string standInMap(int humans, int computers, std::string_view title, std::uint32_t seed) {
    Filler fill(seed);
    std::string out = "DMSC";
    appendLe32(out, 1);
    out.push_back(static_cast<char>(static_cast<Byte>(humans)));
    // This holds the full computer count, even when defaultNames lists fewer names because of its
    // limit of 8.
    out.push_back(static_cast<char>(static_cast<Byte>(computers)));
    appendLe32(out, static_cast<std::uint32_t>(title.size()));
    out.append(title);
    fill.append(out, 96);

    const auto names = defaultNames(humans, computers);
    for (const char* section : {"PLYR", "DIPL", "TRIG"}) {
        out.append(section);
        for (const auto& name : names) {
            // A one-byte length precedes each name, so "Player 1" is stored as 8, its eight
            // characters, then 24 filler bytes.
            out.push_back(static_cast<char>(name.size()));
            out.append(name);
            fill.append(out, 24);
        }
        fill.append(out, 64);
    }
    fill.append(out, 128);
    return out;
}

host::FileResult writeSampleMaps(const fs::path& folder, bool replace) {
    if (auto made = makeFolder(folder); !made) return made;
    for (int h = 2; h <= 8; ++h) {
        // Humans and computers together never exceed 16: 2 humans go with 0 to 14 computers, 8
        // humans with 0 to 8.
        for (int c = 0; c <= 16 - h; ++c) {
            const std::string name =
                "Dunmarrow" + std::to_string(h) + "PM" + std::to_string(c) + ".ini";
            const auto written = writeFile(
                folder / name,
                standInMap(h, c, "Blank seed map", static_cast<std::uint32_t>(h * 100 + c)),
                replace);
            if (!written) return written;
        }
    }
    std::uint32_t seed = 9001;
    // Titles pair with premade::kMaps by index, so this list needs at least as many entries as
    // kMaps.
    const char* const titles[] = {"Geovale Apex", "Geovale Annex", "Geovale"};
    for (std::size_t i = 0; i < premade::kMaps.size(); ++i) {
        const auto& map = premade::kMaps[i];
        const auto written =
            writeFile(folder / host::pathFromUtf8(std::string(map.dataFile)),
                      standInMap(map.humans, map.computers, titles[i], seed++), replace);
        // The seed advances even when writeFile keeps an existing file, so later maps get the same
        // bytes whichever files were present.
        if (!written) return written;
    }
    struct QuickName {
        const char* file;
        int humans;
        int computers;
    };
    const QuickName quick[] = {
        {"Riverfork.bak", 4, 0},
        {"Twin_Peaks.bak", 2, 2},
        {"Saltmarsh.bak", 8, 0},
    };
    for (const auto& q : quick) {
        const auto written =
            writeFile(folder / q.file, standInMap(q.humans, q.computers, q.file, seed++), replace);
        if (!written) return written;
    }
    return host::FileResult::success();
}

host::FileResult prepareDemo(const fs::path& folder, DemoFolder* made) {
    const fs::path scenarios = folder / "Game" / "Scenarios";
    const fs::path saved = folder / "Game" / "Saved Games";
    for (const fs::path& f : {scenarios, saved})
        if (auto ok = makeFolder(f); !ok) return ok;
    // Written before the maps, so a run that fails partway still leaves a folder isDemoFolder
    // accepts. Its text is refreshed on each run.
    if (auto ok = writeFile(folder / kDemoMark, kMarkText, true); !ok) return ok;
    if (auto ok = writeSampleMaps(folder, false); !ok) return ok;

    struct Sample {
        const fs::path* where;
        const char* name;
        int humans;
    };
    const Sample samples[] = {
        {&scenarios, "Frostmere Pass.scn", 4}, {&scenarios, "Twin Rivers.scn", 2},
        {&scenarios, "Ashen Steppe.scn", 6},   {&scenarios, "Isle of Carrow.scn", 8},
        {&saved, "Twin Rivers.ees", 2},        {&saved, "Highland Clash.ees", 3},
    };
    std::uint32_t seed = 7001;
    for (const Sample& s : samples) {
        // Takes the characters before the last dot: "Twin Rivers.scn" gives "Twin Rivers". Each
        // sample name must contain a dot.
        const std::string title(s.name, std::string_view(s.name).rfind('.'));
        if (auto ok = writeFile(*s.where / s.name, standInMap(s.humans, 0, title, seed++), false);
            !ok)
            return ok;
    }
    if (auto ok = writeSetting(folder / settings::kScenariosFile, scenarios); !ok) return ok;
    if (auto ok = writeSetting(folder / settings::kSavedGamesFile, saved); !ok) return ok;
    // Filled in only after every step succeeded; callers that don't need the paths may pass null.
    if (made) *made = {scenarios, saved};
    return host::FileResult::success();
}

bool isDemoFolder(const fs::path& folder) {
    std::error_code ec;
    // Only the mark's presence as a regular file counts, not its text; a lookup error gives false.
    return fs::is_regular_file(folder / kDemoMark, ec);
}

} // namespace seedwright::demo
