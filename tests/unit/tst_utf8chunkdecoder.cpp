/*
 * Feeds byte reads to the decoder and compares the text that comes back, for characters split
 * between reads, bytes that are not UTF-8, and a reset. What links one decode() call to the next
 * is the carry: the first bytes of a character whose remaining bytes have not arrived. The order
 * of calls on one decoder is therefore part of each test, and every case starts with a fresh
 * decoder so that no carry leaks in from another.
 */
#include "manager/utf8chunkdecoder.h"

#include <QTest>

class Utf8ChunkDecoderTest : public QObject {
    Q_OBJECT
private slots:
    void characterSplitAtEveryCut_data();
    void characterSplitAtEveryCut();
    void wholeReads_data();
    void wholeReads();
    void notUtf8_data();
    void notUtf8();
    void badReadBetweenGoodReads();
    void badReadKeepsItsUnfinishedCharacter();
    void carryThatNoCharacterCompletes();
    void resetForgetsTheCarry();
};

void Utf8ChunkDecoderTest::characterSplitAtEveryCut_data() {
    QTest::addColumn<QString>("character");
    QTest::newRow("2 bytes") << QStringLiteral("é");
    QTest::newRow("3 bytes") << QStringLiteral("€");
    // This character takes two QChars in a QString, so half of it must not come out early either.
    QTest::newRow("4 bytes") << QStringLiteral("😀");
}

// Every way of cutting "a<character>b\n" into three reads gives back the text whole.
void Utf8ChunkDecoderTest::characterSplitAtEveryCut() {
    QFETCH(QString, character);
    const QString text = QStringLiteral("a") + character + QStringLiteral("b\n");
    const QByteArray bytes = text.toUtf8();
    // Both bounds are inclusive and the cuts may coincide, so empty reads are covered too. With
    // "é" the text has 5 bytes, which makes 21 pairs of cuts. With "€", cuts at 2 and 3 spread its
    // three bytes over all three reads.
    for (qsizetype first = 0; first <= bytes.size(); ++first) {
        for (qsizetype second = first; second <= bytes.size(); ++second) {
            Utf8ChunkDecoder decoder;
            QString joined;
            for (const QByteArray &read :
                 {bytes.first(first), bytes.sliced(first, second - first), bytes.sliced(second)}) {
                joined += decoder.decode(read);
            }
            QVERIFY2(joined == text,
                     qPrintable(QStringLiteral("cuts %1 %2").arg(first).arg(second)));
        }
    }
}

void Utf8ChunkDecoderTest::wholeReads_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("decoded");

    QTest::newRow("ASCII") << QByteArray("[download]  42.5% of 10MiB\n")
                           << QStringLiteral("[download]  42.5% of 10MiB\n");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("mixed") << QByteArray("ca\xc3\xb1\xc3\xb3n \xe2\x82\xac \xf0\x9f\x98\x80")
                           << QStringLiteral("cañón € 😀");
    // The mark comes out as U+FEFF; it is not swallowed at the start of the text.
    QTest::newRow("byte order mark is kept")
        << QByteArray("\xef\xbb\xbfhi") << QStringLiteral("\ufeffhi");
    // Three of the character's four bytes are here, so they are held back without a replacement
    // character.
    QTest::newRow("unfinished last character waits")
        << QByteArray("ok \xf0\x9f\x98") << QStringLiteral("ok ");
}

void Utf8ChunkDecoderTest::wholeReads() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, decoded);
    Utf8ChunkDecoder decoder;
    QCOMPARE(decoder.decode(bytes), decoded);
}

