/*
 * Makes a plain Return or Enter click the focused button, through one event filter on the whole
 * application. Events it does not act on pass through unchanged.
 */
#include "ui/controls/enterpressesbuttons.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace {

class EnterPressesButtons final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        // Enter on the keypad carries KeypadModifier, so that one is allowed while Shift+Enter is
        // not. Ignoring repeats makes a held key click once.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat())
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || !button->hasFocus() || !button->isEnabled())
            return false;
        if (!qobject_cast<QToolButton *>(button)) {
            auto *push = qobject_cast<QPushButton *>(button);
            // Default and auto-default buttons are left to Qt's own handling of Enter in dialogs.
            if (!push || push->autoDefault() || push->isDefault())
                return false;
        }
        button->animateClick();
        return true;
    }
};

} // namespace

void installEnterPressesButtons() {
    static bool installed = false;
    // Without an application the flag stays unset, so a later call can still install the filter.
    if (installed || !qApp)
        return;
    installed = true;
    qApp->installEventFilter(new EnterPressesButtons(qApp));
}
