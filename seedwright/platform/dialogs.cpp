#include "platform/dialogs.h"

#include "platform/qtdialogs.h"

#include <QStringList>

namespace seedwright {

namespace {
Dialogs* installed = nullptr;
} // namespace

Dialogs& dialogs() {
    if (installed) return *installed;
    static QtDialogs real;
    return real;
}

void installDialogs(Dialogs* replacement) {
    installed = replacement;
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
