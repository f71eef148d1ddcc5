// Writes the sample map files the map tool works on into one folder:
//
//   Dunmarrow<H>PM<C>.ini   seed maps for every supported pair of counts
//                           (2 to 8 human slots, 0 to 16 - H computer players)
//   4PGVa.ini, 4P1CGVa.ini, 3PGVa.ini
//                           the three premade maps
//   <stem>.bak              a few Quick Name maps for the demo folder
//
// These are stand-ins with the layout the tool relies on: a small binary file
// that carries each default player name ("Player 1" ... "Player H" for the
// human slots, "CPUpla k" for the computer slots) at several places between
// other bytes. Real seed maps are made with the game's own scenario editor.
//
// Usage: make_sample_maps OUTPUT_FOLDER

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A small deterministic generator so the files are the same on every build.
class Filler {
  public:
    explicit Filler(std::uint32_t seed) : state_(seed ? seed : 1u) {}
    // Bytes that can never spell a player name: every value stays below 0x20
    // or above 0x7e, outside printable ASCII.
    void append(Bytes& out, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            state_ ^= state_ << 13;
            state_ ^= state_ >> 17;
            state_ ^= state_ << 5;
            std::uint8_t b = static_cast<std::uint8_t>(state_ >> 8);
            if (b >= 0x20 && b <= 0x7e) b = static_cast<std::uint8_t>(b | 0x80);
            out.push_back(b);
        }
    }

  private:
    std::uint32_t state_;
};

void appendText(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

void appendU32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::vector<std::string> defaultNames(int humans, int computers) {
    std::vector<std::string> names;
    for (int k = 1; k <= humans; ++k)
        names.push_back("Player " + std::to_string(k));
    for (int k = humans + 1; k <= std::min(humans + computers, 8); ++k)
        names.push_back("CPUpla " + std::to_string(k));
    return names;
}

// A map: a header, then three sections (player table, diplomacy, trigger
// texts) that each name every slot, with filler bytes around them.
Bytes makeMap(int humans, int computers, const std::string& title, std::uint32_t seed) {
    Filler fill(seed);
    Bytes out;
    appendText(out, "DMSC");
    appendU32(out, 1);
    out.push_back(static_cast<std::uint8_t>(humans));
    out.push_back(static_cast<std::uint8_t>(computers));
    appendU32(out, static_cast<std::uint32_t>(title.size()));
    appendText(out, title);
    fill.append(out, 96);

    const auto names = defaultNames(humans, computers);
    const char* sections[] = {"PLYR", "DIPL", "TRIG"};
    for (const char* section : sections) {
        appendText(out, section);
        for (const auto& name : names) {
            out.push_back(static_cast<std::uint8_t>(name.size()));
            appendText(out, name);
            fill.append(out, 24);
        }
        fill.append(out, 64);
    }
    fill.append(out, 128);
    return out;
}

bool writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
        std::fprintf(stderr, "make_sample_maps: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: make_sample_maps OUTPUT_FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "make_sample_maps: cannot create %s: %s\n", folder.string().c_str(),
                     ec.message().c_str());
        return 1;
    }

    bool ok = true;
    for (int h = 2; h <= 8; ++h) {
        for (int c = 0; c <= 16 - h; ++c) {
            const std::string name =
                "Dunmarrow" + std::to_string(h) + "PM" + std::to_string(c) + ".ini";
            ok &= writeFile(folder / name, makeMap(h, c, "Blank seed map",
                                                   static_cast<std::uint32_t>(h * 100 + c)));
        }
    }

    struct Premade {
        const char* file;
        int humans;
        int computers;
        const char* title;
    };
    const Premade premade[] = {
        {"4PGVa.ini", 4, 0, "Geovale Apex"},
        {"4P1CGVa.ini", 4, 1, "Geovale Annex"},
        {"3PGVa.ini", 3, 0, "Geovale"},
    };
    std::uint32_t seed = 9001;
    for (const auto& p : premade)
        ok &= writeFile(folder / p.file, makeMap(p.humans, p.computers, p.title, seed++));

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
    for (const auto& q : quick)
        ok &= writeFile(folder / q.file, makeMap(q.humans, q.computers, q.file, seed++));

    return ok ? 0 : 1;
}
