#pragma once
// The path panel "Set Directory Paths" (fraPath) of the main window: browse
// to a folder with the drive, folder and file lists or type it, and store it
// as the Scenarios folder or the Saved Games folder. It also holds the frame
// "Bonus Premade Maps", which the premade maps fill.

#include "platform/dialogs.h"

#include <QGroupBox>
#include <QPointer>
#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace seedwright {

class DriveListBox;
class FileListBox;
class FolderListBox;

enum class FolderSetting { Scenarios, SavedGames };

// What the panel needs from the main window.
class PathPanelHost {
  public:
    virtual ~PathPanelHost() = default;
    virtual void loadRecord() = 0;
    virtual QString folderSetting(FolderSetting which) const = 0;
    // The in-memory setting only; the settings file is written by the panel.
    virtual void setFolderSetting(FolderSetting which, const QString& folder) = 0;
    // Opening the panel: hide the naming panel and put the generator back
    // to its Idle controls.
    virtual void pathPanelOpening() = 0;
    virtual void hideTextPanels() = 0;
};

class PathPanel : public QGroupBox {
    Q_OBJECT
  public:
    PathPanel(PathPanelHost& host, QWidget* parent);

    // "Set Scenario Directory Path" / "Set Saved Games Directory Path".
    void open(FolderSetting which);
    // cmdCancel: hide the panel and both set buttons.
    void close();

    // Text7 and Text8 follow what Load_Record read.
    void showCurrentSettings(const QString& scenarios, const QString& savedGames);

    // The frame "Bonus Premade Maps", empty until the premade maps fill it.
    QGroupBox* premadeFrame() const { return premade_; }

  private:
    void createControls();
    void changeDrive(int index);
    void folderOpened();
    void folderClicked();
    void fileClicked();
    void showPickedFolder();
    void setFolder(FolderSetting which);

    PathPanelHost& host_;

    DriveListBox* drvDriveBox_ = nullptr;
    FolderListBox* dirDirBox_ = nullptr;
    FileListBox* filFileBox_ = nullptr;
    QLineEdit* txtDisplay_ = nullptr;
    QLineEdit* text7_ = nullptr;
    QLineEdit* text8_ = nullptr;
    QPlainTextEdit* notes1_ = nullptr;
    QPushButton* cmdSenPath_ = nullptr;
    QPushButton* cmdSavPath_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QGroupBox* premade_ = nullptr;

    int lastDrive_ = -1;            // index of the drive the folder list shows
    QPointer<QWidget> focusBefore_; // where the focus was before the panel opened
};

} // namespace seedwright
