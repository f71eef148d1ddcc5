// The studio: the window without arguments; with arguments, the batch
// commands of quillmere-cli, through the same code and without a window.

#include "cli/cli.h"
#include "ui/form2.h"

#include <QApplication>

#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include <windows.h>
#endif

int main(int argc, char** argv) {
    if (argc > 1) {
#ifdef _WIN32
        // A windowed program has no console of its own; write to the caller's.
        if (AttachConsole(ATTACH_PARENT_PROCESS)) {
            FILE* stream = nullptr;
            freopen_s(&stream, "CONOUT$", "w", stdout);
            freopen_s(&stream, "CONOUT$", "w", stderr);
        }
#endif
        const quillmere::cli::Utf8Console console;
        const auto program = quillmere::cli::programFolder(argv[0]);
        return quillmere::cli::run(quillmere::cli::arguments(argc, argv), std::cout, std::cerr,
                                   quillmere::cli::workFolder(program), "quillmere");
    }

    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Quillmere"));
    quillmere::Form2 studio;
    studio.show();
    return app.exec();
}
