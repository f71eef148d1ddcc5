#pragma once
// Seed maps for a player who has none: the panel of the main window that
// says which are missing and where they go, and offers "Import Seed Maps…"
// and "Try the Demo"; and the import itself, which reads the files or the
// folder (a map pack) the player picks and copies each map in under the
// name the generator looks for (core/seedimport.h).

#include <QGroupBox>
#include <QString>
#include <QStringList>

#include <optional>

class QLabel;
class QPushButton;

namespace seedwright {

// Asks for files ("Import Seed Maps…") or a folder ("Import Seed Maps from
// a Folder…"), imports what was picked and reports. Returns how many maps
// were copied in (0 also when the dialog was cancelled).
enum class ImportFrom { Files, Folder };
int importSeedMaps(ImportFrom from);
// The import of files and folders already picked: plans it, asks once
// before replacing other files of the same names, copies and reports.
int importPicked(const QStringList& paths);

// Makes the demo folder in the player's own data folder and works in it
// from now on. Returns the demo folder, or nullopt after telling why it
// could not be made.
std::optional<QString> enterDemo();
// What the program says when the demo starts, lines joined by CR LF.
QString demoNotice(const QString& demoFolder);

// The panel "Seed Maps" over the main window's right-hand area.
class SeedMapsPanel : public QGroupBox {
    Q_OBJECT
  public:
    explicit SeedMapsPanel(QWidget* parent = nullptr);

    // Shows the panel when seed maps or premade map data are missing from
    // the working folder (`wanted`, when given, is the seed file "Set Player
    // Names" looked for), saying which and where they go; hides it when
    // nothing is missing. Returns whether it shows.
    bool showWhatIsMissing(const QString& wanted = QString());

    QPushButton* importFilesButton() const { return cmdImportFiles_; }

  signals:
    // The demo started: the main window reloads.
    void demoStarted();

  private:
    void importFrom(ImportFrom from);
    void tryDemo();

    QLabel* lblSeedMaps_ = nullptr;
    QPushButton* cmdImportFiles_ = nullptr;
    QPushButton* cmdImportFolder_ = nullptr;
    QPushButton* cmdTryDemo_ = nullptr;
    QPushButton* cmdCloseSeedMaps_ = nullptr;
    QString wanted_; // the seed file last looked for, if any
};

} // namespace seedwright
