#pragma once
// The one naming run of the map tool, used by the generator's naming panel
// and by the Quick Name window: for each slot in order it has the Name
// Editor's engine find the slot's default name in the working copy, replace
// it wherever it occurs by the new name, and save the working copy; it stops
// at the first name the engine refuses.
//
// The run reads the engine's results; it shows nothing itself. Each result
// goes to the window that runs it, whose hidden Name Editor shows it as the
// window would (file missing, name too short), in the order the run meets
// them. That window may be unloaded while one of those messages is up, so
// the run asks for the engine before every call.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/workingcopy.h"
#include "nameeditor/engine.h"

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
    // Each engine result as the run meets it, to be shown.
    std::function<void(const FindResult&)> found;
    std::function<void(const ReplaceResult&)> replaced;
    std::function<void(const SaveResult&)> saved;
};

enum class NamingOutcome {
    Completed,  // every slot was replaced and saved
    Refused,    // the engine refused the new name of slot `stoppedAt`
    EditorGone, // the engine's window was unloaded during slot `stoppedAt`
    // The working copy was not what the window's own last step left there
    // (`workingCopy` says what became of it): nothing was written.
    WorkingCopyChanged,
};

// What the run did with one slot.
struct SlotOutcome {
    std::int64_t replaced = 0; // occurrences of the default name written over
    bool saved = false;        // the working copy was saved after them
};

struct NamingResult {
    NamingOutcome outcome = NamingOutcome::Completed;
    std::size_t stoppedAt = 0;        // index into the slots
    std::vector<SlotOutcome> reached; // each slot the run reached, in order
    WorkingCopyState workingCopy = WorkingCopyState::Same;
};

// Runs the slots in order on `workingCopy` (normally "tempnames.ini"). Slots
// before a refused one keep their new names in the working copy.
//
// With a `mark` the run works only on the working copy the mark remembers
// (workingcopy.h): it is compared before the first slot, and the bytes the
// engine holds open are compared with it before each slot is replaced; any
// other file ends the run as WorkingCopyChanged before a name is written
// (the engine's file closed). After each save the mark remembers the file
// the save put in place, or nothing when another file took its name.
NamingResult runNaming(const std::string& workingCopy, const std::vector<NamingSlot>& slots,
                       const NamingHooks& hooks, WorkingCopyMark* mark = nullptr);

// Whether slot `i` of a run had its new name written into the working copy:
// its default name was found there, written over and saved.
bool nameWritten(const NamingResult& result, std::size_t i);

// Whether every slot of the run had its new name written. A run may end
// with names unwritten without any refusal: a default name the map does not
// hold (more players typed than the map has; a map with a gap such as
// "Player 1" and "Player 3") is found nowhere and nothing is written for it.
bool everyNameWritten(const NamingResult& result, std::size_t slotCount);

// One line per slot, saying what became of its name:
//   "Aldebarn was written in place of Player 1."
//   "Player 3 was not found in this map; Carlotta was not written."
//   "Player 2 was found, but the map could not be saved; Betelgue was not written."
//   "Dorotheo was not written." (a slot the run never reached)
std::vector<std::string> describeNames(const std::vector<NamingSlot>& slots,
                                       const NamingResult& result);

} // namespace seedwright::maps
