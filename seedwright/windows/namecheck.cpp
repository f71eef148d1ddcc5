/*
 * Applies the player-name rule to a set of name boxes and shows the outcome on them. checkNames
 * reads the boxes into a NameCheck, in which box i and verdict i belong together. showVerdicts
 * then updates the counters and lifts outdated marks, while markRefused colours the refused boxes.
 * A mark lives in two dynamic properties of the box itself, so there is no separate list of marked
 * boxes to keep in step. askConfirmRename stands apart and words the closing question from a run's
 * result.
 */
#include "windows/namecheck.h"

#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QVariant>

namespace seedwright {

namespace {

const char* const kRefused = "nameRefused";   // box property: marked by a check
const char* const kNormalBase = "normalBase"; // box property: its colour before the mark
const QColor kRefusedColour(255, 200, 200);

std::string utf8(const QString& text) {
    return text.toStdString();
}

void setBase(QLineEdit* box, const QColor& colour) {
    QPalette p = box->palette();
    // All three groups get the colour, so the box looks the same in an active window, in an
    // inactive one and when disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::Base, colour);
    box->setPalette(p);
}

QString reasons(const maps::NameVerdict& verdict) {
    QStringList lines;
    for (const maps::NameFault& fault : verdict.faults)
        lines << QString::fromStdString(maps::describe(fault, verdict.length));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// With no boxes there is nothing to refuse, so an empty check counts as accepted.
bool NameCheck::accepted() const {
    for (const auto& v : verdicts)
        if (!v.accepted()) return false;
    return true;
}

QString NameCheck::message() const {
    std::vector<maps::PlayerSlot> players;
    // The text is read from the boxes again here, while the verdicts date from checkNames, so call
    // this before a box is edited.
    for (const NameSlotBox& b : boxes)
        players.push_back({utf8(b.label), utf8(b.placeholder), utf8(b.box->text())});
    return QString::fromStdString(maps::refusedNamesMessage(players, verdicts));
}

NameCheck checkNames(const std::vector<NameSlotBox>& boxes) {
    NameCheck check;
    check.boxes = boxes;
    std::vector<maps::PlayerSlot> players;
    for (const NameSlotBox& b : boxes)
        players.push_back({utf8(b.label), utf8(b.placeholder), utf8(b.box->text())});
    check.verdicts = maps::checkPlayerNames(players);
    return check;
}

void showVerdicts(const NameCheck& check) {
    for (std::size_t i = 0; i < check.boxes.size(); ++i) {
        const NameSlotBox& b = check.boxes[i];
        const maps::NameVerdict& verdict = check.verdicts[i];
        // This comes before the counter test, so a box without a counter still loses its mark once
        // its name is accepted. Marks are only taken away here, not added.
        if (isMarkedRefused(b.box) && verdict.accepted()) clearRefusedMark(b.box);
        if (!b.counter) continue;
        b.counter->setText(
            QStringLiteral("%1/%2").arg(verdict.length).arg(maps::kPlayerNameLength));
        QPalette p = b.counter->palette();
        p.setColor(QPalette::WindowText,
                   verdict.accepted() ? QColor(0, 110, 0) : QColor(190, 0, 0));
        b.counter->setPalette(p);
        QFont f = b.counter->font();
        f.setBold(!verdict.accepted());
        b.counter->setFont(f);
        b.counter->setToolTip(verdict.accepted() ? QStringLiteral("This name can be written.")
                                                 : reasons(verdict));
    }
}

void markRefused(const NameCheck& check) {
    QLineEdit* first = nullptr;
    for (std::size_t i = 0; i < check.boxes.size(); ++i) {
        QLineEdit* box = check.boxes[i].box;
        if (check.verdicts[i].accepted()) continue;
        // The normal colour is saved only on the first marking. A second refusal in a row would
        // otherwise save the light red as normal, and clearing the mark would leave the box red.
        if (!isMarkedRefused(box)) {
            box->setProperty(kNormalBase, box->palette().color(QPalette::Active, QPalette::Base));
            box->setProperty(kRefused, true);
            setBase(box, kRefusedColour);
        }
        box->setToolTip(reasons(check.verdicts[i]));
        if (!first) first = box;
    }
    if (first) {
        first->setFocus(Qt::OtherFocusReason);
        first->selectAll();
    }
}

void clearRefusedMark(QLineEdit* box) {
    if (!isMarkedRefused(box)) return;
    box->setProperty(kRefused, false);
    setBase(box, box->property(kNormalBase).value<QColor>());
    box->setToolTip(QString());
}

bool isMarkedRefused(const QLineEdit* box) {
    // A box that was never marked lacks the property, and the invalid QVariant reads as false.
    return box->property(kRefused).toBool();
}

Answer askConfirmRename(const std::vector<maps::NamingSlot>& runSlots,
                        const maps::NamingResult& result) {
    const QString crLf = QStringLiteral("\r\n");
    const QString question = QStringLiteral("Do you wish to transfer data to generator?");
    const QString title = QStringLiteral("Confirm Rename");
    if (maps::everyNameWritten(result, runSlots.size()))
        return dialogs().message(QStringLiteral("Rename Process Complete.") + crLf + question,
                                 title, Icon::Information, Buttons::OkCancel);
    QString text = QStringLiteral("Rename Process Incomplete.");
    for (const std::string& line : maps::describeNames(runSlots, result))
        text += crLf + QString::fromStdString(line);
    return dialogs().message(text + crLf + question, title, Icon::Warning, Buttons::OkCancel);
}

} // namespace seedwright
