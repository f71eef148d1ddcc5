/*
 * Finds out which seed maps the working folder lacks, shows that in a panel, and fills the gap by
 * importing the player's own maps or by switching to a demo folder. An import runs from the picker
 * through a plan, at most one replace question and the copying to a single report; the number of
 * maps copied tells the panel whether to look at the folder again. The plan is the shared record
 * of an import: it is made before the question, and its outcomes are counted after the copying.
 * The demo changes the current directory of the whole process, and the panel then signals its
 * owner.
 */
#include "windows/importseeds.h"

#include "core/demodata.h"
#include "core/seedimport.h"
#include "host/host.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/keyboard.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <filesystem>

namespace seedwright {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kImportTitle = QStringLiteral("Import Seed Maps");
// Caps the names listed in the replace question, so a large map pack cannot make the message box
// grow without limit.
constexpr std::size_t kMostNamesAsked = 12;

// For display only: the native separators suit messages and the label, while the import and the
// file checks take the folder straight from the host in UTF-8.
QString workingFolderText() {
    return QDir::toNativeSeparators(
        QString::fromStdString(host::utf8FromPath(host::workingFolder())));
}

} // namespace

int importPicked(const QStringList& paths) {
    std::vector<std::string> picked;
    // QString::toStdString gives UTF-8, the same encoding as the working folder passed to the
    // planner beside these paths.
    for (const QString& path : paths)
        picked.push_back(path.toStdString());
    std::size_t leftOut = 0;
    seeds::ImportPlan plan =
        seeds::planImport(picked, host::utf8FromPath(host::workingFolder()), &leftOut);

    // One question for every other file of the same name: No keeps them all.
    maps::Replace replace = maps::Replace::Ask;
    // Without a clash no question appears and the value stays Ask; a No leaves it at Ask too, so
    // Yes is the only answer that changes what the copying is told.
    if (const auto names = seeds::replacedTargets(plan); !names.empty()) {
        QString text = (names.size() == 1 ? QStringLiteral("This map in the folder ")
                                          : QStringLiteral("These maps in the folder ")) +
                       workingFolderText() +
                       (names.size() == 1 ? QStringLiteral(" differs from the one you import:")
                                          : QStringLiteral(" differ from the ones you import:"));
        for (std::size_t i = 0; i < names.size() && i < kMostNamesAsked; ++i)
            text += kCrLf + QStringLiteral("  ") + QString::fromStdString(names[i]);
        // With 15 names the loop lists 12 and this line adds "... and 3 more". The test also
        // guards the unsigned subtraction, which would wrap round for a shorter list.
        if (names.size() > kMostNamesAsked)
            text += kCrLf + QStringLiteral("  ... and %1 more").arg(names.size() - kMostNamesAsked);
        text += kCrLf + (names.size() == 1 ? QStringLiteral("Replace it?")
                                           : QStringLiteral("Replace them?"));
        if (dialogs().message(text, kImportTitle, Icon::Question, Buttons::YesNo) == Answer::Yes)
            replace = maps::Replace::Yes;
    }
    seeds::runImport(plan, replace);

    // Counted only after the run, since the outcomes are read back from the plan: 5 imported and 2
    // replaced give 7.
    const int copied = plan.count(seeds::Outcome::Imported) + plan.count(seeds::Outcome::Replaced);
    // One refused, failed, kept or left-out map is enough for the beep and the warning icon, even
    // when others were copied. The return value ignores this and still reports those copies.
    const bool allIn = plan.count(seeds::Outcome::Refused) == 0 &&
                       plan.count(seeds::Outcome::Failed) == 0 &&
                       plan.count(seeds::Outcome::KeptExisting) == 0 && leftOut == 0;
    if (!allIn) dialogs().beep();
    dialogs().message(QString::fromStdString(seeds::importReport(plan, leftOut)), kImportTitle,
                      allIn ? Icon::Information : Icon::Warning);
    return copied;
}

int importSeedMaps(ImportFrom from) {
    std::optional<QStringList> picked;
    if (from == ImportFrom::Files) {
        picked = dialogs().openFiles(
            QStringLiteral("Import Seed Maps"),
            QStringLiteral("Maps (*.ini;*.scn;*.ees;*.bak)|*.ini;*.scn;*.ees;*.bak|All files "
                           "(*.*)|*.*"));
    } else if (const auto folder = dialogs().chooseFolder(
                   QStringLiteral("Import Seed Maps from a Folder (a Map Pack)"))) {
        // A folder travels as a list of one path, so both kinds of pick share the same import.
        picked = QStringList{*folder};
    }
    // A cancelled dialog leaves the optional empty; an empty list is treated alike, and neither
    // produces a report.
    if (!picked || picked->isEmpty()) return 0;
    return importPicked(*picked);
}

