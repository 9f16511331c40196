/*
 * Paints a diagonal wash between two colours with Backdrop::image and holds it against the same
 * wash painted by a Qt gradient brush. The brush paints the whole window and is read at an offset,
 * while Backdrop is asked only for the area, so a wrong origin or scale shows as differing pixels.
 * Further tests take the two colours from a palette and pass empty sizes.
 */
#include "ui/theme/backdrop.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <QTest>

// The wash painted run by run against the same wash painted with Qt's gradient brush.
class BackdropTest : public QObject {
    Q_OBJECT
private slots:
    void matchesTheGradientBrush_data();
    void matchesTheGradientBrush();
    void endsFollowThePalette();
    void degenerateWindowIsFlat();
};

namespace {

// The wash of a whole window painted with a gradient brush, at `dpr`.
QImage brushWash(const QSize &window, qreal dpr, const QColor &start, const QColor &end) {
    QImage image(window * dpr, QImage::Format_RGB32);
    // Set before the painter opens, so that the gradient and the fill below are given in logical
    // units while the image holds device pixels: 120 by 2000 at 1.25 is 150 by 2500.
    image.setDevicePixelRatio(dpr);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, window.width(), window.height());
    gradient.setColorAt(0, start);
    gradient.setColorAt(1, end);
    p.fillRect(QRect(QPoint(0, 0), window), gradient);
    return image;
}

// The largest single difference, not the sum, and alpha is left out: 0xefefef against 0xe4eaf5
// differs by 11, 5 and 6 and gives 11.
int channelDistance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

} // namespace

void BackdropTest::matchesTheGradientBrush_data() {
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<QColor>("start");
    QTest::addColumn<QColor>("end");
    const QColor light(0xef, 0xef, 0xef);
    const QColor lightEnd(0xe4, 0xea, 0xf5);
    const QColor dark(0x32, 0x32, 0x32);
    const QColor darkEnd(0x30, 0x3c, 0x4e);
    QTest::newRow("whole window") << QSize(900, 760) << QRect(0, 0, 900, 760) << 1.0 << light
                                  << lightEnd;
    QTest::newRow("dark") << QSize(900, 760) << QRect(0, 0, 900, 760) << 1.0 << dark << darkEnd;
    // An area away from the origin must carry on the window's wash, not begin one of its own.
    QTest::newRow("a strip on the right")
        << QSize(1400, 800) << QRect(1300, 0, 100, 800) << 1.0 << light << lightEnd;
    QTest::newRow("a block inside")
        << QSize(900, 760) << QRect(217, 333, 181, 97) << 1.0 << dark << darkEnd;
    QTest::newRow("twice the scale")
        << QSize(900, 760) << QRect(0, 0, 900, 760) << 2.0 << light << lightEnd;
    // The area falls on half pixels here: x runs from 151.5 to 526.5 and y from 55.5 to 657, which
    // widens to 376 by 602 device pixels at 151,55.
    QTest::newRow("one and a half, a block")
        << QSize(760, 650) << QRect(101, 37, 250, 401) << 1.5 << light << lightEnd;
    QTest::newRow("tall and narrow")
        << QSize(120, 2000) << QRect(0, 0, 120, 2000) << 1.25 << dark << darkEnd;
    // 255 levels along a diagonal of 800 pixels make bands only about three pixels wide.
    QTest::newRow("ends far apart") << QSize(640, 480) << QRect(0, 0, 640, 480) << 1.0
                                    << QColor(Qt::black) << QColor(Qt::white);
    QTest::newRow("one colour") << QSize(300, 200) << QRect(0, 0, 300, 200) << 1.0 << light
                                << light;
}

void BackdropTest::matchesTheGradientBrush() {
    QFETCH(QSize, window);
    QFETCH(QRect, area);
    QFETCH(qreal, dpr);
    QFETCH(QColor, start);
    QFETCH(QColor, end);

    const QImage wash = Backdrop::image(window, area, dpr, start, end);
    const QImage brush = brushWash(window, dpr, start, end);
    const QRect device =
        QRectF(area.x() * dpr, area.y() * dpr, area.width() * dpr, area.height() * dpr)
            .toAlignedRect();
    // Comes before the loops, since they use the wash's size to index the brush image.
    QCOMPARE(wash.size(), device.size());
    QCOMPARE(wash.devicePixelRatio(), dpr);
    // Qt blends through a table of 1024 steps and rounds its own way, so a band edge may fall a
    // pixel aside: one level apart at most.
    for (int y = 0; y < wash.height(); ++y) {
        for (int x = 0; x < wash.width(); ++x) {
            const QRgb ours = wash.pixel(x, y);
            const QRgb theirs = brush.pixel(device.topLeft() + QPoint(x, y));
            if (channelDistance(ours, theirs) > 1) {
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2: %3 against %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(QColor(ours).name(), QColor(theirs).name())));
            }
        }
    }
}

void BackdropTest::endsFollowThePalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x32, 0x32, 0x32));
    const QColor start = Backdrop::startColour(palette);
    const QColor end = Backdrop::endColour(palette);
    QCOMPARE(start, QColor(0x32, 0x32, 0x32));
    // Without this a flat wash would pass the closeness check below.
    QVERIFY(start.rgb() != end.rgb());
    // A wash, not a colour of its own: every channel within a few levels of the window.
    QVERIFY(channelDistance(start.rgb(), end.rgb()) <= 12);

    const QImage wash = Backdrop::image({400, 300}, {0, 0, 400, 300}, 1.0, start, end);
    QCOMPARE(wash.pixel(0, 0), start.rgb());
    // The centre of the last pixel lies 0.9986 of the way along; with ends at most 12 levels apart
    // that is under 0.02 of a level short, so it rounds to the end colour.
    QCOMPARE(wash.pixel(399, 299), end.rgb());
}

void BackdropTest::degenerateWindowIsFlat() {
    const QColor start(0xef, 0xef, 0xef);
    // An empty window has no diagonal to place a colour on, so the area is filled with the start
    // colour; blue would show at once if the end colour leaked in.
    const QImage wash = Backdrop::image({0, 0}, {0, 0, 10, 10}, 1.0, start, Qt::blue);
    QCOMPARE(wash.size(), QSize(10, 10));
    QCOMPARE(wash.pixel(9, 9), start.rgb());
    // An empty area, unlike an empty window, yields a null image.
    QVERIFY(Backdrop::image({100, 100}, {}, 1.0, start, Qt::blue).isNull());
}

QTEST_MAIN(BackdropTest)
#include "tst_backdrop.moc"
