/*
 * Gives plain QWidget windows keyboard behaviour through event filters and shortcuts. The free
 * functions attach small filter objects owned by the window or editor they serve, so these go away
 * with it. ButtonRowKeys instead filters the whole application, because Alt must be noticed
 * whichever widget has the focus, and then narrows key presses and releases to its own window. A
 * filter that acts on a key returns true, which stops the key there; otherwise the event continues
 * to its target.
 */
#include "ui/keyboard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>
#include <QWidget>

#include <algorithm>

namespace quillmere {

namespace {

// The keypad's Enter carries KeypadModifier, so that flag is masked out. Enter with Shift, Ctrl or
// Alt does not count.
bool isEnter(const QKeyEvent* key) {
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Accepts null, so callers can pass the result of a failed cast or a cleared QPointer directly.
bool usable(const QAbstractButton* b) {
    return b != nullptr && b->isVisible() && b->isEnabled();
}

// Presses a focused push button on Enter.
class EnterPresses : public QObject {
  public:
    explicit EnterPresses(QObject* parent) : QObject(parent) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* button = qobject_cast<QPushButton*>(watched);
            if (usable(button) && isEnter(static_cast<QKeyEvent*>(event))) {
                button->click();
                // Consuming the key keeps the same press from travelling up to the window, where
                // DefaultButton would click a second button.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// Presses the default button on an Enter that reached the window.
class DefaultButton : public QObject {
  public:
    DefaultButton(QWidget* window, QPushButton* button) : QObject(window), button_(button) {}

  protected:
    // Key presses climb from the focused widget to its parents only while they are ignored, so an
    // Enter used by a multi-line editor never arrives here.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && usable(button_) &&
            isEnter(static_cast<QKeyEvent*>(event))) {
            button_->click();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    // Becomes null if the button is destroyed before the window, and usable() then turns the
    // filter off.
    QPointer<QPushButton> button_;
};

// Ctrl+Tab out of a text editor.
class CtrlTabLeaves : public QObject {
  public:
    explicit CtrlTabLeaves(QWidget* editor) : QObject(editor), editor_(editor) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
            if (tab && (key->modifiers() & Qt::ControlModifier)) {
                // Shift+Tab can arrive as Backtab or as Tab with Shift held, so both forms mean
                // backwards.
                const bool back =
                    key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
                QWidget* next =
                    back ? editor_->previousInFocusChain() : editor_->nextInFocusChain();
                // The focus chain is a ring. The walk skips hidden, disabled and non-Tab widgets
                // and stops at the editor itself if nothing else qualifies.
                while (next != editor_ && !(next->isVisible() && next->isEnabled() &&
                                            (next->focusPolicy() & Qt::TabFocus)))
                    next = back ? next->previousInFocusChain() : next->nextInFocusChain();
                next->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QWidget* editor_;
};

} // namespace

void leaveWithCtrlTab(QWidget* editor) {
    editor->installEventFilter(new CtrlTabLeaves(editor));
}

// Drops each marking ampersand and keeps the character after it: "&OK" gives "OK" and "A && B"
// gives "A & B". A lone ampersand at the end is kept.
QString withoutAccelerator(const QString& caption) {
    QString shown;
    shown.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) ++i;
        shown += caption[i];
    }
    return shown;
}

// Returns the upper-case letter after the first single ampersand, or a null QChar if there is
// none. A doubled ampersand is skipped as a pair, so "A && &b" gives 'B'.
QChar acceleratorOf(const QString& caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&')) continue;
        if (caption[i + 1] != QLatin1Char('&')) return caption[i + 1].toUpper();
        ++i;
    }
    return {};
}

// Covers only the buttons that are already descendants of the window, so call it after the layout
// is built. One filter serves them all.
void pressButtonsOnEnter(QWidget* window) {
    auto* filter = new EnterPresses(window);
    for (QPushButton* b : window->findChildren<QPushButton*>())
        b->installEventFilter(filter);
}

// Qt acts on the default flag only inside a QDialog; in a plain QWidget the filter does the
// pressing.
void setDefaultButton(QWidget* window, QPushButton* button) {
    button->setDefault(true);
    window->installEventFilter(new DefaultButton(window, button));
}

void closeOnEscape(QWidget* window) {
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
}

// Each call puts a widget directly after its predecessor, so the pairs must be linked from front
// to back. Fewer than two widgets change nothing.
void setTabChain(const std::vector<QWidget*>& order) {
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

ButtonRowKeys::ButtonRowKeys(QWidget* window, std::vector<QAbstractButton*> row,
                             std::function<QAbstractButton*()> current)
    : QObject(window), window_(window), row_(std::move(row)), current_(std::move(current)) {
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), window);
    f10->setContext(Qt::WindowShortcut);
    connect(f10, &QShortcut::activated, this, &ButtonRowKeys::focusRow);
    qApp->installEventFilter(this);
}

ButtonRowKeys::~ButtonRowKeys() {
    qApp->removeEventFilter(this);
}

// Prefers the button reported by current_, falls back to the first usable one in the row, and
// leaves the focus alone if there is none.
void ButtonRowKeys::focusRow() {
    QAbstractButton* target = current_ ? current_() : nullptr;
    if (!usable(target)) {
        const auto first = std::find_if(row_.begin(), row_.end(), usable);
        target = first == row_.end() ? nullptr : *first;
    }
    if (target) target->setFocus(Qt::ShortcutFocusReason);
}

// Qt also delivers keys to the QWindow behind a widget; the cast fails for it, so one key press is
// not handled twice.
bool ButtonRowKeys::inWindow(QObject* object) const {
    auto* w = qobject_cast<QWidget*>(object);
    return w != nullptr && window_ && w->window() == window_;
}

// Steps around the row from the given button to the next usable one. Adding n keeps the index from
// going negative: in a row of five, a step of -1 from 0 gives (0 - 1 + 5) % 5 = 4. After n tries
// the search is back at its start and ends.
void ButtonRowKeys::move(QAbstractButton* from, int step) {
    const auto at = std::find(row_.begin(), row_.end(), from);
    if (at == row_.end()) return;
    const int n = static_cast<int>(row_.size());
    int i = static_cast<int>(at - row_.begin());
    for (int tries = 0; tries < n; ++tries) {
        i = (i + step + n) % n;
        if (usable(row_[static_cast<std::size_t>(i)])) {
            row_[static_cast<std::size_t>(i)]->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

// Tracks in altAlone_ whether Alt went down and nothing else happened since; only then does its
// release focus the row. Presses of other keys handle movement within the row.
bool ButtonRowKeys::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // This event precedes the key press, and a key taken by a shortcut may never arrive as a
    // KeyPress, so the cancelling has to happen here too.
    if (type == QEvent::ShortcutOverride) {
        // Alt with a letter: an accelerator, not the menu key.
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Alt) altAlone_ = false;
        return QObject::eventFilter(watched, event);
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) {
        // A click, or a window losing activation as when switching with Alt+Tab, cancels the
        // pending Alt.
        if (type == QEvent::MouseButtonPress || type == QEvent::WindowDeactivate) altAlone_ = false;
        return QObject::eventFilter(watched, event);
    }
    if (!inWindow(watched)) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyPress) {
        if (key->key() == Qt::Key_Alt && !key->isAutoRepeat()) {
            // Alt pressed while Shift or Ctrl is held does not count as Alt alone.
            altAlone_ = (key->modifiers() & ~Qt::AltModifier) == Qt::NoModifier;
        } else {
            altAlone_ = false;
            auto* button = qobject_cast<QAbstractButton*>(watched);
            const bool inRow = std::find(row_.begin(), row_.end(), button) != row_.end();
            if (inRow && key->modifiers() == Qt::NoModifier) {
                switch (key->key()) {
                case Qt::Key_Left:
                    move(button, -1);
                    return true;
                case Qt::Key_Right:
                    move(button, 1);
                    return true;
                case Qt::Key_Home:
                    // Starting at the last button and stepping forward wraps to index 0, or to the
                    // next usable button if that one is hidden or disabled. End mirrors this from
                    // the front.
                    move(row_.back(), 1);
                    return true;
                case Qt::Key_End:
                    move(row_.front(), -1);
                    return true;
                default:
                    break;
                }
            }
        }
    } else if (key->key() == Qt::Key_Alt && altAlone_ && !key->isAutoRepeat()) {
        altAlone_ = false;
        focusRow();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillmere
