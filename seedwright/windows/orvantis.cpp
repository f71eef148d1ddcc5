/*
 * Builds the main window in a fixed order and then passes events between its regions. The
 * constructor makes the controls first, then the parts that place widgets into them, and last
 * loads the folder settings, which flow from loadRecord() to the path panel and the file lists.
 * The file manager and the path panel hold the window as their host and call back through its
 * private overrides, while the parts hear of shell events through loops over parts_. The two
 * folder members are the shared state: loadRecord() fills them and the path panel may replace
 * them.
 */
#include "windows/orvantis.h"

#include "core/foldersettings.h"
#include "core/mapfiles.h"
#include "platform/artwork.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace seedwright {

namespace {

const QColor kWindowColour(255, 224, 192);

// The right-hand area: pictures fill it, the About panel takes its upper
// part and the Help panel its lower part, and every child marked
// "fillsPanelArea" covers it whole.
class PanelArea : public QWidget {
  public:
    using QWidget::QWidget;
    QLabel* upperPicture = nullptr;
    QLabel* lowerPicture = nullptr;
    QWidget* upperPanel = nullptr;
    QWidget* lowerPanel = nullptr;

  protected:
    void resizeEvent(QResizeEvent*) override { arrange(); }
    // A child added or marked after the last resize would keep its own geometry until the next
    // one, so the area is also arranged when a child has been polished for its first showing or a
    // layout is requested.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ChildPolished || e->type() == QEvent::LayoutRequest) arrange();
        return QWidget::event(e);
    }

  private:
    // The lower piece of each split takes the height left by the upper one, so the integer
    // division leaves no gap. At a height of 537 the pictures get 537 * 357 / 577 = 332 and 205,
    // the text panels 268 and 269.
    void arrange() {
        const QRect all = rect();
        const int pictureSplit = all.height() * 357 / (357 + 220);
        const int panelSplit = all.height() / 2;
        // The four pointers are filled one after another while the window is built, so an event in
        // between can find some of them still null.
        if (upperPicture) upperPicture->setGeometry(0, 0, all.width(), pictureSplit);
        if (lowerPicture)
            lowerPicture->setGeometry(0, pictureSplit, all.width(), all.height() - pictureSplit);
        if (upperPanel) upperPanel->setGeometry(0, 0, all.width(), panelSplit);
        if (lowerPanel)
            lowerPanel->setGeometry(0, panelSplit, all.width(), all.height() - panelSplit);
        // Overlays are looked up by their property on each pass, so a part needs no registration
        // here. Children that are not widgets give null from the cast and are skipped.
        for (QObject* child : children()) {
            auto* w = qobject_cast<QWidget*>(child);
            if (w && w->property("fillsPanelArea").toBool() && w->geometry() != all)
                w->setGeometry(all);
        }
    }
};

QPlainTextEdit* textPanel(const QString& name, QWidget* parent) {
    auto* panel = new QPlainTextEdit(parent);
    panel->setObjectName(name);
    QPalette colours = panel->palette();
    colours.setColor(QPalette::Base, Qt::black);
    colours.setColor(QPalette::Text, QColor(0, 255, 0));
    panel->setPalette(colours);
    // An explicit hide keeps the panel closed when the window around it is shown; showAbout() and
    // showHelp() open it.
    panel->hide();
    return panel;
}

QString aboutText() {
    return QStringLiteral(
        " \n"
        "Orvantis\n"
        "version 1.0.2\n"
        "\n"
        "A map tool for players who build custom multiplayer maps for Dunmarrow:\n"
        "seed maps with unlocked human slots, player naming, Quick Name maps and\n"
        "moving maps between the Scenarios and Saved Games folders.\n"
        "\n"
        "Written by the Orvantis map tool team for the Dunmarrow map-making community.\n"
        "Dunmarrow is a trademark of its respective owner. This tool is not made,\n"
        "supported or endorsed by the makers of the game.\n"
        "\n"
        "Provided as is, without warranty of any kind. Keep copies of your maps:\n"
        "the authors are not liable for lost or damaged files or saved games.");
}

QString helpText() {
    return QStringLiteral(
        "\n\n"
        "Help Notes:  This application is a tool to work in conjuction with Dunmarrow's Scenario "
        "Editor.\n"
        "\n"
        "Its main function is to \"unlock\" the human player slots of the game's scenario editor, "
        "and to make moving files between the scenario folder and the saved games folder quicker.\n"
        "\n"
        "\"Generate Blank Seed Map\" writes a blank map with the chosen number of human player "
        "slots "
        "unlocked into the scenario editor's folder. Open and edit it with the game's scenario "
        "editor, "
        "then turn it into a multiplayer saved game with this tool.\n"
        "\n"
        "The numbers of human and computer players cannot be changed within the game's scenario "
        "editor: "
        "choose them here before generating. Eight is the maximum number of human players, sixteen "
        "together with the computer players.\n"
        "\n"
        "Player names can be changed before generating, or after editing with the Quick Name "
        "function.");
}

} // namespace

