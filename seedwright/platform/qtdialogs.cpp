#include "platform/qtdialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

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

QMessageBox::StandardButton toQtButton(Answer answer) {
    switch (answer) {
    case Answer::Ok:
        return QMessageBox::Ok;
    case Answer::Cancel:
        return QMessageBox::Cancel;
    case Answer::Yes:
        return QMessageBox::Yes;
    case Answer::No:
        return QMessageBox::No;
    case Answer::Retry:
        return QMessageBox::Retry;
    }
    return QMessageBox::NoButton;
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

// A text the box may wrap anywhere it has to: a run of more than a few dozen
// characters without a space (a long file name) gets invisible break
// opportunities, so no box grows wider than its text's words.
QString breakableText(const QString& text) {
    constexpr int kRun = 24;
    QString out;
    out.reserve(text.size() + text.size() / kRun);
    int run = 0;
    for (const QChar c : text) {
        if (c.isSpace()) {
            run = 0;
        } else if (++run > kRun) {
            out += QChar(0x200B); // zero-width space
            run = 1;
        }
        out += c;
    }
    return out;
}

// The width a box may take on the screen it opens on.
int availableWidth(const QWidget* parent) {
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().width() : 1024;
}

} // namespace

Answer QtDialogs::message(const QString& text, const QString& title, Icon icon, Buttons buttons,
                          std::optional<Answer> defaultButton) {
    // Over the window that asks, not in the middle of the screen.
    QMessageBox box(toQtIcon(icon), title.isEmpty() ? kProgramTitle : title, breakableText(text),
                    toQtButtons(buttons), dialogParent());
    box.setTextFormat(Qt::PlainText);
    // Closing the box by its close button answers Cancel or No where one exists.
    // A Yes/No question of the map tool asks before something is replaced, so
    // No is also the default: Enter never replaces a file by accident.
    if (buttons == Buttons::YesNo) {
        box.setEscapeButton(QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
    }
    if (defaultButton) {
        if (QAbstractButton* chosen = box.button(toQtButton(*defaultButton)))
            box.setDefaultButton(qobject_cast<QPushButton*>(chosen));
    }
    return fromQtButton(box.exec());
}

std::optional<QString> QtDialogs::input(const QString& title, const QString& prompt,
                                        const QString& defaultText) {
    QWidget* parent = dialogParent();
    QInputDialog box(parent);
    box.setWindowTitle(title.isEmpty() ? kProgramTitle : title);
    box.setInputMode(QInputDialog::TextInput);
    box.setLabelText(breakableText(prompt));
    box.setTextValue(defaultText);
    // The prompt wraps; the box never grows wider than the screen.
    for (QLabel* label : box.findChildren<QLabel*>()) {
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
    }
    const int limit = availableWidth(parent);
    box.setMaximumWidth(limit);
    box.resize(std::min(box.sizeHint().width(), limit), box.sizeHint().height());
    if (box.exec() != QDialog::Accepted) return std::nullopt;
    return box.textValue();
}

std::optional<QString> QtDialogs::openFile(const QString& title, const QString& filter,
                                           const QString& initialName) {
    const QString path =
        QFileDialog::getOpenFileName(dialogParent(), title, initialName, toQtFilter(filter));
    if (path.isEmpty()) return std::nullopt;
    return QDir::toNativeSeparators(path);
}

std::optional<QString> QtDialogs::saveFile(const QString& title, const QString& filter,
                                           const QString& initialName) {
    const QString path =
        QFileDialog::getSaveFileName(dialogParent(), title, initialName, toQtFilter(filter));
    if (path.isEmpty()) return std::nullopt;
    return QDir::toNativeSeparators(path);
}

namespace {
// The folder the import dialogs start in: the last one used in this run.
QString& lastImportFolder() {
    static QString folder = QDir::homePath();
    return folder;
}
} // namespace

std::optional<QStringList> QtDialogs::openFiles(const QString& title, const QString& filter) {
    const QStringList paths = QFileDialog::getOpenFileNames(dialogParent(), title,
                                                            lastImportFolder(), toQtFilter(filter));
    if (paths.isEmpty()) return std::nullopt;
    QStringList native;
    for (const QString& path : paths)
        native << QDir::toNativeSeparators(path);
    lastImportFolder() = QFileInfo(paths.first()).absolutePath();
    return native;
}

std::optional<QString> QtDialogs::chooseFolder(const QString& title) {
    const QString folder =
        QFileDialog::getExistingDirectory(dialogParent(), title, lastImportFolder());
    if (folder.isEmpty()) return std::nullopt;
    lastImportFolder() = folder;
    return QDir::toNativeSeparators(folder);
}

void QtDialogs::beep() {
    QApplication::beep();
}

} // namespace seedwright
