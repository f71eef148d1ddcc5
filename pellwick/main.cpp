// pellwick: the Dunmarrow file decompressor (PK01 container, implode stream).
#include "command_line.h"
#include "folder_mode.h"

#include <cstdio>

#ifdef _WIN32
#include "win32.h"

#include <string>
#include <vector>

namespace {

std::string Utf8(const wchar_t* wide) {
    const int count = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (count <= 1) return {};
    std::string text(static_cast<std::size_t>(count), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), count, nullptr, nullptr);
    text.resize(static_cast<std::size_t>(count - 1));
    return text;
}

bool IsConsole(DWORD stream) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(stream), &mode) != 0;
}

// The texts carry the file names as UTF-8: a console shows them in that code
// page while the program runs and gets its own back afterwards. Pipes and
// files receive the UTF-8 bytes.
class Utf8Console {
  public:
    Utf8Console() {
        if (IsConsole(STD_OUTPUT_HANDLE) || IsConsole(STD_ERROR_HANDLE)) {
            previous_ = GetConsoleOutputCP();
            if (previous_ != 0 && previous_ != CP_UTF8) SetConsoleOutputCP(CP_UTF8);
        }
    }
    ~Utf8Console() {
        std::fflush(stdout);
        std::fflush(stderr);
        if (previous_ != 0 && previous_ != CP_UTF8) SetConsoleOutputCP(previous_);
    }
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

  private:
    UINT previous_ = 0;
};

// True when the program was started on its own console, as by a
// double-click in Explorer or a file dropped on it: no other process shares
// the console, and it reads keys from it (so a test or a script, whose
// input is a file or a pipe, is never kept waiting).
bool OwnsItsConsole() {
    DWORD processes[2] = {0, 0};
    DWORD mode = 0;
    return GetConsoleProcessList(processes, 2) == 1 &&
           GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

// Keeps the console open until the user presses a key, so that what the
// run printed (the usage, the advice for a dropped file, the sizes, the
// answer to the question before replacing) can be read before Windows
// closes the window.
void WaitForAKey() {
    std::fputs("Press any key to close this window.\n", stdout);
    std::fflush(stdout);
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    FlushConsoleInputBuffer(input);
    for (;;) {
        INPUT_RECORD record{};
        DWORD got = 0;
        if (!ReadConsoleInputW(input, &record, 1, &got) || got == 0) return;
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
    }
}

} // namespace

// The wide entry point receives the arguments exactly as typed; the narrow
// one would see them through the ANSI code page, which turns "Ω" into "O".
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i)
        args.push_back(Utf8(argv[i]));
    std::vector<const char*> pointers;
    for (const std::string& a : args)
        pointers.push_back(a.c_str());
    pointers.push_back(nullptr);
    Utf8Console console;
    // On a console of its own the two names may be two files dropped on
    // the program: an existing OUT is replaced only after the player's Y.
    pellwick::OwnConsole own;
    own.owned = OwnsItsConsole();
    own.readKey = [] { return pellwick::ReadConsoleKey(GetStdHandle(STD_INPUT_HANDLE)); };
    const int status = pellwick::IsFolderCommand(argc, pointers.data())
                           ? pellwick::RunFolderCommand(argc, pointers.data(), stdout, stderr,
                                                        IsConsole(STD_ERROR_HANDLE))
                           : pellwick::RunPellwick(argc, pointers.data(), stdout, stderr, own);
    if (own.owned) WaitForAKey();
    return status;
}

#else

#include <unistd.h>

int main(int argc, char** argv) {
    if (pellwick::IsFolderCommand(argc, argv)) {
        return pellwick::RunFolderCommand(argc, argv, stdout, stderr, isatty(2) != 0);
    }
    return pellwick::RunPellwick(argc, argv, stdout, stderr);
}

#endif
