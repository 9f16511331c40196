#pragma once

// The window's background: a diagonal wash from the window colour at the top left corner to the
// accent at 4.5 % over it at the bottom right.

#include <QColor>
#include <QImage>

class QPainter;
class QPalette;
class QRect;
class QSize;

namespace Backdrop {

// The wash's two ends for a palette.
QColor startColour(const QPalette &palette);
QColor endColour(const QPalette &palette);

// The part `area` (logical pixels) of the wash over a window of `window` logical pixels, as an
// image of `devicePixelRatio` covering `area` rounded out to whole device pixels. Each channel
// is the nearest level to the linear blend at a pixel's centre, as a gradient brush paints it.
QImage image(const QSize &window, const QRect &area, qreal devicePixelRatio, const QColor &start,
             const QColor &end);

// Paints `area` of the wash over a window of `window`, in the palette's colours.
void paint(QPainter &painter, const QRect &area, const QSize &window, const QPalette &palette);

} // namespace Backdrop
