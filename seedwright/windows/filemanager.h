#pragma once
// The scenario and saved-game manager: the frames "Scenario Manager"
// (Frame1) and "Saved Files Manager" (Frame4) of the main window, with their
// lists, buttons and the remembered picks. The main window owns the frames
// and answers the calls of FileManagerHost.

#include "core/mapfiles.h"
#include "platform/dialogs.h"

#include <QGroupBox>
#include <QObject>
#include <QString>

class QLabel;
class QPushButton;
class QRadioButton;

namespace seedwright {

class FileListBox;
class PictureButton;

// What the manager needs from the window that holds it.
class FileManagerHost {
  public:
    virtual ~FileManagerHost() = default;
    // Re-reads the folder settings and reloads both lists (the window's
    // Load_Record).
    virtual void reloadRecord() = 0;
    virtual QString scenariosFolder() const = 0;
    virtual QString savedGamesFolder() const = 0;
    // An entry was picked in either list: hide the About, Help and path panels.
    virtual void pickMade() = 0;
    // The answer of the last confirmation question, kept by the window.
    virtual void rememberAnswer(Answer answer) = 0;
    // "Edit" of the Quick Name Map picture: close the main window, reset and
    // show the Quick Name window.
    virtual void editQuickNameMaps() = 0;
};

class FileManager : public QObject {
    Q_OBJECT
  public:
    // Builds both frames as children of `owner`.
    FileManager(QWidget* owner, FileManagerHost& host);

    QGroupBox* scenarioFrame() const { return frame1_; }
    QGroupBox* savedFrame() const { return frame4_; }

    // Points File1 at the Scenarios folder ("*.scn") and File2 at the Saved
    // Games folder ("*.ees") and reloads both; a folder that cannot be listed
    // leaves its list as it was.
    void pointLists(const QString& scenariosFolder, const QString& savedGamesFolder);

    // Caption of Command7 becomes "Refresh List".
    void markListsRefreshed();

    // The remembered picks.
    QString text3() const { return text3_; }
    QString text4() const { return text4_; }
    QString text5() const { return text5_; }
    QString text6() const { return text6_; }

  private:
    void createScenarioFrame(QWidget* owner);
    void createSavedFrame(QWidget* owner);

    void pickScenario(const QString& name);
    void pickSavedGame(const QString& name);
    void refresh();
    void saveAsMultiplayerMap();
    void copyToEditorFolder();
    void copyBetweenFolders(const QString& fromFolder, const QString& fromName,
                            const QString& toFolder, const QString& toName);
    void renameSelected(FileListBox* list, const QString& folder, const QString& extension);
    void deleteSelected(FileListBox* list, const QString& folder, const QString& remembered);
    void quickNameMap();

    // The one warning, "File Not Selected"; after a failed file operation
    // the file and the system's reason follow on the next line.
    void warnFileNotSelected();
    void warnFileNotSelected(const maps::Result& failure);
    void reportSuccess();

    FileManagerHost& host_;

    QGroupBox* frame1_ = nullptr;
    QGroupBox* frame4_ = nullptr;
    FileListBox* file1_ = nullptr;
    FileListBox* file2_ = nullptr;
    QPushButton* command4_ = nullptr;
    QPushButton* command5_ = nullptr;
    QPushButton* command6_ = nullptr;
    QPushButton* command7_ = nullptr;
    QPushButton* command9_ = nullptr;
    QPushButton* command10_ = nullptr;
    QPushButton* command11_ = nullptr;
    QRadioButton* option1Save_ = nullptr; // Option1_0
    QRadioButton* option1Edit_ = nullptr; // Option1_1
    PictureButton* image5_ = nullptr;

    QString text3_; // Text3: the name last picked in File1
    QString text4_; // Text4: Text3 with every ".scn" replaced by ".ees"
    QString text5_; // Text5: the name last picked in File2
    QString text6_; // Text6: Text5 with every ".ees" replaced by ".scn"
};

} // namespace seedwright
