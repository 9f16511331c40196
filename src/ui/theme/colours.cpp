#include "ui/theme/colours.h"

#include <QApplication>
#include <QHash>
#include <cmath>

namespace Theme {

QPalette effective(const QPalette &palette) {
    // A default-constructed palette is resolved against nothing; take the application's then.
    return palette.resolveMask() == 0 && palette == QPalette() ? QApplication::palette() : palette;
}

namespace {

QColor readableText(const QColor &ink, const QPalette &palette) {
    // Painted many times per frame (every row's label); the answer depends only on the colours.
    static QHash<QString, QColor> known;
    const QPalette p = effective(palette);
    const QColor window = p.color(QPalette::Window);
    const QColor card = cardGround(p);
    const QString key = ink.name(QColor::HexArgb) + window.name() + card.name();
    if (auto it = known.constFind(key); it != known.constEnd())
        return *it;
    // With a margin: what lies under the text is the backdrop's gradient, a shade off either.
    const QColor result = readable(ink, {window, card}, smallTextContrast + paintedMargin);
    if (known.size() > 256)
        known.clear();
    known.insert(key, result);
    return result;
}

} // namespace

QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(float(alpha));
    return colour;
}

bool isDark(const QPalette &palette) {
    return effective(palette).color(QPalette::Window).lightnessF() < 0.5;
}

QColor toneColour(StateTone tone, const QPalette &palette) {
    switch (tone) {
    case StateTone::neutral:
        return secondaryText(palette);
    case StateTone::active:
        return accent(palette);
    case StateTone::success:
        return green(palette);
    case StateTone::failure:
        return red(palette);
    }
    return secondaryText(palette);
}

QColor toneText(StateTone tone, const QPalette &palette) {
    // The hue made readable as small text; the neutral tone is a text colour already.
    return tone == StateTone::neutral ? secondaryText(palette)
                                      : readableText(toneColour(tone, palette), palette);
}

QColor accent(const QPalette &palette) {
    return effective(palette).color(QPalette::Highlight);
}
QColor text(const QPalette &palette) {
    return effective(palette).color(QPalette::WindowText);
}
QColor secondaryText(const QPalette &palette) {
    return readableText(withAlpha(text(palette), 0.65), palette);
}
QColor tertiaryText(const QPalette &palette) {
    return readableText(withAlpha(text(palette), 0.45), palette);
}
QColor quaternary(const QPalette &palette) {
    return withAlpha(text(palette), 0.18);
}

// Slightly deeper shades on light backgrounds so coloured text stays legible.
QColor green(const QPalette &palette) {
    return isDark(palette) ? QColor(0x32, 0xD7, 0x4B) : QColor(0x1E, 0x9E, 0x3E);
}
QColor orange(const QPalette &palette) {
    return isDark(palette) ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xE0, 0x7A, 0x00);
}
QColor red(const QPalette &palette) {
    return isDark(palette) ? QColor(0xFF, 0x45, 0x3A) : QColor(0xD7, 0x30, 0x25);
}

QColor accentText(const QPalette &palette) {
    return readableText(accent(palette), palette);
}
QColor greenText(const QPalette &palette) {
    return readableText(green(palette), palette);
}
QColor orangeText(const QPalette &palette) {
    return readableText(orange(palette), palette);
}
QColor redText(const QPalette &palette) {
    return readableText(red(palette), palette);
}

double contrast(const QColor &a, const QColor &b) {
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QColor over(const QColor &top, const QColor &below) {
    const float a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + below.redF() * (1 - a),
                            top.greenF() * a + below.greenF() * (1 - a),
                            top.blueF() * a + below.blueF() * (1 - a));
}

QColor readable(const QColor &ink, const QList<QColor> &grounds, double ratio) {
    if (grounds.isEmpty())
        return ink;
    const auto enough = [&](const QColor &c) {
        for (const QColor &ground : grounds) {
            if (contrast(over(c, ground), ground) < ratio)
                return false;
        }
        return true;
    };
    if (enough(ink))
        return ink;
    // Away from the grounds: darker on light ones, lighter on dark ones.
    const bool darken = grounds.first().lightnessF() >= 0.5;
    const QColor flat = over(ink, grounds.first());
    float h = 0, s = 0, l = 0, a = 0;
    flat.getHslF(&h, &s, &l, &a);
    for (int step = 1; step <= 100; ++step) {
        const float lightness =
            darken ? qMax(0.0f, l - step * 0.01f) : qMin(1.0f, l + step * 0.01f);
        const QColor candidate = QColor::fromHslF(h, s, lightness);
        if (enough(candidate))
            return candidate;
    }
    return darken ? QColor(Qt::black) : QColor(Qt::white);
}

QColor cardGround(const QPalette &palette) {
    const QPalette p = effective(palette);
    return over(materialFill(p), p.color(QPalette::Window));
}

QColor materialFill(const QPalette &palette) {
    return isDark(palette) ? QColor(255, 255, 255, 20) : QColor(255, 255, 255, 170);
}

QColor materialEdge() {
    return QColor(255, 255, 255, 38);
}

QColor accentFill(const QPalette &palette) {
    // The fill is the ground of its label: a deeper (or, under dark text, lighter) accent where
    // the plain one leaves the label too faint.
    const QPalette p = effective(palette);
    return readable(accent(p), {p.color(QPalette::HighlightedText)}, smallTextContrast);
}

} // namespace Theme
