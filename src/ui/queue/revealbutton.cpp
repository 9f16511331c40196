/*
 * Paints a flat button in layers, with the hover or pressed fill at the bottom, then the focus
 * ring, then the symbol on top. The owner gives it an action, a title and an item id; the button
 * keeps the id only for its owner to read back.
 */
#include "ui/queue/revealbutton.h"

#include "ui/queue/downloadrowdelegate.h"
#include "ui/theme/theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionButton>

RevealButton::RevealButton(QWidget *parent) : QPushButton(parent) {
    setObjectName(QStringLiteral("revealButton"));
    setAutoDefault(false);
    setFlat(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // The size is pinned to the delegate's constant, so the button fits the place the row leaves
    // for it.
    setFixedSize(sizeHint());
}

void RevealButton::setAction(const QString &action, const QString &title) {
    const QString name = title.isEmpty() ? action : action + QStringLiteral(": ") + title;
    // Placed again at every scroll: a name set again would be announced again.
    if (name == accessibleName() && action == toolTip())
        return;
    setToolTip(action);
    setAccessibleName(name);
}

QSize RevealButton::sizeHint() const {
    return {DownloadRowDelegate::revealSize, DownloadRowDelegate::revealSize};
}

QRect RevealButton::symbolRect() const {
    const int side = Theme::symbolSize;
    // Centred: a button 28 wide with a symbol of 16 leaves 6 on each side.
    return {(width() - side) / 2, (height() - side) / 2, side, side};
}

void RevealButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    if (isDown())
        Theme::paintRoundedFill(p, rect(), Theme::Radius::small, Theme::Tone::pressed, palette());
    else if (underMouse())
        Theme::paintRoundedFill(p, rect(), Theme::Radius::small, Theme::Tone::hover, palette());
    // The second flag limits the ring to focus that came by keyboard, so a mouse click draws none.
    if (option.state & QStyle::State_HasFocus && option.state & QStyle::State_KeyboardFocusChange)
        Theme::paintFocusRing(p, rect(), Theme::Radius::small, palette());
    Theme::icon(QStringLiteral("magnifyingglass"), Theme::accent(palette()))
        .paint(&p, symbolRect());
}

void RevealButton::keyPressEvent(QKeyEvent *event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        // click() emits the same signal as the mouse.
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}