Orvantis::Orvantis(const std::vector<OrvantisPartFactory>& parts, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("Orvantis"));
    setWindowTitle(QStringLiteral("Version 1.0.2"));
    setWindowIcon(artwork::windowIcon());
    // An accepted close deletes this object and everything it owns, so it must be created with new
    // and pointers to it end there.
    setAttribute(Qt::WA_DeleteOnClose);

    QPalette colours = palette();
    colours.setColor(QPalette::Window, kWindowColour);
    setPalette(colours);
    // A child widget lets its parent's background show through unless it fills its own, so the
    // Window colour would not appear without this.
    setAutoFillBackground(true);
    QFont narrow = font();
    narrow.setFamilies({QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow"),
                        QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Arial")});
    narrow.setPointSizeF(9);
    setFont(narrow);

    createRegions();
    createTextPanels();
    createMenus();
    // The factories run when all frames and panels exist, so the accessors for places are usable,
    // but the folder strings are still empty. A factory may return null, and then no part is kept.
    for (const auto& make : parts)
        if (auto part = make(*this)) parts_.push_back(std::move(part));
    // Must come after createTextPanels(), because it hides those panels, and before the sweep
    // below, which needs the two folders.
    loadRecord();
    // Copies that were interrupted (the program was killed) left "<map>.part"
    // files beside their targets; they are never maps and go at start-up.
    for (const QString& folder : {QString::fromStdString(host::utf8FromPath(host::workingFolder())),
                                  scenariosFolder_, savedGamesFolder_})
        maps::sweepInterruptedCopies(folder.toStdString());
    resize(746, 541);
}

// parts_ is destroyed before the QWidget base deletes the child controls, so a part's destructor
// can still reach them. The folder strings are declared after parts_ and are already gone by then.
Orvantis::~Orvantis() = default;

void Orvantis::createRegions() {
    frame2_ = new QGroupBox(QStringLiteral("Multiplayer Map Generator"), this);
    frame2_->setObjectName(QStringLiteral("Frame2"));
    frame2_->setMinimumHeight(150);
    fileManager_ = new FileManager(this, *this);

    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    // With stretch 1 against 0 the generator frame takes the spare height, and the two file frames
    // keep the height they ask for.
    left->addWidget(frame2_, 1);
    left->addWidget(fileManager_->scenarioFrame(), 0);
    left->addWidget(fileManager_->savedFrame(), 0);

    auto* area = new PanelArea(this);
    panelArea_ = area;
    area->upperPicture = image2_ = new QLabel(area);
    image2_->setObjectName(QStringLiteral("Image2"));
    image2_->setPixmap(artwork::chartPicture());
    image2_->setScaledContents(true);
    area->lowerPicture = image1_ = new QLabel(area);
    image1_->setObjectName(QStringLiteral("Image1"));
    image1_->setPixmap(artwork::landscapePicture());
    image1_->setScaledContents(true);

    pathPanel_ = new PathPanel(*this, area);
    pathPanel_->setProperty("fillsPanelArea", true);
    // The pictures are older siblings and lie underneath; without its own fill the panel would let
    // them show through.
    pathPanel_->setAutoFillBackground(true);

    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(4, 2, 3, 2);
    columns->setSpacing(3);
    auto* leftColumn = new QWidget(this);
    leftColumn->setLayout(left);
    left->setContentsMargins(0, 0, 0, 0);
    // The left column keeps its width and the area absorbs the rest: at the start width of 746
    // that is 746 - 7 for margins - 3 for spacing - 255 = 481.
    leftColumn->setFixedWidth(255);
    columns->addWidget(leftColumn);
    columns->addWidget(area, 1);
}

void Orvantis::createTextPanels() {
    // PanelArea has no Q_OBJECT, so qobject_cast cannot be used. The static cast holds because
    // createRegions() stored a PanelArea here, and it must therefore run first.
    auto* area = static_cast<PanelArea*>(panelArea_);
    area->upperPanel = txtAbout_ = textPanel(QStringLiteral("txtAbout"), area);
    txtAbout_->setPlainText(aboutText());
    area->lowerPanel = txtHelp_ = textPanel(QStringLiteral("txtHelp"), area);
    txtHelp_->setPlainText(helpText());
}

void Orvantis::createMenus() {
    // The menus are children of this window, so the pointers handed out by windowMenus() are valid
    // just as long as the window lives.
    mnuSettings_ = new QMenu(QStringLiteral("Settings"), this);
    mnuSettings_->setObjectName(QStringLiteral("mnuSettings"));
    QAction* mnuSen = mnuSettings_->addAction(QStringLiteral("Set Scenario Directory Path"));
    mnuSen->setObjectName(QStringLiteral("mnuSen"));
    QAction* mnuSav = mnuSettings_->addAction(QStringLiteral("Set Saved Games Directory Path"));
    mnuSav->setObjectName(QStringLiteral("mnuSav"));
    mnuSettings_->addSeparator()->setObjectName(QStringLiteral("space"));
    QAction* mnuExit = mnuSettings_->addAction(QStringLiteral("Exit"));
    mnuExit->setObjectName(QStringLiteral("mnuExit"));

    mnuAbout_ = new QMenu(QStringLiteral("About"), this);
    mnuAbout_->setObjectName(QStringLiteral("mnuAbout"));
    QAction* mnuHelp = mnuAbout_->addAction(QStringLiteral("Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuAbout_->addSeparator()->setObjectName(QStringLiteral("space2"));
    QAction* mnuVostrel = mnuAbout_->addAction(QStringLiteral("About Vostrel"));
    mnuVostrel->setObjectName(QStringLiteral("mnuVostrel"));

    connect(mnuSen, &QAction::triggered, this,
            [this] { pathPanel_->open(FolderSetting::Scenarios); });
    connect(mnuSav, &QAction::triggered, this,
            [this] { pathPanel_->open(FolderSetting::SavedGames); });
    connect(mnuExit, &QAction::triggered, this, &Orvantis::confirmExit);
    connect(mnuHelp, &QAction::triggered, this, &Orvantis::showHelp);
    connect(mnuVostrel, &QAction::triggered, this, &Orvantis::showAbout);
}

QList<QMenu*> Orvantis::windowMenus() const {
    return {mnuSettings_, mnuAbout_};
}

void Orvantis::loadRecord() {
    const maps::FolderSettings settings =
        maps::readFolderSettings(host::utf8FromPath(host::workingFolder()));
    // A setting that could not be read leaves the folder in use as it was, so a default put there
    // by PathPanel::open() survives a reload.
    if (settings.scenarios) scenariosFolder_ = QString::fromStdString(*settings.scenarios);
    if (settings.savedGames) savedGamesFolder_ = QString::fromStdString(*settings.savedGames);
    // These mirrors change here alone. setFolderSetting() leaves them as they are, so they can
    // differ from the folder in use until the next load.
    text1_ = scenariosFolder_;
    text2_ = savedGamesFolder_;
    pathPanel_->showCurrentSettings(scenariosFolder_, savedGamesFolder_);
    fileManager_->pointLists(scenariosFolder_, savedGamesFolder_);
    hideTextPanels();
}

void Orvantis::hideTextPanels() {
    txtAbout_->hide();
    txtHelp_->hide();
}

// The path panel covers the whole area and is closed first; the text panel is then raised above
// whatever overlay is left.
void Orvantis::showAbout() {
    pathPanel_->close();
    txtAbout_->show();
    txtAbout_->raise();
    for (const auto& part : parts_)
        part->aboutShown();
}

// About and Help take different halves, so both can be open together. The path panel stays open
// beneath the help text.
void Orvantis::showHelp() {
    txtHelp_->show();
    txtHelp_->raise();
}

void Orvantis::confirmExit() {
    // The answer is stored before it is tested, so lastAnswer() also reports No and Cancel, which
    // leave the window open. On Yes the window does not close itself but leaves that to the
    // receiver of the signal.
    lastAnswer_ =
        dialogs().message(QStringLiteral("Close Orvantis ?"), QStringLiteral("Exit Vostrel v.1.0"),
                          Icon::Warning, Buttons::YesNoCancel);
    if (lastAnswer_ == Answer::Yes) emit exitConfirmed();
}

void Orvantis::generatorChosen() {
    for (const auto& part : parts_)
        part->generatorChosen();
}

void Orvantis::focusLost() {
    hideTextPanels();
}

// Unlike focusLost(), this also closes the path panel, which would otherwise keep covering the
// area.
void Orvantis::pickMade() {
    hideTextPanels();
    pathPanel_->close();
}

QString Orvantis::folderSetting(FolderSetting which) const {
    return which == FolderSetting::Scenarios ? scenariosFolder_ : savedGamesFolder_;
}

// Replaces the value in memory and nothing else: no file is written, and neither the lists nor the
// path panel's boxes are refreshed.
void Orvantis::setFolderSetting(FolderSetting which, const QString& folder) {
    (which == FolderSetting::Scenarios ? scenariosFolder_ : savedGamesFolder_) = folder;
}

// Reached from PathPanel::open() after the reload and before the panel shows, so the parts can
// clear the area first.
void Orvantis::pathPanelOpening() {
    for (const auto& part : parts_)
        part->pathPanelOpening();
}

} // namespace seedwright
