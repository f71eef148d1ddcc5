#include "platform/qthost.h"

#include "texture/texture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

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
    default:
        return Answer::Ok;
    }
}

QString titleOrProgram(const QString& title) {
    return title.isEmpty() ? kProgramTitle : title;
}

} // namespace

Answer QtHost::message(const QString& text, const QString& title, Icon icon, Buttons buttons) {
    QMessageBox box(toQtIcon(icon), titleOrProgram(title), text, toQtButtons(buttons),
                    QApplication::activeWindow());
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
    const QString answer =
        QInputDialog::getText(QApplication::activeWindow(), titleOrProgram(title), prompt,
                              QLineEdit::Normal, defaultText, &ok);
    if (!ok) return std::nullopt;
    return answer;
}

std::optional<QString> QtHost::openFile(const QString& title, const QString& filter,
                                        const QString& initialName) {
    const QString path = QFileDialog::getOpenFileName(QApplication::activeWindow(), title,
                                                      initialName, toQtFilter(filter));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::optional<QString> QtHost::saveFile(const QString& title, const QString& filter,
                                        const QString& initialName) {
    // The windows ask before replacing a file themselves (mayReplace), once.
    const QString path = QFileDialog::getSaveFileName(QApplication::activeWindow(), title,
                                                      initialName, toQtFilter(filter), nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::optional<QString> QtHost::chooseFolder(const QString& title, const QString& initialFolder) {
    const QString path =
        QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, initialFolder);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

void QtHost::beep() {
    QApplication::beep();
}

bool QtHost::startProgram(const QString& program, const QStringList& arguments, QString* failure) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(QFileInfo(program).absolutePath());
    if (process.startDetached()) return true;
    if (failure) *failure = process.errorString();
    return false;
}

ProcessResult QtHost::runProgram(const QString& program, const QStringList& arguments) {
    return runAndWait(program, arguments);
}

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
    if (failure) *failure = QStringLiteral("No application is set up to open this file.");
    return false;
}

QString QtHost::programFolder() {
    return QCoreApplication::applicationDirPath();
}

QString QtHost::workFolder() {
    if (workFolder_.isEmpty()) {
        // The same folder as the batch commands use.
        workFolder_ = fromFsPath(texture::studioWorkFolder());
    }
    return workFolder_;
}

} // namespace quillmere
