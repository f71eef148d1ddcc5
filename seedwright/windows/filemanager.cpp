/*
 * Builds the main window's two file frames and carries out their work: converting a map between
 * the scenario and saved-game folders, renaming, deleting and saving a Quick Name map. Picking an
 * entry stores its name and the name it would have in the other folder, and the two copy buttons
 * work from these stored names, while rename and the Quick Name save read the list's current
 * selection. Folder paths are asked from the host when a button is clicked. Writes that could
 * replace a file go through writeAskingBeforeReplace, and a success is followed by a reload
 * through the host, so the lists show the new state.
 */
#include "windows/filemanager.h"

#include "windows/askreplace.h"

#include "core/mapfiles.h"
#include "host/host.h"
#include "platform/artwork.h"
#include "platform/controls.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace seedwright {

namespace {

const QString kFileNotSelected = QStringLiteral("File Not Selected");
// Also shown after a rename and after a Quick Name save, not just after a copy between the
// folders.
const QString kSuccess = QStringLiteral("Conversion and Save Successful");

// The maps functions take std::string; toStdString encodes as UTF-8, so letters outside ASCII in
// folder and file names are kept.
std::string utf8(const QString& text) {
    return text.toStdString();
}

WrapButton* makeButton(const QString& name, const QString& caption, QWidget* parent) {
    auto* button = new WrapButton(caption, parent);
    button->setObjectName(name);
    return button;
}

// Fixes a button's width and gives it the height its wrapped caption needs.
void fitToWidth(QPushButton* button, int width) {
    button->setFixedWidth(width);
    // The height follows from the caption present at this call, so the caption has to be set
    // first, as makeButton does.
    button->setFixedHeight(button->heightForWidth(width));
}

} // namespace

// Stores the host without calling it, so a window may pass itself while it is still being
// constructed. The host must outlive this object, because later picks and clicks call through the
// reference. The lists have a pattern but no folder until pointLists runs.
FileManager::FileManager(QWidget* owner, FileManagerHost& host) : QObject(owner), host_(host) {
    createScenarioFrame(owner);
    createSavedFrame(owner);
}

