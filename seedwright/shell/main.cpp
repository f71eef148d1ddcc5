// Start-up of the map tool: the frame opens with the main window inside it.
//   seedwright                 the map tool, working in the current folder
//   seedwright --name-editor   the Name Editor on its own

#include "platform/artwork.h"
#include "shell/extensions.h"
#include "shell/vostrel.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
    seedwright::Extensions extensions = seedwright::builtInExtensions();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--name-editor") != 0) continue;
        if (!extensions.runNameEditor) {
            std::fputs("The Name Editor is not available in this build.\n", stderr);
            return 1;
        }
        return extensions.runNameEditor(argc, argv);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvantis"));
    QApplication::setWindowIcon(seedwright::artwork::windowIcon());
    seedwright::Vostrel frame(std::move(extensions.frame));
    frame.show();
    return app.exec();
}
