#pragma once

// The window's colours, derived from the palette so light and dark themes both read.

#include "models/downloadstate.h"

#include <QColor>
#include <QList>
#include <QPalette>

namespace Theme {

// Contrast that text needs against its ground: small text, and text of largeTextPointSize or more.
inline constexpr double smallTextContrast = 4.5;
inline constexpr double largeTextContrast = 3.0;
inline constexpr qreal largeTextPointSize = 14.0;
// Asked beyond the contrast a text needs, where what it lies on is only near the colour known.
inline constexpr double paintedMargin = 0.4;
// The WCAG contrast ratio of two opaque colours, 1 to 21.
double contrast(const QColor &a, const QColor &b);
// `top` composed over the opaque `below`.
QColor over(const QColor &top, const QColor &below);
// `ink` made opaque over each ground, then shifted in lightness (same hue) away from the grounds
// until it reaches `ratio` against every one of them. Grounds are all light or all dark.
QColor readable(const QColor &ink, const QList<QColor> &grounds, double ratio = smallTextContrast);
// What text of the window lies on: the window colour and a card over it.
QColor cardGround(const QPalette &palette = {});

// Colours. Pass a palette to follow a widget's own; the default is the application's. The text
// tones (secondaryText, tertiaryText and the *Text shades) are readable as small text on the
// window and on a card; the plain hues are for symbols and fills.
QColor accent(const QPalette &palette = {});
QColor text(const QPalette &palette = {});
QColor secondaryText(const QPalette &palette = {});
QColor tertiaryText(const QPalette &palette = {});
QColor quaternary(const QPalette &palette = {});
QColor green(const QPalette &palette = {});
QColor orange(const QPalette &palette = {});
QColor red(const QPalette &palette = {});
QColor accentText(const QPalette &palette = {});
QColor greenText(const QPalette &palette = {});
QColor orangeText(const QPalette &palette = {});
QColor redText(const QPalette &palette = {});
bool isDark(const QPalette &palette = {});
// A state's tone as a symbol's hue and as small text.
QColor toneColour(StateTone tone, const QPalette &palette = {});
QColor toneText(StateTone tone, const QPalette &palette = {});
QColor withAlpha(QColor colour, qreal alpha);

// Translucent fill of cards and pills (the "regular material").
QColor materialFill(const QPalette &palette = {});
QColor materialEdge();

// The accent as the fill under a label in the highlighted-text colour, readable as small text.
QColor accentFill(const QPalette &palette = {});

// `palette`, or the application's when it is a default-constructed one.
QPalette effective(const QPalette &palette);

} // namespace Theme