void FileManager::createScenarioFrame(QWidget* owner) {
    frame1_ = new QGroupBox(QStringLiteral("Scenario Manager"), owner);
    frame1_->setObjectName(QStringLiteral("Frame1"));

    file1_ = new FileListBox(frame1_);
    file1_->setObjectName(QStringLiteral("File1"));
    file1_->setPattern(QStringLiteral("*.scn"));

    // The letter after each ampersand is the control's Alt key. The letters of the two frames (L,
    // P, M, D, Q, E, V here and R, T, F in the other) are all different; a letter used twice in
    // one window would be ambiguous.
    command7_ = makeButton(QStringLiteral("Command7"), QStringLiteral("&Load List"), frame1_);
    command4_ =
        makeButton(QStringLiteral("Command4"),
                   QStringLiteral("Save Selected Scenario as a New Multi&player Map"), frame1_);
    command5_ = makeButton(QStringLiteral("Command5"), QStringLiteral("Rena&me Selected Scenario"),
                           frame1_);
    command6_ = makeButton(QStringLiteral("Command6"), QStringLiteral("&Delete Selected Scenario"),
                           frame1_);

    image5_ = new PictureButton(artwork::quickNameBadge(), frame1_);
    image5_->setObjectName(QStringLiteral("Image5"));
    image5_->setFixedSize(100, 44);
    image5_->setToolTip(QStringLiteral("Quick Name Map"));
    auto* quickLabel = new QLabel(QStringLiteral("&Quick Name Map"), frame1_);
    option1Edit_ = new QRadioButton(QStringLiteral("&Edit"), frame1_);
    option1Edit_->setObjectName(QStringLiteral("Option1_1"));
    option1Save_ = new QRadioButton(QStringLiteral("Sa&ve"), frame1_);
    option1Save_->setObjectName(QStringLiteral("Option1_0"));
    // Radio buttons with the same parent exclude each other, so one of the two is checked from
    // here on and quickNameMap needs to test only this one.
    option1Edit_->setChecked(true);
    // Alt+Q belongs to the label, and the buddy link passes it on to the picture button.
    quickLabel->setBuddy(image5_);

    auto* layout = new QVBoxLayout(frame1_);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->setSpacing(3);
    auto* listRow = new QHBoxLayout;
    // The stretch factor gives spare width to the list; the stretch below the buttons keeps them
    // at the top of their column.
    listRow->addWidget(file1_, 1);
    auto* listButtons = new QVBoxLayout;
    listButtons->addWidget(command7_);
    listButtons->addWidget(command5_);
    listButtons->addWidget(command6_);
    listButtons->addStretch(1);
    listRow->addLayout(listButtons);
    layout->addLayout(listRow, 1);
    layout->addWidget(command4_);
    auto* quickRow = new QHBoxLayout;
    quickRow->addWidget(image5_);
    auto* quickOptions = new QGridLayout;
    quickOptions->addWidget(quickLabel, 0, 0, 1, 2);
    quickOptions->addWidget(option1Edit_, 1, 0);
    quickOptions->addWidget(option1Save_, 1, 1);
    quickRow->addLayout(quickOptions, 1);
    layout->addLayout(quickRow);

    for (QPushButton* button : {command5_, command6_, command7_})
        fitToWidth(button, 104);
    fitToWidth(command4_, 237);
    file1_->setMinimumHeight(110);

    connect(file1_, &FileListBox::picked, this, &FileManager::pickScenario);
    connect(command7_, &QPushButton::clicked, this, &FileManager::refresh);
    connect(command4_, &QPushButton::clicked, this, &FileManager::saveAsMultiplayerMap);
    // The lambda asks for the folder at the click, not when connecting, so a folder changed since
    // then is used.
    connect(command5_, &QPushButton::clicked, this,
            [this] { renameSelected(file1_, host_.scenariosFolder(), QStringLiteral(".scn")); });
    connect(command6_, &QPushButton::clicked, this,
            [this] { deleteSelected(file1_, host_.scenariosFolder(), text3_); });
    connect(image5_, &QAbstractButton::clicked, this, &FileManager::quickNameMap);
}

void FileManager::createSavedFrame(QWidget* owner) {
    frame4_ = new QGroupBox(QStringLiteral("Saved Files Manager"), owner);
    frame4_->setObjectName(QStringLiteral("Frame4"));

    file2_ = new FileListBox(frame4_);
    file2_->setObjectName(QStringLiteral("File2"));
    file2_->setPattern(QStringLiteral("*.ees"));
    command10_ =
        makeButton(QStringLiteral("Command10"), QStringLiteral("&Rename Saved Map"), frame4_);
    command11_ =
        makeButton(QStringLiteral("Command11"), QStringLiteral("Dele&te Saved Map"), frame4_);
    command9_ =
        makeButton(QStringLiteral("Command9"),
                   QStringLiteral("Copy Selected Map to the Scenario Editor's &Folder"), frame4_);

    auto* layout = new QVBoxLayout(frame4_);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->setSpacing(3);
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(file2_, 1);
    auto* listButtons = new QVBoxLayout;
    listButtons->addWidget(command10_);
    listButtons->addWidget(command11_);
    listButtons->addStretch(1);
    listRow->addLayout(listButtons);
    layout->addLayout(listRow, 1);
    layout->addWidget(command9_);
    for (QPushButton* button : {command10_, command11_})
        fitToWidth(button, 104);
    fitToWidth(command9_, 237);
    // This list does not grow with its frame, whereas the scenario list has only a minimum height.
    file2_->setFixedHeight(76);

    connect(file2_, &FileListBox::picked, this, &FileManager::pickSavedGame);
    connect(command9_, &QPushButton::clicked, this, &FileManager::copyToEditorFolder);
    connect(command10_, &QPushButton::clicked, this,
            [this] { renameSelected(file2_, host_.savedGamesFolder(), QStringLiteral(".ees")); });
    connect(command11_, &QPushButton::clicked, this,
            [this] { deleteSelected(file2_, host_.savedGamesFolder(), text5_); });
}

