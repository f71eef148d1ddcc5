// Start-up of the map tool (see windows/commandline.h for its command line):
// the frame opens with the main window inside it; or the Name Editor on its
// own; or, without a window, an import of seed maps or a blank map.
//
// When the current folder cannot be written (the program's folder under
// Program Files, for a normal user, or any system folder), or an installed
// map tool (one in a system folder) is started outside a folder of seed
// maps, as from the desktop menu, the map tool works in a folder of the
// user's own data instead and says so once, when it first makes that
// folder. It never copies stand-in maps anywhere: those belong to the demo.

#include "core/foldersettings.h"
#include "core/mapfiles.h"
#include "core/seedimport.h"
#include "core/workplace.h"
#include "host/host.h"
#include "host/ownfiles.h"
#include "platform/artwork.h"
#include "windows/commandline.h"
#include "windows/extensions.h"
#include "windows/importseeds.h"
#include "windows/vostrel.h"

#include <QApplication>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

namespace cli = seedwright::commandline;
namespace host = seedwright::host;

// A windowed program has no console of its own; its text goes where its
// standard output was sent (a file, a pipe), else to the console it was
// started from, if any.
void useCallersConsole() {
#ifdef _WIN32
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN) return;
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        FILE* stream = nullptr;
        freopen_s(&stream, "CONOUT$", "w", stdout);
        freopen_s(&stream, "CONOUT$", "w", stderr);
    }
#endif
}

// Text with CR LF line breaks as lines for a console.
std::string consoleText(std::string text) {
    for (auto at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    return text;
}

// Works in the player's own folder when the folder it was started in will
// not do; returns what to tell the player the first time (empty otherwise).
QString useUserFolderWhenNeeded() {
    namespace workplace = seedwright::workplace;
    const auto started = host::workingFolder();
    const auto program = host::pathFromUtf8(QCoreApplication::applicationDirPath().toStdString());
    const workplace::UserFolderReason reason = workplace::whyUseUserFolder(started, program);
    if (reason == workplace::UserFolderReason::None) return {};
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) return {};
    const auto user = host::pathFromUtf8(base.toStdString()) / "seedwright";
    // The files of a folder that cannot be written come along; those of an
    // unrelated folder (the home folder) do not.
    const workplace::UserFolder prepared = workplace::prepareUserFolder(
        reason == workplace::UserFolderReason::CannotWrite ? started : std::filesystem::path(),
        user);
    std::error_code ec;
    if (prepared.ready) std::filesystem::current_path(user, ec);
    if (!prepared.ready || ec) {
        std::fprintf(stderr, "seedwright: the folder %s cannot be written, nor %s\n",
                     host::utf8FromPath(started).c_str(),
                     prepared.reason.empty() ? host::utf8FromPath(user).c_str()
                                             : prepared.reason.c_str());
        return {};
    }
    if (!prepared.created) return {};
    return QString::fromStdString(workplace::userFolderNotice(reason, started, user));
}

// --import-seed-maps: the import of the window, without questions: another
// map of the same name is replaced only with --replace.
int importSeedMaps(const cli::Command& command) {
    namespace seeds = seedwright::seeds;
    const std::string working = host::utf8FromPath(host::workingFolder());
    std::size_t leftOut = 0;
    seeds::ImportPlan plan = seeds::planImport(command.operands, working, &leftOut);
    seeds::runImport(plan, command.replace ? seedwright::maps::Replace::Yes
                                           : seedwright::maps::Replace::Ask);
    std::fputs((consoleText(seeds::importReport(plan, leftOut, 1000)) + "\n").c_str(), stdout);
    if (plan.count(seeds::Outcome::KeptExisting) > 0)
        std::fputs("Maps of the same names that differ were kept; --replace replaces them.\n",
                   stdout);
    const bool allIn = plan.count(seeds::Outcome::Refused) == 0 &&
                       plan.count(seeds::Outcome::Failed) == 0 &&
                       plan.count(seeds::Outcome::KeptExisting) == 0 && leftOut == 0;
    return allIn ? 0 : 1;
}

