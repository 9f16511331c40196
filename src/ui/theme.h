#pragma once

// The window's look in one place: text styles, colours, symbols and the section label. Sizes are
// device-independent pixels; colours derive from the palette so light and dark themes both read.

#include <QColor>
#include <QFont>
#include <QIcon>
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

// Text styles relative to the application font.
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

// Colours. Pass a palette to follow a widget's own; the default is the application's.
QColor accent(const QPalette &palette = {});
QColor text(const QPalette &palette = {});
QColor secondaryText(const QPalette &palette = {});
QColor tertiaryText(const QPalette &palette = {});
QColor quaternary(const QPalette &palette = {});
QColor green(const QPalette &palette = {});
QColor orange(const QPalette &palette = {});
QColor red(const QPalette &palette = {});
bool isDark(const QPalette &palette = {});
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

// Translucent fill of cards and pills (the "regular material").
QColor materialFill(const QPalette &palette = {});
QColor materialEdge();
// A rounded translucent panel with a hairline white edge.
void paintPanel(QPainter &painter, const QRectF &rect, qreal radius, const QPalette &palette = {});

} // namespace Theme
