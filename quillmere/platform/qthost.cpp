#include "platform/qthost.h"

#include "platform/filedialogs.h"
#include "texture/texture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QUrl>

#include <algorithm>

namespace quillmere {

namespace {

QMessageBox::Icon toQtIcon(Icon icon) {
    switch (icon) {
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Critical:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons toQtButtons(Buttons buttons) {
    switch (buttons) {
    case Buttons::Ok:
        return QMessageBox::Ok;
    case Buttons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case Buttons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case Buttons::YesNoCancel:
    case Buttons::ReplaceSkipCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case Buttons::RetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

Answer fromQtButton(int button) {
    switch (button) {
    case QMessageBox::Cancel:
        return Answer::Cancel;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Retry:
        return Answer::Retry;
    // Ok lands here, as does any button code without an Answer of its own.
    default:
        return Answer::Ok;
    }
}

// Used by the message and input boxes; the file and folder dialogs pass their title on as it is.
QString titleOrProgram(const QString& title) {
    return title.isEmpty() ? kProgramTitle : title;
}

bool shownWindow(const QWidget* w) {
    if (w == nullptr || !w->isVisible() || !w->isWindow()) return false;
    const Qt::WindowType type = w->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen;
}

QSettings userSettings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quillmere"),
                     QStringLiteral("quillmere"));
}

QString folderKey(const QString& kind) {
    return QStringLiteral("folders/") + kind;
}

} // namespace

ActiveWindows::ActiveWindows() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

ActiveWindows::~ActiveWindows() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool ActiveWindows::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->isWindow()) {
            recent_.erase(std::remove_if(recent_.begin(), recent_.end(),
                                         [w](const QPointer<QWidget>& p) { return !p || p == w; }),
                          recent_.end());
            recent_.insert(recent_.begin(), w);
        }
    }
    return QObject::eventFilter(watched, event);
}

QWidget* ActiveWindows::dialogParent() const {
    if (QWidget* modal = QApplication::activeModalWidget(); shownWindow(modal)) return modal;
    if (QWidget* active = QApplication::activeWindow(); shownWindow(active)) return active;
    for (const QPointer<QWidget>& w : recent_)
        if (shownWindow(w)) return w;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (shownWindow(w)) return w;
    return nullptr;
}

QtHost::QtHost() : windows_(std::make_unique<ActiveWindows>()) {}

QtHost::~QtHost() = default;

QWidget* QtHost::dialogParent() const {
    return windows_->dialogParent();
}

Answer QtHost::message(const QString& text, const QString& title, Icon icon, Buttons buttons) {
    QMessageBox box(toQtIcon(icon), titleOrProgram(title), text, toQtButtons(buttons),
                    dialogParent());
    if (buttons == Buttons::YesNo) {
        // A Yes/No question is answered No by Enter and by Escape alike.
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
    } else if (buttons == Buttons::ReplaceSkipCancel) {
        box.button(QMessageBox::Yes)->setText(QStringLiteral("Replace"));
        box.button(QMessageBox::No)->setText(QStringLiteral("Skip existing"));
        box.setDefaultButton(QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
    }
    return fromQtButton(box.exec());
}

std::optional<QString> QtHost::input(const QString& title, const QString& prompt,
                                     const QString& defaultText) {
    bool ok = false;
    const QString answer = QInputDialog::getText(dialogParent(), titleOrProgram(title), prompt,
                                                 QLineEdit::Normal, defaultText, &ok);
    if (!ok) return std::nullopt;
    return answer;
}

std::optional<QString> QtHost::openFile(const QString& title, const QString& filter,
                                        const QString& initialName) {
    const QString start = initialName.isEmpty() ? dialogFolder(filekind::kAny) : initialName;
    const QString path =
        QFileDialog::getOpenFileName(dialogParent(), title, start, toQtFilter(filter));
    if (path.isEmpty()) return std::nullopt;
    rememberFileFolder(filekind::kAny, path);
    return QDir::toNativeSeparators(path);
}

std::optional<QString> QtHost::saveFile(const QString& title, const QString& filter,
                                        const QString& initialName) {
    const QStringList entries = qtFilterEntries(filter);
    const QString start = initialName.isEmpty() ? dialogFolder(filekind::kAny) : initialName;
    QFileDialog dialog(dialogParent(), title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The windows ask before replacing a file themselves (mayReplace), once.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(entries);
    const QFileInfo startInfo(start);
    if (startInfo.isDir()) {
        dialog.setDirectory(start);
    } else {
        dialog.setDirectory(startInfo.absolutePath());
        dialog.selectFile(startInfo.fileName());
    }
    // The filter follows the name the dialog starts with; a name typed
    // without an extension gets the selected filter's (on Windows the
    // system dialog adds it; see withFilterExtension for the others).
    if (const QString entry = filterEntryFor(entries, start); !entry.isEmpty())
        dialog.selectNameFilter(entry);
    dialog.setDefaultSuffix(filterExtension(dialog.selectedNameFilter()));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& e) { dialog.setDefaultSuffix(filterExtension(e)); });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString path =
        withFilterExtension(dialog.selectedFiles().front(), dialog.selectedNameFilter());
    if (path.isEmpty()) return std::nullopt;
    rememberFileFolder(filekind::kAny, path);
    return QDir::toNativeSeparators(path);
}

