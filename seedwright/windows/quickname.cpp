#include "windows/quickname.h"

#include "core/mapfiles.h"
#include "core/namingrun.h"
#include "core/quicknamecount.h"
#include "host/host.h"
#include "nameeditor/engine.h"
#include "platform/artwork.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/keyboard.h"
#include "windows/askreplace.h"
#include "windows/namecheck.h"
#include "windows/searchnames.h"

#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace seedwright {

namespace {

const QString kFileNotSelected = QStringLiteral("File Not Selected");
const QString kAborted = QStringLiteral("Player Naming Process Aborted.");
const QString kSaveSuccessful = QStringLiteral("Conversion and Save Successful");
const QString kCrLf = QStringLiteral("\r\n");

const char* const kNote =
    "Note:   Quick Name Maps are unique to Vostrel v.1.0.2.  These maps (should) have been saved "
    "with "
    "default player names;  Player 1, Player 2, and so on. They are saved in Vostrel's backup "
    "files "
    "folder and can be activated as a playable game at any time. Creating custom multiplayer maps "
    "for "
    "use as Quick Maps is advantagious to people who play with a variety of other players. It "
    "makes "
    "renaming and distribution of playable files easier. It also lessens the chances accidental "
    "file "
    "curruptions and mismanagement. However, some technical limitations still apply.";

QString defaultName(int k) {
    return QStringLiteral("Player %1").arg(k);
}

QString stemOf(const QString& mapName) {
    return QString(mapName).remove(QStringLiteral(".bak"));
}

std::string workingFolder() {
    return host::utf8FromPath(host::workingFolder());
}

} // namespace

QuickName::QuickName(SavedGamesReader readSavedGamesFolder, QWidget* parent)
    : QWidget(parent), readSavedGamesFolder_(std::move(readSavedGamesFolder)) {
    setObjectName(QStringLiteral("QuickName"));
    setWindowTitle(QStringLiteral("Quick Name"));
    createControls();
    arrangeKeyboard();
    Load_Record();
}

// Tab follows the window as it reads: the Quick Name maps and their buttons,
// the saved games and "Save to Play", then the names and their buttons.
// Enter presses a focused button, and in a box the button it is for.
void QuickName::arrangeKeyboard() {
    std::vector<QWidget*> order{fileQuick_, cmdRenameQuick_, cmdDeleteQuick_, cmdOpenQuick_,
                                fileSave_,  txtSaveAs_,      cmdSaveQuick_};
    for (int k = 1; k <= 8; ++k)
        order.push_back(txtNewName_[static_cast<std::size_t>(k)]);
    order.push_back(cmdRenamed_);
    order.push_back(cmdCancelName_);
    setTabChain(order);
    pressButtonsOnEnter(this);
    setDefaultButton(txtSaveAs_, cmdSaveQuick_);
    for (int k = 1; k <= 8; ++k)
        setDefaultButton(txtNewName_[static_cast<std::size_t>(k)], cmdRenamed_);
}

void QuickName::focusFirstOpenBox() {
    for (int k = 1; k <= 8; ++k) {
        if (!boxOpen(k)) continue;
        QLineEdit* box = txtNewName_[static_cast<std::size_t>(k)];
        box->setFocus(Qt::OtherFocusReason);
        box->selectAll();
        return;
    }
}

QuickName::~QuickName() {
    closeNameEditor();
}

QColor QuickName::lookColour(Look look) {
    switch (look) {
    case Look::Locked:
        return QColor(255, 192, 255);
    case Look::Done:
        return QColor(224, 224, 224);
    case Look::Open:
        break;
    }
    return QPalette().color(QPalette::Active, QPalette::Base);
}

// ---------------------------------------------------------------------------
// Controls

