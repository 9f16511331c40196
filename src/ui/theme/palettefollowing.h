#pragma once

// Colours kept in step with the palette a widget inherits, as the desktop switches between
// light and dark.

#include <QColor>
#include <QPalette>
#include <QString>
#include <functional>

class QLabel;
class QWidget;

namespace Theme {

// Sets a label's text colour without a style sheet.
void setTextColour(QWidget *widget, const QColor &colour);
// Calls `apply` now and again whenever the palette `widget` inherits changes (the desktop
// switching between light and dark). `apply` gets that inherited palette, not the widget's own,
// so colours derived from it do not compound.
void followPalette(QWidget *widget, std::function<void(const QPalette &inherited)> apply);
// A text colour derived from the inherited palette, kept through palette changes.
void setTextTone(QWidget *widget, QColor (*tone)(const QPalette &));

// A short caption above a control: caption font, semibold, secondary colour.
QLabel *sectionLabel(const QString &text, QWidget *parent = nullptr);

} // namespace Theme
