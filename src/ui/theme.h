#pragma once

// The window's look in one place: text styles, colours, symbols, the section label, control
// sizes, and every rounded fill, spinner and accent palette the window paints. Sizes are
// device-independent pixels; colours derive from the palette so light and dark themes both read.

#include "models/downloadstate.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QList>
#include <QPalette>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <functional>

class QLabel;
class QPainter;
class QRectF;
class QWidget;

namespace Theme {

// Text styles relative to the application font, never under minimumPointSize.
inline constexpr qreal minimumPointSize = 8.0;
QFont bodyFont();
QFont headlineFont();                     // body, semibold
QFont subheadlineFont();                  // ≈ 0.9×
QFont calloutFont();                      // ≈ 0.95×
QFont captionFont();                      // ≈ 0.8×
QFont caption2Font();                     // ≈ 0.75×
QFont title2Font();                       // ≈ 1.3×
QFont titleFont();                        // 27 px bold, the window's name
QFont monospaceFont(qreal pixelSize = 0); // 0 keeps the body size
// `font` at `weight`, or at the nearest weight its family has when that draws the same face:
// each weight asked for is a font of its own to load, even where it is drawn alike.
QFont withWeight(QFont font, QFont::Weight weight);

// Contrast that text needs against its ground: small text, and text of largeTextPointSize or more.
inline constexpr double smallTextContrast = 4.5;
inline constexpr double largeTextContrast = 3.0;
inline constexpr qreal largeTextPointSize = 14.0;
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

// Symbol names of the program ("folder", "checkmark.circle.fill", ...) mapped to freedesktop
// icons; the theme's icons are monochrome, so they are tinted to `colour` (default: text colour).
// An unknown name gives a null icon.
QString freedesktopName(const QString &symbol);
// Every symbol of the table, for checks that each one shows.
QStringList allSymbols();
QIcon icon(const QString &symbol, const QColor &colour = {});
QPixmap pixmap(const QString &symbol, int size, const QColor &colour = {}, qreal dpr = 1.0);

// Makes symbols show on a bare X server: Adwaita as the fallback theme. Idempotent; icon()
// calls it itself.
void installIconTheme();

// A short caption above a control: caption font, semibold, secondary colour.
QLabel *sectionLabel(const QString &text, QWidget *parent = nullptr);
// Shows `symbol` on a label at `size` px and records the name in its "symbol" property.
void setSymbol(QLabel *label, const QString &symbol, int size, const QColor &colour = {});
// Sets a label's text colour without a style sheet.
void setTextColour(QWidget *widget, const QColor &colour);
// Calls `apply` now and again whenever the palette `widget` inherits changes (the desktop
// switching between light and dark). `apply` gets that inherited palette, not the widget's own,
// so colours derived from it do not compound.
void followPalette(QWidget *widget, std::function<void(const QPalette &inherited)> apply);
// A text colour derived from the inherited palette, kept through palette changes.
void setTextTone(QWidget *widget, QColor (*tone)(const QPalette &));

// Control sizes: the controls of one row share one height; a symbol stands symbolGap before its
// label.
inline constexpr int controlHeight = 28;
inline constexpr int largeControlHeight = 34;
inline constexpr int symbolSize = 16;
inline constexpr int symbolGap = 6;

// Translucent fill of cards and pills (the "regular material").
QColor materialFill(const QPalette &palette = {});
QColor materialEdge();

// Corner radii of the window's rounded shapes.
namespace Radius {
inline constexpr qreal card = 18;
inline constexpr qreal appBadge = 15;
inline constexpr qreal field = 10; // the link editor, the analysis result
inline constexpr qreal logBox = 9;
inline constexpr qreal small = 6;    // badges, the hover of small buttons, focus rings
inline constexpr qreal capsule = -1; // half the height
} // namespace Radius

// What a rounded shape is filled with.
enum class Tone {
    material,   // cards and pills: translucent, with a hairline edge
    field,      // the link editor: text background at 72 %, quaternary edge
    logBox,     // black at 82 %
    accentWash, // the accent at 8 %
    greenWash,  // green at 10 %
    hover,      // the text colour at 8 %
    pressed,    // the text colour at 16 %
    track,      // a progress bar's groove
    accent,     // a progress bar's fill
    appBadge,   // a gradient of the accent
};
void paintRoundedFill(QPainter &painter, const QRectF &rect, qreal radius, Tone tone,
                      const QPalette &palette = {});
// A rounded translucent panel with a hairline white edge (Tone::material).
void paintPanel(QPainter &painter, const QRectF &rect, qreal radius, const QPalette &palette = {});
// The keyboard focus ring inside `rect`; `onAccent` for controls filled with the accent.
void paintFocusRing(QPainter &painter, const QRectF &rect, qreal radius, const QPalette &palette,
                    bool onAccent = false);

// The one busy indicator: spokes turning one step every spinnerInterval ms, the spoke at `phase`
// darkest, all in `colour`.
inline constexpr int spinnerInterval = 90;
inline constexpr int spinnerSpokes = 8;
void paintSpinner(QPainter &painter, const QRectF &box, int phase, const QColor &colour);

// Prominent controls (the download button, the chosen segment): filled with the accent while
// enabled; the disabled look stays the plain one.
QPalette accentPalette(const QPalette &inherited);
// The accent as the fill under a label in the highlighted-text colour, readable as small text.
QColor accentFill(const QPalette &palette = {});

} // namespace Theme
