#pragma once

// Rounded rectangles filled and stroked piece by piece. Qt 6.4 hands every fill of more than
// about 95 spans (a translucent rectangle 96 rows tall, an antialiased one 32) to a pool of
// threads, started for the first frame and woken for each large fill, at a cost well above the
// fill's own. Each piece here stays under that size, so it is painted on the calling thread. The
// pieces meet on whole device pixels and cover the shape once, so a translucent brush composes
// as it does over the whole shape.
//
// The painter should antialias. At a fractional scale, or under a transform other than a whole-
// pixel translation, the pieces could not meet on whole pixels: the shape is painted whole.

#include <QtGlobal>

class QBrush;
class QColor;
class QPainter;
class QRectF;

namespace RoundedShape {

void fill(QPainter &painter, const QRectF &rect, qreal radius, const QBrush &brush);
// A line `width` wide centred on the outline.
void stroke(QPainter &painter, const QRectF &rect, qreal radius, const QColor &colour, qreal width);

} // namespace RoundedShape
