#include "platform/dialogs.h"

#include "platform/qtdialogs.h"

#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <algorithm>

namespace seedwright {

namespace {
Dialogs* installed = nullptr;
QPointer<QWidget>& owner() {
    static QPointer<QWidget> window;
    return window;
}
} // namespace

QWidget* dialogParent() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    if (QWidget* main = owner(); main && main->isVisible()) return main;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && !window->isMinimized() &&
            !window->windowFlags().testFlag(Qt::ToolTip) && window->windowType() != Qt::Popup)
            return window;
    return nullptr;
}

void setDialogOwner(QWidget* window) {
    owner() = window;
}

Dialogs& dialogs() {
    if (installed) return *installed;
    static QtDialogs real;
    return real;
}

void installDialogs(Dialogs* replacement) {
    installed = replacement;
}

QString elideFileName(const QString& name, int maxChars) {
    if (name.size() <= maxChars || maxChars < 8) return name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // An extension is the short part after the last dot; a dot at the start
    // or a long tail is not one.
    const QString extension = dot > 0 && name.size() - dot <= 8 ? name.mid(dot) : QString();
    const QString stem = name.left(name.size() - extension.size());
    const int room = std::max(2, maxChars - 1 - static_cast<int>(extension.size()));
    const int head = (room * 2 + 2) / 3;
    const int tail = room - head;
    return stem.left(head) + QChar(0x2026) + stem.right(tail) + extension;
}

QString toQtFilter(const QString& systemFilter) {
    const QStringList parts = systemFilter.split(QLatin1Char('|'));
    QStringList entries;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        const QString patterns = parts[i + 1];
        // Qt reads the patterns from the parentheses; add them when the
        // description does not already show them.
        if (!description.contains(QLatin1Char('('))) {
            description +=
                QStringLiteral(" (") + QString(patterns).replace(';', ' ') + QLatin1Char(')');
        }
        entries << description;
    }
    if (entries.isEmpty() && !systemFilter.isEmpty()) entries << systemFilter;
    return entries.join(QStringLiteral(";;"));
}

} // namespace seedwright
