#pragma once

// Control sizes and every rounded fill, focus ring and spinner the window paints. Sizes are
// device-independent pixels.

#include <QColor>
#include <QPalette>

class QPainter;
class QRectF;

namespace Theme {

// Control sizes: the controls of one row share one height; a symbol stands symbolGap before its
// label.
inline constexpr int controlHeight = 28;
inline constexpr int largeControlHeight = 34;
inline constexpr int symbolSize = 16;
inline constexpr int symbolGap = 6;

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

} // namespace Theme
