/*
 * Holds the two-step write behind every replace question, and the wording of a failed write.
 */
#include "windows/askreplace.h"

#include "platform/dialogs.h"

namespace seedwright {

std::optional<maps::Result>
writeAskingBeforeReplace(const std::function<maps::Result(maps::Replace)>& write) {
    maps::Result result = write(maps::Replace::Ask);
    // Success and every other failure go straight back to the caller; only TargetExists leads to
    // the question.
    if (result.status != maps::Status::TargetExists) return result;
    if (dialogs().message(QString::fromStdString(result.replaceQuestion()), QString(),
                          Icon::Question, Buttons::YesNo) != Answer::Yes)
        return std::nullopt;
    return write(maps::Replace::Yes);
}

QString failureMessage(const QString& fixedText, const maps::Result& failure) {
    const std::string detail = failure.describe();
    // Without a detail the fixed text stands alone, with no trailing line break.
    if (detail.empty()) return fixedText;
    return fixedText + QStringLiteral("\r\n") + QString::fromStdString(detail);
}

} // namespace seedwright
