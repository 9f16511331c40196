/*
 * Turns a tone, a rectangle and a palette into painter calls: the tone picks the brush, and the
 * fills, edges and focus rings are handed to RoundedShape for their geometry. The painting
 * functions save the painter and restore it, so a caller's pen, brush and hints survive.
 * accentPalette() paints nothing; it prepares colours for a control that draws itself.
 */
#include "ui/theme/painting.h"

#include "ui/theme/colours.h"
#include "ui/theme/roundedshape.h"

#include <QPainter>
#include <QtMath>
#include <cmath>

namespace Theme {

namespace {

// `rect` matters only to the gradient, which runs from corner to corner of it, so it must be the
// rectangle actually filled. A value outside the enum gives an empty brush, which paints nothing.
QBrush toneBrush(Tone tone, const QRectF &rect, const QPalette &palette) {
    switch (tone) {
    case Tone::material:
        return materialFill(palette);
    case Tone::field:
        return withAlpha(effective(palette).color(QPalette::Base), 0.72);
    case Tone::logBox:
        return QColor(0, 0, 0, qRound(0.82 * 255));
    case Tone::accentWash:
        return withAlpha(accent(palette), 0.08);
    case Tone::greenWash:
        return withAlpha(green(palette), 0.10);
    case Tone::hover:
        return withAlpha(text(palette), 0.08);
    case Tone::pressed:
        return withAlpha(text(palette), 0.16);
    case Tone::track:
        return quaternary(palette);
    case Tone::accent:
        return accent(palette);
    case Tone::appBadge: {
        const QColor a = accent(palette);
        QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
        gradient.setColorAt(0, a.lighter(135));
        gradient.setColorAt(1, a.darker(115));
        return gradient;
    }
    }
    return {};
}

} // namespace

void paintRoundedFill(QPainter &painter, const QRectF &rect, qreal radius, Tone tone,
                      const QPalette &palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const bool edged = tone == Tone::material || tone == Tone::field;
    // An edge is stroked on the half-pixel so it stays one device-independent pixel wide.
    const QRectF r = edged ? rect.adjusted(0.5, 0.5, -0.5, -0.5) : rect;
    // A negative radius means a capsule and is taken from the inset rectangle: an edged shape 28
    // high is 27 after the inset and gets 13.5.
    const qreal rounding = radius < 0 ? r.height() / 2 : radius;
    RoundedShape::fill(painter, r, rounding, toneBrush(tone, r, palette));
    if (tone == Tone::material) {
        // On a light window a white edge alone vanishes; a faint shade under it keeps the shape.
        if (!isDark(palette))
            RoundedShape::stroke(painter, r, rounding, withAlpha(text(palette), 0.10), 1.0);
        // Drawn after the shade, on the same outline: in the other order the shade would dull the
        // white.
        RoundedShape::stroke(painter, r, rounding, materialEdge(), 1.0);
    } else if (tone == Tone::field) {
        RoundedShape::stroke(painter, r, rounding, quaternary(palette), 1.0);
    }
    painter.restore();
}

void paintPanel(QPainter &painter, const QRectF &rect, qreal radius, const QPalette &palette) {
    paintRoundedFill(painter, rect, radius, Tone::material, palette);
}

void paintFocusRing(QPainter &painter, const QRectF &rect, qreal radius, const QPalette &palette,
                    bool onAccent) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette p = effective(palette);
    // On a control filled with the accent an accent ring would not show, so the label's colour is
    // used.
    const QColor colour = onAccent ? p.color(QPalette::HighlightedText) : accent(p);
    // Half of the 2 px stroke falls on each side of its outline, so an inset of 1 puts its outer
    // border exactly on `rect`.
    const QRectF r = rect.adjusted(1, 1, -1, -1);
    const qreal rounding = radius < 0 ? r.height() / 2 : radius;
    RoundedShape::stroke(painter, r, rounding, colour, 2.0);
    painter.restore();
}

void paintSpinner(QPainter &painter, const QRectF &box, int phase, const QColor &colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(box.width(), box.height());
    const QPointF centre = box.center();
    // The pixel taken off leaves room for the round cap: at side 16 the spoke ends at 7 and its 2
    // px pen reaches 8.
    const qreal outer = side / 2 - 1;
    const qreal inner = outer * 0.45;
    for (int i = 0; i < spinnerSpokes; ++i) {
        // The spoke at the phase is darkest; the ones behind it fade out.
        const int age = ((phase - i) % spinnerSpokes + spinnerSpokes) % spinnerSpokes;
        QColor c = colour;
        c.setAlphaF(float(colour.alphaF() * (1.0 - 0.75 * age / (spinnerSpokes - 1))));
        painter.setPen(QPen(c, qMax(2.0, side / 8), Qt::SolidLine, Qt::RoundCap));
        const qreal angle = 2 * M_PI * i / spinnerSpokes;
        // Spoke 0 points up, as y grows downwards, and the rest follow clockwise.
        const QPointF dir(std::sin(angle), -std::cos(angle));
        painter.drawLine(centre + dir * inner, centre + dir * outer);
    }
    painter.restore();
}

QPalette accentPalette(const QPalette &inherited) {
    // Starts with no role set, so a widget given this palette still inherits the others, and its
    // Disabled group too.
    QPalette pal;
    const QColor fill = accentFill(inherited);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Button, fill);
        pal.setColor(group, QPalette::ButtonText, inherited.color(QPalette::HighlightedText));
    }
    return pal;
}

} // namespace Theme
