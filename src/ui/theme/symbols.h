#pragma once

// The program's symbols as icons in one flat colour, drawn at whatever size and scale they are
// shown (the drawings are in symbolshapes).

#include "ui/theme/symbolshapes.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QLabel;

namespace Theme {

// Symbol names of the program ("folder", "checkmark.circle.fill", ...) in `colour` (default:
// the text colour). An unknown name gives a null icon.
QIcon icon(const QString &symbol, const QColor &colour = {});
QPixmap pixmap(const QString &symbol, int size, const QColor &colour = {}, qreal dpr = 1.0);

// Shows `symbol` on a label at `size` px and records the name in its "symbol" property.
void setSymbol(QLabel *label, const QString &symbol, int size, const QColor &colour = {});

} // namespace Theme
