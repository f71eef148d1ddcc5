/*
 * Assembles the map tool's main window and passes events between its regions: the generator frame
 * and file lists on the left, and pictures, text panels and covering panels on the right. The
 * constructor creates the regions, text panels and menus, then runs the part factories, sets up
 * the keyboard and loads the folder settings. loadRecord() is the central refresh: it reads the
 * settings, keeps the two folders in memory and hands them to the path panel and the file lists.
 * The parts hear of what happens in the window through calls such as aboutShown() and
 * pathPanelOpening(). Which panel on the right can be used follows from the stacking order, which
 * PanelArea watches.
 */
#include "windows/orvantis.h"

#include "core/foldersettings.h"
#include "core/mapfiles.h"
#include "platform/artwork.h"
#include "platform/controls.h"
#include "platform/keyboard.h"
#include "windows/importseeds.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace seedwright {

namespace {

const QColor kWindowColour(255, 224, 192);
// Used twice: as the smallest size of the scrolled content, and as the floor for the first window
// size in designedSize().
const QSize kDesignSize(746, 541); // the main window's client area as designed

// The right-hand area: pictures fill it, the About panel takes its upper
// part and the Help panel its lower part, and every child marked
// "fillsPanelArea" (an overlay panel) covers it whole. Of the overlay panels
// that show, only the one on top can be used: the ones under it are
// disabled, so neither the keyboard nor their accelerators reach controls
// that cannot be seen.
class PanelArea : public QWidget {
  public:
    using QWidget::QWidget;
    // These four stay null until the window fills them in, the pictures before the text panels, so
    // arrange() tests them one by one.
    QLabel* upperPicture = nullptr;
    QLabel* lowerPicture = nullptr;
    QWidget* upperPanel = nullptr;
    QWidget* lowerPanel = nullptr;

    // The overlay panel on top, or null when none shows.
    QWidget* topPanel() const {
        QWidget* top = nullptr;
        for (QObject* child : children()) { // in stacking order, lowest first
            auto* w = qobject_cast<QWidget*>(child);
            // The last match wins because later children lie higher. isHidden() is asked rather
            // than isVisible(), so the answer also holds before the window itself is on the
            // screen.
            if (w && isOverlay(w) && !w->isHidden()) top = w;
        }
        return top;
    }

  protected:
    void resizeEvent(QResizeEvent*) override { arrange(); }
    bool event(QEvent* e) override {
        // ChildPolished is used because a child is not yet fully built when it is added. By the
        // time of polishing its "fillsPanelArea" property can be read, provided it was set right
        // after construction.
        if (e->type() == QEvent::ChildPolished || e->type() == QEvent::LayoutRequest) arrange();
        if (e->type() == QEvent::ChildPolished) {
            auto* child = static_cast<QChildEvent*>(e)->child();
            // Installing the same filter again moves it and does not double it, so a repeated
            // event does no harm.
            if (child->isWidgetType() && isOverlay(static_cast<QWidget*>(child)))
                child->installEventFilter(this);
        }
        return QWidget::event(e);
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        // Showing, hiding and restacking are the changes that can put another overlay on top.
        if (e->type() == QEvent::Show || e->type() == QEvent::Hide ||
            e->type() == QEvent::ZOrderChange)
            enableTopPanel();
        return QWidget::eventFilter(watched, e);
    }

