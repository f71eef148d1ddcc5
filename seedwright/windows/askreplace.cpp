/*
 * Brings the results of file writes before the user: a write is tried first in its asking mode and
 * repeated only after a Yes, failures are turned into text, and a changed working copy raises a
 * warning. Messages go through dialogs(), and text crosses between std::string and QString as
 * UTF-8.
 */
#include "windows/askreplace.h"

#include "host/host.h"
#include "platform/dialogs.h"

#include <QDir>

namespace seedwright {

std::optional<maps::Result>
writeAskingBeforeReplace(const std::function<maps::Result(maps::Replace)>& write) {
    maps::Result result = write(maps::Replace::Ask);
    // Success and other failures go straight back without a question.
    if (result.status != maps::Status::TargetExists) return result;
    if (dialogs().message(QString::fromStdString(result.replaceQuestion()), QString(),
                          Icon::Question, Buttons::YesNo) != Answer::Yes)
        return std::nullopt;
    return write(maps::Replace::Yes);
}

QString describeFailure(const maps::Result& failure) {
    const QString detail = QString::fromStdString(failure.describe());
    const QString file = QString::fromStdString(failure.file);
    // Only the path is shown in the host's form: a reason may itself speak
    // of separators ("a path separator (/ or \)").
    if (file.isEmpty() || !detail.startsWith(file)) return detail;
    // The prefix is swapped by the original path's length: on Windows "maps/a.scn" becomes
    // "maps\a.scn" while the rest of the text stays as it was.
    return QDir::toNativeSeparators(file) + detail.mid(file.size());
}

QString failureMessage(const QString& fixedText, const maps::Result& failure) {
    const QString detail = describeFailure(failure);
    if (detail.isEmpty()) return fixedText;
    return fixedText + QStringLiteral("\r\n") + detail;
}

void warnWorkingCopyChanged(maps::WorkingCopyState state, const QString& madeBy) {
    const QString path = QDir::toNativeSeparators(
        QString::fromStdString(maps::workingCopyPath(host::utf8FromPath(host::workingFolder()))));
    dialogs().beep();
    dialogs().message(QString::fromStdString(maps::workingCopyChangedMessage(
                          path.toStdString(), state, madeBy.toStdString())),
                      QString(), Icon::Warning);
}

} // namespace seedwright