void QuickName::createControls() {
    auto* outer = new QGroupBox(QStringLiteral("Quck Name Maps"), this);
    outer->setObjectName(QStringLiteral("fraQuick"));

    auto* note = new QLabel(QString::fromLatin1(kNote), outer);
    note->setObjectName(QStringLiteral("Label3"));
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* columns = new QHBoxLayout;
    columns->addWidget(createListsColumn(), 5);
    columns->addWidget(createNamesFrame(), 4);

    auto* frameLayout = new QVBoxLayout(outer);
    frameLayout->addLayout(columns, 1);
    frameLayout->addWidget(note);

    // The window scrolls where the screen is smaller than its controls need.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("QuickNameContent"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(6, 6, 6, 6);
    outer->setParent(content);
    layout->addWidget(outer);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("QuickNameScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(scroll);
    resize(740, 520);
}

QWidget* QuickName::createListsColumn() {
    auto* column = new QWidget(this);

    fileQuick_ = new FileListBox(column);
    fileQuick_->setObjectName(QStringLiteral("FileQuick"));
    fileQuick_->setPattern(QStringLiteral("*.bak"));
    fileSave_ = new FileListBox(column);
    fileSave_->setObjectName(QStringLiteral("FileSave"));
    fileSave_->setPattern(QStringLiteral("*.ees"));

    cmdRenameQuick_ = new QPushButton(QStringLiteral("&Rename"), column);
    cmdRenameQuick_->setObjectName(QStringLiteral("cmdRenameQuick"));
    cmdDeleteQuick_ = new QPushButton(QStringLiteral("&Delete"), column);
    cmdDeleteQuick_->setObjectName(QStringLiteral("cmdDeleteQuick"));
    cmdOpenQuick_ = new QPushButton(QStringLiteral(">>   &Open to Edit   >>"), column);
    cmdOpenQuick_->setObjectName(QStringLiteral("cmdOpenQuick"));

    auto* saveAsLabel = new QLabel(QStringLiteral("Save &as:"), column);
    txtSaveAs_ = new QLineEdit(column);
    txtSaveAs_->setObjectName(QStringLiteral("txtSaveAs"));
    saveAsLabel->setBuddy(txtSaveAs_);
    cmdSaveQuick_ = new QPushButton(QStringLiteral("<<   Save to &Play   <<"), column);
    cmdSaveQuick_->setObjectName(QStringLiteral("cmdSaveQuick"));

    auto* upper = new QVBoxLayout;
    upper->addWidget(cmdRenameQuick_);
    upper->addWidget(cmdDeleteQuick_);
    upper->addStretch(1);
    upper->addWidget(cmdOpenQuick_);

    auto* lower = new QVBoxLayout;
    lower->addWidget(saveAsLabel);
    lower->addWidget(txtSaveAs_);
    lower->addStretch(1);
    lower->addWidget(cmdSaveQuick_);

    auto* grid = new QGridLayout(column);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* quickLabel = new QLabel(QStringLiteral("&Quick Name Maps:"), column);
    quickLabel->setBuddy(fileQuick_);
    auto* savedLabel = new QLabel(QStringLiteral("Saved &Games:"), column);
    savedLabel->setBuddy(fileSave_);
    grid->addWidget(quickLabel, 0, 0);
    grid->addWidget(fileQuick_, 1, 0);
    grid->addLayout(upper, 1, 1);
    grid->addWidget(savedLabel, 2, 0);
    grid->addWidget(fileSave_, 3, 0);
    grid->addLayout(lower, 3, 1);
    grid->setColumnStretch(0, 1);

    connect(cmdOpenQuick_, &QPushButton::clicked, this, &QuickName::openToEdit);
    connect(cmdSaveQuick_, &QPushButton::clicked, this, &QuickName::saveToPlay);
    connect(cmdRenameQuick_, &QPushButton::clicked, this, &QuickName::renameQuickMap);
    connect(cmdDeleteQuick_, &QPushButton::clicked, this, &QuickName::deleteQuickMap);
    return column;
}

QWidget* QuickName::createNamesFrame() {
    auto* frame = new QGroupBox(QStringLiteral("Set Player names"), this);
    frame->setObjectName(QStringLiteral("fraNames"));

    auto* grid = new QGridLayout;
    auto* heading = new QLabel(QStringLiteral("Set &Human Player Names:"), frame);
    grid->addWidget(heading, 0, 0, 1, 3);
    for (int k = 1; k <= 8; ++k) {
        auto* box = new QLineEdit(defaultName(k), frame);
        box->setObjectName(QStringLiteral("txtNewName_%1").arg(k));
        box->setMaxLength(8);
        txtNewName_[static_cast<std::size_t>(k)] = box;
        // Beside each open box, the name rule's verdict on its name.
        auto* counter = new QLabel(frame);
        counter->setObjectName(QStringLiteral("lblNameCount_%1").arg(k));
        counter->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("88/8")) + 4);
        QSizePolicy policy = counter->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        counter->setSizePolicy(policy);
        counter->hide();
        nameCount_[static_cast<std::size_t>(k)] = counter;
        grid->addWidget(box, k, 0);
        grid->addWidget(counter, k, 1);
        grid->addWidget(new QLabel(QStringLiteral("<<    PLAYER %1").arg(k), frame), k, 2);
        if (k == 1) heading->setBuddy(box);
        // Any change of a name makes "Done (Rename)" available.
        connect(box, &QLineEdit::textChanged, this, [this] {
            namesEdited_ = true;
            updateButtons();
            refreshVerdicts();
        });
    }

    cmdRenamed_ = new QPushButton(QStringLiteral("Do&ne (Rename)"), frame);
    cmdRenamed_->setObjectName(QStringLiteral("cmdRenamed"));
    cmdCancelName_ = new QPushButton(QStringLiteral("&Cancel / Exit"), frame);
    cmdCancelName_->setObjectName(QStringLiteral("cmdCancelName"));
    progressBar1_ = new QProgressBar(frame);
    progressBar1_->setObjectName(QStringLiteral("ProgressBar1"));
    progressBar1_->setRange(0, 100);
    progressBar1_->setTextVisible(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdRenamed_);
    buttons->addWidget(cmdCancelName_);
    auto* progress = new QHBoxLayout;
    progress->addWidget(new QLabel(QStringLiteral("Processes:"), frame));
    progress->addWidget(progressBar1_, 1);

    // Two decorative pictures in the space between the names and the buttons.
    auto* pictures = new QHBoxLayout;
    auto* badge = new QLabel(frame);
    badge->setPixmap(artwork::quickNameBadge());
    auto* chart = new QLabel(frame);
    chart->setPixmap(artwork::landscapePicture().scaledToHeight(44, Qt::SmoothTransformation));
    chart->setScaledContents(false);
    pictures->addWidget(badge);
    pictures->addWidget(chart, 1, Qt::AlignRight);

    auto* layout = new QVBoxLayout(frame);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(pictures);
    layout->addStretch(1);
    layout->addLayout(buttons);
    layout->addLayout(progress);

    connect(cmdRenamed_, &QPushButton::clicked, this, &QuickName::renameDefaultNames);
    connect(cmdCancelName_, &QPushButton::clicked, this, &QuickName::cancelExit);
    return frame;
}

