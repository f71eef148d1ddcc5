/*
 * Renames players one slot after another by filling the fields of a NameEngine and calling its
 * find, replace and save steps in that order. checkNames looks at the same slots without touching
 * the engine and finds names that would go wrong in such a run, above all those that depend on the
 * order of the slots.
 */
#include "maps/namingrun.h"

#include "nameeditor/engine.h"
#include "platform/cp1252.h"

namespace seedwright::maps {

namespace {

constexpr std::size_t kNameLength = 8;

// Strips spaces only, not tabs; a text of nothing but spaces becomes empty.
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// A hook that is not set is skipped, so callers may leave out those they do not need.
template <typename F, typename... A> void call(const F& f, A&&... args) {
    if (f) f(std::forward<A>(args)...);
}

} // namespace

// Slots 1 to 9 give exactly 8 characters, the length of kNameLength.
std::string humanDefaultName(int slot) {
    return "Player " + std::to_string(slot);
}

std::string computerDefaultName(int slot) {
    return "CPUpla " + std::to_string(slot);
}

NamingResult runNaming(const std::string& workingCopy, const std::vector<NamingSlot>& slots,
                       const NamingHooks& hooks) {
    const auto engine = [&]() -> NameEngine* { return hooks.engine ? hooks.engine() : nullptr; };
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const NamingResult gone{NamingOutcome::EditorGone, i};
        NameEngine* e = engine();
        if (!e) return gone;
        e->Text1 = workingCopy;
        e->Text2 = slots[i].defaultName;
        e->txtReplace = slots[i].newName;
        call(hooks.hideEditor);

        call(hooks.progress, 10);
        e->cmdFind1();
        call(hooks.progress, 30);
        // The engine is asked for again because a hook may have run code that closed the editor;
        // the old pointer must not be used then.
        if (!(e = engine())) return gone;
        e->ReplaceAll1();
        call(hooks.progress, 50);
        if (!(e = engine())) return gone;
        if (e->txtError == "Err") {
            e->txtError.clear(); // ready for the next run
            // This slot is not saved, but the slots before it already are.
            return {NamingOutcome::Refused, i};
        }
        e->Save1();
        call(hooks.progress, 70);
        call(hooks.hideEditor);
        call(hooks.slotDone, i);
    }
    return {};
}

std::vector<NameProblem> checkNames(const std::vector<NamingSlot>& slots) {
    std::vector<NameProblem> problems;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const std::string name = trimmed(slots[i].newName);
        const auto bytes = cp1252::fromUtf8(name);
        if (!bytes) {
            problems.push_back({NameProblemKind::NotWindows1252, i,
                                "The name " + name + " of " + slots[i].label +
                                    " holds a character that is not in the Windows-1252 code "
                                    "page.\r\nPlease choose another name."});
            continue;
        }
        // Counts Windows-1252 bytes, not UTF-8 ones: an "é" is one here and two in `name`.
        if (bytes->size() < kNameLength)
            problems.push_back({NameProblemKind::TooShort, i,
                                "The name " + name + " of " + slots[i].label + " has " +
                                    std::to_string(bytes->size()) +
                                    " characters; every player name must have 8.\r\nPlease "
                                    "choose another name."});
        // Only later slots matter, as earlier default names have been replaced by then. If slot 0
        // becomes "Player 2" while slot 1 is to go from "Player 2" to "Roderick", the second run
        // finds both.
        for (std::size_t j = i + 1; j < slots.size(); ++j) {
            const bool renamedLater = trimmed(slots[j].newName) != slots[j].defaultName;
            if (name != slots[j].defaultName || !renamedLater) continue;
            problems.push_back({NameProblemKind::Collision, i,
                                "The name " + name + " of " + slots[i].label +
                                    " is the default name of " + slots[j].label +
                                    ", which is renamed after it: both would get the same "
                                    "name.\r\nPlease choose another name."});
            break;
        }
    }
    return problems;
}

std::optional<NameProblem> firstCollision(const std::vector<NamingSlot>& slots) {
    for (NameProblem& problem : checkNames(slots))
        if (problem.kind == NameProblemKind::Collision) return std::move(problem);
    return std::nullopt;
}

} // namespace seedwright::maps
