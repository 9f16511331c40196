#include "ui/theme.h"

#include <QApplication>
#include <QImage>
#include <QTest>

// Every symbol the window draws must show on a bare X server, where only the fallback theme
// installed with the program can provide it.
class ThemeTest : public QObject {
    Q_OBJECT
private slots:
    void everySymbolShows_data();
    void everySymbolShows();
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

QTEST_MAIN(ThemeTest)
#include "tst_theme.moc"
