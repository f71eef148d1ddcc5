#pragma once
// The content of the frame "Bonus Premade Maps" of the path panel: pick one
// of the three premade maps, read its description, and place it in the
// Scenarios folder ("Editable") or the Saved Games folder ("Playable").

#include <QString>
#include <QWidget>

class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace seedwright {

// What the frame needs from the main window that holds it.
class PremadeMapsHost {
  public:
    virtual ~PremadeMapsHost() = default;
    // Re-reads the folder settings and reloads both file lists (the main
    // window's Load_Record).
    virtual void reloadRecord() = 0;
    virtual QString scenariosFolder() const = 0;
    virtual QString savedGamesFolder() const = 0;
    // The caption of Command7 becomes "Refresh List".
    virtual void markListsRefreshed() = 0;
};

class PremadeMaps : public QWidget {
    Q_OBJECT
  public:
    // Put it into the frame "Bonus Premade Maps" (or show it on its own).
    explicit PremadeMaps(PremadeMapsHost& host, QWidget* parent = nullptr);

    enum class Target { Scenarios, SavedGames };

    // Choose: shows the description of the entry now chosen in Combo2.
    void showChosenMap();
    // Editable and Playable.
    void place(Target target);

  private:
    void createControls();

    PremadeMapsHost& host_;
    QComboBox* combo2_ = nullptr;
    QPlainTextEdit* txtMapInfo_ = nullptr;
    QPushButton* playable_ = nullptr;
    QPushButton* editable_ = nullptr;
};

} // namespace seedwright
