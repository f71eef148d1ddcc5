#pragma once
// The player-name rule (maps/playername.h) as the naming windows show it:
// a counter beside each open name box with the rule's verdict, and the check
// of all open boxes that runs before a naming run writes anything.

#include "core/namingrun.h"
#include "core/playername.h"
#include "platform/dialogs.h"

#include <QString>

#include <vector>

class QLabel;
class QLineEdit;

namespace seedwright {

// One open name box of a naming window.
struct NameSlotBox {
    QLineEdit* box = nullptr;
    QLabel* counter = nullptr; // may be null
    QString label;             // "Player 3", "Computer player 5"
    QString placeholder;       // "Player 3", "CPUpla 5"
};

struct NameCheck {
    std::vector<NameSlotBox> boxes;
    std::vector<maps::NameVerdict> verdicts; // one per box
    bool accepted() const;
    // The message that lists every refused name; empty when all are accepted.
    QString message() const;
};

// Checks every box's name among all of them.
NameCheck checkNames(const std::vector<NameSlotBox>& boxes);

// Counters show each verdict: "n/8" in green when the name will be written,
// in bold red otherwise, with the reasons as the tooltip. Boxes marked as
// refused by an earlier check lose the mark once their name is accepted.
void showVerdicts(const NameCheck& check);

// Marks the refused boxes (light red) and puts the focus in the first one.
void markRefused(const NameCheck& check);

// The question both naming windows ask when a run has ended (title "Confirm
// Rename", OK and Cancel). When every name was written it is "Rename
// Process Complete." CR LF "Do you wish to transfer data to generator?"
// with the information icon. Otherwise it never says complete: "Rename
// Process Incomplete.", one line per name saying whether it was written or
// its default name was not found, then the same question, with the warning
// icon. Returns the answer.
Answer askConfirmRename(const std::vector<maps::NamingSlot>& runSlots,
                        const maps::NamingResult& result);

// Takes a box's refused mark away (an opening or closing of the box).
void clearRefusedMark(QLineEdit* box);
bool isMarkedRefused(const QLineEdit* box);

} // namespace seedwright
