/*
 * Feeds text to a LineSplitter in chunks and checks the lines that push() returns, the unfinished
 * text that buffer() shows and the rest that flush() hands over. A line feed, a carriage return or
 * the pair of them ends a line, and empty lines are dropped. Text after the last break waits in
 * the splitter for the next chunk, so the chunks must be pushed in order and flush() called once
 * the input ends.
 */
#include "manager/linesplitter.h"

#include <QTest>

using Remainder = std::optional<QString>;

class LineSplitterTest : public QObject {
    Q_OBJECT
private slots:
    void chunks_data();
    void chunks();
    void flushEmptiesTheBuffer();
    void longLineWithoutBreak();
    void breaksAtEveryOffset();
};

void LineSplitterTest::chunks_data() {
    QTest::addColumn<QStringList>("chunks");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<Remainder>("remainder");

    QTest::newRow("line joined across chunks")
        << QStringList{"abc", "def\n"} << QStringList{"abcdef"} << Remainder();
    // The last carriage return completes 50% at once and leaves no remainder. Progress would lag
    // behind if the splitter held it back to see whether a line feed follows.
    QTest::newRow("carriage returns rewrite progress")
        << QStringList{"45%\r50%\r"} << QStringList{"45%", "50%"} << Remainder();
    QTest::newRow("carriage return line feed is one break")
        << QStringList{"a\r\nb\n"} << QStringList{"a", "b"} << Remainder();
    // The line feed that opens the second chunk belongs to the return before it. It must add
    // neither an empty line nor a stray character to b.
    QTest::newRow("pair split across chunks")
        << QStringList{"a\r", "\nb\n"} << QStringList{"a", "b"} << Remainder();
    QTest::newRow("line feeds only") << QStringList{"\n\n", "\n"} << QStringList{} << Remainder();
    QTest::newRow("spaces only is a line")
        << QStringList{"   \n"} << QStringList{"   "} << Remainder();
    // Dropping applies to empty pieces, not to blanks: tabs and spaces at both ends survive, in
    // finished lines and in the remainder.
    QTest::newRow("pieces are not trimmed")
        << QStringList{"\t x \n  y"} << QStringList{"\t x "} << Remainder("  y");
    QTest::newRow("remainder without break")
        << QStringList{"done\nlast"} << QStringList{"done"} << Remainder("last");
    // The empty chunk in the middle must change nothing; b, c and d still join into one piece.
    QTest::newRow("remainder grows over chunks")
        << QStringList{"a\nb", "c", "", "d"} << QStringList{"a"} << Remainder("bcd");
    QTest::newRow("many lines in one chunk")
        << QStringList{"1\n2\r3\n\n4\r\n"} << QStringList{"1", "2", "3", "4"} << Remainder();
    QTest::newRow("non-ASCII text")
        << QStringList{"añó 😀\nß"} << QStringList{"añó 😀"} << Remainder("ß");
}

void LineSplitterTest::chunks() {
    QFETCH(QStringList, chunks);
    QFETCH(QStringList, lines);
    QFETCH(Remainder, remainder);

    LineSplitter splitter;
    QStringList got;
    for (const QString &chunk : chunks)
        got += splitter.push(chunk);
    QCOMPARE(got, lines);
    // Has to run before flush(), which empties the buffer. buffer() returns an empty string where
    // flush() returns no value, hence value_or().
    QCOMPARE(splitter.buffer(), remainder.value_or(QString()));
    QCOMPARE(splitter.flush(), remainder);
}

void LineSplitterTest::flushEmptiesTheBuffer() {
    LineSplitter splitter;
    QCOMPARE(splitter.push(u"x\ny"), QStringList{"x"});
    QCOMPARE(splitter.flush(), Remainder("y"));
    // A second flush gives no value, not an empty string, so a caller can tell that nothing was
    // left.
    QCOMPARE(splitter.flush(), Remainder());
    // Nothing of the flushed text comes back with the next chunk.
    QCOMPARE(splitter.push(u"z\n"), QStringList{"z"});
    QCOMPARE(splitter.flush(), Remainder());
}

// 10 MB in 1 KB chunks: rescanning the buffer per chunk would make this run for minutes and
// the suite's time-out would end it.
void LineSplitterTest::longLineWithoutBreak() {
    const qsizetype total = 10 * 1024 * 1024;
    const QString chunk(1024, u'x');
    LineSplitter splitter;
    // Makes 10,240 pushes. Without a break none of them may return a line, however long the text
    // has grown.
    for (qsizetype sent = 0; sent < total; sent += chunk.size())
        QVERIFY(splitter.push(chunk).isEmpty());
    QCOMPARE(splitter.buffer().size(), total);

    const QStringList lines = splitter.push(u"end\rnext");
    QCOMPARE(lines.size(), 1);
    // The 3 is the length of "end", which closes the line; the carriage return is not counted.
    QCOMPARE(lines.first().size(), total + 3);
    QVERIFY(lines.first().startsWith(chunk));
    // Looks at the seam: the last x of the stored text must be followed directly by the new chunk.
    QVERIFY(lines.first().endsWith(u"xend"));
    QCOMPARE(splitter.flush(), Remainder("next"));
}

// Breaks are found a block of code units at a time: a break at any offset, in the first block
// or past it, and a chunk of any length must split the same.
void LineSplitterTest::breaksAtEveryOffset() {
    // The length of y is n % 17, so at 0, 17, 34, 51 and 68 it is empty and the two breaks touch.
    // The loop below leaves empty pieces out of the expected list, as the splitter does.
    for (qsizetype n = 0; n <= 70; ++n) {
        const QString x(n, u'x');
        const QString y(n % 17, u'y');
        const QString z(n, u'z');
        QStringList expected;
        for (const QString &piece : {x, y})
            if (!piece.isEmpty())
                expected.append(piece);

        LineSplitter splitter;
        QCOMPARE(splitter.push(x + u'\n' + y + u'\r' + z), expected);
        QCOMPARE(splitter.buffer(), z);
    }
}

QTEST_APPLESS_MAIN(LineSplitterTest)
#include "tst_linesplitter.moc"
