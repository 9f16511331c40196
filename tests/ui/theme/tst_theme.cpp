#include "ui/theme/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QTest>

// Every symbol the window draws must show on a bare X server, where only the fallback theme
// installed with the program can provide it.
class ThemeTest : public QObject {
    Q_OBJECT
private slots:
    void everySymbolShows_data();
    void everySymbolShows();
    void weightDrawsTheSameFace_data();
    void weightDrawsTheSameFace();
};

void ThemeTest::everySymbolShows_data() {
    QTest::addColumn<QString>("symbol");
    const QStringList symbols = Theme::allSymbols();
    QVERIFY(symbols.contains(QStringLiteral("arrow.down.circle.fill")));
    for (const QString &symbol : symbols)
        QTest::newRow(qPrintable(symbol)) << symbol;
}

void ThemeTest::everySymbolShows() {
    QFETCH(QString, symbol);
    const QString name = Theme::freedesktopName(symbol);
    QVERIFY2(QIcon::hasThemeIcon(name), qPrintable(name));
    QVERIFY(!Theme::icon(symbol).isNull());

    const QImage image = Theme::pixmap(symbol, 24, Qt::black).toImage();
    QVERIFY(!image.isNull());
    bool painted = false;
    for (int y = 0; y < image.height() && !painted; ++y) {
        for (int x = 0; x < image.width() && !painted; ++x)
            painted = qAlpha(image.pixel(x, y)) > 0;
    }
    QVERIFY2(painted, "the icon draws nothing");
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
    QCOMPARE(drawn(kept), drawn(asked));
}

QTEST_MAIN(ThemeTest)
#include "tst_theme.moc"