  private:
    static bool isOverlay(const QWidget* w) { return w->property("fillsPanelArea").toBool(); }
    void enableTopPanel() {
        QWidget* top = topPanel();
        for (QObject* child : children()) {
            auto* w = qobject_cast<QWidget*>(child);
            // Hidden overlays stay enabled, so they are usable when they open. With panel A under
            // panel B, A is disabled; once B hides, A is on top and is enabled again.
            if (w && isOverlay(w)) w->setEnabled(w == top || w->isHidden());
        }
    }
    void arrange() {
        const QRect all = rect();
        // The pictures share the height 357 : 220. At a height of 541, 541 * 357 / 577 gives 334
        // for the upper one, and the lower takes the remaining 207, so rounding leaves no gap.
        const int pictureSplit = all.height() * 357 / (357 + 220);
        // An odd height gives the extra pixel to the lower panel: 541 splits into 270 and 271.
        const int panelSplit = all.height() / 2;
        if (upperPicture) upperPicture->setGeometry(0, 0, all.width(), pictureSplit);
        if (lowerPicture)
            lowerPicture->setGeometry(0, pictureSplit, all.width(), all.height() - pictureSplit);
        if (upperPanel) upperPanel->setGeometry(0, 0, all.width(), panelSplit);
        if (lowerPanel)
            lowerPanel->setGeometry(0, panelSplit, all.width(), all.height() - panelSplit);
        for (QObject* child : children()) {
            auto* w = qobject_cast<QWidget*>(child);
            // An overlay already in place is left alone, so repeated layout requests cause no
            // further geometry changes.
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
    // Closing the window deletes it, so it must be created with new, and its creator must not use
    // the pointer after a close.
    setAttribute(Qt::WA_DeleteOnClose);

    QPalette colours = palette();
    colours.setColor(QPalette::Window, kWindowColour);
    setPalette(colours);
    setAutoFillBackground(true);
    setFont(narrowFont(font(), 9));

    // createTextPanels() places its panels in the area made by createRegions(), so the two cannot
    // change places.
    createRegions();
    createTextPanels();
    createMenus();
    // The factories run once the regions and menus exist and may reach them through the window
    // they are given. A factory that returns null adds no part.
    for (const auto& make : parts)
        if (auto part = make(*this)) parts_.push_back(std::move(part));
    // The tab order finds controls by name, so it comes after everything that may create them, the
    // parts included.
    arrangeKeyboard();
    // This fills both folder members, which the sweep of leftover copies below reads.
    loadRecord();
    seedMaps_->showWhatIsMissing();
    // Copies of runs that were killed left their part files
    // ("<map>.<pid>.seedwright-part") beside their targets; those whose run
    // has ended go at start-up, and nothing else.
    for (const QString& folder : {QString::fromStdString(host::utf8FromPath(host::workingFolder())),
                                  scenariosFolder_, savedGamesFolder_})
        maps::sweepInterruptedCopies(folder.toStdString());
    // The size comes last because it depends on all the controls, those added by the parts too.
    resize(designedSize());
}

QSize Orvantis::designedSize() const {
    // The controls' sizes follow their fonts, known once they are polished.
    QWidget* content = scroll_->widget();
    content->ensurePolished();
    // Sizes the layouts worked out while the controls were hidden count none
    // of them; they are worked out afresh.
    for (QLayout* inner : content->findChildren<QLayout*>())
        inner->invalidate();
    QLayout* layout = content->layout();
    layout->invalidate();
    // The larger value counts for width and height separately: a layout that needs 700 by 600
    // gives 746 by 600. The width is settled here first, since the height of wrapped captions
    // depends on it.
    QSize size = kDesignSize.expandedTo(layout->totalMinimumSize());
    // Buttons whose captions wrap need the height they take at this width.
    if (layout->hasHeightForWidth())
        size.setHeight(std::max(size.height(), layout->totalHeightForWidth(size.width())));
    return size;
}

Orvantis::~Orvantis() = default;

void Orvantis::createRegions() {
    frame2_ = new QGroupBox(QStringLiteral("Multiplayer Map Generator"), this);
    frame2_->setObjectName(QStringLiteral("Frame2"));
    frame2_->setMinimumHeight(150);
    fileManager_ = new FileManager(this, *this);

    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    // The generator frame has the only stretch in this column, so it takes the spare height while
    // the file frames keep their own.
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

    // This panel is created before the path panel and therefore lies under it when both show,
    // unless one is raised.
    seedMaps_ = new SeedMapsPanel(area);
    seedMaps_->setProperty("fillsPanelArea", true);
    connect(seedMaps_, &SeedMapsPanel::demoStarted, this, [this] {
        // The settings are reloaded before the signal goes out, so its receivers find the window
        // already showing the demo's folders.
        loadRecord();
        emit demoStarted();
    });
    pathPanel_ = new PathPanel(*this, area);
    pathPanel_->setProperty("fillsPanelArea", true);
    pathPanel_->setAutoFillBackground(true);

    // The regions keep the window's designed size; on a screen smaller
    // than that, the window scrolls instead of squeezing them.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("OrvantisContent"));
    content->setMinimumSize(kDesignSize);
    auto* columns = new QHBoxLayout(content);
    columns->setContentsMargins(4, 2, 3, 2);
    columns->setSpacing(3);
    auto* leftColumn = new QWidget(content);
    leftColumn->setLayout(left);
    left->setContentsMargins(0, 0, 0, 0);
    // With the left column fixed, the area gets the rest: of 746 pixels, 7 go to the margins, 3 to
    // the spacing and 255 to this column, which leaves 481.
    leftColumn->setFixedWidth(255);
    columns->addWidget(leftColumn);
    columns->addWidget(area, 1);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("OrvantisScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus); // Tab goes to the controls, which it scrolls into view
    // The content grows with the window, but not below its minimum size; from there on scroll bars
    // appear.
    scroll_->setWidgetResizable(true);
    scroll_->setWidget(content);
    scroll_->viewport()->setAutoFillBackground(false);
    // This must follow setWidget(), which turns the background filling on. With it off, as for the
    // viewport, the window's own colour shows through.
    content->setAutoFillBackground(false);
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(scroll_);
}

void Orvantis::createTextPanels() {
    // panelArea_ is created as a PanelArea in createRegions(), which makes this cast valid. The
    // text panels do not carry the overlay mark, so topPanel() passes over them.
    auto* area = static_cast<PanelArea*>(panelArea_);
    area->upperPanel = txtAbout_ = textPanel(QStringLiteral("txtAbout"), area);
    txtAbout_->setPlainText(aboutText());
    area->lowerPanel = txtHelp_ = textPanel(QStringLiteral("txtHelp"), area);
    txtHelp_->setPlainText(helpText());
}

void Orvantis::createMenus() {
    // Alt + the marked letter opens a menu, as F10 or a lone Alt does.
    mnuSettings_ = new QMenu(QStringLiteral("&Settings"), this);
    mnuSettings_->setObjectName(QStringLiteral("mnuSettings"));
    QAction* mnuSen = mnuSettings_->addAction(QStringLiteral("Set &Scenario Directory Path"));
    mnuSen->setObjectName(QStringLiteral("mnuSen"));
    QAction* mnuSav = mnuSettings_->addAction(QStringLiteral("Set Saved &Games Directory Path"));
    mnuSav->setObjectName(QStringLiteral("mnuSav"));
    QAction* mnuImport = mnuSettings_->addAction(QStringLiteral("&Import Seed Maps…"));
    mnuImport->setObjectName(QStringLiteral("mnuImport"));
    QAction* mnuImportFolder =
        mnuSettings_->addAction(QStringLiteral("Import Seed Maps from a F&older…"));
    mnuImportFolder->setObjectName(QStringLiteral("mnuImportFolder"));
    mnuSettings_->addSeparator()->setObjectName(QStringLiteral("space"));
    QAction* mnuExit = mnuSettings_->addAction(QStringLiteral("E&xit"));
    mnuExit->setObjectName(QStringLiteral("mnuExit"));

    mnuAbout_ = new QMenu(QStringLiteral("&About"), this);
    mnuAbout_->setObjectName(QStringLiteral("mnuAbout"));
    QAction* mnuHelp = mnuAbout_->addAction(QStringLiteral("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuAbout_->addSeparator()->setObjectName(QStringLiteral("space2"));
    QAction* mnuVostrel = mnuAbout_->addAction(QStringLiteral("&About Vostrel"));
    mnuVostrel->setObjectName(QStringLiteral("mnuVostrel"));

    connect(mnuSen, &QAction::triggered, this,
            [this] { pathPanel_->open(FolderSetting::Scenarios); });
    connect(mnuSav, &QAction::triggered, this,
            [this] { pathPanel_->open(FolderSetting::SavedGames); });
    connect(mnuImport, &QAction::triggered, this, [this] { importSeeds(ImportFrom::Files); });
    connect(mnuImportFolder, &QAction::triggered, this,
            [this] { importSeeds(ImportFrom::Folder); });
    // The menu entry asks first and does not close the window; confirmExit() reports a Yes through
    // a signal.
    connect(mnuExit, &QAction::triggered, this, &Orvantis::confirmExit);
    connect(mnuHelp, &QAction::triggered, this, &Orvantis::showHelp);
    connect(mnuVostrel, &QAction::triggered, this, &Orvantis::showAbout);
}

// Tab goes through the regions as the eye reads them: the left column from
// top to bottom, then the panel that shows on the right. Enter presses a
// focused button; Escape closes the panel on top.
void Orvantis::arrangeKeyboard() {
    // A name that no child carries gives null, and the null goes into the list. That happens for
    // txtCPUname_1 and txtCPUname_2, because computer boxes begin at slot 3.
    const auto named = [this](const char* name) {
        return findChild<QWidget*>(QLatin1String(name));
    };
    std::vector<QWidget*> order;
    for (const char* name :
         {"Combo1", "Combo3", "txtFileName", "cmdSetNames", "cmdGenerate", "File1", "Command7",
          "Command5", "Command6", "Command4", "Image5", "Option1_1", "Option1_0", "File2",
          "Command10", "Command11", "Command9"})
        order.push_back(named(name));
    // The naming panel row by row: each human box, then the computer box
    // beside it.
    for (int slot = 1; slot <= 8; ++slot) {
        // The temporary byte array lives until the end of the whole statement, so the pointer
        // stays valid during the lookup.
        order.push_back(named(QStringLiteral("txtNewName_%1").arg(slot).toLatin1().constData()));
        order.push_back(named(QStringLiteral("txtCPUname_%1").arg(slot).toLatin1().constData()));
    }
    for (const char* name :
         {"cmdRenamed",       "cmdCancelName", "cmdExitRename",  "drvDriveBox",     "dirDirBox",
          "filFileBox",       "txtDisplay",    "Text7",          "Text8",           "Notes1",
          "cmdSenPath",       "cmdSavPath",    "cmdCancel",      "Combo2",          "Playable",
          "Editable",         "txtMapInfo",    "cmdImportFiles", "cmdImportFolder", "cmdTryDemo",
          "cmdCloseSeedMaps", "txtAbout",      "txtHelp"})
        order.push_back(named(name));
    setTabChain(order);
    pressButtonsOnEnter(this);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape works while the focus is on this window or on something inside it, also when the
    // window sits inside a larger frame.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &Orvantis::closeTopPanel);
}

void Orvantis::closeTopPanel() {
    if (QWidget* top = static_cast<PanelArea*>(panelArea_)->topPanel()) {
        QAbstractButton* cancel = escapeButton(top);
        // Clicking the button runs the same steps as a click with the mouse, so Escape needs no
        // closing code of its own. A hidden or disabled cancel button is left alone.
        if (cancel && cancel->isVisible() && cancel->isEnabled()) cancel->click();
        // While an overlay shows, Escape does not touch the text panels, even when the overlay had
        // no button to press. They close on an Escape with no overlay open.
        return;
    }
    hideTextPanels();
}

void Orvantis::importSeeds(ImportFrom from) {
    // The list of missing maps is worked out again when the import returns a count above zero;
    // otherwise the panel stays as it was.
    if (importSeedMaps(from) > 0) seedMaps_->showWhatIsMissing();
}

void Orvantis::offerSeedImport(const QString& wanted) {
    // The focus moves to the import button when the panel reports true, so Enter starts the import
    // at once.
    if (seedMaps_->showWhatIsMissing(wanted)) seedMaps_->importFilesButton()->setFocus();
}

QList<QMenu*> Orvantis::windowMenus() const {
    return {mnuSettings_, mnuAbout_};
}

// Needs the path panel and the file manager, so it cannot run before createRegions(). The two
// members are set first, because everything below passes them on.
void Orvantis::loadRecord() {
    const maps::FolderSettings settings =
        maps::readFolderSettings(host::utf8FromPath(host::workingFolder()));
    // A setting that could not be read leaves the folder in memory as it was. If the Scenarios
    // folder is found and the other is not, only the first changes.
    if (settings.scenarios) scenariosFolder_ = QString::fromStdString(*settings.scenarios);
    if (settings.savedGames) savedGamesFolder_ = QString::fromStdString(*settings.savedGames);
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

void Orvantis::showAbout() {
    // The path panel closes first, as it covers the whole area. The Help panel is left as it is:
    // About takes the upper half and Help the lower, so both can show together.
    pathPanel_->close();
    txtAbout_->show();
    // Raising puts the text above any overlay that still shows; without it the text could open
    // unseen beneath one.
    txtAbout_->raise();
    for (const auto& part : parts_)
        part->aboutShown();
}

void Orvantis::showHelp() {
    txtHelp_->show();
    txtHelp_->raise();
}

void Orvantis::confirmExit() {
    // The answer is kept whatever it is; No and Cancel have no other effect here.
    lastAnswer_ =
        dialogs().message(QStringLiteral("Close Orvantis ?"), QStringLiteral("Exit Vostrel v.1.0"),
                          Icon::Warning, Buttons::YesNoCancel);
    if (lastAnswer_ == Answer::Yes) emit exitConfirmed();
}

// The parts are told in the order in which their factories were given to the constructor.
void Orvantis::generatorChosen() {
    for (const auto& part : parts_)
        part->generatorChosen();
}

void Orvantis::focusLost() {
    hideTextPanels();
}

void Orvantis::pickMade() {
    hideTextPanels();
    pathPanel_->close();
}

QString Orvantis::folderSetting(FolderSetting which) const {
    return which == FolderSetting::Scenarios ? scenariosFolder_ : savedGamesFolder_;
}

// Changes the folder in memory alone. text1_, text2_ and the file lists keep their old values
// until loadRecord() runs, and that takes the stored setting again where there is one.
void Orvantis::setFolderSetting(FolderSetting which, const QString& folder) {
    (which == FolderSetting::Scenarios ? scenariosFolder_ : savedGamesFolder_) = folder;
}

void Orvantis::pathPanelOpening() {
    for (const auto& part : parts_)
        part->pathPanelOpening();
}

} // namespace seedwright
