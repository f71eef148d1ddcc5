#pragma once
// The naming panel of the main window (frame "Set Player names"): one name
// box per player slot, the notes, the progress bar of the naming run and its
// three buttons. The panel only holds the controls and answers questions
// about them; what the buttons do is decided by the Generator.

#include "windows/namecheck.h"

#include <QGroupBox>
#include <QString>

#include <array>
#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace seedwright {

class NamingPanel : public QGroupBox {
    Q_OBJECT
  public:
    static constexpr int kSlots = 8;        // human slots 1..8
    static constexpr int kFirstCpuSlot = 3; // computer boxes exist for slots 3..8
    static constexpr int kNameLength = 8;   // every player name has exactly 8 characters

    explicit NamingPanel(QWidget* parent = nullptr);

    // The default names kept in the boxes' tags: "Player 3", "CPUpla 3".
    static QString humanTag(int slot);
    static QString cpuTag(int slot);

    // Name boxes by slot; cpuBox() is null for slots 1 and 2.
    QLineEdit* humanBox(int slot) const;
    QLineEdit* cpuBox(int slot) const;

    // Enables a box with a white background and its tag as text, or
    // disables it with the grey background.
    static void openBox(QLineEdit* box);
    static void greyBox(QLineEdit* box);

    // The open name boxes in the order the run writes them (humans, then
    // computers), and the name rule's verdict on all of them together.
    std::vector<NameSlotBox> openSlots() const;
    NameCheck checkOpenNames() const { return checkNames(openSlots()); }
    // Brings every counter up to date with checkOpenNames().
    void refreshVerdicts();

    QProgressBar* progress() const { return ProgressBar1; }
    QPushButton* renameButton() const { return cmdRenamed; }
    QPushButton* cancelButton() const { return cmdCancelName; }
    QPushButton* exitButton() const { return cmdExitRename; }

  signals:
    // Any change of the text of a name box.
    void nameEdited();
    // The focus entered a human name box.
    void humanBoxEntered();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void createControls();
    void layOutControls();
    QLineEdit* makeNameBox(const QString& objectName, const QString& tag);
    QLabel* makeCounter(const QString& objectName, QLineEdit* box);

    std::array<QLineEdit*, kSlots + 1> txtNewName{}; // [1..8]
    std::array<QLineEdit*, kSlots + 1> txtCPUname{}; // [3..8]
    std::array<QLabel*, kSlots + 1> nameCount{};     // verdict on the name in txtNewName
    std::array<QLabel*, kSlots + 1> cpuCount{};      // verdict on the name in txtCPUname
    std::array<QLabel*, kSlots + 1> slotLabel{};     // Label11..Label18, [1..8]
    QLabel* Label9 = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label27 = nullptr;
    QLabel* Label29 = nullptr;
    QLabel* Label28 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* cmdRenamed = nullptr;
    QPushButton* cmdCancelName = nullptr;
    QPushButton* cmdExitRename = nullptr;
};

} // namespace seedwright