// ---------------------------------------------------------------------------
// Shared steps

std::vector<NameSlotBox> QuickName::openSlots() const {
    std::vector<NameSlotBox> boxes;
    for (int k = 1; k <= 8; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (txtNewName_[i]->isEnabled())
            boxes.push_back({txtNewName_[i], nameCount_[i], defaultName(k), defaultName(k)});
    }
    return boxes;
}

void QuickName::refreshVerdicts() {
    showVerdicts(checkNames(openSlots()));
}

void QuickName::setLook(int index, Look look) {
    QLineEdit* box = txtNewName_[static_cast<std::size_t>(index)];
    clearRefusedMark(box);
    box->setEnabled(look == Look::Open);
    nameCount_[static_cast<std::size_t>(index)]->setVisible(look == Look::Open);
    QPalette palette = box->palette();
    if (look == Look::Open) {
        palette = QPalette();
    } else {
        const QColor colour = lookColour(look);
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            palette.setColor(group, QPalette::Base, colour);
        palette.setColor(QPalette::Disabled, QPalette::Text, QColor(64, 64, 64));
    }
    box->setPalette(palette);
    refreshVerdicts();
}

bool QuickName::boxOpen(int index) const {
    return txtNewName_[static_cast<std::size_t>(index)]->isEnabled();
}

void QuickName::setTxtXX(const QString& value) {
    txtXX_ = value;
    // A count v of 1 ... 8 opens box v.
    bool ok = false;
    const int v = value.toInt(&ok);
    if (ok && v >= 1 && v <= 8) setLook(v, Look::Open);
}

void QuickName::setProgress(int value) {
    progressBar1_->setValue(std::clamp(value, 0, 100));
}

