#pragma once
// The keyboard rules of the studio's windows: Enter presses the focused
// button, and elsewhere in a window its default button; Escape closes the
// secondary windows; the Tab order follows the screen; F10 or a lone Alt
// puts the focus on the row of panel buttons, the studio's menu, and the
// arrow keys move along it. Captions carry their accelerator as "&Main".

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include <vector>

class QAbstractButton;
class QPushButton;
class QWidget;

namespace quillmere {

// A caption without the '&' that marks its accelerator ("&Main" reads
// "Main", "&&" one '&').
QString withoutAccelerator(const QString& caption);
// The accelerator's letter, upper case, or a null character.
QChar acceleratorOf(const QString& caption);

// Enter (either key) on a push button of `window` that has the focus
// presses it, as Space does; the window's other controls keep their keys.
void pressButtonsOnEnter(QWidget* window);

// Enter that no control of `window` takes (a read-only field, a label, the
// window itself) presses `button` while it is shown and enabled; the button
// is drawn as the default one.
void setDefaultButton(QWidget* window, QPushButton* button);

// Escape closes `window`.
void closeOnEscape(QWidget* window);

// Tab moves through `order` in turn (Qt skips hidden and disabled ones).
void setTabChain(const std::vector<QWidget*>& order);

// In the text editor `editor`, where Tab types a tab, Ctrl+Tab moves on to
// the next control and Ctrl+Shift+Tab back to the one before.
void leaveWithCtrlTab(QWidget* editor);

// The row of panel buttons as the window's menu: F10, or Alt pressed and
// released alone, puts the focus on `current()` (the button of the panel
// shown); Left and Right move the focus along the row, Home and End to its
// ends.
class ButtonRowKeys : public QObject {
    Q_OBJECT
  public:
    ButtonRowKeys(QWidget* window, std::vector<QAbstractButton*> row,
                  std::function<QAbstractButton*()> current);
    ~ButtonRowKeys() override;

    // Focuses the current panel's button, as F10 does.
    void focusRow();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool inWindow(QObject* object) const;
    void move(QAbstractButton* from, int step);

    QPointer<QWidget> window_;
    std::vector<QAbstractButton*> row_;
    std::function<QAbstractButton*()> current_;
    bool altAlone_ = false; // Alt is down and nothing else happened since
};

} // namespace quillmere
