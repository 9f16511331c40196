/*
 * Draws a short text centred on a green-washed rounded box, at a fixed size worked out from the
 * text and font.
 */
#include "ui/controls/tintedbadge.h"

#include "ui/theme/theme.h"

#include <QPainter>

TintedBadge::TintedBadge(const QString &text, QColor (*tone)(const QPalette &), QWidget *parent)
    : QWidget(parent), m_text(text), m_tone(tone) {
    setFont(Theme::withWeight(Theme::calloutFont(), QFont::Medium));
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor TintedBadge::textColour() const {
    // Readable on its own wash over the card.
    const QColor wash =
        Theme::over(Theme::withAlpha(Theme::green(palette()), 0.10), Theme::cardGround(palette()));
    return Theme::readable(m_tone(palette()), {wash});
}

QSize TintedBadge::sizeHint() const {
    // Leaves 10 px on each side of the text and 4 px above and below, or more height when the
    // control height is larger.
    return {fontMetrics().horizontalAdvance(m_text) + 20,
            qMax(Theme::controlHeight, fontMetrics().height() + 8)};
}

void TintedBadge::paintEvent(QPaintEvent *) {
    QPainter p(this);
    Theme::paintRoundedFill(p, rect(), Theme::Radius::small, Theme::Tone::greenWash, palette());
    p.setPen(textColour());
    p.drawText(rect(), Qt::AlignCenter, m_text);
}
