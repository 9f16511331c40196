/*
 * Checks that BoundedLog, which grows by appends and drops its oldest text in whole characters
 * once a limit is passed, counts and cuts as a recount of the whole text would. Written-out rows
 * pin the default bound, 50000 characters cut back to 40000, and the count of sequences that join
 * or split. A sweep of character pairs compares one large append with many single ones. Random
 * appends then drive the log and PlainBoundedLog, a slow model, side by side and stop at the first
 * step where they differ. countGraphemes is the yardstick in these tests, and countsAsQtDoes
 * checks it against counts written by hand.
 */
#include "manager/boundedlog.h"

#include <QRandomGenerator>
#include <QTest>
#include <QTextBoundaryFinder>

namespace {

// The rule written the slow, obvious way: count the whole text after every append and cut
// at the boundaries of the whole text.
struct PlainBoundedLog {
    // Inclusive: a text of exactly this many characters is left whole.
    qsizetype limit;
    // Characters left after a cut. The gap below the limit is the room before the next one: with
    // 60 and 40, a cut leaves space for 20 more.
    qsizetype keep;
    QString text;
    // Counts the appends that led to a cut, not the characters dropped, so one append adds at most
    // one.
    quint64 cuts = 0;

    void append(QStringView piece) {
        text.append(piece);
        // A piece can merge with the character before it, so its own count can't simply be added:
        // a line feed after a carriage return leaves the total as it was.
        const qsizetype count = countGraphemes(text);
        if (count <= limit)
            return;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        // With 65 characters and a keep of 40, this steps over 25 boundaries and stops where the
        // 26th character starts.
        for (qsizetype i = 0; i < count - keep; ++i)
            finder.toNextBoundary();
        // The position is in UTF-16 units, not characters, so it is the right offset for mid()
        // even when a dropped character took several units.
        text = text.mid(finder.position());
        ++cuts;
    }
};

QString repeated(QStringView piece, qsizetype times) {
    QString out;
    out.reserve(piece.size() * times);
    for (qsizetype i = 0; i < times; ++i)
        out.append(piece);
    return out;
}

// Distinct digits so a wrong cut position shows in the text, not only in the count.
QString digits(qsizetype length) {
    QString out;
    out.reserve(length);
    // The digits run from 0 to 6. A cut of 10001 must leave a text starting with 5, as 10001 % 7
    // is 5; a cut one place off would start with 4 or 6.
    for (qsizetype i = 0; i < length; ++i)
        out.append(QChar(char16_t(u'0' + i % 7)));
    return out;
}

// One UTF-16 unit that joins the letter before it, but stands alone after a control character such
// as a line feed.
const QString acute = QStringLiteral("\u0301");
// Regional indicators take two UTF-16 units each and pair up from the start of their run, so
// whether one opens a new character depends on how many came before it.
const QString flagA = QStringLiteral("\U0001F1E6");
const QString flagR = QStringLiteral("\U0001F1F7");

} // namespace

class TestBoundedLog : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs each private slot as a test and takes its rows from the slot of the same name
    // ending in _data.
    void bound_data();
    void bound();
    void countsAsQtDoes_data();
    void countsAsQtDoes();
    void latinRangeCountsAsQtDoes();
    void randomAppendsMatchWholeCount_data();
    void randomAppendsMatchWholeCount();
};

