// Start-up of the map tool: the frame opens with the main window inside it.
//   seedwright                 the map tool, working in the current folder
//   seedwright --name-editor   the Name Editor on its own
//
// When the current folder cannot be written (the program's folder under
// Program Files, for a normal user), the map tool works in a folder of the
// user's own data instead and says so once, when it first makes that folder.

#include "host/host.h"
#include "platform/artwork.h"
#include "windows/extensions.h"
#include "windows/vostrel.h"

#include <QApplication>
#include <QMessageBox>
#include <QStandardPaths>

#include <cstdio>
#include <cstring>

namespace {

void useUserFolderWhenNeeded() {
    namespace host = seedwright::host;
    const auto working = host::workingFolder();
    if (working.empty() || host::canWriteIn(working)) return;
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) return;
    const auto user = host::pathFromUtf8(base.toStdString()) / "seedwright";
    const host::UserFolder prepared = host::prepareUserFolder(working, user);
    std::error_code ec;
    if (prepared.ready) std::filesystem::current_path(user, ec);
    if (!prepared.ready || ec) {
        std::fprintf(stderr, "seedwright: the folder %s cannot be written, nor %s\n",
                     host::utf8FromPath(working).c_str(),
                     prepared.reason.empty() ? host::utf8FromPath(user).c_str()
                                             : prepared.reason.c_str());
        return;
    }
    if (prepared.created) {
        const QString text =
            QStringLiteral("The folder \"%1\" cannot be written.\r\n\r\n"
                           "Seedwright keeps its settings, the working copy and the Quick Name "
                           "maps in \"%2\".")
                .arg(QString::fromStdString(host::utf8FromPath(working)),
                     QString::fromStdString(host::utf8FromPath(user)));
        QMessageBox::information(nullptr, QApplication::applicationName(), text);
    }
}

} // namespace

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
    useUserFolderWhenNeeded();
    seedwright::Vostrel frame(std::move(extensions.frame));
    frame.show();
    return app.exec();
}
