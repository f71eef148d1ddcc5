#pragma once
// The three premade maps that ship beside the map tool: their list entries,
// data files, the stems they are written under and their descriptions.
// Plain C++, no Qt.

#include <array>
#include <string>
#include <string_view>

namespace seedwright::premade {

struct PremadeMap {
    std::string_view entry;    // text of the list entry
    std::string_view dataFile; // data file in the working folder
    std::string_view stem;     // file stem of the placed map
    int humans = 0;            // its human player slots
    int computers = 0;         // and computer players
};

// In list order.
inline constexpr std::array<PremadeMap, 3> kMaps{{
    {"4 Player Geovale Apex", "4PGVa.ini", "4P_Geovale_Ax", 4, 0},
    {"4 Player Geovale Annex", "4P1CGVa.ini", "4P_Geovale_annex", 4, 1},
    {"3 Player Geovale", "3PGVa.ini", "3P_Geovale_Ax", 3, 0},
}};

// The map whose list entry is exactly `entry`, or nullptr.
const PremadeMap* findByEntry(std::string_view entry);

// The description shown for a map: lines joined by CR LF (summary, file
// name, version, default player names, special features, credits).
std::string description(const PremadeMap& map);

// The message after a map was placed in the Scenarios folder ("Editable") or
// the Saved Games folder ("Playable"); lines joined by CR LF.
std::string editableMessage(const PremadeMap& map);
std::string playableMessage(const PremadeMap& map);

} // namespace seedwright::premade