// --generate-map: "Set Player Names", "Exit (Use Default Names)" and
// "Generate Blank Seed Map" of the generator, without a window.
int generateMap(const cli::Command& command) {
    namespace maps = seedwright::maps;
    const std::string& humans = command.operands[0];
    const std::string& computers = command.operands[1];
    const std::string& name = command.operands[2];
    const auto fail = [](const std::string& why) {
        std::fprintf(stderr, "seedwright: %s\n", why.c_str());
        return 1;
    };
    char* end = nullptr;
    const long h = std::strtol(humans.c_str(), &end, 10);
    if (humans.empty() || *end != '\0' || h < 2 || h > 8)
        return fail("Sorry, " + humans + " player file is not supported.");
    const long c = std::strtol(computers.c_str(), &end, 10);
    if (computers.empty() || *end != '\0' || c < 0 || c > 16 - h)
        return fail("Sorry, you can only pick up to " + std::to_string(16 - h) +
                    " CPU Players when you have " + humans + " Human Players.");
    const std::string working = host::utf8FromPath(host::workingFolder());
    const std::string seed = maps::seedFileName(humans, computers);
    maps::WorkingCopyMark mark;
    if (const maps::Result copied = maps::makeWorkingCopy(working, seed, mark); !copied) {
        if (copied.problem == maps::Problem::SourceMissing)
            return fail("the seed file " + seed + " for these counts is missing from the folder " +
                        working + "; import seed maps with --import-seed-maps");
        return fail("the seed file " + seed + " could not be copied to " + maps::kWorkingCopy +
                    ": " + copied.describe());
    }
    const auto folder = maps::readFolderSettings(working).scenarios.value_or(std::string());
    const maps::Result made = maps::generateMap(
        working, folder, name, command.replace ? maps::Replace::Yes : maps::Replace::Ask, mark);
    if (made.status == maps::Status::TargetExists)
        return fail(name + ".scn already exists in " + folder + "; --replace replaces it");
    if (made.problem == maps::Problem::FolderNotSet)
        return fail("the Scenarios folder is not set (" +
                    std::string(seedwright::settings::kScenariosFile) + " in " + working + ")");
    if (!made) return fail(made.describe());
    std::printf("Blank %s Player Map %s.scn Generated in %s.\n", humans.c_str(), name.c_str(),
                folder.c_str());
    return 0;
}

// The arguments the window toolkit reads: the program's name and its options.
struct ToolkitArguments {
    explicit ToolkitArguments(const char* program, const cli::Command& command) {
        words.push_back(program);
        for (const std::string& option : command.qtOptions)
            words.push_back(option);
        for (std::string& word : words)
            pointers.push_back(word.data());
        pointers.push_back(nullptr);
        count = static_cast<int>(words.size());
    }
    std::vector<std::string> words;
    std::vector<char*> pointers;
    int count = 0;
};

} // namespace

int main(int argc, char* argv[]) {
    // Ctrl+C, SIGTERM and SIGHUP end the program without leaving a
    // temporary file; a save under way is finished first if it is already
    // putting its file in place.
    seedwright::host::installInterruptHandling(3, "seedwright: interrupted\n");
    const cli::Command command = cli::parse(std::vector<std::string>(argv + 1, argv + argc));
    switch (command.mode) {
    case cli::Mode::Mistake:
        useCallersConsole();
        std::fprintf(stderr, "seedwright: %s\n", command.mistake.c_str());
        std::fputs(cli::usage(), stderr);
        return 2;
    case cli::Mode::Help:
        useCallersConsole();
        std::fputs(cli::usage(), stdout);
        return 0;
    case cli::Mode::Version:
        useCallersConsole();
        std::fputs("seedwright " SEEDWRIGHT_VERSION "\n", stdout);
        return 0;
    case cli::Mode::ImportSeedMaps:
    case cli::Mode::GenerateMap: {
        useCallersConsole();
        ToolkitArguments toolkit(argv[0], command);
        QCoreApplication app(toolkit.count, toolkit.pointers.data());
        const QString notice = useUserFolderWhenNeeded();
        if (!notice.isEmpty())
            std::fputs((consoleText(notice.toStdString()) + "\n").c_str(), stdout);
        return command.mode == cli::Mode::ImportSeedMaps ? importSeedMaps(command)
                                                         : generateMap(command);
    }
    case cli::Mode::NameEditor:
    case cli::Mode::Window:
    case cli::Mode::Demo:
        break;
    }

    seedwright::Extensions extensions = seedwright::builtInExtensions();
    ToolkitArguments toolkit(argv[0], command);
    if (command.mode == cli::Mode::NameEditor) {
        if (!extensions.runNameEditor) {
            std::fputs("The Name Editor is not available in this build.\n", stderr);
            return 1;
        }
        const QString file = command.operands.empty()
                                 ? QString()
                                 : QString::fromLocal8Bit(command.operands[0].c_str());
        return extensions.runNameEditor(toolkit.count, toolkit.pointers.data(), file);
    }

    QApplication app(toolkit.count, toolkit.pointers.data());
    QApplication::setApplicationName(QStringLiteral("Orvantis"));
    QApplication::setWindowIcon(seedwright::artwork::windowIcon());
    QString notice;
    std::optional<QString> demoFolder;
    if (command.mode == cli::Mode::Demo)
        demoFolder = seedwright::enterDemo();
    else
        notice = useUserFolderWhenNeeded();
    seedwright::Vostrel frame(std::move(extensions.frame));
    frame.show();
    // What the program says at start opens over the frame, once it shows.
    if (demoFolder) notice = seedwright::demoNotice(*demoFolder);
    if (!notice.isEmpty())
        QTimer::singleShot(0, &frame, [&frame, notice, demo = demoFolder.has_value()] {
            QMessageBox::information(
                &frame, demo ? QStringLiteral("Demo") : QApplication::applicationName(), notice);
        });
    return app.exec();
}
