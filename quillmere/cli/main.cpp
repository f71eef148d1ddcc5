// quillmere-cli: the studio's batch commands without a window.

#include "cli/cli.h"
#include "texture/files.h"
#include "texture/texture.h"

#include <iostream>

namespace {

// Before anything else runs: from here on an interrupt removes the run's
// own files and ends it with the documented status.
const bool interruptsHandled = [] {
    quillmere::files::removeOwnFilesOnInterrupt(quillmere::cli::kInterrupted);
    return true;
}();

int runCommands(const std::vector<std::string>& args) {
    using namespace quillmere::cli;
    const Utf8Console console;
    const auto folder = quillmere::texture::studioWorkFolder();
    prepareRun(folder);
    // Started by a double-click: the usage stays on screen until a key.
    if (args.empty() && ownsItsConsole()) {
        const int status = run(args, std::cout, std::cout, folder, "quillmere-cli");
        waitForAKey(std::cout);
        return status;
    }
    return run(args, std::cout, std::cerr, folder, "quillmere-cli");
}

} // namespace

#ifdef _WIN32

#include <windows.h>

// The wide entry point receives the arguments exactly as typed; the narrow
// one would see them through the ANSI code page.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string utf8(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
        if (size > 0)
            WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, utf8.data(), size, nullptr, nullptr);
        utf8.resize(utf8.size() - 1);
        args.push_back(std::move(utf8));
    }
    return runCommands(args);
}

#else

int main(int argc, char** argv) {
    return runCommands(quillmere::cli::arguments(argc, argv));
}

#endif