// Each row gives the text expected around the bad bytes. How many replacement characters stand
// between is left open, as one bad sequence may give one or several.
void Utf8ChunkDecoderTest::notUtf8_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("Latin-1 letter") << QByteArray("ERROR: HTTP Error 403: Forbidden caf\xe9\n")
                                    << "ERROR: HTTP Error 403: Forbidden caf"
                                    << "\n";
    QTest::newRow("stray continuation") << QByteArray("a\x80z") << "a"
                                        << "z";
    QTest::newRow("byte never used") << QByteArray("a\xffz") << "a"
                                     << "z";
    QTest::newRow("overlong two bytes") << QByteArray("a\xc0\x80z") << "a"
                                        << "z";
    QTest::newRow("overlong three bytes") << QByteArray("a\xe0\x80\x80z") << "a"
                                          << "z";
    // These bytes would encode U+D800, half of a surrogate pair, which UTF-8 does not allow.
    QTest::newRow("surrogate") << QByteArray("a\xed\xa0\x80z") << "a"
                               << "z";
    QTest::newRow("above U+10FFFF") << QByteArray("a\xf4\x90\x80\x80z") << "a"
                                    << "z";
    // The z shows that the character can no longer be completed, so its two bytes must be replaced
    // now, not carried, and the z kept.
    QTest::newRow("character cut inside the read") << QByteArray("a\xe2\x82z") << "a"
                                                   << "z";
    QTest::newRow("complete lines before a bad byte")
        << QByteArray("one\ntwo\n\xfethree") << "one\ntwo\n"
        << "three";
}

// A byte that is not UTF-8 costs its own character only: what stands around it stays.
void Utf8ChunkDecoderTest::notUtf8() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, before);
    QFETCH(QString, after);
    Utf8ChunkDecoder decoder;
    const QString text = decoder.decode(bytes);
    // Has to pass before the slice below, whose length is only valid if both ends are really
    // there.
    QVERIFY2(text.startsWith(before) && text.endsWith(after), qPrintable(text));
    const QString between = text.sliced(before.size(), text.size() - before.size() - after.size());
    // An empty middle would also pass the next comparison, so bytes dropped without a trace are
    // caught here.
    QVERIFY(!between.isEmpty());
    QCOMPARE(between, QString(between.size(), QChar::ReplacementCharacter));
}

// All three reads go through one decoder, so the bad byte must leave nothing behind that changes
// the third.
void Utf8ChunkDecoderTest::badReadBetweenGoodReads() {
    Utf8ChunkDecoder decoder;
    QCOMPARE(decoder.decode("first\n"), QStringLiteral("first\n"));
    QCOMPARE(decoder.decode("bad \xff line\n"), QStringLiteral("bad \ufffd line\n"));
    QCOMPARE(decoder.decode("third\n"), QStringLiteral("third\n"));
}

// A read with a bad byte still carries the first bytes of the character it ends with.
void Utf8ChunkDecoderTest::badReadKeepsItsUnfinishedCharacter() {
    Utf8ChunkDecoder decoder;
    // The bad byte is replaced at once, while the two bytes at the end wait for the \xac that
    // makes them "€".
    QCOMPARE(decoder.decode("bad \xff then \xe2\x82"), QStringLiteral("bad \ufffd then "));
    QCOMPARE(decoder.decode("\xac 5\n"), QStringLiteral("€ 5\n"));
}

// Carried bytes that the next read does not continue become U+FFFD; the rest of that read stays.
void Utf8ChunkDecoderTest::carryThatNoCharacterCompletes() {
    Utf8ChunkDecoder decoder;
    QCOMPARE(decoder.decode("x\xe2\x82"), QStringLiteral("x"));
    const QString next = decoder.decode("y\n");
    QVERIFY(next.endsWith(QStringLiteral("y\n")));
    // Only the start is checked, so the two carried bytes may become one replacement character or
    // two.
    QVERIFY(next.startsWith(QChar::ReplacementCharacter));
    // The failed carry is used up and does not show again in a later read.
    QCOMPARE(decoder.decode("z\n"), QStringLiteral("z\n"));
}

void Utf8ChunkDecoderTest::resetForgetsTheCarry() {
    Utf8ChunkDecoder decoder;
    QCOMPARE(decoder.decode("\xe2\x82"), QString());
    decoder.reset();
    // Without the reset this byte would complete "€"; with the carry gone it is a stray
    // continuation byte.
    QCOMPARE(decoder.decode("\xac"), QString(QChar::ReplacementCharacter));
    QCOMPARE(decoder.decode("ok"), QStringLiteral("ok"));
}

// No application object is created: decoding needs no event loop.
QTEST_APPLESS_MAIN(Utf8ChunkDecoderTest)
#include "tst_utf8chunkdecoder.moc"
