/*
 * Caches heightForWidth() for up to eight widths and drops the results when the text, font or
 * style changes.
 */
#include "ui/controls/wrappedlabel.h"

#include <QEvent>

WrappedLabel::WrappedLabel(QWidget *parent) : QLabel(parent) {
    setWordWrap(true);
}

int WrappedLabel::heightForWidth(int width) const {
    // The text is compared here because QLabel sends no change event for setText().
    if (text() != m_text || font() != m_font) {
        m_heights.clear();
        m_text = text();
        m_font = font();
    }
    for (const Height &known : std::as_const(m_heights)) {
        if (known.width == width)
            return known.height;
    }
    const int height = QLabel::heightForWidth(width);
    // A ninth width pushes out the one measured first.
    if (m_heights.size() >= 8)
        m_heights.removeFirst();
    m_heights.append({width, height});
    return height;
}

void WrappedLabel::changeEvent(QEvent *event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_heights.clear();
    QLabel::changeEvent(event);
}
