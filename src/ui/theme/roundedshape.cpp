#include "ui/theme/roundedshape.h"

#include <QBrush>
#include <QColor>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRectF>
#include <algorithm>
#include <cmath>
#include <optional>

namespace RoundedShape {

namespace {

// Spans one fill may hold and stay on the calling thread, with a margin.
constexpr int spanBudget = 90;

// The scale when the pieces can meet on whole device pixels, else nothing.
std::optional<int> wholeScale(const QPainter &painter) {
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QTransform &world = painter.worldTransform();
    const auto whole = [](qreal v) { return std::abs(v - std::round(v)) < 1e-6; };
    if (dpr < 1 || !whole(dpr) || world.type() > QTransform::TxTranslate || !whole(world.dx()) ||
        !whole(world.dy()))
        return std::nullopt;
    return int(std::round(dpr));
}

// A rectangle as bands of whole rows, each under the budget (three spans a row: two
// antialiased edges and the run between them).
void fillRect(QPainter &painter, const QRectF &rect, const QBrush &brush, int scale) {
    const qreal rows = std::max(1, spanBudget / 3 / scale);
    for (qreal y = rect.top(); y < rect.bottom(); y = std::floor(y) + rows) {
        const qreal end = std::min(rect.bottom(), std::floor(y) + rows);
        painter.fillRect(QRectF(rect.left(), y, rect.width(), end - y), brush);
    }
}

// A small shape (a corner, a cap, or a stroke of one): whole, or in bands of whole rows when
// it could exceed the budget. A row of a stroke crosses two edges of two or three spans each,
// with the run between; where an outline runs flat, each of its two edges may take one span per
// device pixel across the shape.
void fillPath(QPainter &painter, const QPainterPath &path, const QBrush &brush, int scale) {
    const QRectF box = path.boundingRect();
    const int across = int(std::ceil(box.width() * scale)) + 2;
    const int rows = int(std::ceil(box.height() * scale)) + 1;
    const int bandRows = std::max(1, (spanBudget - 2 * across) / 7);
    if (bandRows >= rows) {
        painter.fillPath(path, brush);
        return;
    }
    const qreal step = std::max(1, bandRows / scale);
    for (qreal y = std::floor(box.top()); y < box.bottom(); y += step) {
        painter.save();
        painter.setClipRect(QRectF(box.left() - 1, y, box.width() + 2, step), Qt::IntersectClip);
        painter.fillPath(path, brush);
        painter.restore();
    }
}

// The outline of `rect` cut on whole pixels into straight runs and the curved pieces between
// them: `left` and `right` bound the straight top and bottom edges, `top` and `bottom` the
// straight side edges, when the shape has them.
struct Cuts {
    qreal radius;
    qreal left, right;
    std::optional<qreal> top, bottom;
};

std::optional<Cuts> cutsFor(const QRectF &rect, qreal radius) {
    Cuts c;
    c.radius = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    c.left = std::ceil(rect.left() + c.radius);
    c.right = std::floor(rect.right() - c.radius);
    if (c.left >= c.right)
        return std::nullopt;
    const qreal top = std::ceil(rect.top() + c.radius);
    const qreal bottom = std::floor(rect.bottom() - c.radius);
    if (top < bottom) {
        c.top = top;
        c.bottom = bottom;
    }
    return c;
}

// A curved piece of the outline, from one cut to the next, and where those cuts cross inside
// the shape.
struct Curve {
    QPainterPath line;
    QPointF inside;
};

// The outline's curved pieces, clockwise: with side edges, the four corners; without, the left
// and the right cap.
QList<Curve> curves(const QRectF &r, const Cuts &c) {
    const qreal d = 2 * c.radius;
    const QRectF topLeft(r.left(), r.top(), d, d);
    const QRectF topRight(r.right() - d, r.top(), d, d);
    const QRectF bottomRight(r.right() - d, r.bottom() - d, d, d);
    const QRectF bottomLeft(r.left(), r.bottom() - d, d, d);
    const auto line = [&](QPointF from, QPointF to) {
        QPainterPath path(from);
        path.lineTo(to);
        return path;
    };
    if (c.top) {
        QPainterPath tl = line({r.left(), *c.top}, {r.left(), r.top() + c.radius});
        tl.arcTo(topLeft, 180, -90);
        tl.lineTo(c.left, r.top());
        QPainterPath tr = line({c.right, r.top()}, {r.right() - c.radius, r.top()});
        tr.arcTo(topRight, 90, -90);
        tr.lineTo(r.right(), *c.top);
        QPainterPath br = line({r.right(), *c.bottom}, {r.right(), r.bottom() - c.radius});
        br.arcTo(bottomRight, 0, -90);
        br.lineTo(c.right, r.bottom());
        QPainterPath bl = line({c.left, r.bottom()}, {r.left() + c.radius, r.bottom()});
        bl.arcTo(bottomLeft, 270, -90);
        bl.lineTo(r.left(), *c.bottom);
        return {{tl, {c.left, *c.top}},
                {tr, {c.right, *c.top}},
                {br, {c.right, *c.bottom}},
                {bl, {c.left, *c.bottom}}};
    } else {
        QPainterPath leftCap = line({c.left, r.bottom()}, {r.left() + c.radius, r.bottom()});
        leftCap.arcTo(bottomLeft, 270, -90);
        leftCap.lineTo(r.left(), r.top() + c.radius);
        leftCap.arcTo(topLeft, 180, -90);
        leftCap.lineTo(c.left, r.top());
        QPainterPath rightCap = line({c.right, r.top()}, {r.right() - c.radius, r.top()});
        rightCap.arcTo(topRight, 90, -90);
        rightCap.lineTo(r.right(), r.bottom() - c.radius);
        rightCap.arcTo(bottomRight, 0, -90);
        rightCap.lineTo(c.right, r.bottom());
        // A cap's two cuts are one line: it closes on itself.
        return {{leftCap, {c.left, r.bottom()}}, {rightCap, {c.right, r.top()}}};
    }
}

} // namespace

void fill(QPainter &painter, const QRectF &rect, qreal radius, const QBrush &brush) {
    const std::optional<int> scale = wholeScale(painter);
    const std::optional<Cuts> cuts = scale ? cutsFor(rect, radius) : std::nullopt;
    if (!cuts) {
        QPainterPath path;
        path.addRoundedRect(rect, radius, radius);
        if (scale)
            fillPath(painter, path, brush, *scale);
        else
            painter.fillPath(path, brush);
        return;
    }
    const Cuts &c = *cuts;
    const qreal top = c.top.value_or(rect.bottom());
    const qreal bottom = c.bottom.value_or(rect.bottom());
    fillRect(painter, QRectF(c.left, rect.top(), c.right - c.left, top - rect.top()), brush,
             *scale);
    if (c.top)
        fillRect(painter, QRectF(rect.left(), top, rect.width(), bottom - top), brush, *scale);
    if (c.bottom)
        fillRect(painter, QRectF(c.left, bottom, c.right - c.left, rect.bottom() - bottom), brush,
                 *scale);
    for (const Curve &curve : curves(rect, c)) {
        QPainterPath piece = curve.line;
        piece.lineTo(curve.inside);
        piece.closeSubpath();
        fillPath(painter, piece, brush, *scale);
    }
}

void stroke(QPainter &painter, const QRectF &rect, qreal radius, const QColor &colour,
            qreal width) {
    const QBrush brush(colour);
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    const std::optional<int> scale = wholeScale(painter);
    const std::optional<Cuts> cuts = scale ? cutsFor(rect, radius) : std::nullopt;
    if (!cuts) {
        QPainterPath path;
        path.addRoundedRect(rect, radius, radius);
        if (scale) {
            fillPath(painter, stroker.createStroke(path), brush, *scale);
        } else {
            painter.save();
            painter.setPen(QPen(colour, width));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path);
            painter.restore();
        }
        return;
    }
    const Cuts &c = *cuts;
    const qreal half = width / 2;
    fillRect(painter, QRectF(c.left, rect.top() - half, c.right - c.left, width), brush, *scale);
    fillRect(painter, QRectF(c.left, rect.bottom() - half, c.right - c.left, width), brush, *scale);
    if (c.top) {
        const QRectF side(0, *c.top, width, *c.bottom - *c.top);
        fillRect(painter, side.translated(rect.left() - half, 0), brush, *scale);
        fillRect(painter, side.translated(rect.right() - half, 0), brush, *scale);
    }
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    for (const Curve &curve : curves(rect, c))
        fillPath(painter, stroker.createStroke(curve.line), brush, *scale);
}

} // namespace RoundedShape
