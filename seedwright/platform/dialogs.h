#pragma once
// Every modal interaction of the map tool goes through this interface, so the
// windows never call QMessageBox or QFileDialog themselves and tests can answer
// each dialog from a script.

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace seedwright {

enum class Icon { None, Information, Warning, Critical, Question };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class Answer { Ok, Cancel, Yes, No, Retry };

// Title used by a message box that has no title of its own.
inline const QString kProgramTitle = QStringLiteral("Orvantis");

class Dialogs {
  public:
    virtual ~Dialogs() = default;

    // A modal message box; returns the button pressed. An empty title means
    // the program title. `defaultButton` is the button Enter presses; without
    // one it is No for a Yes/No question (which asks before something is
    // replaced) and the first button otherwise. A question before something
    // is deleted passes Answer::Cancel.
    virtual Answer message(const QString& text, const QString& title = QString(),
                           Icon icon = Icon::None, Buttons buttons = Buttons::Ok,
                           std::optional<Answer> defaultButton = std::nullopt) = 0;

    // A modal input box; nullopt when cancelled.
    virtual std::optional<QString> input(const QString& title, const QString& prompt,
                                         const QString& defaultText = QString()) = 0;

    // Standard file dialogs. `filter` uses the "Description (*.ext)|*.ext|..."
    // form of the system; nullopt when cancelled.
    virtual std::optional<QString> openFile(const QString& title, const QString& filter,
                                            const QString& initialName = QString()) = 0;
    virtual std::optional<QString> saveFile(const QString& title, const QString& filter,
                                            const QString& initialName = QString()) = 0;
    // An open dialog in which several files may be chosen; nullopt when
    // cancelled. And a dialog that chooses a folder. Paths come back in the
    // host's own form ('\' on Windows).
    virtual std::optional<QStringList> openFiles(const QString& title, const QString& filter) = 0;
    virtual std::optional<QString> chooseFolder(const QString& title) = 0;

    // The system's default alert sound.
    virtual void beep() = 0;
};

// The window a dialog opens over: the open modal dialog, else the active
// window, else the window registered with setDialogOwner() while it is
// shown, else the first visible window of the program. Null only when the
// program shows no window at all.
QWidget* dialogParent();
// The program's main window (the frame), for dialogs asked while no window
// of the program is active.
void setDialogOwner(QWidget* window);

// The dialog layer in use. The real one is installed by default; tests
// install a scripted one with installDialogs() and remove it with nullptr.
Dialogs& dialogs();
void installDialogs(Dialogs* replacement);

// A file name short enough for a message or a prompt: a name longer than
// `maxChars` keeps its start and the end of its stem around an ellipsis in
// the middle, and its extension whole ("A_very_lo…ng_name.scn").
QString elideFileName(const QString& name, int maxChars = 48);

// Turns "Text (*.a)|*.a|All (*.*)|*.*" into the filter list of a Qt file
// dialog: "Text (*.a);;All (*.*)".
QString toQtFilter(const QString& systemFilter);

} // namespace seedwright