// Each pattern is set before its folder, so the new folder is listed with the right filter. The
// caption of Command7 is left alone; callers change it through markListsRefreshed.
void FileManager::pointLists(const QString& scenariosFolder, const QString& savedGamesFolder) {
    file1_->setPattern(QStringLiteral("*.scn"));
    file1_->setFolder(scenariosFolder);
    file2_->setPattern(QStringLiteral("*.ees"));
    file2_->setFolder(savedGamesFolder);
}

void FileManager::markListsRefreshed() {
    // Keeps L as the Alt key, as in the first caption.
    command7_->setText(QStringLiteral("Refresh &List"));
}

// Picking "Isle.SCN" stores "Isle.SCN" in text3_ and "Isle.ees" in text4_. The replacement works
// on a copy, because replace() changes the string it is called on. The host is told last, when
// both names are already up to date.
void FileManager::pickScenario(const QString& name) {
    text3_ = name;
    // The lists match extensions in any letter case; the other folder's
    // extension is written in lower case, as its list shows it.
    text4_ =
        QString(name).replace(QStringLiteral(".scn"), QStringLiteral(".ees"), Qt::CaseInsensitive);
    host_.pickMade();
}

// The mirror of pickScenario: "Isle.ees" gives "Isle.scn" in text6_. The names from the other list
// stay untouched, so each frame keeps its own pick.
void FileManager::pickSavedGame(const QString& name) {
    text5_ = name;
    text6_ =
        QString(name).replace(QStringLiteral(".ees"), QStringLiteral(".scn"), Qt::CaseInsensitive);
    host_.pickMade();
}

void FileManager::refresh() {
    host_.reloadRecord();
    markListsRefreshed();
}

// Both copies reload first, so that a folder changed in the settings takes
// effect at once, and only then read the folders.
void FileManager::saveAsMultiplayerMap() {
    host_.reloadRecord();
    // With "Isle.scn" picked, this writes "Isle.ees" into the saved games folder.
    copyBetweenFolders(host_.scenariosFolder(), text3_, host_.savedGamesFolder(), text4_);
}

void FileManager::copyToEditorFolder() {
    host_.reloadRecord();
    copyBetweenFolders(host_.savedGamesFolder(), text5_, host_.scenariosFolder(), text6_);
}

// Both copies between the game folders copy the remembered pick. A map of
// that name in the other folder is replaced only when the user says so; No
// leaves everything as it was and says nothing more.
void FileManager::copyBetweenFolders(const QString& fromFolder, const QString& fromName,
                                     const QString& toFolder, const QString& toName) {
    if (fromName.isEmpty()) { // nothing picked yet
        warnFileNotSelected();
        return;
    }
    // The replace mode is the callback's only argument, so the same copy can be attempted with
    // either mode while names and folders stay fixed.
    const std::optional<maps::Result> asked = writeAskingBeforeReplace([&](maps::Replace replace) {
        return maps::copyMap(utf8(fromFolder), utf8(fromName), utf8(toFolder), utf8(toName),
                             replace);
    });
    // There are three outcomes: no result means the user declined and ends silently, a false
    // result is a failure to report, and a true one goes on to the reload.
    if (!asked) return;
    if (!*asked) {
        warnFileNotSelected(*asked);
        return;
    }
    // This second reload comes after the write, so that the new file appears in its list before
    // the success message opens.
    host_.reloadRecord();
    markListsRefreshed();
    reportSuccess();
}

