/*
 * Drives a name editor's engine through a list of slots and keeps a record of how far each one
 * got. runNaming() fills the NamingResult; the functions after it read only that record, so they
 * need the same slots in the same order. The caller's mark moves along with the run: each save
 * updates it, and the next slot is checked against the updated mark.
 */
#include "core/namingrun.h"

namespace seedwright::maps {

namespace {

// Hooks are optional: calling an empty std::function would throw, so an unset one is skipped.
template <typename F, typename... A> void call(const F& f, A&&... args) {
    if (f) f(std::forward<A>(args)...);
}

} // namespace

// The run searches for this text with letter case respected, so its spelling must match the map's
// exactly.
std::string humanDefaultName(int slot) {
    return "Player " + std::to_string(slot);
}

std::string computerDefaultName(int slot) {
    return "CPUpla " + std::to_string(slot);
}

NamingResult runNaming(const std::string& workingCopy, const std::vector<NamingSlot>& slots,
                       const NamingHooks& hooks, WorkingCopyMark* mark) {
    // The hidden Name Editor searches with its case check box as it loads:
    // letter case respected.
    constexpr bool kCaseSensitive = true;
    // An unset hook counts as a missing engine, so such a run ends as EditorGone at slot 0.
    const auto engine = [&]() -> NameEngine* { return hooks.engine ? hooks.engine() : nullptr; };
    NamingResult result;
    const auto stop = [&](NamingOutcome outcome, std::size_t at) {
        result.outcome = outcome;
        result.stoppedAt = at;
        return result;
    };
    const auto notOurs = [&](NameEngine& e, WorkingCopyState state, std::size_t at) {
        if (e.isOpen()) e.close();
        result.workingCopy = state;
        // Drops the entry just opened for this slot, so `reached` lists only the slots before it.
        if (!result.reached.empty()) result.reached.pop_back();
        return stop(NamingOutcome::WorkingCopyChanged, at);
    };
    if (mark && !slots.empty()) {
        if (const WorkingCopyState state = mark->compare(workingCopy);
            state != WorkingCopyState::Same) {
            result.workingCopy = state;
            return stop(NamingOutcome::WorkingCopyChanged, 0);
        }
    }
    for (std::size_t i = 0; i < slots.size(); ++i) {
        NameEngine* e = engine();
        if (!e) return stop(NamingOutcome::EditorGone, i);
        // Added before any work, so a stop further down leaves an entry with 0 replaced and not
        // saved.
        result.reached.emplace_back();
        call(hooks.hideEditor);

        call(hooks.progress, 10);
        const FindResult found = e->find(workingCopy, slots[i].defaultName, kCaseSensitive);
        // The bytes the engine holds are those of the working copy the mark
        // remembers, or nothing is written into them.
        if (mark && e->openedStamp() && !mark->matches(*e->openedStamp()))
            return notOurs(*e, WorkingCopyState::Changed, i);
        call(hooks.found, found);
        call(hooks.progress, 30);
        if (!(e = engine())) return stop(NamingOutcome::EditorGone, i);
        const ReplaceResult replaced =
            e->replaceAll(workingCopy, slots[i].defaultName, slots[i].newName, kCaseSensitive);
        call(hooks.replaced, replaced);
        call(hooks.progress, 50);
        // No hook runs between this check and save(), so the pointer fetched here holds for both
        // uses below.
        if (!(e = engine())) return stop(NamingOutcome::EditorGone, i);
        // Only these two refusals end the run. Any other counts as 0 replaced, and the run still
        // saves and goes on.
        if (replaced.refusal == Refusal::ReplacementTooShort ||
            replaced.refusal == Refusal::ReplacementNotInCodePage)
            return stop(NamingOutcome::Refused, i);
        result.reached.back().replaced = replaced.refusal == Refusal::None ? replaced.count : 0;
        const SaveResult saved = e->save(workingCopy);
        result.reached.back().saved = saved.saved();
        // Without this the next slot would be compared with the bytes from before the save, and
        // the run would stop at its own change.
        if (mark && saved.placed) mark->takeIfPlaced(workingCopy, *saved.placed);
        call(hooks.saved, saved);
        call(hooks.progress, 70);
        call(hooks.hideEditor);
        call(hooks.slotDone, i);
    }
    // Completed means every slot was gone through, not that every name was found;
    // everyNameWritten() tells the two apart.
    return result;
}

bool nameWritten(const NamingResult& result, std::size_t i) {
    if (i >= result.reached.size()) return false;
    const SlotOutcome& slot = result.reached[i];
    return slot.replaced > 0 && slot.saved;
}

// With no slots a completed run gives true; a count larger than the run's own gives false.
bool everyNameWritten(const NamingResult& result, std::size_t slotCount) {
    if (result.outcome != NamingOutcome::Completed) return false;
    for (std::size_t i = 0; i < slotCount; ++i)
        if (!nameWritten(result, i)) return false;
    return true;
}

std::vector<std::string> describeNames(const std::vector<NamingSlot>& slots,
                                       const NamingResult& result) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const NamingSlot& slot = slots[i];
        if (nameWritten(result, i)) {
            lines.push_back(slot.newName + " was written in place of " + slot.defaultName + ".");
        } else if (i >= result.reached.size() ||
                   (result.outcome != NamingOutcome::Completed && i == result.stoppedAt)) {
            // Never reached, or the slot where the run stopped.
            lines.push_back(slot.newName + " was not written.");
        } else if (result.reached[i].replaced == 0) {
            lines.push_back(slot.defaultName + " was not found in this map; " + slot.newName +
                            " was not written.");
        } else {
            // What remains is a name that was replaced in the engine but whose save failed.
            lines.push_back(slot.defaultName + " was found, but the map could not be saved; " +
                            slot.newName + " was not written.");
        }
    }
    return lines;
}

} // namespace seedwright::maps
