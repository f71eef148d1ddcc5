/*
 * Finds one of the premade maps by its list text and builds the CR LF texts shown for it. A caller
 * normally turns the chosen list entry into a map with findByEntry and passes that to one of the
 * three text builders. The description combines the map's stem with a row of a private table,
 * found by the map's position in kMaps, so the order of the two arrays is what ties them together.
 * The two completion messages need only the stem. Everything here is constant data or a freshly
 * built string, so calls may come in any order.
 */
#include "core/premademaps.h"

#include <vector>

namespace seedwright::premade {

namespace {

const char* const kLineEnd = "\r\n";

// One row of descriptive text. The members are views and own nothing, so they must point at text
// that lives as long as the table, as string literals do.
struct Details {
    std::string_view summary;
    std::string_view version;
    std::string_view playerNames;
    // The description prints all eight slots. A row with fewer texts would still compile, and each
    // slot left out would become a blank line.
    std::array<std::string_view, 8> features;
};

// Descriptions in list order, matching kMaps.
const std::array<Details, 3> kDetails{{
    {"A four human player map of highland valleys around a central apex.",
     "1.3",
     "Player 1, Player 2, Player 3, Player 4",
     {"- Four starting valleys of equal size, one in each corner.",
      "- A central plateau (the Apex) with two gold seams and a relic site.",
      "- Each valley holds two stone quarries and a forest belt.",
      "- Narrow passes link neighbouring valleys; the Apex is reached by two ramps.",
      "- A river runs east to west with three fords and one bridge.",
      "- Neutral watchtowers guard the passes until captured.",
      "- Fishing shoals in the two mountain lakes.",
      "- Balanced for 2 vs 2 teams or free for all."}},
    {"A four human player and one computer player map: the valleys around an annexed fortress.",
     "1.1",
     "Player 1, Player 2, Player 3, Player 4, CPUpla 5",
     {"- Four human starting valleys, one in each corner.",
      "- The computer player (CPUpla 5) holds the walled annex in the centre.",
      "- The annex has two gates, towers on every corner and a small garrison.",
      "- Trade routes run past the annex between all four valleys.",
      "- Two gold seams inside the annex walls, one outside each valley.",
      "- Rivers with fords on the north and south edges.",
      "- Hills around the annex give archers a height advantage.",
      "- Played best as four humans in alliance against the annex."}},
    {"A three human player map of three valleys meeting at one crossroads.",
     "1.2",
     "Player 1, Player 2, Player 3",
     {"- Three starting valleys of equal size, spaced evenly around the map.",
      "- A crossroads in the centre with a market town and a relic site.",
      "- Each valley holds a gold seam, two stone quarries and woodland.",
      "- One mountain pass and one river crossing lead out of every valley.",
      "- Neutral hill forts along the roads to the crossroads.",
      "- A lake in the north with fishing shoals for every player.",
      "- Open ground around the crossroads favours cavalry.",
      "- Made for three player free for all."}},
}};

// Puts the separator between lines only, so the text does not end in a line break and an empty
// element shows as a blank line: "a", "", "b" gives "a", CR LF, CR LF, "b".
std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += kLineEnd;
        out += lines[i];
    }
    return out;
}

// Position of `map` in kMaps, found by its list entry (a copy works too).
std::size_t indexOf(const PremadeMap& map) {
    std::size_t i = 0;
    // The search stops at the last position without comparing it, so the result is a valid index
    // for any input; a map with an unlisted entry gets the last index, 2.
    while (i + 1 < kMaps.size() && kMaps[i].entry != map.entry)
        ++i;
    return i;
}

} // namespace

// The comparison is exact, including letter case and spaces. The pointer leads into the constant
// array kMaps, so it stays valid for the whole run and must not be freed.
const PremadeMap* findByEntry(std::string_view entry) {
    for (const auto& map : kMaps)
        if (map.entry == entry) return &map;
    return nullptr;
}

// Collects the lines first and joins them once. Every map gives 20 lines: eight up to the dashes,
// eight features, a blank one and three closing lines.
std::string description(const PremadeMap& map) {
    const Details& d = kDetails[indexOf(map)];
    std::vector<std::string> lines;
    lines.emplace_back(d.summary);
    lines.push_back("File Name: " + std::string(map.stem));
    lines.push_back("Version:    " + std::string(d.version));
    // An element without text becomes the blank line between two blocks.
    lines.emplace_back();
    lines.push_back("Default Player Names: " + std::string(d.playerNames));
    lines.emplace_back();
    lines.emplace_back("Special Features:");
    lines.emplace_back("-----");
    for (const auto& feature : d.features)
        lines.emplace_back(feature);
    lines.emplace_back();
    lines.emplace_back("Map design: the Vostrel map makers.");
    lines.emplace_back("Tested in multiplayer games by the Dunmarrow community.");
    lines.emplace_back("Free to share; please keep this description with the map.");
    return joinLines(lines);
}

std::string editableMessage(const PremadeMap& map) {
    // Neighbouring literals without a comma form a single line of the message; a comma between
    // them would break the sentence in two.
    return joinLines({std::string(map.stem) + ".scn Generated.",
                      "You can now Open your Dunmarrow Scenario Editor.",
                      "Load the file and start editing it.", "",
                      "Once you're done editing, save the scenario and exit Dunmarrow.",
                      "Use this tool to convert and transfer the scenario for use as a saved "
                      "Custom Multiplayer file.",
                      "Distribute your map to your friends and have a fun!", "",
                      "Thank you for using Vostrel v.1.0"});
}

// Builds text only and does not look at the disk, so it belongs after the map has been placed
// successfully.
std::string playableMessage(const PremadeMap& map) {
    return joinLines({std::string(map.stem) + ".ees Generated.",
                      "You can now play this map on Dunmarrow.",
                      "While Hosting a Multiplayer Game, on Game Options; select Game Type, then "
                      "Saved Games, then the map name.",
                      "",
                      "Remember, all players must be present and everyone must have the same file "
                      "in their machines.",
                      "Players must pick one of the preset or default player names only.", "",
                      "Thank you for using Vostrel v.1.0"});
}

} // namespace seedwright::premade