SearchNames* QuickName::loadNameEditor() {
    if (!nameEditor_) nameEditor_ = new SearchNames();
    nameEditor_->hide();
    return nameEditor_;
}

void QuickName::hideNameEditor() {
    if (nameEditor_) nameEditor_->hide();
}

void QuickName::closeNameEditor() {
    if (!nameEditor_) return;
    delete nameEditor_.data(); // unloading it closes the file its engine holds
    nameEditor_ = nullptr;
}

void QuickName::workingCopyLost(maps::WorkingCopyState state) {
    workingCopyMark_.clear();
    warnWorkingCopyChanged(state, QStringLiteral("Open to Edit"));
    closeNameEditor();
    Load_Record();
}

void QuickName::warnFileNotSelected() {
    dialogs().beep();
    dialogs().message(kFileNotSelected, QString(), Icon::Warning);
}

// A typed name that breaks the name policy is told with its rule; every
// other failure is the window's one warning, followed by the file and the
// system's reason.
void QuickName::warnFailure(const maps::Result& result) {
    if (result.status != maps::Status::NameRefused) {
        dialogs().beep();
        dialogs().message(failureMessage(kFileNotSelected, result), QString(), Icon::Warning);
        return;
    }
    dialogs().beep();
    dialogs().message(QString::fromStdString(result.reason), QString(), Icon::Warning);
}

// Copies the chosen Quick Name map over the working copy. Any file the Name
// Editor still holds (left open by a refused replacement) is closed first, so
// the engine works on the copy made here. A failed copy is reported and the
// window goes back to no map open, never on with an older working copy.
bool QuickName::makeWorkingCopy(const QString& mapName) {
    if (nameEditor_ && nameEditor_->engine().isOpen()) nameEditor_->presenter().closeFile();
    const maps::Result copied =
        maps::makeWorkingCopy(workingFolder(), mapName.toStdString(), workingCopyMark_);
    if (copied) return true;

    dialogs().beep();
    dialogs().message(
        QStringLiteral("The Quick Name map \"%1\" could not be copied to the working copy \"%2\".")
                .arg(mapName, QString::fromLatin1(maps::kWorkingCopy)) +
            kCrLf + describeFailure(copied) + kCrLf + kAborted,
        QString(), Icon::Warning);
    closeNameEditor();
    Load_Record();
    return false;
}

// ---------------------------------------------------------------------------
// Operations

void QuickName::Load_Record() {
    if (readSavedGamesFolder_) {
        if (const auto folder = readSavedGamesFolder_()) savedGamesFolder_ = *folder;
    }
    fileQuick_->setFolder(QDir::currentPath());
    if (!savedGamesFolder_.isEmpty()) fileSave_->setFolder(savedGamesFolder_);
    for (int k = 1; k <= 8; ++k) {
        txtNewName_[static_cast<std::size_t>(k)]->setText(defaultName(k));
        setLook(k, Look::Locked);
    }
    txtXX_.clear();
    namesEdited_ = false;
    setStage(Stage::NoMap);
    setProgress(0);
}

// Which buttons work follows from the stage alone: "Open to Edit" with no
// map open, "Done (Rename)" while editing once a name has changed, "Save to
// Play" once the names are written. Rename, Delete and Cancel / Exit always
// work.
void QuickName::updateButtons() {
    cmdOpenQuick_->setEnabled(stage_ == Stage::NoMap);
    cmdRenamed_->setEnabled(stage_ == Stage::Editing && namesEdited_);
    cmdSaveQuick_->setEnabled(stage_ == Stage::NamesWritten);
}

void QuickName::setStage(Stage stage) {
    stage_ = stage;
    updateButtons();
}

void QuickName::openToEdit() {
    loadNameEditor();
    const QString mapName = fileQuick_->selectedName();
    if (mapName.isEmpty()) {
        warnFileNotSelected();
        return;
    }
    txtSaveAs_->setText(stemOf(mapName));
    setStage(Stage::Opening);

    const std::optional<QString> answer = dialogs().input(
        QStringLiteral("Number of Players"),
        QStringLiteral("Please enter number of players in this map - ") + elideFileName(mapName) +
            QStringLiteral(
                " If known, this method is quicker than letting the system detect for it. "
                "Leave blank or non-numeric answers will start auto detect."),
        QString());
    const int n = quickname::playerCountFromAnswer(
        answer ? std::optional<std::string>(answer->toStdString()) : std::nullopt);
    txtZZ_ = QString::number(n);

    if (n == 1 || n > 8) {
        dialogs().beep();
        dialogs().message(
            QStringLiteral("This tool does not support %1 players. Player Naming Process Aborted.")
                .arg(n),
            QString(), Icon::Warning);
        setStage(Stage::NoMap);
        return;
    }
    if (n >= 2)
        openManually(mapName, n);
    else
        detectPlayers(mapName);
}

