/*
 * Puts the replace question to the player and turns one key into an answer. AskBeforeReplacing
 * gets its key through the console's readKey, and ReadConsoleKey is a Windows source for it that
 * blocks until a usable key arrives.
 */
#include "replace_question.h"

#include "win32.h"

namespace pellwick {

ReplaceAnswer AskBeforeReplacing(const char* inputPath, const char* outputPath,
                                 const OwnConsole& console, std::FILE* out) {
    if (!console.owned) return ReplaceAnswer::NotAsked;
    std::fprintf(out,
                 "%s exists already. Replace it with the decoded %s?\n"
                 "Press Y to replace it, any other key to leave it.\n",
                 outputPath, inputPath);
    // Without the flush the question could still sit in the buffer while the read waits for a key.
    std::fflush(out);
    // Calling an empty std::function would throw, so a missing source counts as no key; nullopt
    // equals neither letter and ends in Keep.
    const std::optional<char32_t> key = console.readKey ? console.readKey() : std::nullopt;
    if (key == U'y' || key == U'Y') {
        std::fprintf(out, "Replacing %s.\n", outputPath);
        return ReplaceAnswer::Replace;
    }
    std::fprintf(out, "%s was left as it was; nothing was written.\n", outputPath);
    return ReplaceAnswer::Keep;
}

#ifdef _WIN32
std::optional<char32_t> ReadConsoleKey(void* consoleInput) {
    const HANDLE input = static_cast<HANDLE>(consoleInput);
    FlushConsoleInputBuffer(input);
    for (;;) {
        INPUT_RECORD record{};
        DWORD got = 0;
        if (!ReadConsoleInputW(input, &record, 1, &got) || got == 0) return std::nullopt;
        // Key releases, mouse and window events arrive in the same queue and are passed over.
        if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
        switch (record.Event.KeyEvent.wVirtualKeyCode) {
        case VK_SHIFT:
        case VK_CONTROL:
        case VK_MENU:
        case VK_LWIN:
        case VK_RWIN:
        case VK_CAPITAL:
        case VK_NUMLOCK:
        case VK_SCROLL:
            // Continues the outer loop, so a modifier alone is not taken as the answer.
            continue;
        default:
            return static_cast<char32_t>(record.Event.KeyEvent.uChar.UnicodeChar);
        }
    }
}
#endif

} // namespace pellwick
