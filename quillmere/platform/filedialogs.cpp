#include "platform/filedialogs.h"

#include "platform/host.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace quillmere {

namespace {

// The same folder, whatever the separators and a trailing one.
bool sameFolder(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    const QString x = QDir::cleanPath(QFileInfo(a).absoluteFilePath());
    const QString y = QDir::cleanPath(QFileInfo(b).absoluteFilePath());
#ifdef _WIN32
    return x.compare(y, Qt::CaseInsensitive) == 0;
#else
    return x == y;
#endif
}

bool usableStart(const QString& folder) {
    return !folder.isEmpty() && QFileInfo(folder).isDir() &&
           !sameFolder(folder, host().workFolder());
}

QString folderOf(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absolutePath());
}

// The patterns of a Qt entry: the words in its last parentheses.
QStringList patternsOf(const QString& entry) {
    const int open = entry.lastIndexOf(QLatin1Char('('));
    const int close = entry.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < open) return {};
    return entry.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

QString dialogFolder(const QString& kind, const QString& beside) {
    for (const QString& folder :
         {host().lastFolder(kind), beside, host().lastFolder(filekind::kAny),
          QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), QDir::homePath()}) {
        if (usableStart(folder)) return QDir::toNativeSeparators(folder);
    }
    return {};
}

void rememberFileFolder(const QString& kind, const QString& path) {
    const QString folder = folderOf(path);
    host().rememberFolder(kind, folder);
    host().rememberFolder(filekind::kAny, folder);
}

std::optional<QString> chooseOpenFile(const QString& kind, const QString& title,
                                      const QString& filter) {
    auto path = host().openFile(title, filter, dialogFolder(kind));
    if (!path || path->isEmpty()) return std::nullopt;
    *path = QDir::toNativeSeparators(*path);
    rememberFileFolder(kind, *path);
    return path;
}

std::optional<QString> chooseSaveFile(const QString& kind, const QString& title,
                                      const QString& filter, const QString& start) {
    QString initial = start;
    const QFileInfo given(start);
    if (start.isEmpty())
        initial = dialogFolder(kind);
    else if (given.fileName() == start || !usableStart(given.absolutePath()))
        initial = joinPath(dialogFolder(kind), given.fileName());
    auto path = host().saveFile(title, filter, QDir::toNativeSeparators(initial));
    if (!path || path->isEmpty()) return std::nullopt;
    *path = QDir::toNativeSeparators(*path);
    rememberFileFolder(kind, *path);
    return path;
}

std::optional<QString> chooseFolderFor(const QString& kind, const QString& title) {
    auto folder = host().chooseFolder(title, dialogFolder(kind));
    if (!folder || folder->isEmpty()) return std::nullopt;
    *folder = QDir::toNativeSeparators(*folder);
    host().rememberFolder(kind, *folder);
    host().rememberFolder(filekind::kAny, *folder);
    return folder;
}

QStringList qtFilterEntries(const QString& systemFilter) {
    const QStringList parts = systemFilter.split(QLatin1Char('|'));
    QStringList entries;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& p :
             parts[i + 1].split(QRegularExpression(QStringLiteral("[; ]")), Qt::SkipEmptyParts)) {
            patterns << p;
#ifndef _WIN32
            if (p.toUpper() != p) patterns << p.toUpper();
#endif
        }
        // The description as shown, without patterns of its own in
        // parentheses at its end: Qt reads the patterns from there.
        QString description = parts[i].trimmed();
        static const QRegularExpression ownPatterns(QStringLiteral("\\s*\\([^()]*\\)$"));
        description.remove(ownPatterns);
        entries << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')');
    }
    if (entries.isEmpty() && !systemFilter.isEmpty()) entries << systemFilter;
    return entries;
}

QString filterEntryFor(const QStringList& entries, const QString& path) {
    const QString name = QFileInfo(path).fileName();
    if (name.isEmpty()) return {};
    for (const QString& entry : entries) {
        for (const QString& pattern : patternsOf(entry)) {
            const QRegularExpression glob(QRegularExpression::wildcardToRegularExpression(pattern),
                                          QRegularExpression::CaseInsensitiveOption);
            if (pattern.contains(QLatin1Char('.')) && pattern != QStringLiteral("*.*") &&
                glob.match(name).hasMatch())
                return entry;
        }
    }
    return {};
}

QString filterExtension(const QString& entry) {
    const QStringList patterns = patternsOf(entry);
    if (patterns.isEmpty()) return {};
    const QString first = patterns.front();
    if (!first.startsWith(QStringLiteral("*."))) return {};
    const QString extension = first.mid(2);
    if (extension.isEmpty() || extension.contains(QRegularExpression(QStringLiteral("[*?\\[]"))))
        return {};
    return extension;
}

QString withFilterExtension(const QString& path, const QString& entry) {
    const QString name = QFileInfo(path).fileName();
    // A dot after the name's first character is a typed extension.
    if (name.isEmpty() || name.indexOf(QLatin1Char('.'), 1) > 0) return path;
    const QString extension = filterExtension(entry);
    if (extension.isEmpty()) return path;
    return path + QLatin1Char('.') + extension;
}

} // namespace quillmere