void QuickName::openManually(const QString& mapName, int count) {
    if (!makeWorkingCopy(mapName)) return;
    setStage(Stage::Editing);
    setTxtXX(QString::number(count));
    for (int k = 1; k <= count; ++k)
        setLook(k, Look::Open);
    dialogs().message(QStringLiteral("You can begin editing."), QString(), Icon::Information);
    txtZZ_.clear();
    focusFirstOpenBox();
}

void QuickName::detectPlayers(const QString& mapName) {
    setProgress(0);
    setTxtXX(QStringLiteral("0"));
    loadNameEditor();
    hideNameEditor();

    if (!makeWorkingCopy(mapName)) return;

    // The default names the working copy holds, counted: the count v opens
    // box v as it is reached, one name after the other.
    const int found = quickname::countDefaultNamesInFile(
                          host::utf8FromPath(host::workingFolder() / maps::kWorkingCopy))
                          .value_or(0);
    int progress = 0;
    for (int k = 1; k <= 8; ++k) {
        if (k <= found) setTxtXX(QString::number(k));
        progress += 10;
        setProgress(progress);
    }
    setProgress(100);

    if (!boxOpen(1) || !boxOpen(2)) {
        const QString middle =
            boxOpen(1) ? QStringLiteral("Not enough Vostrel v.1.0.2 default player names detected.")
                       : QStringLiteral("Vostrel v.1.0.2 default player names not detected.");
        dialogs().message(QStringLiteral("This file may not be compatible.") + kCrLf + middle +
                              kCrLf + kAborted,
                          QStringLiteral("File Compatibility Issue"), Icon::Warning);
        Load_Record();
        closeNameEditor();
        return;
    }
    setStage(Stage::Editing);
    closeNameEditor();
    dialogs().message(QStringLiteral("Auto Detect Process Complete.") + kCrLf +
                          QStringLiteral("You can now change the player names.") + kCrLf +
                          QStringLiteral("Note: there is an eight character limit, all player "
                                         "names must be eight characters long."),
                      QStringLiteral("Auto Detect"), Icon::Information);
    setProgress(0);
    focusFirstOpenBox();
}

void QuickName::renameDefaultNames() {
    bool ok = false;
    int count = txtXX_.toInt(&ok);
    if (!ok) count = 0;
    // Every name of the run is checked before anything is written; a
    // refused one leaves the window as it is, with the names as typed.
    std::vector<NameSlotBox> run;
    for (const NameSlotBox& slot : openSlots())
        if (static_cast<int>(run.size()) < count) run.push_back(slot);
    const NameCheck check = checkNames(run);
    if (!check.accepted()) {
        dialogs().beep();
        dialogs().message(check.message(), QString(), Icon::Warning);
        markRefused(check);
        return;
    }

    loadNameEditor();
    setProgress(0);

    std::vector<maps::NamingSlot> runSlots;
    for (int k = 1; k <= count && k <= 8; ++k)
        runSlots.push_back({maps::humanDefaultName(k),
                            txtNewName_[static_cast<std::size_t>(k)]->text().toStdString(),
                            "player " + std::to_string(k)});

    maps::NamingHooks hooks;
    hooks.engine = [this]() -> NameEngine* {
        return nameEditor_ ? &nameEditor_->engine() : nullptr;
    };
    hooks.progress = [this](int percent) { setProgress(percent); };
    hooks.hideEditor = [this] { hideNameEditor(); };
    hooks.slotDone = [this](std::size_t i) { setLook(static_cast<int>(i) + 1, Look::Done); };
    showResultsInNameEditor(hooks, nameEditor_);
    // A refused name (too short) stops here: the names written so far stay
    // and "Done (Rename)" stays enabled.
    const maps::NamingResult result =
        maps::runNaming(maps::kWorkingCopy, runSlots, hooks, &workingCopyMark_);
    if (result.outcome == maps::NamingOutcome::WorkingCopyChanged) {
        workingCopyLost(result.workingCopy);
        return;
    }
    if (result.outcome == maps::NamingOutcome::Refused) return;
    setTxtXX(QStringLiteral("0"));
    setProgress(100);

    // "Complete" only when every typed name reached the working copy; a
    // count higher than the map holds, or a map with a gap, is told name by
    // name.
    const Answer answer = askConfirmRename(runSlots, result);
    setProgress(0);
    if (answer == Answer::Ok) {
        dialogs().message(QStringLiteral("You can now Generate a Playable Map."), QString(),
                          Icon::Information);
        closeNameEditor();
        setStage(Stage::NamesWritten);
        cmdSaveQuick_->setFocus(Qt::OtherFocusReason);
    } else {
        dialogs().message(kAborted, QString(), Icon::Warning);
        closeNameEditor(); // closes the working copy the engine holds
        Load_Record();
    }
}

