#pragma once

// The program's symbols, drawn from the desktop's icon theme in one flat colour.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QLabel;

namespace Theme {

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
// Reads the icon theme's index now, as the first symbol looked up would: it needs no font, so
// it can be done while the fonts load.
void readIconTheme();
// Shows `symbol` on a label at `size` px and records the name in its "symbol" property.
void setSymbol(QLabel *label, const QString &symbol, int size, const QColor &colour = {});

} // namespace Theme
