/*
 * Wires keyboard handling onto existing widgets through Qt event filters, signals, a dynamic
 * property and a shortcut. The free functions act on the widgets handed to them at the time of the
 * call. The class at the end watches the application's events, keeps one flag between a press and
 * its release, and leads both F10 and a lone Alt to the same menu-opening method.
 */
#include "platform/keyboard.h"

#include "platform/controls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStyle>

namespace seedwright {

namespace {

const char* const kEscapeButton = "escapeButton"; // panel property: its Cancel

// The keypad's Enter arrives with KeypadModifier set, so that bit is masked out before asking for
// no modifiers; Shift+Enter or Ctrl+Enter does not count.
bool isEnterKey(const QKeyEvent* key) {
    const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           modifiers == Qt::NoModifier;
}

// Presses the button it watches when Enter reaches it.
class EnterPresses : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !isEnterKey(static_cast<QKeyEvent*>(event))) return false;
        // A disabled or hidden button is not clicked, yet the key is still consumed, so Enter does
        // not travel on to a parent.
        if (button->isEnabled() && button->isVisible()) button->click();
        return true;
    }
};

bool pressable(const QAbstractButton* button) {
    return !qobject_cast<const QCheckBox*>(button) && !qobject_cast<const QRadioButton*>(button);
}

bool usable(const QAbstractButton* button) {
    return button && button->isEnabled() && button->isVisible();
}

} // namespace

void pressButtonsOnEnter(QWidget* root) {
    // One filter serves all the buttons and, as a child of root, is deleted with it; buttons added
    // to root after this call are not covered.
    auto* filter = new EnterPresses(root);
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
        if (pressable(button)) button->installEventFilter(filter);
}

void setDefaultButton(QLineEdit* box, QAbstractButton* button) {
    QPointer<QAbstractButton> target(button);
    // The button is the connection's context, so the link ends with either object, and its state
    // is tested at each press rather than here. A second call for the same box adds a link instead
    // of replacing the first.
    QObject::connect(box, &QLineEdit::returnPressed, button, [target] {
        if (usable(target)) target->click();
    });
}

void setEscapeButton(QWidget* panel, QAbstractButton* button) {
    panel->setProperty(kEscapeButton, QVariant::fromValue<QObject*>(button));
}

QAbstractButton* escapeButton(const QWidget* panel) {
    return qobject_cast<QAbstractButton*>(panel->property(kEscapeButton).value<QObject*>());
}

void setTabChain(const std::vector<QWidget*>& order) {
    QWidget* previous = nullptr;
    for (QWidget* widget : order) {
        // A null entry is left out without breaking the chain: {a, null, b} still links a to b.
        if (!widget) continue;
        if (previous) QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

QChar acceleratorOf(const QString& caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&')) continue;
        // A doubled '&' is a literal one and both are stepped over: "Save && &Exit" gives 'E'. The
        // loop's bound means a final lone '&' marks nothing.
        if (caption[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return caption[i + 1].toUpper();
    }
    return {};
}

QString withoutAccelerator(const QString& caption) {
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) ++i;
        out += caption[i];
    }
    return out;
}

MenuKeys::MenuKeys(QWidget* window, QMenuBar* bar) : QObject(window), window_(window), bar_(bar) {
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), window);
    f10->setContext(Qt::WindowShortcut);
    connect(f10, &QShortcut::activated, this, &MenuKeys::openFirstMenu);
    // Where the style opens the menu bar on Alt itself (Windows), it is left
    // to do so.
    if (!window->style()->styleHint(QStyle::SH_MenuBar_AltKeyNavigation, nullptr, window))
        qApp->installEventFilter(this);
}

MenuKeys::~MenuKeys() {
    qApp->removeEventFilter(this);
}

void MenuKeys::openFirstMenu() {
    if (!bar_) return;
    for (QAction* action : bar_->actions()) {
        if (!action->isVisible() || !action->isEnabled() || !action->menu()) continue;
        bar_->setActiveAction(action);
        if (QMenu* menu = action->menu()) {
            for (QAction* item : menu->actions())
                if (!item->isSeparator() && item->isEnabled()) {
                    menu->setActiveAction(item);
                    break;
                }
        }
        return;
    }
}

bool MenuKeys::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::MouseButtonPress)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // The filter sees the whole application's events, so those of other windows, such as dialogs,
    // are dropped here before they touch the flag.
    if (!widget || !window_ || widget->window() != window_) return false;
    if (type == QEvent::MouseButtonPress) {
        altAlone_ = false;
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->isAutoRepeat()) return false;
    if (type == QEvent::KeyPress) {
        // Alt down sets the flag and a further key clears it: in Alt+F the F press leaves it
        // false, so letting Alt go opens nothing.
        altAlone_ = key->key() == Qt::Key_Alt && key->modifiers() == Qt::AltModifier;
        return false;
    }
    if (key->key() == Qt::Key_Alt && altAlone_ && !QApplication::activePopupWidget()) {
        altAlone_ = false;
        openFirstMenu();
        return true;
    }
    altAlone_ = false;
    return false;
}

} // namespace seedwright
