/*
 * Paints a small capsule holding a coloured dot and a tool's name, sized to fit that name. Each
 * setter ignores an unchanged value, stores a new one and calls refresh, which renews the tooltip
 * and the accessible texts and asks for a repaint. Painting reads the same fields, so the dot and
 * the tooltip agree.
 */
#include "ui/header/toolpill.h"

#include "ui/theme/theme.h"

#include <QPainter>

namespace {
constexpr int pillHInset = 10;
constexpr int pillVInset = 7;
constexpr int dotSize = 8;
constexpr int pillGap = 6;

QFont pillFont() {
    return Theme::withWeight(Theme::captionFont(), QFont::Medium);
}
} // namespace

ToolPill::ToolPill(const QString &name, bool available, QWidget *parent)
    : QWidget(parent), m_name(name), m_available(available) {
    setFont(pillFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refresh();
}

void ToolPill::setName(const QString &name) {
    if (name == m_name)
        return;
    m_name = name;
    refresh();
    // Only the name feeds sizeHint, so the layout is told here and not in the other setters.
    updateGeometry();
}

void ToolPill::setAvailable(bool available) {
    if (available == m_available)
        return;
    m_available = available;
    refresh();
}

void ToolPill::setWarning(const QString &warning) {
    if (warning == m_warning)
        return;
    m_warning = warning;
    refresh();
}

QColor ToolPill::dotColour() const {
    return m_available && m_warning.isEmpty() ? Theme::green(palette()) : Theme::orange(palette());
}

void ToolPill::refresh() {
    // A warning outranks availability: a tool that is present but has a warning shows the
    // warning's text.
    const QString tip = !m_warning.isEmpty() ? m_warning
                        : m_available        ? QStringLiteral("Disponible")
                                             : QStringLiteral("No encontrado");
    setToolTip(tip);
    setAccessibleName(m_name);
    setAccessibleDescription(tip);
    update();
}

// A name 50 px wide gives 10 + 8 + 6 + 50 + 10 = 84 px; paintEvent places the dot and the text
// with the same constants.
QSize ToolPill::sizeHint() const {
    const QFontMetrics fm = fontMetrics();
    return {pillHInset + dotSize + pillGap + fm.horizontalAdvance(m_name) + pillHInset,
            pillVInset + qMax(dotSize, fm.height()) + pillVInset};
}

void ToolPill::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    Theme::paintPanel(p, r, r.height() / 2, palette());
    const qreal cy = r.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(dotColour());
    p.drawEllipse(QRectF(pillHInset, cy - dotSize / 2.0, dotSize, dotSize));
    p.setPen(Theme::text(palette()));
    const QRectF textRect(pillHInset + dotSize + pillGap, 0, r.width(), r.height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, m_name);
}
