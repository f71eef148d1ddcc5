#pragma once
// The seed map generator of the main window (frame "Multiplayer Map
// Generator") and the player naming it drives.
//
// A new map starts as a copy of the seed file for the chosen numbers of
// human and computer players ("Dunmarrow" + H + "PM" + C + ".ini" in the
// working folder). "Set Player Names" copies it to the working copy
// "tempnames.ini" and opens the naming panel; the naming run has the hidden
// Name Editor replace each default name in the working copy by the typed
// one; "Generate Blank Seed Map" copies the working copy into the Scenarios
// folder as <map name>.scn.
//
// The generator's state is not stored: it is the combination of the enabled
// controls, and setState() is the one place that decides it.
//
//   state   counts + map name   Set Player Names   Generate   naming panel
//   Idle    enabled             enabled            disabled   hidden
//   Locked  disabled            enabled            disabled   hidden
//   Naming  disabled            disabled           disabled   shown
//   Ready   disabled            disabled           enabled    hidden

#include "core/mapfiles.h"
#include "core/namepolicy.h"
#include "core/namingrun.h"
#include "windows/mainwindowservices.h"
#include "windows/searchnames.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace seedwright {

class NamingPanel;
class ReasonLabel;

class Generator : public QWidget {
    Q_OBJECT
  public:
    enum class State { Idle, Locked, Naming, Ready };

    // Fills `frame` (the main window's frame "Multiplayer Map Generator")
    // with the generator's controls and puts the naming panel, hidden, into
    // `panelArea` (the main window's right-hand area); the naming panel
    // carries the property "fillsPanelArea" so the area keeps it at its size.
    Generator(MainWindowServices services, QWidget* frame, QWidget* panelArea);
    ~Generator() override;

    NamingPanel* namingPanel() const { return fraNames; }

    // Hooks for the main window.
    // "About Vostrel": hides the naming panel, enables "Set Player Names",
    // disables "Generate Blank Seed Map"; the counts and map name stay as
    // they are (Idle stays Idle, every other state becomes Locked).
    void aboutShown();
    // Opening the path panel: hides the naming panel and returns to Idle;
    // the name boxes keep their settings.
    void pathPanelOpened();
    // Unloads the Name Editor if it is loaded (closing its open file).
    void closeNameEditor();
    // The Name Editor window while it is loaded, else null.
    SearchNames* nameEditor() const { return nameEditor_; }

    // Hidden mirrors of the main window's Debug Frame.
    QString Text9;  // the computer limit, 16 - human count, as text
    QString Text10; // the computer count as last checked

    static const QString kDefaultMapName; // "My_New_Map"
    static const QString kWorkingCopy;    // maps::kWorkingCopy, the working copy

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Which box a count change came from, and how.
    enum class Count { Humans, Computers };

    void createControls();
    void connectControls();
    void setState(State state);
    bool inputsEnabled() const;
    // The focus goes where the next step is, when that control can take it.
    void focusOn(QWidget* next);

    // Generator operations.
    void countChanged(Count which, bool typed);
    void mapNameTouched();
    // The map name is checked by the name policy as it is typed: a refused
    // name shows its reason under the box, is refused by "Set Player Names"
    // and keeps "Generate Blank Seed Map" disabled until it is fixed. It is
    // never replaced by another name behind the user's back.
    maps::NameCheck checkMapName() const;
    void showMapNameVerdict();
    bool refuseMapName();
    // After No to the replace question or a refused name at Generate: the
    // name box is editable again in Ready, Generate follows the name's
    // verdict.
    void reopenMapName();
    void setPlayerNames();
    void generate();
    // Another program changed or removed the working copy since this
    // window's Set Player Names or naming run: the player is told, nothing
    // is written, and the generator is Idle for Set Player Names again.
    void workingCopyLost(maps::WorkingCopyState state);
    void reportFault(const QString& cause);
    QString seedCopyCause(const maps::Result& failure, const QString& seedName) const;

    // Naming operations (naming run, Cancel, Exit), in generatornaming.cpp.
    void openNamingPanel();
    void cancelNaming();
    void exitUseDefaultNames();
    void runNaming();
    void abortNaming();
    bool confirmRename();
    void greyOpenedBoxes();
    bool namesRefused();
    // The boxes the last opening enabled, in run order, and their slots.
    std::vector<QLineEdit*> openedBoxes(std::vector<maps::NamingSlot>& runSlots) const;
    int humanSlots();
    int computerSlots();
    int lastCpuSlot(int humans, int computers) const;

    // The hidden Name Editor.
    SearchNames& loadNameEditor();
    void hideNameEditor();
    void closeEditorFile();

    void call(const std::function<void()>& f) const {
        if (f) f();
    }
    void setCountText(QComboBox* box, const QString& text);

    MainWindowServices services_;

    QLabel* lblHumanCount = nullptr;    // "Number of Human Player slots to Unlock:"
    QLabel* lblComputerCount = nullptr; // "Number of Computer Players to include:"
    QLabel* lblMapName = nullptr;       // "New Multiplayer Map Name:"
    QComboBox* Combo1 = nullptr;
    QComboBox* Combo3 = nullptr;
    QLineEdit* txtFileName = nullptr;
    ReasonLabel* lblMapNameRule = nullptr; // the name policy's reason for a refused map name
    QPushButton* cmdSetNames = nullptr;
    QPushButton* cmdGenerate = nullptr;
    NamingPanel* fraNames = nullptr;

    bool warning_ = false; // the computer count warning is showing
    int copyFailed_ = 0;   // copy-failure flag: 1 between a failed copy and its check
    int slot_ = 1;         // slot counter of the naming steps
    int openedHumans_ = 0; // human boxes the last opening enabled (1..n)
    int openedCpuFirst_ = 0, openedCpuLast_ = -1; // computer boxes it enabled
    // What this window's last step (Set Player Names, a naming run's save)
    // left in the working copy; the naming run and Generate check it first.
    maps::WorkingCopyMark workingCopyMark_;
    QPointer<SearchNames> nameEditor_;
};

} // namespace seedwright