std::optional<QString> QtHost::chooseFolder(const QString& title, const QString& initialFolder) {
    const QString start = initialFolder.isEmpty() ? dialogFolder(filekind::kAny) : initialFolder;
    const QString path = QFileDialog::getExistingDirectory(dialogParent(), title, start);
    if (path.isEmpty()) return std::nullopt;
    rememberFolder(filekind::kAny, QDir::toNativeSeparators(path));
    return QDir::toNativeSeparators(path);
}

void QtHost::beep() {
    QApplication::beep();
}

bool QtHost::startProgram(const QString& program, const QStringList& arguments, QString* failure) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // The program runs in its own folder: "C:/tools/a.exe" starts in "C:/tools". A bare name is
    // resolved against the current folder, which then becomes the working folder.
    process.setWorkingDirectory(QFileInfo(program).absolutePath());
    // Detached, so the program outlives the local QProcess; one begun with start() would be killed
    // when that object is destroyed.
    if (process.startDetached()) return true;
    if (failure) *failure = process.errorString();
    return false;
}

ProcessResult QtHost::runProgram(const QString& program, const QStringList& arguments) {
    return runAndWait(program, arguments);
}

// On Windows the text editor, and the player when it is found, are started directly and their
// result is final: a failed start is reported through `failure` and does not go on to the default
// application.
bool QtHost::openViewer(Viewer viewer, const QString& file, QString* failure) {
#ifdef _WIN32
    const QString player = QStringLiteral("C:\\program files\\windows media player\\wmplayer.exe");
    if (viewer == Viewer::TextEditor)
        return startProgram(QStringLiteral("notepad.exe"), {file}, failure);
    if (QFileInfo::exists(player)) return startProgram(player, {file}, failure);
#else
    (void)viewer;
#endif
    // Elsewhere, and when the player is not at its usual place: the
    // desktop's default application for the file.
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(file))) return true;
    // openUrl gives only true or false, so the reason is a fixed text.
    if (failure) *failure = QStringLiteral("No application is set up to open this file.");
    return false;
}

QString QtHost::programFolder() {
    return QCoreApplication::applicationDirPath();
}

QString QtHost::lastFolder(const QString& kind) {
    return userSettings().value(folderKey(kind)).toString();
}

void QtHost::rememberFolder(const QString& kind, const QString& folder) {
    // Never the folder of the working files: its files are the program's.
    if (folder.isEmpty() ||
        QFileInfo(folder).absoluteFilePath() == QFileInfo(workFolder()).absoluteFilePath())
        return;
    QSettings settings = userSettings();
    settings.setValue(folderKey(kind), folder);
}

QString QtHost::workFolder() {
    if (workFolder_.isEmpty()) {
        // The same folder as the batch commands use.
        workFolder_ = fromFsPath(texture::studioWorkFolder());
    }
    return workFolder_;
}

} // namespace quillmere
