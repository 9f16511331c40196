#pragma once

// The program's symbols as drawings of its own: strokes and fills on a 24-unit square, some of
// them cut out of a filled shape. Drawn from code, they need no icon theme, no SVG engine and
// no file read, and they look the same on every desktop.

#include <QColor>
#include <QRectF>
#include <QStringList>
#include <QStringView>

class QPainter;

namespace Theme {

// Draws `symbol` in `ink` filling `box` (a square). The painter must draw on a surface of its
// own: the cut-out parts are cleared to transparent. False for a name that is not a symbol.
bool drawSymbol(QPainter &painter, QStringView symbol, const QRectF &box, const QColor &ink);
bool isSymbol(QStringView symbol);
// Every symbol of the table, for checks that each one shows.
QStringList allSymbols();

} // namespace Theme
