#pragma once
// The one naming run of the map tool, used by the generator's naming panel
// and by the Quick Name window: for each slot in order it has the Name
// Editor's engine find the slot's default name in the working copy, replace
// it wherever it occurs by the new name, and save the working copy; it stops
// at the first name the engine refuses.
//
// The engine reports its own failures (file missing, name too short) in its
// message boxes; the run only reads its error marker. The hidden window that
// owns the engine may be unloaded while one of those messages is up, so the
// run asks for the engine before every call.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace seedwright {
class NameEngine;
}

namespace seedwright::maps {

struct NamingSlot {
    std::string defaultName; // the placeholder in the map, "Player 3" or "CPUpla 3"
    std::string newName;     // what the user typed (UTF-8)
    std::string label;       // how messages name the slot: "player 3"
};

// The default name of a slot: "Player " + k, "CPUpla " + k.
std::string humanDefaultName(int slot);
std::string computerDefaultName(int slot);

// What the run tells its window while it works.
struct NamingHooks {
    // The engine to drive, or null when its window has gone (the run stops).
    std::function<NameEngine*()> engine;
    std::function<void(int percent)> progress; // 10, 30, 50, 70 per slot
    std::function<void()> hideEditor;          // before and after the engine calls
    std::function<void(std::size_t slot)> slotDone;
};

enum class NamingOutcome {
    Completed,  // every slot was replaced and saved
    Refused,    // the engine refused slot `stoppedAt` (its error marker is cleared again)
    EditorGone, // the engine's window was unloaded during slot `stoppedAt`
};

struct NamingResult {
    NamingOutcome outcome = NamingOutcome::Completed;
    std::size_t stoppedAt = 0; // index into the slots
};

// Runs the slots in order on `workingCopy` (normally "tempnames.ini"). Slots
// before a refused one keep their new names in the working copy.
NamingResult runNaming(const std::string& workingCopy, const std::vector<NamingSlot>& slots,
                       const NamingHooks& hooks);

// A problem found in the names before anything is written.
enum class NameProblemKind {
    Collision, // the name equals the default name of a slot renamed later
    TooShort,  // fewer than eight characters once spaces at both ends are trimmed
    NotWindows1252,
};
struct NameProblem {
    NameProblemKind kind;
    std::size_t slot = 0; // index of the slot whose name is at fault
    std::string message;  // one line for a message box, CR LF inside
};

// Every problem of the names, in slot order. The run replaces one default
// name after the other wherever it occurs, so a name typed for one slot that
// equals the default name of a slot renamed later would be renamed again
// with that slot (two players with one name): a Collision.
std::vector<NameProblem> checkNames(const std::vector<NamingSlot>& slots);

// The first Collision among the slots, if any.
std::optional<NameProblem> firstCollision(const std::vector<NamingSlot>& slots);

} // namespace seedwright::maps