// The working copy goes to the Saved Games folder as "<Save as>.ees". The
// folder setting is read again first; the window itself is reset only once
// the saved game is written. A saved game of that name is replaced only
// after a Yes. No, a refused name and a failed copy leave the window as it
// was, with the names written and "Save to Play" ready for another try.
void QuickName::saveToPlay() {
    if (readSavedGamesFolder_) {
        if (const auto folder = readSavedGamesFolder_()) savedGamesFolder_ = *folder;
    }
    const std::optional<maps::Result> asked = writeAskingBeforeReplace([&](maps::Replace replace) {
        return maps::saveToPlay(workingFolder(), savedGamesFolder_.toStdString(),
                                txtSaveAs_->text().toStdString(), replace, workingCopyMark_);
    });
    if (!asked) return;
    if (asked->problem == maps::Problem::WorkingCopyChanged) {
        workingCopyLost(asked->workingCopy);
        return;
    }
    if (!*asked) {
        warnFailure(*asked);
        return;
    }
    dialogs().message(kSaveSuccessful, QString(), Icon::Information);
    Load_Record();
}

void QuickName::renameQuickMap() {
    const QString mapName = fileQuick_->selectedName();
    if (mapName.isEmpty()) {
        warnFileNotSelected();
        return;
    }
    const std::optional<QString> answer = dialogs().input(
        QStringLiteral("Rename Quick Name Map"),
        QStringLiteral("Enter New Name for Quick Name Map - ") + stemOf(elideFileName(mapName)),
        QString());
    if (!answer || answer->isEmpty()) return;

    // A rename is a copy followed by a delete of the old map, and the delete
    // runs only once the copy is complete. A copy onto the map itself fails;
    // another Quick Name map of the new name is replaced only when the user
    // says so.
    const auto rename = [&](maps::Replace replace) {
        return maps::renameMap(workingFolder(), mapName.toStdString(), answer->toStdString(),
                               ".bak", replace);
    };
    const std::optional<maps::Result> asked = writeAskingBeforeReplace(rename);
    if (!asked) return;
    const maps::Result& renamed = *asked;
    if (!renamed) {
        warnFailure(renamed);
        return;
    }
    Load_Record();
    dialogs().message(kSaveSuccessful, QString(), Icon::Information);
}

void QuickName::deleteQuickMap() {
    dialogs().beep();
    const QString mapName = fileQuick_->selectedName();
    if (mapName.isEmpty()) {
        dialogs().message(kFileNotSelected, QString(), Icon::Warning);
        return;
    }
    const Answer answer = dialogs().message(
        QStringLiteral("Permanently Delete ") + elideFileName(mapName) + QStringLiteral("?"),
        QStringLiteral("Confirm Delete"), Icon::Warning, Buttons::OkCancel,
        Answer::Cancel); // Enter keeps the file
    if (answer != Answer::Ok) return;
    if (const maps::Result deleted = maps::deleteMap(workingFolder(), mapName.toStdString());
        !deleted) {
        warnFailure(deleted);
        return;
    }
    Load_Record();
}

void QuickName::cancelExit() {
    closeNameEditor();
    emit exitRequested();
}

} // namespace seedwright
