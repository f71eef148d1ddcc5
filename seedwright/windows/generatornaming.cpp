// Player naming: the naming panel's three buttons and the naming run, which
// drives the hidden Name Editor over the working copy one slot at a time.

#include "windows/generator.h"

#include "core/namingrun.h"
#include "nameeditor/engine.h"
#include "windows/naming.h"
#include "windows/searchnames.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <vector>

namespace seedwright {

namespace {
const QString kConfirmText =
    QStringLiteral("Rename Process Complete.\r\nDo you wish to transfer data to generator?");
const QString kConfirmTitle = QStringLiteral("Confirm Rename");
const QString kReadyText = QStringLiteral("You can now Generate a Blank Seed Map.");
const QString kAbortedText = QStringLiteral("Player Naming Process Aborted.");
} // namespace

// ---- counts as slots -------------------------------------------------------

int Generator::humanSlots() {
    if (Combo1->currentText().isEmpty()) setCountText(Combo1, Combo1->itemText(0));
    const double h = Combo1->currentText().trimmed().toDouble();
    return h <= 0 ? 0 : std::min(static_cast<int>(h), NamingPanel::kSlots);
}

int Generator::computerSlots() {
    if (Combo3->currentText().isEmpty()) setCountText(Combo3, Combo3->itemText(0));
    const double c = Combo3->currentText().trimmed().toDouble();
    return c <= 0 ? 0 : std::min(static_cast<int>(c), 16);
}

// Computer players take the slots after the humans, as far as slot 8: the
// seed files carry "CPUpla k" for exactly those slots.
int Generator::lastCpuSlot(int humans, int computers) const {
    return std::min(humans + computers, NamingPanel::kSlots);
}

// ---- the hidden Name Editor ------------------------------------------------

SearchNames& Generator::loadNameEditor() {
    if (!nameEditor_) nameEditor_ = new SearchNames(nullptr);
    return *nameEditor_;
}

void Generator::hideNameEditor() {
    if (nameEditor_) nameEditor_->hide();
}

void Generator::closeEditorFile() {
    if (nameEditor_ && nameEditor_->engine().isOpen()) nameEditor_->presenter().closeFile();
}

void Generator::closeNameEditor() {
    if (!nameEditor_) return;
    closeEditorFile();
    delete nameEditor_.data();
}

// ---- opening, Cancel, Exit -------------------------------------------------

void Generator::openNamingPanel() {
    slot_ = 1;
    const int h = humanSlots();
    const int c = computerSlots();
    openedHumans_ = h;
    openedCpuFirst_ = std::max(h + 1, NamingPanel::kFirstCpuSlot);
    openedCpuLast_ = lastCpuSlot(h, c);

    // Boxes of this map's slots open at their default names; every other box
    // is greyed at its default name, whatever an earlier opening left in it.
    for (int slot = 1; slot <= NamingPanel::kSlots; ++slot) {
        QLineEdit* human = fraNames->humanBox(slot);
        if (slot <= h) {
            NamingPanel::openBox(human);
        } else {
            human->setText(NamingPanel::humanTag(slot));
            NamingPanel::greyBox(human);
        }
        if (QLineEdit* cpu = fraNames->cpuBox(slot)) {
            if (slot >= openedCpuFirst_ && slot <= openedCpuLast_) {
                NamingPanel::openBox(cpu);
            } else {
                cpu->setText(NamingPanel::cpuTag(slot));
                NamingPanel::greyBox(cpu);
            }
        }
    }
    setState(State::Naming);
    // The next step is the first name.
    focusOn(fraNames->humanBox(1));
    if (QLineEdit* first = fraNames->humanBox(1)) first->selectAll();
}

void Generator::greyOpenedBoxes() {
    for (int slot = 1; slot <= openedHumans_; ++slot)
        NamingPanel::greyBox(fraNames->humanBox(slot));
    for (int slot = openedCpuFirst_; slot <= openedCpuLast_; ++slot)
        NamingPanel::greyBox(fraNames->cpuBox(slot));
}

void Generator::cancelNaming() {
    slot_ = 1;
    greyOpenedBoxes();
    setState(State::Idle);
    focusOn(cmdSetNames);
}

// Exit (Use Default Names) writes no name, and asks the plain question.
bool Generator::confirmRename() {
    const Answer answer =
        dialogs().message(kConfirmText, kConfirmTitle, Icon::Information, Buttons::OkCancel);
    if (services_.setLastAnswer) services_.setLastAnswer(answer);
    return answer == Answer::Ok;
}

void Generator::exitUseDefaultNames() {
    slot_ = 1;
    greyOpenedBoxes();
    fraNames->progress()->setValue(100);
    if (confirmRename()) {
        dialogs().message(kReadyText, QString(), Icon::Information);
        fraNames->progress()->setValue(0);
        setState(State::Ready);
        hideNameEditor();
        focusOn(cmdGenerate);
    } else {
        dialogs().message(kAbortedText, QString(), Icon::Warning);
        fraNames->progress()->setValue(0);
        setState(State::Locked);
        closeEditorFile();
        hideNameEditor();
        focusOn(cmdSetNames);
    }
}

// ---- the naming run --------------------------------------------------------

void Generator::abortNaming() {
    dialogs().message(kAbortedText, QString(), Icon::Warning);
    fraNames->progress()->setValue(0);
    setState(State::Idle);
    closeEditorFile();
    focusOn(cmdSetNames);
}

// Every open name is checked before anything is written: on any refusal
// the run does not start, the panel stays open with the typed names, the
// refused boxes are marked and one message says what is wrong with each.
bool Generator::namesRefused() {
    const NameCheck check = fraNames->checkOpenNames();
    showVerdicts(check);
    if (check.accepted()) return false;
    dialogs().beep();
    dialogs().message(check.message(), QString(), Icon::Warning);
    markRefused(check);
    return true;
}

// The slots of this opening in the order the run renames them: the human
// slots, then the computer slots (computer names follow the same rules:
// exactly eight characters, written over "CPUpla k" wherever it occurs).
std::vector<QLineEdit*> Generator::openedBoxes(std::vector<maps::NamingSlot>& runSlots) const {
    std::vector<QLineEdit*> boxes;
    for (int slot = 1; slot <= openedHumans_; ++slot) {
        boxes.push_back(fraNames->humanBox(slot));
        runSlots.push_back({maps::humanDefaultName(slot), boxes.back()->text().toStdString(),
                            "player " + std::to_string(slot)});
    }
    for (int slot = openedCpuFirst_; slot <= openedCpuLast_; ++slot) {
        boxes.push_back(fraNames->cpuBox(slot));
        runSlots.push_back({maps::computerDefaultName(slot), boxes.back()->text().toStdString(),
                            "computer player " + std::to_string(slot)});
    }
    return boxes;
}

void Generator::runNaming() {
    if (namesRefused()) return; // nothing written; the panel stays open
    std::vector<maps::NamingSlot> runSlots;
    const std::vector<QLineEdit*> boxes = openedBoxes(runSlots);
    loadNameEditor();
    hideNameEditor();
    // A run always starts from the working copy on disk, never from a
    // temporary copy an earlier run left open.
    closeEditorFile();
    fraNames->progress()->setValue(0);

    maps::NamingHooks hooks;
    hooks.engine = [this]() -> NameEngine* {
        return nameEditor_ ? &nameEditor_->engine() : nullptr;
    };
    hooks.progress = [this](int percent) { fraNames->progress()->setValue(percent); };
    hooks.hideEditor = [this] { hideNameEditor(); };
    hooks.slotDone = [&](std::size_t i) {
        slot_ = static_cast<int>(i) + 1;
        NamingPanel::greyBox(boxes[i]);
    };
    showResultsInNameEditor(hooks, nameEditor_);
    const maps::NamingResult result =
        maps::runNaming(kWorkingCopy.toStdString(), runSlots, hooks, &workingCopyMark_);
    if (result.outcome == maps::NamingOutcome::WorkingCopyChanged) {
        workingCopyLost(result.workingCopy);
        return;
    }
    if (result.outcome != maps::NamingOutcome::Completed) {
        abortNaming();
        return;
    }
    fraNames->progress()->setValue(100);

    // "Complete" only when every name reached the working copy; otherwise
    // the question says which names were written and which were not found.
    const Answer answer = askConfirmRename(runSlots, result);
    if (services_.setLastAnswer) services_.setLastAnswer(answer);
    if (answer == Answer::Ok) {
        dialogs().message(kReadyText, QString(), Icon::Information);
        fraNames->progress()->setValue(0);
        setState(State::Ready);
        closeNameEditor();
        focusOn(cmdGenerate);
    } else {
        dialogs().message(kAbortedText, QString(), Icon::Warning);
        fraNames->progress()->setValue(0);
        setState(State::Idle);
        closeNameEditor();
        focusOn(cmdSetNames);
    }
}

} // namespace seedwright
