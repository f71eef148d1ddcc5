#include "core/namingrun.h"

#include "nameeditor/engine.h"

namespace seedwright::maps {

namespace {

template <typename F, typename... A> void call(const F& f, A&&... args) {
    if (f) f(std::forward<A>(args)...);
}

} // namespace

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
        if (!(e = engine())) return gone;
        e->ReplaceAll1();
        call(hooks.progress, 50);
        if (!(e = engine())) return gone;
        if (e->txtError == "Err") {
            e->txtError.clear(); // ready for the next run
            return {NamingOutcome::Refused, i};
        }
        e->Save1();
        call(hooks.progress, 70);
        call(hooks.hideEditor);
        call(hooks.slotDone, i);
    }
    return {};
}

} // namespace seedwright::maps
