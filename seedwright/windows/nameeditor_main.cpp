// The Name Editor on its own, for trying it by hand and for screenshots:
//   seedwright_nameeditor
//   seedwright_nameeditor --grab OUT.png FILE STRING   (finds STRING in FILE,
//                                                      writes the window to OUT.png)
#include "host/ownfiles.h"
#include "windows/searchnames.h"

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>

#include <cstdio>

int main(int argc, char** argv) {
    // As the map tool: an interrupt leaves no temporary copy (status 3).
    seedwright::host::installInterruptHandling(3, "seedwright_nameeditor: interrupted\n");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QLatin1String("--grab")) {
        seedwright::SearchNames window;
        window.setPanelsVisible(true);
        window.show();
        window.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(args[3]);
        window.findChild<QLineEdit*>(QStringLiteral("Text2"))->setText(args[4]);
        window.find();
        QApplication::processEvents();
        const bool saved = window.grab().save(args[2], "PNG");
        window.presenter().closeFile();
        if (!saved) std::fprintf(stderr, "could not write %s\n", qPrintable(args[2]));
        return saved ? 0 : 1;
    }
    return seedwright::runNameEditorStandalone(app);
}
