#pragma once
// The rule a player name must meet before a naming run may write it into a
// map: exactly eight characters of the Windows-1252 code page (one byte
// each, the length of every placeholder), no space at either end, none of
// the characters the replace engine takes apart or the game cannot show, and
// a name of its own among all players of the map, the players that keep their
// placeholder included. Both naming windows check every name with this
// before anything is written. Text is UTF-8; no Qt.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace seedwright::maps {

// Every placeholder ("Player 3", "CPUpla 5") and so every new name has
// exactly this many bytes.
inline constexpr std::size_t kPlayerNameLength = 8;

struct NameFault {
    enum class Kind {
        Length,           // not exactly eight characters
        OuterSpace,       // a space at the start or the end
        Quote,            // a double quote
        ControlCharacter, // a control character or an unassigned code
        OutsideCodePage,  // a character Windows-1252 has no byte for (or broken UTF-8)
        SameName,         // another slot ends up with the same name
        DefaultOfRenamed  // the placeholder of another slot that the run renames
    };
    Kind kind;
    std::string detail; // the character at fault, or the other slot's label
};

struct NameVerdict {
    std::size_t length = 0; // characters, one per Windows-1252 byte
    std::vector<NameFault> faults;
    bool accepted() const { return faults.empty(); }
};

// One slot of a map in a naming run.
struct PlayerSlot {
    std::string label;       // how messages name the slot: "Player 3", "Computer player 5"
    std::string placeholder; // its default name in the map: "Player 3", "CPUpla 5"
    std::string name;        // the name it will carry: as typed, or its placeholder
};

// The checks of one name on its own.
NameVerdict checkPlayerName(std::string_view name);

// Every slot's verdict, in the order given, including the clashes between
// players: two players with the same final name, and a name that is the
// placeholder of another slot the run renames (the run would rename it
// again with that slot).
std::vector<NameVerdict> checkPlayerNames(const std::vector<PlayerSlot>& players);

// "has 5 characters; a name needs exactly 8" and the like.
std::string describe(const NameFault& fault, std::size_t length);

// One message for every refused slot, lines joined by CR LF: what is wrong
// with each and that nothing was written. Empty when every name is accepted.
std::string refusedNamesMessage(const std::vector<PlayerSlot>& players,
                                const std::vector<NameVerdict>& verdicts);

} // namespace seedwright::maps
