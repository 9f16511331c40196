/*
 * Paints a rounded fill behind a text widget and adds a ring while the widget given to watch() has
 * the focus, repainting on that widget's focus events.
 */
#include "ui/controls/focusbox.h"

#include <QEvent>
#include <QPainter>

FocusBox::FocusBox(Theme::Tone tone, qreal radius, QWidget *parent)
    : QWidget(parent), m_tone(tone), m_radius(radius) {}

void FocusBox::watch(QWidget *inner) {
    m_inner = inner;
    inner->installEventFilter(this);
}

void FocusBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    Theme::paintRoundedFill(p, rect(), m_radius, m_tone, palette());
    if (m_inner && m_inner->hasFocus())
        Theme::paintFocusRing(p, rect(), m_radius, palette());
}

bool FocusBox::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_inner &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    // Not consumed: the inner widget still has to handle its own focus events.
    return false;
}