void TestBoundedLog::bound_data() {
    QTest::addColumn<QStringList>("appends");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<qsizetype>("count");
    QTest::addColumn<quint64>("cuts");

    const QString d50000 = digits(50000);
    const QString d50001 = digits(50001);
    QTest::newRow("exactly 50000 kept whole")
        << QStringList{d50000} << d50000 << qsizetype(50000) << quint64(0);
    // One over the limit drops 10001 characters, not one, because a cut goes down to the keep
    // size.
    QTest::newRow("50001 cut to 40000")
        << QStringList{d50001} << d50001.right(40000) << qsizetype(40000) << quint64(1);
    QTest::newRow("one more after 50000 cuts")
        << QStringList{d50000, u"x"_qs} << (d50000 + u"x"_qs).right(40000) << qsizetype(40000)
        << quint64(1);
    // The second append brings the text to 60005 characters. The log must cut once, by 20005,
    // which removes the first line and the oldest 20000 digits.
    const QString d60000 = digits(60000);
    QTest::newRow("one 60000 append keeps its last 40000")
        << QStringList{u"head\n"_qs, d60000} << d60000.right(40000) << qsizetype(40000)
        << quint64(1);
    // The cut leaves 40000, and 10000 more reach the limit without passing it, so the cut count
    // stays at one.
    QTest::newRow("after a cut the next 10000 fit")
        << QStringList{d50001, digits(10000)} << d50001.right(40000) + digits(10000)
        << qsizetype(50000) << quint64(1);

    // 50000 characters in 100000 UTF-16 units: a log that measured its bound by string length
    // would cut here.
    const QString accented = repeated(QString(u"e"_qs + acute), 50000);
    QTest::newRow("letter and combining mark count as one")
        << QStringList{accented} << accented << qsizetype(50000) << quint64(0);
    // Of the 40000 characters kept, one is the x and 39999 are letters of two units each, hence
    // 79998 units.
    QTest::newRow("cut keeps whole combined letters")
        << QStringList{accented, u"x"_qs} << accented.right(79998) + u"x"_qs << qsizetype(40000)
        << quint64(1);
    // The base is exactly at the limit, so counting either mark as a character of its own would
    // set off a cut.
    const QString base = digits(49999) + u"e"_qs;
    QTest::newRow("combining mark appended separately joins the letter")
        << QStringList{base, acute, acute} << base + acute + acute << qsizetype(50000)
        << quint64(0);
    // A mark can't join a line feed, so the same kind of append now makes 50001 characters and
    // must cut.
    QTest::newRow("combining mark after a line feed is a character")
        << QStringList{digits(49999) + u"\n"_qs, acute}
        << (digits(49999) + u"\n"_qs + acute).right(40000) << qsizetype(40000) << quint64(1);
    // The carriage return is character 50000. The line feed comes in a later append and must join
    // it, which keeps the text at the limit.
    const QString cr = digits(49999) + u"\r"_qs;
    QTest::newRow("CR LF split across appends is one")
        << QStringList{cr, u"\n"_qs} << cr + u"\n"_qs << qsizetype(50000) << quint64(0);
    // The split pair counts as one, so the total is 50001 and the 10001 dropped are the pair and
    // 10000 digits. Counting the pair as two would leave one digit too few.
    QTest::newRow("cut just after a split CR LF")
        << QStringList{u"\r"_qs, u"\n"_qs, digits(49999), u"x"_qs}
        << (digits(49999) + u"x"_qs).right(40000) << qsizetype(40000) << quint64(1);
    // The 10001 leading digits are just what the cut drops, so the kept text opens with the pair:
    // 40000 characters in 40001 units.
    QTest::newRow("cut through a split CR LF keeps it whole")
        << QStringList{digits(10001), u"\r"_qs, u"\n"_qs, digits(39999)}
        << u"\r\n"_qs + digits(39999) << qsizetype(40000) << quint64(1);
    // 49998 digits and half a flag make 49999. The next indicator completes that flag, the third
    // opens character 50000 and the fourth completes it.
    const QString flags = digits(49998) + flagA;
    QTest::newRow("flag halves across appends are one")
        << QStringList{flags, flagR, flagA, flagR} << flags + flagR + flagA + flagR
        << qsizetype(50000) << quint64(0);
    // The kept text is 39998 digits, one whole flag of four units and a lone indicator of two,
    // which gives the 6 added to 39998.
    const QString oneFlag = digits(49999) + flagA;
    QTest::newRow("third regional indicator starts a character")
        << QStringList{oneFlag, flagR, flagA} << (oneFlag + flagR + flagA).right(39998 + 6)
        << qsizetype(40000) << quint64(1);
}

void TestBoundedLog::bound() {
    QFETCH(QStringList, appends);
    QFETCH(QString, expected);
    QFETCH(qsizetype, count);
    QFETCH(quint64, cuts);

    BoundedLog log;
    qsizetype appended = 0;
    for (const QString &piece : appends) {
        log.append(piece);
        appended += piece.size();
    }
    // The log's running count and a fresh count of its text are both compared, since the running
    // one could drift while the text stayed right.
    QCOMPARE(log.characterCount(), count);
    QCOMPARE(countGraphemes(log.text()), count);
    QCOMPARE(log.cutCount(), cuts);
    // Sizes go first, so a wrong cut length is reported as a number before two very long texts are
    // compared.
    QCOMPARE(log.text().size(), expected.size());
    QCOMPARE(log.text(), expected);
    // What was cut and what is kept add up to what was appended: a place remembered before a
    // cut is found again by it.
    QCOMPARE(log.droppedLength() + log.text().size(), appended);
}

