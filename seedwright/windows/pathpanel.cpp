/*
 * Lets the user pick or type the folder for scenarios or for saved games and stores it as a
 * setting. The drive list steers the folder list, the folder list steers the file list, and the
 * picked folder ends up as text in txtDisplay_, the one place setFolder reads from. open prepares
 * the panel for one of the two settings, a set button writes that text to the settings file and
 * hands it to the host, and close hides the panel. The host keeps the folders in use, and
 * showCurrentSettings fills the two read-only boxes from which open takes its starting path.
 */
#include "windows/pathpanel.h"

#include "core/foldersettings.h"
#include "platform/controls.h"
#include "platform/keyboard.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

namespace seedwright {

namespace {

const QString kDriveTitle = QStringLiteral("Drive Not Ready");

// Stands in when open finds the box of the current setting empty, so that the path box has
// something to start from.
QString defaultFolder(FolderSetting which) {
    return QString::fromStdString(which == FolderSetting::Scenarios
                                      ? host::defaultScenariosFolder()
                                      : host::defaultSavedGamesFolder());
}

// Only a file name: setFolder joins it to the working folder, and each setting has a file of its
// own.
const char* settingsFile(FolderSetting which) {
    return which == FolderSetting::Scenarios ? settings::kScenariosFile : settings::kSavedGamesFile;
}

QLineEdit* readOnlyBox(const QString& name, QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    return box;
}

// A box that shows a path: a path too long for it can be read in full from
// its tooltip, and the box shows its start.
void showPath(QLineEdit* box, const QString& path) {
    // setText leaves the cursor at the end, which would scroll a long path to its tail; the cursor
    // is therefore moved to 0 last.
    box->setText(path);
    box->setToolTip(path);
    box->setCursorPosition(0);
}

// The first letter of a reason made a capital, for the start of a line.
QString asSentence(QString reason) {
    // An empty reason has no first letter to index, so it passes through unchanged.
    if (!reason.isEmpty()) reason[0] = reason[0].toUpper();
    return reason;
}

} // namespace

// Builds the controls, points the three lists at the current folder, and only then connects the
// signals.
PathPanel::PathPanel(PathPanelHost& host, QWidget* parent)
    : QGroupBox(QStringLiteral("Set Directory Paths"), parent), host_(host) {
    setObjectName(QStringLiteral("fraPath"));
    createControls();

    // The folder browser starts at the folder that is current now.
    const QString start = QDir::toNativeSeparators(QDir::currentPath());
    drvDriveBox_->showDriveOf(start);
    // lastDrive_ holds the last drive that worked; changeDrive returns to it when another cannot
    // be opened.
    lastDrive_ = drvDriveBox_->currentIndex();
    dirDirBox_->setPath(start);
    filFileBox_->setFolder(dirDirBox_->path());

    // Connected after the first fill, so that choosing the start drive does not run changeDrive,
    // which would move the folder list to the drive's root and could ask questions.
    connect(drvDriveBox_, &QComboBox::currentIndexChanged, this, &PathPanel::changeDrive);
    connect(dirDirBox_, &FolderListBox::pathChanged, this, &PathPanel::folderOpened);
    connect(dirDirBox_, &FolderListBox::folderClicked, this, &PathPanel::folderClicked);
    connect(filFileBox_, &FileListBox::picked, this, &PathPanel::fileClicked);
    connect(cmdSenPath_, &QPushButton::clicked, this,
            [this] { setFolder(FolderSetting::Scenarios); });
    connect(cmdSavPath_, &QPushButton::clicked, this,
            [this] { setFolder(FolderSetting::SavedGames); });
    connect(cmdCancel_, &QPushButton::clicked, this, &PathPanel::close);
    // Enter in the path box sets the path; Escape closes the panel.
    setDefaultButton(txtDisplay_, cmdSenPath_);
    setDefaultButton(txtDisplay_, cmdSavPath_);
    connect(txtDisplay_, &QLineEdit::textChanged, txtDisplay_,
            [this](const QString& text) { txtDisplay_->setToolTip(text); });
    setEscapeButton(this, cmdCancel_);
    // Hidden explicitly, so the panel does not appear along with its parent and the isHidden()
    // test in open holds the first time.
    hide();
}

void PathPanel::createControls() {
    drvDriveBox_ = new DriveListBox(this);
    drvDriveBox_->setObjectName(QStringLiteral("drvDriveBox"));
    dirDirBox_ = new FolderListBox(this);
    dirDirBox_->setObjectName(QStringLiteral("dirDirBox"));
    filFileBox_ = new FileListBox(this);
    filFileBox_->setObjectName(QStringLiteral("filFileBox"));
    filFileBox_->setPattern(QStringLiteral("*.scn"));
    auto* label2 = new QLabel(QStringLiteral("Map Files:"), this);
    label2->setObjectName(QStringLiteral("Label2"));

    txtDisplay_ = new QLineEdit(this);
    txtDisplay_->setObjectName(QStringLiteral("txtDisplay"));
    QPalette white = txtDisplay_->palette();
    white.setColor(QPalette::Base, Qt::white);
    txtDisplay_->setPalette(white);

    auto* label3 = new QLabel(QStringLiteral("Current Scenario Directory:"), this);
    label3->setObjectName(QStringLiteral("Label3"));
    text7_ = readOnlyBox(QStringLiteral("Text7"), this);
    auto* label4 = new QLabel(QStringLiteral("Current Saved Game Directory:"), this);
    label4->setObjectName(QStringLiteral("Label4"));
    text8_ = readOnlyBox(QStringLiteral("Text8"), this);

    notes1_ = new QPlainTextEdit(this);
    notes1_->setObjectName(QStringLiteral("Notes1"));
    notes1_->setReadOnly(true);
    // Background and text colour are set together, so the note stays black on light yellow under a
    // dark system theme as well.
    QPalette yellow = notes1_->palette();
    yellow.setColor(QPalette::Base, QColor(255, 255, 192));
    yellow.setColor(QPalette::Text, Qt::black);
    notes1_->setPalette(yellow);
    // Room for the two lines of a note.
    notes1_->setFixedHeight(2 * notes1_->fontMetrics().lineSpacing() +
                            2 * static_cast<int>(notes1_->document()->documentMargin()) +
                            2 * notes1_->frameWidth());

    cmdSenPath_ = new QPushButton(QStringLiteral("Set Scenario Director&y"), this);
    cmdSenPath_->setObjectName(QStringLiteral("cmdSenPath"));
    cmdSavPath_ = new QPushButton(QStringLiteral("Set Saved Games Director&y"), this);
    cmdSavPath_->setObjectName(QStringLiteral("cmdSavPath"));
    // An explicit hide outlasts showing the panel; open makes the one that fits visible.
    cmdSenPath_->hide();
    cmdSavPath_->hide();
    cmdCancel_ = new QPushButton(QStringLiteral("Exit / &Cancel"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));

    premade_ = new QGroupBox(QStringLiteral("Bonus Premade Maps"), this);
    premade_->setObjectName(QStringLiteral("fraPremade"));
    // The premade maps take the height their contents ask for; the lists
    // get the rest.
    premade_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 6, 8, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    grid->addWidget(drvDriveBox_, 0, 0);
    grid->addWidget(label2, 0, 1, Qt::AlignBottom);
    grid->addWidget(dirDirBox_, 1, 0);
    grid->addWidget(filFileBox_, 1, 1);
    grid->addWidget(txtDisplay_, 2, 0, 1, 2);
    auto* current = new QGridLayout;
    current->setHorizontalSpacing(6);
    current->addWidget(label3, 0, 0);
    current->addWidget(text7_, 0, 1);
    current->addWidget(label4, 1, 0);
    current->addWidget(text8_, 1, 1);
    current->setColumnStretch(1, 1);
    // Takes rows 3 and 4 over both columns, so the notes follow in row 5.
    grid->addLayout(current, 3, 0, 2, 2);
    grid->addWidget(notes1_, 5, 0, 1, 2);
    // The two set buttons share one place; only one shows at a time.
    grid->addWidget(cmdSenPath_, 6, 0);
    grid->addWidget(cmdSavPath_, 6, 0);
    grid->addWidget(cmdCancel_, 6, 1);
    grid->addWidget(premade_, 7, 0, 1, 2);
    // Row 1 with the folder and file lists takes the spare height, and the columns share the width
    // equally.
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
}

// Can be called while the panel is already showing, to switch from one setting to the other.
// Nothing is written to a settings file here; that waits for a set button.
void PathPanel::open(FolderSetting which) {
    const bool scenarios = which == FolderSetting::Scenarios;
    // Remembered only when the panel goes from hidden to shown. Switching settings in the open
    // panel would otherwise replace the widget to return to with nothing, as the focus is then
    // inside the panel.
    if (isHidden()) {
        QWidget* focus = QApplication::focusWidget();
        focusBefore_ = focus && !isAncestorOf(focus) ? focus : nullptr;
    }
    // The settings are re-read before text7_ or text8_ supplies the path further down.
    host_.loadRecord();
    host_.pathPanelOpening();
    show();
    raise();
    cmdSenPath_->setVisible(scenarios);
    cmdSavPath_->setVisible(!scenarios);
    // Puts back the caption that setFolder changes after a successful save.
    cmdCancel_->setText(QStringLiteral("&Cancel"));
    filFileBox_->setPattern(scenarios ? QStringLiteral("*.scn") : QStringLiteral("*.ees"));
    filFileBox_->reload();
    const QString current = scenarios ? text7_->text() : text8_->text();
    txtDisplay_->setText(current.isEmpty() ? defaultFolder(which) : current);
    // The host gets the path shown, which is the default folder if the setting was empty.
    host_.setFolderSetting(which, txtDisplay_->text());
    host_.hideTextPanels();
    notes1_->setPlainText(scenarios
                              ? QStringLiteral(" Notes: Search and Set the Scenario Folder. For "
                                               "example: \\Dunmarrow\\Data\\Scenarios")
                              : QStringLiteral(" Notes: Search and Set the Saved Games Folder. For "
                                               "example: \\Dunmarrow\\Data\\Saved Games"));
    // The next step is the path: typed, or picked with the lists.
    txtDisplay_->setFocus(Qt::OtherFocusReason);
    txtDisplay_->selectAll();
}

// The focus is checked before hide(), since hiding moves it out of the panel. If the user has
// already gone elsewhere, it is left alone.
void PathPanel::close() {
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    hide();
    cmdSenPath_->hide();
    cmdSavPath_->hide();
    // The focus goes back where it was before the panel opened.
    if (hadFocus && focusBefore_ && focusBefore_->isVisible() && focusBefore_->isEnabled())
        focusBefore_->setFocus(Qt::OtherFocusReason);
}

void PathPanel::showCurrentSettings(const QString& scenarios, const QString& savedGames) {
    showPath(text7_, scenarios);
    showPath(text8_, savedGames);
}

// Moves the folder list to the chosen drive once that drive is ready. Retry checks the same drive
// again; a failed check shows its reason and goes straight back to the last working drive.
void PathPanel::changeDrive(int index) {
    // A combo box reports -1 when it has no current entry.
    if (index < 0) return;
    for (;;) {
        const QString root = drvDriveBox_->driveAt(index);
        const host::FolderCheck check = host::checkFolder(toPath(root));
        if (check.state == host::FolderState::Ready) {
            lastDrive_ = index;
            dirDirBox_->setPath(root);
            return;
        }
        dialogs().beep();
        if (check.state == host::FolderState::Failed) {
            dialogs().message(QString::fromStdString(check.reason), QString(), Icon::Warning);
            break;
        }
        const Answer answer = dialogs().message(QStringLiteral("Drive is not available."),
                                                kDriveTitle, Icon::Critical, Buttons::RetryCancel);
        if (answer == Answer::Retry) continue;
        // Cancel: fall back to the second drive of the list (the first is
        // usually a removable one).
        const int fallback = drvDriveBox_->count() > 1 ? 1 : 0;
        if (fallback != index) {
            // This emits currentIndexChanged, so changeDrive runs again for the fallback before
            // this call returns. With four drives, Cancel on index 3 selects 1; if 1 is not ready
            // either, Cancel there finds the fallback equal to index and leaves the loop for
            // lastDrive_.
            drvDriveBox_->setCurrentIndex(fallback);
            return;
        }
        break;
    }
    // The list goes back to the drive the folder list still shows.
    const QSignalBlocker quiet(drvDriveBox_);
    // Signals are blocked because another run of changeDrive would send the folder list to the
    // drive's root and lose the folder it shows.
    drvDriveBox_->setCurrentIndex(lastDrive_);
}

void PathPanel::folderOpened() {
    filFileBox_->setFolder(dirDirBox_->path());
    showPickedFolder();
}

// The path box stays empty only when neither the file list nor the folder list can name a folder;
// that is the case reported here.
void PathPanel::folderClicked() {
    showPickedFolder();
    if (!txtDisplay_->text().isEmpty()) return;
    dialogs().beep();
    dialogs().message(QStringLiteral("ERROR: Cannot find paths!"), QString(), Icon::Critical);
    notes1_->setPlainText(
        QStringLiteral("ERROR: Unable to find paths. Try again Make sure paths exist and "
                       "are correct for both Dunmarrow and this software."));
}

void PathPanel::fileClicked() {
    // Brings the file list back to the folder list's path first, because showPickedFolder asks the
    // file list before the folder list.
    filFileBox_->setFolder(dirDirBox_->path());
    showPickedFolder();
}

void PathPanel::showPickedFolder() {
    // Cleared first, so that old text cannot pass for a result and keep the folder list from being
    // asked below.
    txtDisplay_->clear();
    const QString listed = filFileBox_->folder();
    if (!listed.isEmpty())
        txtDisplay_->setText(QDir::toNativeSeparators(QFileInfo(listed).absoluteFilePath()));
    if (txtDisplay_->text().isEmpty()) txtDisplay_->setText(dirDirBox_->path());
}

// Saves the text of the path box, typed or picked, as the folder for the given setting. The panel
// stays open afterwards.
void PathPanel::setFolder(FolderSetting which) {
    const QString folder = txtDisplay_->text();
    if (folder.isEmpty()) {
        dialogs().beep();
        dialogs().message(
            QStringLiteral(
                "No Path Selected. Please select path, copy/paste path, or type in path."),
            QString(), Icon::Warning);
        return;
    }
    const auto file = host::workingFolder() / settingsFile(which);
    // The file is written before anything else changes, so after a failure the box with the
    // current folder and the host's setting stay as they were.
    if (const auto written = settings::writeFolderSetting(file, folder.toStdString()); !written) {
        dialogs().beep();
        dialogs().message(QStringLiteral("The folder setting was not saved.\r\n") +
                              asSentence(QString::fromStdString(written.reason)),
                          QString(), Icon::Warning);
        return;
    }
    showPath(which == FolderSetting::Scenarios ? text7_ : text8_, folder);
    host_.loadRecord();
    // Comes after loadRecord, which re-reads the settings, so the folder just set is the last one
    // the host receives.
    host_.setFolderSetting(which, folder);
    // The choice is saved and there is nothing left to cancel, so the button now only offers to
    // leave.
    cmdCancel_->setText(QStringLiteral("E&XIT"));
}

} // namespace seedwright
