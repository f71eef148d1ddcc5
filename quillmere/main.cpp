// The studio: the window without arguments, or with --browse FOLDER the
// window and the texture browser on that folder; with other arguments, the
// batch commands of quillmere-cli, through the same code and without a
// window.

#include "cli/cli.h"
#include "texture/files.h"
#include "texture/texture.h"
#include "ui/form2.h"

#include <QApplication>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

int main(int argc, char** argv) {
    // First of all: an interrupt removes the run's own files and ends it
    // with the documented status.
    quillmere::files::removeOwnFilesOnInterrupt(quillmere::cli::kInterrupted);
    // The desktop's "Open with" on a folder, and scripts.
    const std::vector<std::string> args = quillmere::cli::arguments(argc, argv);
    const bool browse = args.size() == 2 && args[0] == "--browse";
    if (!args.empty() && !browse) {
#ifdef _WIN32
        // A windowed program has no console of its own; write to the caller's.
        if (AttachConsole(ATTACH_PARENT_PROCESS)) {
            FILE* stream = nullptr;
            freopen_s(&stream, "CONOUT$", "w", stdout);
            freopen_s(&stream, "CONOUT$", "w", stderr);
        }
#endif
        const quillmere::cli::Utf8Console console;
        const auto folder = quillmere::texture::studioWorkFolder();
        quillmere::cli::prepareRun(folder);
        return quillmere::cli::run(args, std::cout, std::cerr, folder, "quillmere");
    }

    // Working files that killed runs left are removed.
    quillmere::cli::prepareRun(quillmere::texture::studioWorkFolder());
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Quillmere"));
    quillmere::Form2 studio;
    studio.show();
    if (browse) studio.browseFolder(QString::fromStdString(args[1]));
    return app.exec();
}
