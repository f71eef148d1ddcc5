// Writes the README screenshots of seedwright: run in the demo working folder
// under a display (Xvfb), with the docs folder as the only argument.
//   seedwright-frame.png   the frame with the main window at start
//   seedwright-paths.png   the main window with the path panel open
//   seedwright-about.png   the main window with the About and Help panels

#include "screenshot_support.h"
#include "windows/extensions.h"
#include "windows/orvantis.h"
#include "windows/vostrel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QThread>

#include <cstdio>

namespace {

using seedwright::testsupport::saveScreenshot;
using seedwright::testsupport::settle;

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: seedwright_screenshots DOCS_DIR\n", stderr);
        return 2;
    }
    const QDir docs(QString::fromLocal8Bit(argv[1]));
    // The frame as the program builds it, with every part plugged in.
    seedwright::Vostrel frame(std::move(seedwright::builtInExtensions().frame));
    frame.move(0, 0);
    frame.show();
    seedwright::Orvantis* main = frame.mainWindow();
    if (!main) return 1;
    if (auto* list = main->findChild<QListWidget*>(QStringLiteral("File1"));
        list && list->count() > 1)
        list->setCurrentRow(1);
    bool ok = saveScreenshot(&frame, docs.filePath(QStringLiteral("seedwright-frame.png")));

    main->findChild<QAction*>(QStringLiteral("mnuSen"))->trigger();
    ok = saveScreenshot(main, docs.filePath(QStringLiteral("seedwright-paths.png"))) && ok;

    main->findChild<QAction*>(QStringLiteral("mnuVostrel"))->trigger();
    main->findChild<QAction*>(QStringLiteral("mnuHelp"))->trigger();
    ok = saveScreenshot(main, docs.filePath(QStringLiteral("seedwright-about.png"))) && ok;
    return ok ? 0 : 1;
}
