/*
 * Draws a slim handle and handles the mouse by that same geometry: handleRect() turns range, page
 * and value into a rectangle, and the mouse handlers work back from it. A press on the handle
 * records where it was held, moves turn the pointer into a slider position, and the release ends
 * the drag.
 */
#include "ui/controls/boxscrollbar.h"

#include "ui/theme/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>

namespace {
constexpr int barWidth = 10;
constexpr qreal handleWidth = 6;
} // namespace

BoxScrollBar::BoxScrollBar(qreal cornerRadius, QWidget *parent)
    : QScrollBar(Qt::Vertical, parent), m_cornerRadius(cornerRadius) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(false);
}

QSize BoxScrollBar::sizeHint() const {
    return {barWidth, QScrollBar::sizeHint().height()};
}

QRectF BoxScrollBar::handleRect() const {
    // The style's slider rectangle, so dragging follows what is drawn; its track ends a corner's
    // radius from either end of the box.
    const qreal margin = m_cornerRadius;
    const qreal track = height() - 2 * margin;
    // A null rectangle means there is nothing to scroll; nothing is painted then and presses are
    // ignored.
    if (track <= 0 || maximum() <= minimum())
        return {};
    const qreal total = maximum() - minimum() + pageStep();
    // With height 236, radius 18, range 0 to 300 and page 100, the track is 200 and the handle 200
    // * 100 / 400 = 50. At value 150 its offset is 150 * 150 / 300 = 75, so it starts at 93. The
    // minimum of 24 keeps it large enough to grab.
    const qreal length = qMax<qreal>(24, track * pageStep() / total);
    const qreal offset = (track - length) * (value() - minimum()) / (maximum() - minimum());
    return {(width() - handleWidth) / 2, margin + offset, handleWidth, length};
}

void BoxScrollBar::paintEvent(QPaintEvent *) {
    const QRectF handle = handleRect();
    if (handle.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(QPalette::Text);
    const bool active = isSliderDown() || underMouse();
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::withAlpha(ink, active ? 0.55 : 0.35));
    p.drawRoundedRect(handle, handleWidth / 2, handleWidth / 2);
}

void BoxScrollBar::mousePressEvent(QMouseEvent *event) {
    const QRectF handle = handleRect();
    if (event->button() != Qt::LeftButton || handle.isEmpty()) {
        event->ignore();
        return;
    }
    const qreal y = event->position().y();
    // Only the height is compared, so the full width of the bar grabs the handle.
    if (handle.contains(QPointF(handle.center().x(), y))) {
        m_grab = y - handle.top();
        setSliderDown(true);
    } else {
        triggerAction(y < handle.top() ? SliderPageStepSub : SliderPageStepAdd);
    }
    event->accept();
}

void BoxScrollBar::mouseMoveEvent(QMouseEvent *event) {
    if (m_grab < 0)
        return;
    const QRectF handle = handleRect();
    const qreal track = height() - 2 * m_cornerRadius - handle.height();
    if (track <= 0)
        return;
    // The inverse of handleRect(): in the same example, held 10 px down with the pointer at 103,
    // `at` is 75 of 150, which gives value 150 again.
    const qreal at = event->position().y() - m_grab - m_cornerRadius;
    setSliderPosition(minimum() +
                      qRound(qBound<qreal>(0, at / track, 1) * (maximum() - minimum())));
}

void BoxScrollBar::mouseReleaseEvent(QMouseEvent *event) {
    if (m_grab >= 0) {
        m_grab = -1;
        setSliderDown(false);
    }
    event->accept();
}
