#pragma once
// Everything of the studio that is modal or touches the host system goes
// through this interface: message and input boxes, file dialogs, the beep,
// starting programs and the folders the studio works in. The real
// implementation is QtHost; tests install a recording one.

#include <QString>
#include <QStringList>
#include <filesystem>
#include <optional>

namespace quillmere {

enum class Icon { None, Information, Warning, Critical, Question };
// ReplaceSkipCancel: the buttons "Replace" (answers Yes), "Skip existing"
// (answers No) and "Cancel".
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, ReplaceSkipCancel };
enum class Answer { Ok, Cancel, Yes, No, Retry };

// The programs the studio hands an output file to.
enum class Viewer { MediaPlayer, TextEditor };

// Title of a message box that has no title of its own.
inline const QString kProgramTitle = QStringLiteral("Quillmere");

// How a program that was waited for ended.
struct ProcessResult {
    bool started = false; // false: it could not be started at all
    bool crashed = false; // it ended abnormally
    int exitCode = -1;    // its exit status when it ended normally
    QString errorOutput;  // what it wrote to its error stream
    QString failure;      // why it could not be started, or how it crashed
    bool succeeded() const { return started && !crashed && exitCode == 0; }
};

class Host {
  public:
    virtual ~Host() = default;

    // A modal message box; returns the button pressed. An empty title means
    // the program title.
    virtual Answer message(const QString& text, const QString& title = QString(),
                           Icon icon = Icon::None, Buttons buttons = Buttons::Ok) = 0;

    // A modal input box; nothing when cancelled.
    virtual std::optional<QString> input(const QString& title, const QString& prompt,
                                         const QString& defaultText = QString()) = 0;

    // Standard file dialogs with a filter in the "Desc (*.x)|*.x|..." form,
    // starting at `initialName` (a folder, or a folder and a name); nothing
    // when cancelled. A save dialog selects the filter entry that matches
    // the initial name, and a name typed without an extension gets the
    // selected entry's.
    virtual std::optional<QString> openFile(const QString& title, const QString& filter,
                                            const QString& initialName = QString()) = 0;
    virtual std::optional<QString> saveFile(const QString& title, const QString& filter,
                                            const QString& initialName = QString()) = 0;

    // The standard folder dialog; nothing when cancelled.
    virtual std::optional<QString> chooseFolder(const QString& title,
                                                const QString& initialFolder = QString()) = 0;

    // The system's default alert sound.
    virtual void beep() = 0;

    // Starts a program with an argument list (no shell) and returns at once.
    // On failure `failure` receives the system's reason.
    virtual bool startProgram(const QString& program, const QStringList& arguments,
                              QString* failure) = 0;

    // Starts a program with an argument list, waits for it to end while the
    // windows keep repainting (with a busy cursor), and reports how it ended.
    virtual ProcessResult runProgram(const QString& program, const QStringList& arguments) = 0;

    // Opens a file in the media player or the text editor of the system.
    virtual bool openViewer(Viewer viewer, const QString& file, QString* failure) = 0;

    // The folder that holds the program.
    virtual QString programFolder() = 0;

    // The folder of the working files: the per-user data folder of the
    // studio, never the program folder.
    virtual QString workFolder() = 0;

    // The folder a file dialog of `kind` was last answered in, kept per
    // user between runs (see filedialogs.h); empty when there is none.
    virtual QString lastFolder(const QString& kind) {
        (void)kind;
        return {};
    }
    virtual void rememberFolder(const QString& kind, const QString& folder) {
        (void)kind;
        (void)folder;
    }
};

// --- Before a file the user has is replaced ---------------------------------
// The one place where the windows ask. Every question is Yes/No with No as
// the default; the program's own working files are never asked about.

// Asks `question` (a Yes/No question); true on Yes.
bool askToReplace(const QString& question);

// Whether `path` may be written: a path that cannot be written (a folder, a
// read-only file, also where a link leads) is refused with a message naming
// it and the reason; an existing file is replaced only after a Yes to
// "<path> already exists. Replace it?"; a new file needs no question.
bool mayReplace(const QString& path);

// The same for several files written at once: one message for those that
// cannot be written, one question for those that exist. Returns the paths
// that may be written (empty after a No).
QStringList mayReplaceAll(const QStringList& paths);

// The host in use: the real one unless a replacement is installed (tests).
Host& host();
void installHost(Host* replacement);

// "Text (*.a)|*.a|All (*.*)|*.*" -> "Text (*.a);;All (*.*)" for QFileDialog
// (the entries of qtFilterEntries, filedialogs.h).
QString toQtFilter(const QString& systemFilter);

// A program's file name on this system: "pellwick.exe" on Windows, "pellwick" elsewhere.
QString executableName(const QString& stem);

// A path of `name` inside `folder`, with the system's separator.
QString joinPath(const QString& folder, const QString& name);

// QString paths to and from the standard library's paths, without loss.
std::filesystem::path toFsPath(const QString& path);
QString fromFsPath(const std::filesystem::path& path);

// Starts `program` and waits for it without freezing the windows. Used by
// the real host and by the test host, which run real programs alike.
ProcessResult runAndWait(const QString& program, const QStringList& arguments);

} // namespace quillmere
