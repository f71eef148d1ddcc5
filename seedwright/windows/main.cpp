// Start-up of the map tool: the frame opens with the main window inside it.
//   seedwright                 the map tool, working in the current folder
//   seedwright --name-editor   the Name Editor on its own
//   seedwright --help | --version
//
// When the current folder cannot be written (the program's folder under
// Program Files, for a normal user, or any system folder), the map tool works
// in a folder of the user's own data instead and says so once, when it first
// makes that folder. An installed map tool (one with sample maps beside it)
// started outside a folder of seed maps, as from the desktop menu, works in
// that user folder too, and copies the sample maps there while it has none.

#include "host/host.h"
#include "host/ownfiles.h"
#include "platform/artwork.h"
#include "windows/extensions.h"
#include "windows/vostrel.h"

#include <QApplication>
#include <QMessageBox>
#include <QStandardPaths>

#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

void useUserFolderWhenNeeded() {
    namespace host = seedwright::host;
    const auto working = host::workingFolder();
    const auto samples = host::installedSampleFolder(
        host::pathFromUtf8(QCoreApplication::applicationDirPath().toStdString()));
    const bool installedElsewhere = !samples.empty() && !host::hasSeedMaps(working);
    if (!installedElsewhere && !working.empty() && host::canWriteIn(working)) return;
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) return;
    const auto user = host::pathFromUtf8(base.toStdString()) / "seedwright";
    // The files of a folder of seed maps come along; those of an unrelated
    // folder (the home folder) do not.
    const host::UserFolder prepared =
        host::prepareUserFolder(installedElsewhere ? std::filesystem::path() : working, user);
    std::error_code ec;
    if (prepared.ready) std::filesystem::current_path(user, ec);
    if (!prepared.ready || ec) {
        std::fprintf(stderr, "seedwright: the folder %s cannot be written, nor %s\n",
                     host::utf8FromPath(working).c_str(),
                     prepared.reason.empty() ? host::utf8FromPath(user).c_str()
                                             : prepared.reason.c_str());
        return;
    }
    host::copySampleMaps(samples, user);
    if (prepared.created && !installedElsewhere) {
        const QString text =
            QStringLiteral("The folder \"%1\" cannot be written.\r\n\r\n"
                           "Seedwright keeps its settings, the working copy and the Quick Name "
                           "maps in \"%2\".")
                .arg(QString::fromStdString(host::utf8FromPath(working)),
                     QString::fromStdString(host::utf8FromPath(user)));
        QMessageBox::information(nullptr, QApplication::applicationName(), text);
    }
}

const char* const kUsage =
    "Usage:\n"
    "  seedwright                 the map tool, working in the current folder\n"
    "  seedwright --name-editor   the Name Editor on its own\n"
    "  seedwright --help          show this text\n"
    "  seedwright --version       show the version\n"
    "Every file is written beside its target and renamed over it once it is whole\n"
    "and on the disk; a replaced file keeps its permissions, and its other hard\n"
    "links keep the old bytes. Ctrl+C, SIGINT, SIGTERM or SIGHUP ends the program\n"
    "with exit status 3 and removes its temporary files.\n"
    "The map tool reads its seed maps (Dunmarrow<H>PM<C>.ini), premade maps and\n"
    "Quick Name maps from its working folder. When that folder cannot be written,\n"
    "it works in a folder of the user's own data (seedwright).\n";

} // namespace

int main(int argc, char* argv[]) {
    // Ctrl+C, SIGTERM and SIGHUP end the program without leaving a
    // temporary file; a save under way is finished first if it is already
    // putting its file in place.
    seedwright::host::installInterruptHandling(3, "seedwright: interrupted\n");
    if (argc == 2 &&
        (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0)) {
#ifdef _WIN32
        // A windowed program has no console of its own; write to the caller's.
        if (AttachConsole(ATTACH_PARENT_PROCESS)) {
            FILE* stream = nullptr;
            freopen_s(&stream, "CONOUT$", "w", stdout);
        }
#endif
        std::fputs(std::strcmp(argv[1], "--help") == 0 ? kUsage
                                                       : "seedwright " SEEDWRIGHT_VERSION "\n",
                   stdout);
        return 0;
    }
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
