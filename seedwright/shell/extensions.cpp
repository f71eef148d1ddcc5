#include "shell/extensions.h"

#include "nameeditor/searchnames.h"

#include <QApplication>

namespace seedwright {

// The areas built into this program register here.
Extensions builtInExtensions() {
    Extensions extensions;
    extensions.runNameEditor = [](int argc, char** argv) {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Orvantis"));
        return runNameEditorStandalone(app);
    };
    return extensions;
}

} // namespace seedwright
