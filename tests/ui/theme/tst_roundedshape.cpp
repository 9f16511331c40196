#include "ui/theme/roundedshape.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QTest>

// Rounded shapes painted piece by piece against the same shapes painted whole, and the reason
// for the pieces: no painting thread started.
class RoundedShapeTest : public QObject {
    Q_OBJECT
private slots:
    void startsNoPaintingThread_data();
    void startsNoPaintingThread();
    void matchesTheWholeShape_data();
    void matchesTheWholeShape();
};

namespace {

int threadCount() {
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

const QColor ground(0xef, 0xef, 0xef);
const QColor fillColour(255, 255, 255, 170);
const QColor edgeColour(0, 0, 0, 26);

QImage canvas(qreal dpr) {
    QImage image(QSize(420, 360) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(ground);
    return image;
}

void paintPieces(QImage &image, const QPointF &offset, const QRectF &rect, qreal radius,
                 qreal edge) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(offset);
    RoundedShape::fill(p, rect, radius, fillColour);
    if (edge > 0)
        RoundedShape::stroke(p, rect, radius, edgeColour, edge);
}

void paintWhole(QImage &image, const QPointF &offset, const QRectF &rect, qreal radius,
                qreal edge) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(offset);
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    p.fillPath(path, fillColour);
    if (edge > 0) {
        QPainterPathStroker stroker;
        stroker.setWidth(edge);
        p.fillPath(stroker.createStroke(path), edgeColour);
    }
}

} // namespace

void RoundedShapeTest::startsNoPaintingThread_data() {
    QTest::addColumn<qreal>("dpr");
    QTest::newRow("1x") << 1.0;
    QTest::newRow("2x") << 2.0;
}

// First of the suite: Qt's painting threads, once started, stay for half a minute.
void RoundedShapeTest::startsNoPaintingThread() {
    QFETCH(qreal, dpr);
    QImage image = canvas(dpr);
    const int before = threadCount();
    // A card, a field, a pill and a focus ring, as large as the window draws them.
    paintPieces(image, {}, QRectF(10.5, 10.5, 400, 300), 12, 1.0);
    paintPieces(image, {}, QRectF(20.5, 40.5, 300, 140), 8, 1.0);
    paintPieces(image, {}, QRectF(30.5, 200.5, 160, 27), 13.5, 1.0);
    paintPieces(image, {}, QRectF(21, 41, 298, 138), 8, 2.0);
    QCOMPARE(threadCount(), before);
}

void RoundedShapeTest::matchesTheWholeShape_data() {
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<qreal>("radius");
    QTest::addColumn<qreal>("edge");
    QTest::newRow("card") << 1.0 << QPointF() << QRectF(10.5, 10.5, 399, 299) << 12.0 << 1.0;
    QTest::newRow("card at 2x") << 2.0 << QPointF() << QRectF(10.5, 10.5, 399, 299) << 12.0 << 1.0;
    QTest::newRow("moved by a widget's place")
        << 1.0 << QPointF(17, 33) << QRectF(0.5, 0.5, 300, 200) << 10.0 << 1.0;
    QTest::newRow("pill") << 1.0 << QPointF() << QRectF(20.5, 20.5, 161, 25) << 12.5 << 1.0;
    QTest::newRow("pill at 2x") << 2.0 << QPointF() << QRectF(20.5, 20.5, 161, 25) << 12.5 << 1.0;
    QTest::newRow("no edge, whole pixels")
        << 1.0 << QPointF() << QRectF(40, 40, 200, 120) << 6.0 << 0.0;
    QTest::newRow("focus ring") << 2.0 << QPointF() << QRectF(21, 41, 298, 138) << 8.0 << 2.0;
    QTest::newRow("square corners")
        << 1.0 << QPointF() << QRectF(10.5, 10.5, 100, 100) << 0.0 << 1.0;
    QTest::newRow("tall and narrow")
        << 1.0 << QPointF() << QRectF(10.5, 10.5, 20, 300) << 10.0 << 1.0;
    QTest::newRow("one and a half: painted whole")
        << 1.5 << QPointF() << QRectF(10.5, 10.5, 250, 200) << 12.0 << 1.0;
}

void RoundedShapeTest::matchesTheWholeShape() {
    QFETCH(qreal, dpr);
    QFETCH(QPointF, offset);
    QFETCH(QRectF, rect);
    QFETCH(qreal, radius);
    QFETCH(qreal, edge);
    QImage pieces = canvas(dpr);
    QImage whole = canvas(dpr);
    paintPieces(pieces, offset, rect, radius, edge);
    paintWhole(whole, offset, rect, radius, edge);
    // Straight runs are the same pixels; along the curves the two rasterize the same arcs, but
    // split, so their coverage may round a level or two apart. A seam or a gap between pieces
    // would show as a line far from the whole shape's colour.
    int worst = 0;
    QPoint where;
    for (int y = 0; y < whole.height(); ++y) {
        for (int x = 0; x < whole.width(); ++x) {
            const QRgb a = pieces.pixel(x, y);
            const QRgb b = whole.pixel(x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b))});
            if (d > worst) {
                worst = d;
                where = {x, y};
            }
        }
    }
    QVERIFY2(
        worst <= 3,
        qPrintable(
            QStringLiteral("%1 levels apart at %2,%3").arg(worst).arg(where.x()).arg(where.y())));
}

QTEST_MAIN(RoundedShapeTest)
#include "tst_roundedshape.moc"
