// The question before `pellwick IN OUT` replaces an existing OUT when
// pellwick runs on a console of its own. Explorer starts pellwick.exe so
// for files dropped on it: two dropped files arrive as IN and OUT, and the
// second one would be replaced by the decoding of the first without a word.
// A player who typed the command at a Command Prompt, a script and the
// studio start it on a console they share, or without one: for them nothing
// is asked and OUT is replaced, as documented.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>

namespace pellwick {

// One key pressed on the console: the character it types (0 for a key that
// types none, an arrow say), or nullopt when the console gives no more keys.
using KeySource = std::function<std::optional<char32_t>()>;

// The console pellwick runs on, as the single-file form sees it.
struct OwnConsole {
    bool owned = false; // started on a console of its own (a double-click, files dropped on it)
    KeySource readKey;  // a key the player presses after the question
};

enum class ReplaceAnswer {
    NotAsked, // not on a console of its own: OUT is replaced
    Replace,  // Y (or y)
    Keep,     // any other key, or no key to be had
};

// Asks on `out`, when `console.owned`, whether the existing `outputPath`
// may be replaced by the decoded `inputPath`, and reads one key:
//   OUT exists already. Replace it with the decoded IN?
//   Press Y to replace it, any other key to leave it.
// followed by "Replacing OUT." or "OUT was left as it was; nothing was
// written.". Anything but Y keeps OUT: a player who does not know what was
// asked loses nothing.
ReplaceAnswer AskBeforeReplacing(const char* inputPath, const char* outputPath,
                                 const OwnConsole& console, std::FILE* out);

#ifdef _WIN32
// The key source of a console's input handle: the first key pressed from
// now on (keys pressed before are dropped) that is not a shift, control,
// alt, Windows or lock key alone, so that Shift+Y gives "Y".
std::optional<char32_t> ReadConsoleKey(void* consoleInput);
#endif

} // namespace pellwick
