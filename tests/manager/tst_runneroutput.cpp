#include "enginefixture.h"
#include "manager/outputprotocol.h"

#include <QSignalSpy>
#include <QTest>

namespace {

constexpr int longWait = 120000;

} // namespace

// How the bytes an engine writes become lines: what reaches the log after the job's heading
// is exactly the lines handed on, each with its line feed.
class RunnerOutputTest : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void longLineWithoutBreak();
    void floodOfProgressLines();
    void postProcessingWithoutLineBreak_data();
    void postProcessingWithoutLineBreak();
};

void RunnerOutputTest::lines_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("logged");

    // "sleep" hands what came before to the pipe, so the manager reads it separately.
    QTest::newRow("carriage returns") << "raw 45%\\r50%\\r"
                                      << "45%\n50%\n";
    QTest::newRow("carriage return line feed") << "raw a\\r\\nb\\r\\n"
                                               << "a\nb\n";
    QTest::newRow("line feeds only") << "raw \\n\\n\\n"
                                     << "";
    QTest::newRow("last line without a break") << "raw a\\nlast"
                                               << "a\nlast\n";
    QTest::newRow("line across reads") << "raw abc\nsleep 300\nraw def\\n"
                                       << "abcdef\n";
    QTest::newRow("break across reads") << "raw abc\\r\nsleep 300\nraw \\ndef"
                                        << "abc\ndef\n";
    QTest::newRow("spaces only") << "raw    \\n"
                                 << "   \n";
    QTest::newRow("standard error alike") << "out one\nerr two\nout three"
                                          << "one\ntwo\nthree\n";
    // A byte that is not UTF-8 costs that character only, never the rest of its read.
    QTest::newRow("byte that is not UTF-8 between good reads")
        << "raw good\\n\nsleep 300\nraw bad\\xff\\nlines\\n\nsleep 300\nraw fine\\n"
        << "good\nbad\uFFFD\nlines\nfine\n";
    QTest::newRow("character split across reads") << "raw caf\\xc3\nsleep 300\nraw \\xa9 ok\\n"
                                                  << "café ok\n";
    QTest::newRow("four-byte character split three ways")
        << "raw \\xf0\\x9f\nsleep 300\nraw \\x8e\nsleep 300\nraw \\xb5\\n"
        << "🎵\n";
}

void RunnerOutputTest::lines() {
    QFETCH(QString, steps);
    QFETCH(QString, logged);

    EngineFixture f(QStringLiteral("[download]\n") + steps + QStringLiteral("\nexit 0\n"));
    DownloadManager &manager = f.build();
    f.enqueue({"one"});
    QVERIFY(waitUntilIdle(manager));

    QCOMPARE(f.logAfterHeading("one"), logged);
    QCOMPARE(f.item("one")->state, DownloadState::completed);
}

void RunnerOutputTest::longLineWithoutBreak() {
    // A 10 MB title line: the item keeps the title's first few thousand characters, the log its
    // own tail.
    constexpr int size = 10 * 1024 * 1024;
    EngineFixture f(
        QStringLiteral("[download]\nraw __PELORIN_TITLE__\nfill %1 x\nexit 0\n").arg(size));
    DownloadManager &manager = f.build();
    f.enqueue({"one"});
    QVERIFY(waitUntilIdle(manager));

    QCOMPARE(f.item("one")->state, DownloadState::completed);
    QCOMPARE(f.item("one")->title, QString(titleLengthLimit, u'x'));
    QVERIFY(manager.logText().endsWith(QStringLiteral("xxxx\n")));
    QVERIFY(manager.logText().size() <= 50000);
}

void RunnerOutputTest::floodOfProgressLines() {
    EngineFixture f(QStringLiteral("[download]\nflood 200000\nout after\nexit 0\n"));
    DownloadManager &manager = f.build();
    double highest = 0;
    QString speed;
    connect(&manager, &DownloadManager::itemsChanged, this, [&] {
        if (manager.items().at(0).state == DownloadState::downloading) {
            highest = std::max(highest, manager.items().at(0).progress);
            speed = manager.items().at(0).speed;
        }
    });
    f.enqueue({"one"});
    QVERIFY(waitUntilIdle(manager));

    QCOMPARE(highest, 1.0);
    QCOMPARE(speed, QStringLiteral("1.00MiB/s"));
    QCOMPARE(f.item("one")->state, DownloadState::completed);
    // Progress lines leave nothing in the log.
    QCOMPARE(f.logAfterHeading("one"), QStringLiteral("after\n"));
    QVERIFY(manager.logText().size() <= 50000);
}

void RunnerOutputTest::postProcessingWithoutLineBreak_data() {
    QTest::addColumn<QString>("post");
    // As this engine prints it: the marker waits in a partial line until the file marker.
    QTest::newRow("no line break") << "raw __PELORIN_POST__started";
    // As a newer engine prints it.
    QTest::newRow("own line") << "out __PELORIN_POST__started";
}

void RunnerOutputTest::postProcessingWithoutLineBreak() {
    QFETCH(QString, post);
    // The metadata step before the download prints its markers glued to the title line.
    EngineFixture f(
        QStringLiteral("[download]\nraw __PELORIN_POST__started__PELORIN_POST__finished\n"
                       "flush\nsleep 300\nraw __PELORIN_TITLE__\"Clip\"\\n\n"
                       "out __PELORIN_PROGRESS__100.0%|1MiB/s|00:00\n") +
        post +
        QStringLiteral("\nflush\nsleep 1500\n"
                       "raw __PELORIN_POST__finished__PELORIN_FILE__\"/tmp/a b.mp3\"\\n\n"
                       "exit 0\n"));
    DownloadManager &manager = f.build();
    QList<DownloadState> states;
    connect(&manager, &DownloadManager::itemsChanged, this, [&] {
        const DownloadState state = manager.items().at(0).state;
        if (states.isEmpty() || states.last() != state)
            states.append(state);
    });
    f.enqueue({"one"});
    // Processing while the engine still converts, long before its line ends.
    QTRY_COMPARE_WITH_TIMEOUT(f.item("one")->state, DownloadState::processing, longWait);
    QVERIFY(f.item("one")->progress >= 0.98);
    QVERIFY(!f.item("one")->outputPath);
    QVERIFY(waitUntilIdle(manager));
    QCOMPARE(states, (QList<DownloadState>{DownloadState::waiting, DownloadState::downloading,
                                           DownloadState::processing, DownloadState::completed}));
    QCOMPARE(f.item("one")->outputPath, QStringLiteral("/tmp/a b.mp3"));
    QCOMPARE(f.item("one")->title, QStringLiteral("Clip"));
}

QTEST_GUILESS_MAIN(RunnerOutputTest)
#include "tst_runneroutput.moc"
