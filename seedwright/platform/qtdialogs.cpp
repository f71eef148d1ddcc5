/*
 * Puts each of the tool's modal questions to the user through Qt's stock dialogs. A message box
 * call translates the tool's icon and button set into Qt values, runs the box, and translates the
 * pressed button back into an Answer. The input and file dialogs report a cancelled dialog as
 * nullopt. All of them take the currently active window as parent, so they open in front of the
 * window the user is working in.
 */
#include "platform/qtdialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace seedwright {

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
    // Reached for Icon::None. The switch has no default label, so a compiler that checks enum
    // switches can point out an icon added later without a case.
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
        // Everything without a case of its own counts as Ok, so a button newly offered by
        // toQtButtons() also needs a case here.
        return Answer::Ok;
    }
}

} // namespace

Answer QtDialogs::message(const QString& text, const QString& title, Icon icon, Buttons buttons) {
    QMessageBox box(toQtIcon(icon), title.isEmpty() ? kProgramTitle : title, text,
                    toQtButtons(buttons), QApplication::activeWindow());
    // Closing the box by its close button answers Cancel or No where one exists.
    // A Yes/No question of the map tool asks before something is replaced, so
    // No is also the default: Enter never replaces a file by accident.
    if (buttons == Buttons::YesNo) {
        box.setEscapeButton(QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
    }
    return fromQtButton(box.exec());
}

std::optional<QString> QtDialogs::input(const QString& title, const QString& prompt,
                                        const QString& defaultText) {
    bool ok = false;
    const QString answer =
        QInputDialog::getText(QApplication::activeWindow(), title.isEmpty() ? kProgramTitle : title,
                              prompt, QLineEdit::Normal, defaultText, &ok);
    // The flag, not the text, tells a cancel: OK on an empty field returns an empty string, which
    // a caller has to test for separately.
    if (!ok) return std::nullopt;
    return answer;
}

std::optional<QString> QtDialogs::openFile(const QString& title, const QString& filter,
                                           const QString& initialName) {
    const QString path = QFileDialog::getOpenFileName(QApplication::activeWindow(), title,
                                                      initialName, toQtFilter(filter));
    // Qt reports a cancelled file dialog as an empty path.
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::optional<QString> QtDialogs::saveFile(const QString& title, const QString& filter,
                                           const QString& initialName) {
    const QString path = QFileDialog::getSaveFileName(QApplication::activeWindow(), title,
                                                      initialName, toQtFilter(filter));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

void QtDialogs::beep() {
    QApplication::beep();
}

} // namespace seedwright
