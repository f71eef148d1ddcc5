// The studio: the window by default, batch texture work with arguments.

#include "batch.h"
#include "platform/host.h"
#include "ui/form2.h"

#include <QApplication>
#include <QTextStream>

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

QStringList argumentsOf(int argc, char** argv) {
    QStringList list;
    for (int i = 1; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}

int runWithoutWindow(int argc, char** argv, const QStringList& arguments) {
#ifdef _WIN32
    // A windowed program has no console of its own; write to the caller's.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        FILE* stream = nullptr;
        freopen_s(&stream, "CONOUT$", "w", stdout);
        freopen_s(&stream, "CONOUT$", "w", stderr);
    }
#endif
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Quillmere"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = app.arguments().mid(1);
    return quillmere::runBatch(args.isEmpty() ? arguments : args, out, err,
                               quillmere::host().workFolder());
}

} // namespace

int main(int argc, char** argv) {
    const QStringList arguments = argumentsOf(argc, argv);
    if (quillmere::isBatchCommand(arguments)) return runWithoutWindow(argc, argv, arguments);

    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Quillmere"));
    quillmere::Form2 studio;
    studio.show();
    return app.exec();
}
