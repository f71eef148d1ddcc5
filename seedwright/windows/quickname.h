#pragma once
// The Quick Name window: turns a Quick Name map (a finished map kept with the
// default player names, "<stem>.bak" in the working folder) into a playable
// saved game carrying new player names. The map is copied to the working copy
// "tempnames.ini", the default names found in it are replaced there by the
// Name Editor's engine, and the result is copied into the Saved Games folder
// as "<name>.ees". The Quick Name map itself is never changed.

#include "core/mapfiles.h"
#include "windows/namecheck.h"
#include "windows/searchnames.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace seedwright {

class FileListBox;

class QuickName : public QWidget {
    Q_OBJECT
  public:
    // Reads the Saved Games folder setting anew; nullopt when the settings
    // file is missing or unreadable (the folder then stays as it was).
    using SavedGamesReader = std::function<std::optional<QString>()>;

    explicit QuickName(SavedGamesReader readSavedGamesFolder, QWidget* parent = nullptr);
    ~QuickName() override;

    // Reset: reloads both lists, locks the name boxes with their default
    // texts, empties the player count and enables only "Open to Edit".
    void Load_Record();

    // Closes the hidden Name Editor (and the file its engine holds) if it is
    // loaded.
    void closeNameEditor();
    // The hidden Name Editor while it is loaded, else nullptr.
    SearchNames* nameEditor() const { return nameEditor_; }

    QString txtXX() const { return txtXX_; }
    QString txtZZ() const { return txtZZ_; }
    QString savedGamesFolder() const { return savedGamesFolder_; }

    enum class Look { Locked, Open, Done };
    static QColor lookColour(Look look);

  signals:
    // "Cancel / Exit": the Name Editor is closed; whoever holds this window
    // closes it and opens the main window.
    void exitRequested();

  private:
    void createControls();
    void arrangeKeyboard();
    void focusFirstOpenBox();
    QWidget* createListsColumn();
    QWidget* createNamesFrame();

    // The operations of the window.
    void openToEdit();
    void openManually(const QString& mapName, int count);
    void detectPlayers(const QString& mapName);
    void renameDefaultNames();
    void saveToPlay();
    void renameQuickMap();
    void deleteQuickMap();
    void cancelExit();

    // Steps they share.
    SearchNames* loadNameEditor();
    void hideNameEditor();
    bool makeWorkingCopy(const QString& mapName);
    void setTxtXX(const QString& value);
    void setLook(int index, Look look);
    std::vector<NameSlotBox> openSlots() const;
    void refreshVerdicts();
    bool boxOpen(int index) const;
    void setProgress(int value);
    // Where the window is: no map open, the count being asked and the map
    // being copied, names being edited, names written into the working copy.
    enum class Stage { NoMap, Opening, Editing, NamesWritten };
    void setStage(Stage stage);
    void updateButtons();
    void warnFileNotSelected();
    void warnFailure(const maps::Result& result);
    // Another program changed or removed the working copy since this
    // window's Open to Edit or naming run: the player is told, nothing is
    // written, and the window is reset for Open to Edit again.
    void workingCopyLost(maps::WorkingCopyState state);

    SavedGamesReader readSavedGamesFolder_;
    QPointer<SearchNames> nameEditor_; // loaded while an operation needs it; never shown

    FileListBox* fileQuick_ = nullptr;
    FileListBox* fileSave_ = nullptr;
    QPushButton* cmdRenameQuick_ = nullptr;
    QPushButton* cmdDeleteQuick_ = nullptr;
    QPushButton* cmdOpenQuick_ = nullptr;
    QLineEdit* txtSaveAs_ = nullptr;
    QPushButton* cmdSaveQuick_ = nullptr;
    std::array<QLineEdit*, 9> txtNewName_{}; // index 1 ... 8
    std::array<QLabel*, 9> nameCount_{};     // verdict on each box's name, 1 ... 8
    QPushButton* cmdRenamed_ = nullptr;
    QPushButton* cmdCancelName_ = nullptr;
    QProgressBar* progressBar1_ = nullptr;

    // What this window's last step (Open to Edit, a naming run's save) left
    // in the working copy; Done (Rename) and Save to Play check it first.
    maps::WorkingCopyMark workingCopyMark_;
    QString savedGamesFolder_; // the Saved Games folder as last read from its settings file
    QString txtXX_;            // txtXX: the player count as text; empty after Reset
    QString txtZZ_;            // txtZZ: the number of players typed, as text
    Stage stage_ = Stage::NoMap;
    bool namesEdited_ = false; // a name box changed since the last Reset
};

} // namespace seedwright