std::optional<QString> enterDemo() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const std::filesystem::path folder = host::pathFromUtf8(base.toStdString()) / "seedwright-demo";
    const host::FileResult made = demo::prepareDemo(folder);
    std::error_code ec;
    // Entered only once the demo has been prepared, so a failed preparation leaves the current
    // directory as it was. The error_code overload reports failure in ec instead of throwing.
    if (made) std::filesystem::current_path(folder, ec);
    if (!made || ec) {
        dialogs().beep();
        // Two steps can fail, and the reason comes from the one that did: ec when the folder was
        // made but could not be entered, otherwise the preparation's own result.
        dialogs().message(QStringLiteral("The demo could not be set up in the folder ") +
                              QDir::toNativeSeparators(base + QStringLiteral("/seedwright-demo")) +
                              QStringLiteral(".") + kCrLf +
                              QString::fromStdString(made ? host::reasonInWords(ec) : made.reason),
                          QString(), Icon::Warning);
        return std::nullopt;
    }
    return QString::fromStdString(host::utf8FromPath(folder));
}

QString demoNotice(const QString& demoFolder) {
    const QString folder = QDir::toNativeSeparators(demoFolder);
    const QString sep = QDir::separator();
    return QStringLiteral("This is the demo of Seedwright.") + kCrLf + kCrLf +
           QStringLiteral("Its seed maps, premade maps and Quick Name maps are stand-ins that "
                          "the game cannot open, and its Scenarios and Saved Games folders are "
                          "the demo's own:") +
           kCrLf + QStringLiteral("  ") + folder + sep + QStringLiteral("Game") + sep +
           QStringLiteral("Scenarios") + kCrLf + QStringLiteral("  ") + folder + sep +
           QStringLiteral("Game") + sep + QStringLiteral("Saved Games") + kCrLf + kCrLf +
           QStringLiteral("Start Seedwright again to work with your own maps.");
}

SeedMapsPanel::SeedMapsPanel(QWidget* parent) : QGroupBox(QStringLiteral("Seed Maps"), parent) {
    setObjectName(QStringLiteral("fraSeedMaps"));
    // Without auto-fill the palette's Window colour would not be painted, and whatever lies
    // beneath the panel could show through.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(255, 240, 220));
    setPalette(colours);

    lblSeedMaps_ = new QLabel(this);
    lblSeedMaps_->setObjectName(QStringLiteral("lblSeedMaps"));
    lblSeedMaps_->setWordWrap(true);
    // Plain text keeps a folder or file name containing markup characters from being interpreted
    // as rich text.
    lblSeedMaps_->setTextFormat(Qt::PlainText);
    lblSeedMaps_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Ignoring the width hint keeps a long path from forcing the panel wider; the text wraps to
    // the width it is given instead.
    lblSeedMaps_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    // The four captions use different access keys (I, O, Y and C), which must stay distinct for
    // each to press its button directly.
    cmdImportFiles_ = new QPushButton(QStringLiteral("&Import Seed Maps…"), this);
    cmdImportFiles_->setObjectName(QStringLiteral("cmdImportFiles"));
    cmdImportFolder_ = new QPushButton(QStringLiteral("Import a Map Pack F&older…"), this);
    cmdImportFolder_->setObjectName(QStringLiteral("cmdImportFolder"));
    cmdTryDemo_ = new QPushButton(QStringLiteral("Tr&y the Demo"), this);
    cmdTryDemo_->setObjectName(QStringLiteral("cmdTryDemo"));
    cmdCloseSeedMaps_ = new QPushButton(QStringLiteral("&Close"), this);
    cmdCloseSeedMaps_->setObjectName(QStringLiteral("cmdCloseSeedMaps"));

    auto* imports = new QHBoxLayout;
    imports->addWidget(cmdImportFiles_);
    imports->addWidget(cmdImportFolder_);
    auto* others = new QHBoxLayout;
    others->addWidget(cmdTryDemo_);
    others->addStretch(1);
    others->addWidget(cmdCloseSeedMaps_);
    auto* column = new QVBoxLayout(this);
    column->addWidget(lblSeedMaps_, 1);
    column->addLayout(imports);
    column->addLayout(others);

    connect(cmdImportFiles_, &QPushButton::clicked, this,
            [this] { importFrom(ImportFrom::Files); });
    connect(cmdImportFolder_, &QPushButton::clicked, this,
            [this] { importFrom(ImportFrom::Folder); });
    connect(cmdTryDemo_, &QPushButton::clicked, this, &SeedMapsPanel::tryDemo);
    connect(cmdCloseSeedMaps_, &QPushButton::clicked, this, &QWidget::hide);
    setEscapeButton(this, cmdCloseSeedMaps_);
    // An explicitly hidden child stays hidden when its parent is shown, so the panel appears only
    // once a check calls for it.
    hide();
}