void TestBoundedLog::countsAsQtDoes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("count");

    QTest::newRow("empty") << QString() << qsizetype(0);
    QTest::newRow("ascii") << u"abc"_qs << qsizetype(3);
    QTest::newRow("CR LF") << u"a\r\nb"_qs << qsizetype(3);
    // Only the order CR then LF joins; reversed, the two are separate characters.
    QTest::newRow("LF CR") << u"a\n\rb"_qs << qsizetype(4);
    QTest::newRow("precomposed") << u"canción"_qs << qsizetype(7);
    QTest::newRow("combining") << QString(u"cancio"_qs + acute + u"n"_qs) << qsizetype(7);
    QTest::newRow("flag pair") << QString(flagA + flagR) << qsizetype(1);
    QTest::newRow("three indicators") << QString(flagA + flagR + flagA) << qsizetype(2);
    QTest::newRow("family") << u"👩\u200D👩\u200D👧"_qs << qsizetype(1);
    QTest::newRow("skin tone") << u"👍🏽"_qs << qsizetype(1);
    // The first three jamo build one syllable, and the last, a leading consonant, starts another.
    QTest::newRow("hangul jamo") << u"\u1100\u1161\u11A8\u1100"_qs << qsizetype(2);
    QTest::newRow("devanagari conjunct") << u"नमस्ते"_qs << qsizetype(3);
    // This mark joins forward: it and the letter a are one character, followed by the blank and b.
    QTest::newRow("arabic prepended mark") << u"\u0600a b"_qs << qsizetype(3);
    // The soft hyphen is below U+0100 yet acts as a control here, so the accent after it counts
    // alone.
    QTest::newRow("latin-1 controls") << u"\u0085\u00AD\u0301"_qs << qsizetype(3);
}

// The counting the log relies on, including its fast path for text below U+0300.
void TestBoundedLog::countsAsQtDoes() {
    QFETCH(QString, text);
    QFETCH(qsizetype, count);

    QCOMPARE(countGraphemes(text), count);
    BoundedLog log;
    log.append(text);
    QCOMPARE(log.characterCount(), count);
    // The same text one code point at a time makes each join happen across an append, where the
    // log must remember what came before.
    BoundedLog byCodePoint;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair goes in as one piece, and the index then skips its second half.
        const qsizetype length = text[i].isHighSurrogate() ? 2 : 1;
        byCodePoint.append(QStringView(text).mid(i, length));
        i += length - 1;
    }
    QCOMPARE(byCodePoint.characterCount(), count);
}

// Every pair below U+0370, where the log counts without a boundary finder.
void TestBoundedLog::latinRangeCountsAsQtDoes() {
    constexpr char16_t end = 0x370;
    for (char16_t first = 0; first < end; ++first) {
        QString whole;
        // The limit is 1048576 characters and one pass adds 880 times 3 units, so no cut can
        // disturb the counts.
        BoundedLog piecewise(1 << 20, 1 << 19);
        for (char16_t second = 0; second < end; ++second) {
            // The line feed ends each pair, so nothing carries over into the next one. When the
            // second character is a carriage return, the feed joins it in all three counts alike.
            const QChar line[] = {QChar(first), QChar(second), QChar(u'\n')};
            whole.append(line, 3);
            for (const QChar &c : line)
                piecewise.append(QStringView(&c, 1));
        }
        BoundedLog atOnce(1 << 20, 1 << 19);
        atOnce.append(whole);
        const qsizetype expected = countGraphemes(whole);
        if (atOnce.characterCount() != expected || piecewise.characterCount() != expected)
            QFAIL(qPrintable(QStringLiteral("after U+%1: %2 at once, %3 piecewise, %4 expected")
                                 .arg(quint32(first), 4, 16, QChar(u'0'))
                                 .arg(atOnce.characterCount())
                                 .arg(piecewise.characterCount())
                                 .arg(expected)));
    }
}

