#include "manager/utf8chunkdecoder.h"

#include <QTest>

using Decoded = std::optional<QString>;

class Utf8ChunkDecoderTest : public QObject {
    Q_OBJECT
private slots:
    void characterSplitAtEveryCut_data();
    void characterSplitAtEveryCut();
    void wholeReads_data();
    void wholeReads();
    void invalidReadBetweenGoodReads();
    void droppedReadKeepsItsUnfinishedCharacter();
    void carryThatNoCharacterCompletesIsDropped();
    void resetForgetsTheCarry();
};

void Utf8ChunkDecoderTest::characterSplitAtEveryCut_data() {
    QTest::addColumn<QString>("character");
    QTest::newRow("2 bytes") << QStringLiteral("é");
    QTest::newRow("3 bytes") << QStringLiteral("€");
    QTest::newRow("4 bytes") << QStringLiteral("😀");
}

// Every way of cutting "a<character>b\n" into three reads gives back the text whole.
void Utf8ChunkDecoderTest::characterSplitAtEveryCut() {
    QFETCH(QString, character);
    const QString text = QStringLiteral("a") + character + QStringLiteral("b\n");
    const QByteArray bytes = text.toUtf8();
    for (qsizetype first = 0; first <= bytes.size(); ++first) {
        for (qsizetype second = first; second <= bytes.size(); ++second) {
            Utf8ChunkDecoder decoder;
            QString joined;
            for (const QByteArray &read :
                 {bytes.first(first), bytes.sliced(first, second - first), bytes.sliced(second)}) {
                const Decoded part = decoder.decode(read);
                QVERIFY2(part, qPrintable(QStringLiteral("cuts %1 %2").arg(first).arg(second)));
                joined += *part;
            }
            QCOMPARE(joined, text);
        }
    }
}

void Utf8ChunkDecoderTest::wholeReads_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Decoded>("decoded");

    QTest::newRow("ASCII") << QByteArray("[download]  42.5% of 10MiB\n")
                           << Decoded("[download]  42.5% of 10MiB\n");
    QTest::newRow("empty") << QByteArray() << Decoded("");
    QTest::newRow("mixed") << QByteArray("ca\xc3\xb1\xc3\xb3n \xe2\x82\xac \xf0\x9f\x98\x80")
                           << Decoded(QStringLiteral("cañón € 😀"));
    QTest::newRow("byte order mark is kept")
        << QByteArray("\xef\xbb\xbfhi") << Decoded(QStringLiteral("\ufeffhi"));
    QTest::newRow("unfinished last character waits")
        << QByteArray("ok \xf0\x9f\x98") << Decoded("ok ");
    QTest::newRow("stray continuation") << QByteArray("a\x80z") << Decoded();
    QTest::newRow("byte never used") << QByteArray("a\xffz") << Decoded();
    QTest::newRow("overlong two bytes") << QByteArray("a\xc0\x80z") << Decoded();
    QTest::newRow("overlong three bytes") << QByteArray("a\xe0\x80\x80z") << Decoded();
    QTest::newRow("surrogate") << QByteArray("a\xed\xa0\x80z") << Decoded();
    QTest::newRow("above U+10FFFF") << QByteArray("a\xf4\x90\x80\x80z") << Decoded();
    QTest::newRow("character cut inside the read") << QByteArray("a\xe2\x82z") << Decoded();
    QTest::newRow("complete lines before a bad byte") << QByteArray("one\ntwo\n\xfe") << Decoded();
    // Ends that no character can continue are errors now, not a carry.
    QTest::newRow("end: lead that is never valid") << QByteArray("a\xc1") << Decoded();
    QTest::newRow("end: overlong prefix") << QByteArray("a\xe0\x9f") << Decoded();
    QTest::newRow("end: surrogate prefix") << QByteArray("a\xed\xa0") << Decoded();
    QTest::newRow("end: prefix above U+10FFFF") << QByteArray("a\xf4\x90\x80") << Decoded();
    QTest::newRow("end: lead beyond U+10FFFF") << QByteArray("a\xf5") << Decoded();
}

void Utf8ChunkDecoderTest::wholeReads() {
    QFETCH(QByteArray, bytes);
    QFETCH(Decoded, decoded);
    Utf8ChunkDecoder decoder;
    QCOMPARE(decoder.decode(bytes), decoded);
}

void Utf8ChunkDecoderTest::invalidReadBetweenGoodReads() {
    Utf8ChunkDecoder decoder;
    QCOMPARE(decoder.decode("first\n"), Decoded("first\n"));
    QCOMPARE(decoder.decode("bad \xff line\n"), Decoded());
    QCOMPARE(decoder.decode("third\n"), Decoded("third\n"));
}

// A dropped read loses its text but not the first bytes of the character it ends with: the
// next read, which holds the rest of that character, still decodes.
void Utf8ChunkDecoderTest::droppedReadKeepsItsUnfinishedCharacter() {
    Utf8ChunkDecoder decoder;
    QCOMPARE(decoder.decode("bad \xff then \xe2\x82"), Decoded());
    QCOMPARE(decoder.decode("\xac 5\n"), Decoded(QStringLiteral("€ 5\n")));
}

// Carried bytes that the next read does not continue make that read invalid; the read after
// it starts clean.
void Utf8ChunkDecoderTest::carryThatNoCharacterCompletesIsDropped() {
    Utf8ChunkDecoder decoder;
    QCOMPARE(decoder.decode("x\xe2\x82"), Decoded("x"));
    QCOMPARE(decoder.decode("y\n"), Decoded());
    QCOMPARE(decoder.decode("z\n"), Decoded("z\n"));
}

void Utf8ChunkDecoderTest::resetForgetsTheCarry() {
    Utf8ChunkDecoder decoder;
    QCOMPARE(decoder.decode("\xe2\x82"), Decoded(""));
    decoder.reset();
    QCOMPARE(decoder.decode("\xac"), Decoded());
    QCOMPARE(decoder.decode("ok"), Decoded("ok"));
}

QTEST_APPLESS_MAIN(Utf8ChunkDecoderTest)
#include "tst_utf8chunkdecoder.moc"