void FileManager::renameSelected(FileListBox* list, const QString& folder,
                                 const QString& extension) {
    // The name is taken once, before the prompt, so the file renamed is the one the prompt showed.
    const QString selected = list->selectedName();
    if (selected.isEmpty()) {
        warnFileNotSelected();
        return;
    }
    // A long name is shortened in the middle for the prompt, its extension kept.
    const QString shown = elideFileName(selected).replace(extension, QStringLiteral("    "));
    const auto answer = dialogs().input(QStringLiteral("Rename Map"),
                                        QStringLiteral("Enter New Name for Scenario - ") + shown);
    // Cancelling the prompt and confirming an empty name both end here, with no message and no
    // change.
    if (!answer || answer->isEmpty()) return;
    // Another file of the new name is replaced only when the user says so.
    const auto rename = [&](maps::Replace replace) {
        return maps::renameMap(utf8(folder), utf8(selected), utf8(*answer), utf8(extension),
                               replace);
    };
    const std::optional<maps::Result> asked = writeAskingBeforeReplace(rename);
    if (!asked) return;
    const maps::Result& renamed = *asked;
    // Tested before the general failure below, so that the user reads the naming rule instead of
    // the "File Not Selected" warning.
    if (renamed.status == maps::Status::NameRefused) {
        // A name the players' Windows cannot hold is told with its rule.
        dialogs().beep();
        dialogs().message(QString::fromStdString(renamed.reason), QString(), Icon::Warning);
        return;
    }
    if (!renamed) {
        warnFileNotSelected(renamed);
        return;
    }
    host_.reloadRecord();
    markListsRefreshed();
    reportSuccess();
}

void FileManager::deleteSelected(FileListBox* list, const QString& folder,
                                 const QString& remembered) {
    // Sounds once for whichever message follows, the warning or the question. That is why the
    // branch below shows its message directly: warnFileNotSelected would beep a second time.
    dialogs().beep();
    if (list->selectedName().isEmpty()) {
        dialogs().message(kFileNotSelected, QString(), Icon::Warning);
        return;
    }
    const Answer answer = dialogs().message(
        QStringLiteral("Permanently Delete ") + elideFileName(remembered) + QStringLiteral("?"),
        QStringLiteral("Confirm Delete"), Icon::Warning, Buttons::OkCancel,
        Answer::Cancel); // Enter keeps the file
    // Passed on before the answer is tested, so the host learns of a Cancel as well.
    host_.rememberAnswer(answer);
    if (answer != Answer::Ok) return;
    if (const maps::Result deleted = maps::deleteMap(utf8(folder), utf8(remembered)); !deleted) {
        warnFileNotSelected(deleted);
        return;
    }
    host_.reloadRecord();
}

void FileManager::quickNameMap() {
    if (option1Edit_->isChecked()) {
        // The host closes the main window during this call, so nothing more is done here
        // afterwards.
        host_.editQuickNameMaps();
        return;
    }
    const QString selected = file1_->selectedName();
    if (selected.isEmpty()) {
        warnFileNotSelected();
        return;
    }
    // An older Quick Name map of that name is replaced only after a Yes.
    const std::optional<maps::Result> asked = writeAskingBeforeReplace([&](maps::Replace replace) {
        // The target is the program's working folder, not one of the two listed folders. It is a
        // path rather than a QString, hence the separate conversion to UTF-8.
        return maps::saveAsQuickNameMap(utf8(host_.scenariosFolder()), utf8(selected),
                                        host::utf8FromPath(host::workingFolder()), replace);
    });
    if (!asked) return;
    if (!*asked) {
        warnFileNotSelected(*asked);
        return;
    }
    host_.reloadRecord();
    markListsRefreshed();
    reportSuccess();
}

void FileManager::warnFileNotSelected() {
    dialogs().beep();
    dialogs().message(kFileNotSelected, QString(), Icon::Warning);
}

// For an operation that was tried and failed; the overload without an argument is for when there
// was no file to work on.
void FileManager::warnFileNotSelected(const maps::Result& failure) {
    dialogs().beep();
    dialogs().message(failureMessage(kFileNotSelected, failure), QString(), Icon::Warning);
}

void FileManager::reportSuccess() {
    dialogs().message(kSuccess, QString(), Icon::Information);
}

} // namespace seedwright
