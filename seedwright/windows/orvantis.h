#pragma once
// The main window of the map tool (Orvantis), a child of the frame. The left
// column holds the generator, the Scenario Manager and the Saved Files
// Manager; the right-hand area holds two pictures, the About and Help text
// panels and the overlay panels (path panel, naming panel).

#include "windows/childmenus.h"
#include "windows/filemanager.h"
#include "windows/orvantispart.h"
#include "windows/pathpanel.h"

#include <QWidget>

#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QScrollArea;

namespace seedwright {

class SeedMapsPanel;
enum class ImportFrom;

class Orvantis : public QWidget, public ChildMenus, private FileManagerHost, private PathPanelHost {
    Q_OBJECT
  public:
    explicit Orvantis(const std::vector<OrvantisPartFactory>& parts = {},
                      QWidget* parent = nullptr);
    ~Orvantis() override;

    QList<QMenu*> windowMenus() const override;

    // Re-reads both folder settings, updates their mirrors and reloads both
    // file lists; hides the About and Help panels. Never fails.
    void loadRecord() override;

    QString scenariosFolder() const override { return scenariosFolder_; }
    QString savedGamesFolder() const override { return savedGamesFolder_; }
    QString text1() const { return text1_; }
    QString text2() const { return text2_; }
    Answer lastAnswer() const { return lastAnswer_; }
    void setLastAnswer(Answer answer) { lastAnswer_ = answer; }

    // Places for the parts (see orvantispart.h).
    QGroupBox* generatorFrame() const { return frame2_; }
    QWidget* panelArea() const { return panelArea_; }
    QGroupBox* premadeFrame() const { return pathPanel_->premadeFrame(); }
    FileManager* fileManager() const { return fileManager_; }

    void markListsRefreshed() { fileManager_->markListsRefreshed(); }
    void hidePathPanel() { pathPanel_->close(); }
    void hideTextPanels() override;

    // Called by the frame.
    void generatorChosen(); // "&Generator" while this window is open
    void focusLost();       // another child window became active

    // "Set Player Names" found no seed map `wanted`: the panel "Seed Maps"
    // says what is missing and where it goes, the focus on its import.
    void offerSeedImport(const QString& wanted);
    // The window scrolls when it is smaller than its design.
    QScrollArea* scrollArea() const { return scroll_; }
    // The client size the window opens at: its design, 746 x 541, or more
    // where its controls need more room at the font in use.
    QSize designedSize() const;

  signals:
    // "Exit" answered Yes: the program ends.
    void exitConfirmed();
    // "Try the Demo": the program now works in its demo folder.
    void demoStarted();
    // "Edit" of the Quick Name Map picture: close this window and show the
    // Quick Name window.
    void quickNameRequested();

  private:
    void createRegions();
    void createTextPanels();
    void createMenus();
    void arrangeKeyboard();
    void closeTopPanel();
    void importSeeds(ImportFrom from);
    void showAbout();
    void showHelp();
    void confirmExit();

    // FileManagerHost
    void reloadRecord() override { loadRecord(); }
    void pickMade() override;
    void rememberAnswer(Answer answer) override { lastAnswer_ = answer; }
    void editQuickNameMaps() override { emit quickNameRequested(); }

    // PathPanelHost
    QString folderSetting(FolderSetting which) const override;
    void setFolderSetting(FolderSetting which, const QString& folder) override;
    void pathPanelOpening() override;

    QGroupBox* frame2_ = nullptr;  // "Multiplayer Map Generator", filled by the generator
    QWidget* panelArea_ = nullptr; // the right-hand area
    QLabel* image1_ = nullptr;
    QLabel* image2_ = nullptr;
    QPlainTextEdit* txtAbout_ = nullptr;
    QPlainTextEdit* txtHelp_ = nullptr;
    PathPanel* pathPanel_ = nullptr;
    SeedMapsPanel* seedMaps_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    FileManager* fileManager_ = nullptr;
    QMenu* mnuSettings_ = nullptr;
    QMenu* mnuAbout_ = nullptr;
    std::vector<std::unique_ptr<OrvantisPart>> parts_;

    QString scenariosFolder_;            // the Scenarios folder in use
    QString savedGamesFolder_;           // the Saved Games folder in use
    QString text1_;                      // Text1: the Scenarios folder as Load_Record read it
    QString text2_;                      // Text2: the Saved Games folder as Load_Record read it
    Answer lastAnswer_ = Answer::Cancel; // the answer of the last confirmation question
};

} // namespace seedwright
