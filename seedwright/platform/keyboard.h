#pragma once
// The keyboard rules the map tool's windows share: Enter presses a focused
// button and, in a text box, the button that finishes what the box is for;
// Escape closes the panel that is open; the Tab order follows the screen;
// the menu bar opens with F10 or a lone Alt as on Windows.

#include <QObject>
#include <QPointer>
#include <QString>

#include <initializer_list>
#include <vector>

class QAbstractButton;
class QLineEdit;
class QMenuBar;
class QWidget;

namespace seedwright {

// Enter (either key) on any push button or picture button inside `root`
// that has the focus presses it, as Space does. Check boxes and option
// buttons keep their own keys.
void pressButtonsOnEnter(QWidget* root);

// Enter in `box` presses `button` while it is shown and enabled (the box's
// default button); otherwise the key does what the box does with it.
void setDefaultButton(QLineEdit* box, QAbstractButton* button);

// The button Escape presses while `panel` is the panel on top (its Cancel);
// the window that holds the panels decides which one is on top.
void setEscapeButton(QWidget* panel, QAbstractButton* button);
// The button Escape presses for `panel`, or null.
QAbstractButton* escapeButton(const QWidget* panel);

// Tab moves through `order` in turn (hidden and disabled ones are skipped by
// Qt as usual); the widgets must share one window.
void setTabChain(const std::vector<QWidget*>& order);

// The letter a caption's '&' marks ("Set Player &Names" -> 'N'), upper case,
// or a null character.
QChar acceleratorOf(const QString& caption);
// The caption without its accelerator mark ("Set Player &Names" -> "Set
// Player Names"; "&&" stays one '&').
QString withoutAccelerator(const QString& caption);

// Opens the first menu of `bar` on F10, and on a lone press and release of
// Alt where the style does not do so itself, while the focus is in `window`.
class MenuKeys : public QObject {
    Q_OBJECT
  public:
    MenuKeys(QWidget* window, QMenuBar* bar);
    ~MenuKeys() override;

    // Opens the bar's first menu with its first item highlighted.
    void openFirstMenu();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<QWidget> window_;
    QPointer<QMenuBar> bar_;
    bool altAlone_ = false; // Alt is down and nothing else happened since
};

} // namespace seedwright
