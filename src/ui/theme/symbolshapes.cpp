/*
 * Holds a table that pairs symbol names with drawing functions, and runs the one asked for.
 * drawSymbol finds the entry, scales the painter so that the box becomes a 24-unit square, and
 * passes the function a Marks, through which it lays down ink or clears it. The order of calls
 * within a drawing matters, because a cut-out removes what was painted before it and later ink
 * covers it again. The helpers at the top build paths and paint nothing themselves.
 */
#include "ui/theme/symbolshapes.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>
#include <initializer_list>
#include <numbers>

namespace Theme {

namespace {

// The pen of one drawing, in the 24-unit square; what is cleared shows what lies below.
class Marks {
public:
    Marks(QPainter &painter, const QColor &ink) : m_painter(painter), m_ink(ink) {}

    void fill(const QPainterPath &path) { draw(path, 0, false); }
    void stroke(const QPainterPath &path, qreal width) { draw(path, width, false); }
    void clearFill(const QPainterPath &path) { draw(path, 0, true); }
    void clearStroke(const QPainterPath &path, qreal width) { draw(path, width, true); }

private:
    // A width of 0 selects filling, anything above it stroking. Mode, pen and brush are set anew
    // on each call, so no call depends on the one before. In Clear mode the ink's colour has no
    // effect: covered pixels become transparent.
    void draw(const QPainterPath &path, qreal width, bool clear) {
        m_painter.setCompositionMode(clear ? QPainter::CompositionMode_Clear
                                           : QPainter::CompositionMode_SourceOver);
        if (width > 0) {
            QPen pen(m_ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            m_painter.setPen(pen);
            m_painter.setBrush(Qt::NoBrush);
        } else {
            m_painter.setPen(Qt::NoPen);
            m_painter.setBrush(m_ink);
        }
        m_painter.drawPath(path);
    }

    // A reference, so a Marks must not outlive its painter; drawSymbol makes one per drawing.
    QPainter &m_painter;
    QColor m_ink;
};

QPainterPath circle(qreal x, qreal y, qreal r) {
    QPainterPath path;
    path.addEllipse(QPointF(x, y), r, r);
    return path;
}

// Open polylines, each a list of points.
QPainterPath lines(std::initializer_list<std::initializer_list<QPointF>> parts) {
    QPainterPath path;
    for (const auto &part : parts) {
        bool first = true;
        for (const QPointF &point : part) {
            // True for the first point of a part only. It starts a new subpath there, so separate
            // polylines are not joined by a stray line.
            if (std::exchange(first, false))
                path.moveTo(point);
            else
                path.lineTo(point);
        }
    }
    return path;
}

// addPolygon leaves the outline open. Closing it gives the stroke a round join at the starting
// corner instead of two loose caps.
QPainterPath closed(const QPolygonF &polygon) {
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    return path;
}

const QPolygonF triangle{{12, 3.2}, {21.6, 20.2}, {2.4, 20.2}};

void arrowDownCircleFill(Marks &m) {
    m.fill(circle(12, 12, 10));
    m.clearStroke(lines({{{12, 6.8}, {12, 16.6}}, {{8, 12.6}, {12, 16.6}, {16, 12.6}}}), 2.2);
}

void clock(Marks &m) {
    m.stroke(circle(12, 12, 9), 1.8);
    m.stroke(lines({{{12, 7}, {12, 12}, {15.6, 14.2}}}), 1.8);
}

void checkmarkCircleFill(Marks &m) {
    m.fill(circle(12, 12, 10));
    m.clearStroke(lines({{{7.5, 12.4}, {10.6, 15.5}, {16.5, 9.2}}}), 2.2);
}

// The stroke over the fill rounds the corners and widens the shape by half its width, 1.2 units,
// so the base reaches 21.4. The mark is cut last, through both. Its round cap ends at 14.7 and the
// dot begins at 15.6, which leaves 0.9 between them.
void exclamationTriangleFill(Marks &m) {
    m.fill(closed(triangle));
    m.stroke(closed(triangle), 2.4);
    m.clearStroke(lines({{{12, 9.2}, {12, 13.6}}}), 2.2);
    m.clearFill(circle(12, 16.9, 1.3));
}

void exclamationTriangle(Marks &m) {
    m.stroke(closed(triangle), 1.8);
    m.stroke(lines({{{12, 9.2}, {12, 13.6}}}), 2);
    m.fill(circle(12, 16.9, 1.2));
}

void xmarkCircleFill(Marks &m) {
    m.fill(circle(12, 12, 10));
    m.clearStroke(lines({{{8.6, 8.6}, {15.4, 15.4}}, {{15.4, 8.6}, {8.6, 15.4}}}), 2.2);
}

// The ring's centre line crosses the diagonal near 14.97, and its outer edge near 15.67. A handle
// starting at 15.2 therefore begins within the ring's stroke and joins it without a gap.
void magnifyingGlass(Marks &m) {
    m.stroke(circle(10.3, 10.3, 6.6), 2);
    m.stroke(lines({{{15.2, 15.2}, {20.6, 20.6}}}), 2.6);
}

void link(Marks &m) {
    // Two rounded links of a chain, crossed at the middle.
    QPainterPath one;
    // Centred on the origin so that it turns about its own middle. The radius is half the height,
    // which makes the ends half circles.
    one.addRoundedRect(QRectF(-6.2, -3.4, 12.4, 6.8), 3.4, 3.4);
    for (const qreal along : {-3.6, 3.6}) {
        // A QTransform applies the last call first: the link is shifted along its length, then
        // turned, then moved to the centre of the square. The shifts put the links at -9.8 to 2.6
        // and -2.6 to 9.8, so they overlap by 5.2 units.
        QTransform at;
        at.translate(12, 12);
        at.rotate(-45);
        at.translate(along, 0);
        m.stroke(at.map(one), 2);
    }
}

// Each quadTo has its control point on the square corner it rounds, so moving a corner means
// changing both neighbouring end points as well.
void folder(Marks &m) {
    QPainterPath path;
    path.moveTo(3.2, 8);
    path.quadTo(3.2, 5, 6, 5);
    path.lineTo(9.4, 5);
    path.lineTo(11.6, 7.2);
    path.lineTo(18, 7.2);
    path.quadTo(20.8, 7.2, 20.8, 10);
    path.lineTo(20.8, 16.4);
    path.quadTo(20.8, 19.2, 18, 19.2);
    path.lineTo(6, 19.2);
    path.quadTo(3.2, 19.2, 3.2, 16.4);
    path.closeSubpath();
    m.stroke(path, 1.8);
    // Ends just inside the side strokes, which are centred on 3.2 and 20.8, so the round caps do
    // not stick out of the outline.
    m.stroke(lines({{{3.4, 10.2}, {20.6, 10.2}}}), 1.6);
}

void listBulletRectangle(Marks &m) {
    QPainterPath frame;
    frame.addRoundedRect(QRectF(2.8, 4.2, 18.4, 15.6), 3.2, 3.2);
    m.stroke(frame, 1.8);
    for (const qreal y : {8.6, 12.0, 15.4}) {
        m.fill(circle(7.4, y, 1.15));
        m.stroke(lines({{{10.2, y}, {17.2, y}}}), 1.6);
    }
}

// Rounded bars of a sound's shape, centred on `middle`; each pair is x and half its height.
QPainterPath waveform(qreal middle, std::initializer_list<QPointF> bars) {
    QPainterPath path;
    for (const QPointF &bar : bars) {
        // With a middle of 11, the bar {9, 8} runs from y 3 to y 19 at x 9. The pen's round caps
        // add half its width at both ends.
        path.moveTo(bar.x(), middle - bar.y());
        path.lineTo(bar.x(), middle + bar.y());
    }
    return path;
}

void waveformBadgeMagnifyingGlass(Marks &m) {
    m.stroke(waveform(11, {{2.6, 1.6}, {5.8, 4.8}, {9, 8}, {12.2, 4.2}, {15.4, 2}}), 1.9);
    // The glass sits on a gap of its own over the bars' end.
    m.clearFill(circle(16.8, 15.8, 5.6));
    m.stroke(circle(16.2, 15.2, 3.4), 1.8);
    m.stroke(lines({{{18.7, 17.7}, {21.4, 20.4}}}), 2.2);
}

void waveformCircleFill(Marks &m) {
    m.fill(circle(12, 12, 10));
    m.clearStroke(waveform(12, {{6.9, 1.4}, {9.6, 4.4}, {12.3, 2.6}, {15, 5.2}, {17.7, 1.8}}), 1.8);
}

// An arc of the circle round the centre, clockwise from `from` degrees (counted as Qt counts
// them) through `sweep`, ending in a filled arrowhead.
void arcWithHead(Marks &m, qreal from, qreal sweep) {
    const QPointF centre(12, 12);
    const qreal r = 7.6;
    const QRectF box(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
    QPainterPath arc;
    arc.arcMoveTo(box, from);
    // Qt counts positive angles anticlockwise, so a clockwise sweep is negative.
    arc.arcTo(box, from, -sweep);
    m.stroke(arc, 2);

    const qreal end = (from - sweep) * std::numbers::pi / 180;
    // The sine is negated because y grows downwards. From 200 through 150 the arc ends at 50
    // degrees, which puts this point near (16.9, 6.2).
    const QPointF tip = centre + QPointF(r * std::cos(end), -r * std::sin(end));
    const QPointF along(std::sin(end), std::cos(end)); // clockwise on screen
    const QPointF across(-along.y(), along.x());
    // The point lies 2.4 ahead of the arc's end and the base 0.9 behind it, so the head covers the
    // joint with the line.
    const QPolygonF head{tip + along * 2.4, tip + across * 2.7 - along * 0.9,
                         tip - across * 2.7 - along * 0.9};
    m.fill(closed(head));
    m.stroke(closed(head), 0.8);
}

// The second arc is the first turned by half a circle. They run from 200 to 50 and from 20 to -130
// degrees, leaving two gaps of 30 degrees for the heads.
void arrowTriangleTwoCirclepath(Marks &m) {
    arcWithHead(m, 200, 150);
    arcWithHead(m, 20, 150);
}

void checkmarkSealFill(Marks &m) {
    QPolygonF seal;
    // Points stand 15 degrees apart and alternate between two radii, which gives 12 teeth. The
    // stroke below softens them and adds 0.6 all round.
    for (int i = 0; i < 24; ++i) {
        const qreal angle = i * std::numbers::pi / 12;
        const qreal r = i % 2 ? 8.7 : 10.4;
        seal << QPointF(12 + r * std::cos(angle), 12 + r * std::sin(angle));
    }
    m.fill(closed(seal));
    m.stroke(closed(seal), 1.2);
    m.clearStroke(lines({{{7.8, 12.3}, {10.7, 15.2}, {16.2, 9.4}}}), 2.1);
}

void infoCircleFill(Marks &m) {
    m.fill(circle(12, 12, 10));
    // The dot ends at 8.85 and the stem's round cap begins at 9.65, so the two cuts stay apart.
    m.clearFill(circle(12, 7.4, 1.45));
    m.clearStroke(lines({{{12, 10.8}, {12, 16.8}}}), 2.3);
}

void arrowDownToLineCompact(Marks &m) {
    m.stroke(lines({{{12, 4.2}, {12, 14.6}},
                    {{7.4, 10.2}, {12, 14.8}, {16.6, 10.2}},
                    {{6.4, 19.4}, {17.6, 19.4}}}),
             2.2);
}

struct SymbolEntry {
    const char *name;
    void (*draw)(Marks &);
};

// A new symbol needs a drawing function and a row here; lookup, isSymbol and allSymbols all read
// this table. allSymbols returns the names in this order.
constexpr SymbolEntry symbols[] = {
    {"arrow.down.circle.fill", arrowDownCircleFill},
    {"clock", clock},
    {"checkmark.circle.fill", checkmarkCircleFill},
    {"exclamationmark.triangle.fill", exclamationTriangleFill},
    {"xmark.circle.fill", xmarkCircleFill},
    {"magnifyingglass", magnifyingGlass},
    {"link", link},
    {"folder", folder},
    {"list.bullet.rectangle", listBulletRectangle},
    {"waveform.badge.magnifyingglass", waveformBadgeMagnifyingGlass},
    {"waveform.circle.fill", waveformCircleFill},
    {"arrow.triangle.2.circlepath", arrowTriangleTwoCirclepath},
    {"checkmark.seal.fill", checkmarkSealFill},
    {"info.circle.fill", infoCircleFill},
    {"exclamationmark.triangle", exclamationTriangle},
    {"arrow.down.to.line.compact", arrowDownToLineCompact},
};

// The comparison is exact, including case. The pointer returned leads into the static table, so it
// stays valid; null means no such symbol.
const SymbolEntry *entryFor(QStringView symbol) {
    for (const SymbolEntry &entry : symbols) {
        if (symbol == QLatin1StringView(entry.name))
            return &entry;
    }
    return nullptr;
}

} // namespace

bool drawSymbol(QPainter &painter, QStringView symbol, const QRectF &box, const QColor &ink) {
    const SymbolEntry *entry = entryFor(symbol);
    if (!entry)
        return false;
    // Taken after the lookup, so an unknown name leaves the painter untouched. The matching
    // restore also undoes the pen, brush and composition mode set by Marks.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    // Pen widths scale with the shapes: in a box of 48 the factor is 2, and a line of 1.8 units
    // becomes 3.6 wide.
    painter.scale(box.width() / 24, box.height() / 24);
    Marks marks(painter, ink);
    entry->draw(marks);
    painter.restore();
    return true;
}

bool isSymbol(QStringView symbol) {
    return entryFor(symbol) != nullptr;
}

QStringList allSymbols() {
    QStringList list;
    for (const SymbolEntry &entry : symbols)
        list.append(QLatin1StringView(entry.name));
    return list;
}

} // namespace Theme
