/*
 * Paints a rounded panel behind a vertical layout, on a translucent background so that the corners
 * outside the curve stay unfilled.
 */
#include "ui/controls/card.h"

#include "ui/theme/theme.h"

#include <QPainter>
#include <QVBoxLayout>

Card::Card(QWidget *parent) : QFrame(parent), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(inset, inset, inset, inset);
    m_layout->setSpacing(0);
    setAttribute(Qt::WA_TranslucentBackground);
}

void Card::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    Theme::paintPanel(painter, rect(), radius, palette());
}