// Remembers the wanted file before checking, so that a later import can repeat the same check. The
// argument may be the member itself, as it is after an import, so the member must not be altered
// while the argument is still in use.
bool SeedMapsPanel::showWhatIsMissing(const QString& wanted) {
    wanted_ = wanted;
    const std::string working = host::utf8FromPath(host::workingFolder());
    const seeds::MissingData missing = seeds::findMissingData(working);
    // An empty name means no particular file was asked for. A folder bearing the wanted name still
    // counts as missing, because only a regular file or a link to one passes isFile.
    const bool wantedMissing =
        !wanted.isEmpty() &&
        !QFileInfo(QDir(QString::fromStdString(working)).filePath(wanted)).isFile();
    // Missing premade data alone does not open the panel; it only adds a paragraph when the panel
    // opens for a seed map.
    if (!missing.noSeedMaps && !wantedMissing) {
        hide();
        return false;
    }
    const QString folder = breakablePath(workingFolderText());
    QString text;
    // The short text fits only when other seed maps exist. If the folder has none, the general
    // explanation is used even when a particular file was wanted.
    if (wantedMissing && !missing.noSeedMaps)
        text = QStringLiteral("There is no seed map %1 for these numbers of players in the "
                              "working folder:")
                   .arg(wanted);
    else
        text = QStringLiteral("There are no seed maps in the working folder yet. The generator "
                              "starts every new map from the seed map for its numbers of human "
                              "and computer players, \"Dunmarrow\" + humans + \"PM\" + computers "
                              "+ \".ini\" (Dunmarrow2PM0.ini: two human players, no computer "
                              "player). Seed maps go into the working folder:");
    text += QLatin1Char('\n') + QStringLiteral("  ") + folder + QLatin1Char('\n');
    if (!missing.premadeFiles.empty()) {
        QStringList names;
        for (const std::string& name : missing.premadeFiles)
            names << QString::fromStdString(name);
        text += QStringLiteral("The premade maps' data (%1) is missing from it too, and goes "
                               "there under those names.")
                    .arg(names.join(QStringLiteral(", "))) +
                QLatin1Char('\n');
    }
    text += QLatin1Char('\n') +
            QStringLiteral("Seed maps are blank scenarios saved with Dunmarrow's scenario editor, "
                           "often shared by other players as a map pack. Import Seed Maps reads "
                           "the maps or the folder you choose, tells each one's numbers of "
                           "players from its default player names, and copies it in under the "
                           "name the generator looks for. Nothing else is changed.") +
            QLatin1Char('\n') + QLatin1Char('\n') +
            QStringLiteral("Try the Demo sets up a demo of its own, with stand-in maps and demo "
                           "game folders; the game cannot open those maps.");
    lblSeedMaps_->setText(text);
    show();
    // Sibling widgets may overlap this one, so showing it is not enough to put it on top.
    raise();
    return true;
}

void SeedMapsPanel::importFrom(ImportFrom from) {
    // The order of the tests matters: the folder is checked again only after something was copied,
    // and the wanted name is dropped only when that check finds nothing to show. After a cancelled
    // import the panel and the name stay as they were.
    if (importSeedMaps(from) > 0 && !showWhatIsMissing(wanted_)) wanted_.clear();
}

void SeedMapsPanel::tryDemo() {
    const auto folder = enterDemo();
    // The reason has already been shown by then, and the panel stays open for another choice.
    if (!folder) return;
    hide();
    // Slots connected directly run before emit returns, so the notice appears after they have
    // responded to the new folder.
    emit demoStarted();
    dialogs().message(demoNotice(*folder), QStringLiteral("Demo"), Icon::Information);
}

} // namespace seedwright