void TestBoundedLog::randomAppendsMatchWholeCount_data() {
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<bool>("asLines");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<qsizetype>("limit");
    QTest::addColumn<qsizetype>("keep");

    // Pieces that join or split characters in the ways decoded engine output can. Qt 6.4
    // does not pair a regional indicator that follows a pictograph, so flags and pictographs
    // are drawn in separate rows.
    const QStringList common{u"a"_qs,      u"Z"_qs,      u" "_qs,      u"\n"_qs,
                             u"\r"_qs,     u"\r\n"_qs,   u"\t"_qs,     u"é"_qs,
                             u"ñ"_qs,      u"\u00AD"_qs, u"\u0085"_qs, acute,
                             u"\u0308"_qs, u"\u200D"_qs, u"\u1100"_qs, u"\u1161"_qs,
                             u"\u11A8"_qs, u"\u0600"_qs, u"ا"_qs,      u"[download] 42.0%"_qs,
                             u"—"_qs,      u"“"_qs,      u"…"_qs,      u"€"_qs};
    // The joined flag is listed beside its halves, so a run of indicators can grow by one or by
    // two and change which of them pair.
    const QStringList flags = common + QStringList{flagA, flagR, flagA + flagR};
    const QStringList pictographs = common + QStringList{u"©"_qs, u"👍"_qs, u"🏽"_qs, u"👩"_qs};
    // Qt shapes Indic clusters over whole script runs, so these come as whole engine lines.
    const QStringList indic{u"क"_qs,      u"ष"_qs,      u"\u094D"_qs, u"\u0903"_qs,
                            u"\u093F"_qs, u"\u0947"_qs, u" "_qs,      u"abc"_qs};

    QTest::newRow("flags, tight bound")
        << flags << false << quint32(1) << qsizetype(60) << qsizetype(40);
    // With a keep of one, a cut leaves a single character, and the next append has to join or
    // split against that alone.
    QTest::newRow("flags, keep one")
        << flags << false << quint32(2) << qsizetype(20) << qsizetype(1);
    QTest::newRow("flags, wider bound")
        << flags << false << quint32(3) << qsizetype(700) << qsizetype(500);
    QTest::newRow("pictographs, tight bound")
        << pictographs << false << quint32(4) << qsizetype(61) << qsizetype(17);
    QTest::newRow("pictographs, keep one")
        << pictographs << false << quint32(5) << qsizetype(20) << qsizetype(1);
    // After a cut to 999, an append that adds two characters already cuts again, which tests many
    // cuts in a row on a long text.
    QTest::newRow("pictographs, keep all but one")
        << pictographs << false << quint32(6) << qsizetype(1000) << qsizetype(999);
    QTest::newRow("indic lines, tight bound")
        << indic << true << quint32(7) << qsizetype(60) << qsizetype(40);
    QTest::newRow("indic lines, wider bound")
        << indic << true << quint32(8) << qsizetype(700) << qsizetype(500);
}

void TestBoundedLog::randomAppendsMatchWholeCount() {
    QFETCH(QStringList, pieces);
    QFETCH(bool, asLines);
    QFETCH(quint32, seed);
    QFETCH(qsizetype, limit);
    QFETCH(qsizetype, keep);

    // A fixed seed gives the same pieces on each run, so a failing step can be repeated.
    QRandomGenerator random(seed);
    BoundedLog log(limit, keep);
    PlainBoundedLog plain{limit, keep, {}};
    for (int step = 0; step < 3000; ++step) {
        QString piece = asLines ? u"[youtube] "_qs : QString();
        // The upper bound is excluded, so a step joins one to five pieces.
        const int parts = random.bounded(1, 6);
        for (int i = 0; i < parts; ++i)
            piece += pieces.at(random.bounded(pieces.size()));
        if (asLines)
            piece += u'\n';
        // Taken before the append, because the end of the old text decides how the new piece joins
        // and the failure message needs it.
        const QString before = log.text().right(8);
        log.append(piece);
        plain.append(piece);
        // Compared after each step and not only at the end, since a later cut could remove the
        // text that was counted wrongly.
        if (log.characterCount() != countGraphemes(log.text()) || log.text() != plain.text) {
            QString codes;
            for (QChar c : before)
                codes += QString::number(c.unicode(), 16) + u' ';
            codes += u"+ ";
            for (QChar c : piece)
                codes += QString::number(c.unicode(), 16) + u' ';
            QFAIL(qPrintable(QStringLiteral("step %1, appending %2: %3 characters, %4 expected")
                                 .arg(step)
                                 .arg(codes)
                                 .arg(log.characterCount())
                                 .arg(countGraphemes(log.text()))));
        }
        QVERIFY(log.characterCount() <= limit);
    }
    QCOMPARE(log.cutCount(), plain.cuts);
    // A row whose limit was never passed would prove nothing about cutting.
    QVERIFY(log.cutCount() > 0);
}

QTEST_GUILESS_MAIN(TestBoundedLog)
#include "tst_boundedlog.moc"
