/*
 * Renders the theme's symbols and fonts and judges them by the pixels that come out. The symbol
 * tests walk Theme::allSymbols(), so a name added to that list is tested without a change here:
 * each must draw something sensible, and no two may draw the same. The font test sets a weight
 * through Theme::withWeight and directly on the font, then compares the matched face and a
 * rendered word.
 */
#include "ui/theme/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <utility>

namespace {

// How many pixels of `image` are painted at all.
int paintedPixels(const QImage &image) {
    // Counts pixels with any alpha above zero, so a faint antialiased edge weighs as much as a
    // solid pixel.
    int painted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            painted += qAlpha(image.pixel(x, y)) > 0;
    }
    return painted;
}

} // namespace

class ThemeTest : public QObject {
    Q_OBJECT
private slots:
    void everySymbolShows_data();
    void everySymbolShows();
    void symbolsAreDistinct();
    void unknownSymbolIsNull();
    void weightDrawsTheSameFace_data();
    void weightDrawsTheSameFace();
};

void ThemeTest::everySymbolShows_data() {
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<int>("size");
    QTest::addColumn<qreal>("dpr");
    const QStringList symbols = Theme::allSymbols();
    // One known name guards against an empty list, for which the loop below would add no rows.
    QVERIFY(symbols.contains(QStringLiteral("arrow.down.circle.fill")));
    for (const QString &symbol : symbols) {
        // Gives pixmaps of 16, 24 and 56 device pixels a side; the middle one covers a fractional
        // scale.
        for (const auto &[size, dpr] : {std::pair{16, 1.0}, {16, 1.5}, {28, 2.0}})
            QTest::addRow("%s %d@%g", qPrintable(symbol), size, dpr) << symbol << size << dpr;
    }
}

// Each symbol is a drawing at every size and scale: pixels of its colour inside its box, yet
// not a filled square; dimmed when disabled.
void ThemeTest::everySymbolShows() {
    QFETCH(QString, symbol);
    QFETCH(int, size);
    QFETCH(qreal, dpr);
    const QIcon icon = Theme::icon(symbol, Qt::black);
    QVERIFY(!icon.isNull());
    const QPixmap pixmap = Theme::pixmap(symbol, size, Qt::black, dpr);
    QCOMPARE(pixmap.size(), QSize(size, size) * dpr);
    QCOMPARE(pixmap.devicePixelRatio(), dpr);

    const QImage image = pixmap.toImage();
    const int painted = paintedPixels(image);
    const int all = image.width() * image.height();
    // At 16 pixels and scale 1 the box has 256 pixels, so from 26 to 229 painted ones pass these
    // two checks.
    QVERIFY2(painted > all / 10, "the symbol draws almost nothing");
    QVERIFY2(painted < all * 9 / 10, "the symbol fills its whole box");
    int darkest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            darkest = qMax(darkest, qAlpha(image.pixel(x, y)));
    }
    // A count alone would accept a symbol made only of faint pixels; at least one has to be nearly
    // opaque.
    QVERIFY(darkest > 200);

    const QImage disabled = icon.pixmap(QSize(size, size), dpr, QIcon::Disabled)
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32);
    int strongest = 0;
    for (int y = 0; y < disabled.height(); ++y) {
        for (int x = 0; x < disabled.width(); ++x)
            strongest = qMax(strongest, qAlpha(disabled.pixel(x, y)));
    }
    // Disabled must still be visible but stay under half alpha, well below the 200 that the normal
    // drawing has to exceed.
    QVERIFY(strongest > 0);
    QVERIFY(strongest < 128);
}

// Two names drawing the same picture would be a table slip.
void ThemeTest::symbolsAreDistinct() {
    QHash<QByteArray, QString> seen;
    for (const QString &symbol : Theme::allSymbols()) {
        // One size and one format for all symbols, so equal pictures give equal bytes.
        QImage image =
            Theme::pixmap(symbol, 24, Qt::black).toImage().convertToFormat(QImage::Format_ARGB32);
        // This constructor copies the bytes, so the key outlives the image, which goes at the end
        // of each round.
        const QByteArray bits(reinterpret_cast<const char *>(image.constBits()),
                              image.sizeInBytes());
        // The earlier symbol is looked up by its bytes, so the message names both of the pair.
        QVERIFY2(!seen.contains(bits),
                 qPrintable(symbol + QStringLiteral(" draws as ") + seen.value(bits)));
        seen.insert(bits, symbol);
    }
}

void ThemeTest::unknownSymbolIsNull() {
    // A name not in the table gives a null icon and pixmap, not a blank or substitute picture that
    // a caller could not tell apart.
    QVERIFY(Theme::icon(QStringLiteral("no.such.symbol")).isNull());
    QVERIFY(Theme::pixmap(QStringLiteral("no.such.symbol"), 16).isNull());
}

void ThemeTest::weightDrawsTheSameFace_data() {
    QTest::addColumn<QFont>("font");
    QTest::addColumn<int>("weight");
    const QFont body = Theme::bodyFont();
    QFont caption = Theme::captionFont();
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (QFont::Weight weight :
         {QFont::Light, QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold, QFont::Black}) {
        const QByteArray w = QByteArray::number(int(weight));
        // Three fonts by six weights make 18 rows; the number in the name keeps them distinct.
        QTest::newRow("body " + w) << body << int(weight);
        QTest::newRow("caption " + w) << caption << int(weight);
        QTest::newRow("another family " + w) << fixed << int(weight);
    }
}

// Whatever weight is kept, the face drawn is the one the weight asked for would draw.
void ThemeTest::weightDrawsTheSameFace() {
    QFETCH(QFont, font);
    QFETCH(int, weight);
    QFont asked = font;
    asked.setWeight(QFont::Weight(weight));
    const QFont kept = Theme::withWeight(font, QFont::Weight(weight));
    // QFontInfo describes the font that was matched, not the one requested, so the two fonts may
    // hold different weights and still agree here.
    const QFontInfo want(asked);
    const QFontInfo got(kept);
    QCOMPARE(got.family(), want.family());
    QCOMPARE(got.styleName(), want.styleName());
    const auto drawn = [](const QFont &f) {
        QImage image(240, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(image.rect(), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Descargas"));
        return image;
    };
    // Catches what family and style name do not tell, such as thicker strokes or a different
    // spacing of the letters.
    QCOMPARE(drawn(kept), drawn(asked));
}

QTEST_MAIN(ThemeTest)
#include "tst_theme.moc"
