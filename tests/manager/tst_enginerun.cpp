/*
 * Runs a fake engine process from a scripted scenario, one EngineRun at a time, and checks the
 * lines it emits, the single end it reports and the processes left afterwards. RunFixture writes
 * the scenario, installs the engine in a temporary folder and connects to both signals before a
 * test calls start(); its slots then gather lines and ends while the event loop spins. Tests call
 * waitForEnd(), which also needs the run object to have gone, before they compare the end.
 * Anything wanted from the run itself, such as its process id, must be read before that wait.
 */
#include "fakeengine.h"
#include "manager/enginerun.h"
#include "processes.h"

#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using Kind = EngineRunEnd::Kind;

Q_DECLARE_METATYPE(EngineRunEnd)

namespace {

constexpr int longWait = 30000;

// Gives 0 both for a file that can't be opened and for text that is no number, so callers check
// for a positive id before they ask whether that process is gone.
qint64 pidIn(const QString &file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return 0;
    return in.readAll().trimmed().toLongLong();
}

// One engine run of the fake engine with a scenario, and what it emitted.
struct RunFixture {
    explicit RunFixture(const QString &scenario,
                        EngineRun::Output output = EngineRun::Output::lines,
                        EngineRun::Limits limits = {}) {
        fake.setScenario(QStringLiteral("[download]\n") + scenario);
        enginePath = FakeEngine::install(dir.filePath(QStringLiteral("bin")));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PELORIN_FAKE_SCENARIO"), fake.scenarioPath());
        environment.insert(QStringLiteral("PELORIN_FAKE_RECORD"), fake.recordPath());
        run = new EngineRun({.program = enginePath,
                             .arguments = {QStringLiteral("http://127.0.0.1:9/x")},
                             .environment = environment,
                             .output = output,
                             .limits = limits});
        // The connections go with context, but the slots write into members declared after it,
        // which are destroyed first; the destructor therefore waits for the run to go.
        QObject::connect(run, &EngineRun::line, &context,
                         [this](const QString &line) { lines.append(line); });
        QObject::connect(run, &EngineRun::ended, &context, [this](const EngineRunEnd &end) {
            ends.append(end);
            // Stays -1 until an end arrives. A line delivered after the end would make lines
            // longer than this count.
            linesAtEnd = lines.size();
        });
    }

    // A check that fails midway leaves the test function with the engine still running, so the run
    // is stopped here and the event loop kept going until the object has deleted itself.
    ~RunFixture() {
        if (run)
            run->requestStop();
        QTRY_VERIFY_WITH_TIMEOUT(run.isNull(), longWait);
    }

    // Exactly one end, and the run goes away once it is delivered.
    bool waitForEnd() {
        // At most 1500 rounds of 20 ms, about 30 seconds. The loop needs both an end and a
        // vanished run, as the object may outlive the delivery of its signal.
        for (int i = 0; i < longWait / 20 && (ends.isEmpty() || !run.isNull()); ++i)
            QTest::qWait(20);
        // Leaves time for a wrong second end to show up, which would make the size 2 and the
        // result false.
        QTest::qWait(50);
        return ends.size() == 1 && run.isNull();
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    // Must come before fake, whose initialiser uses its path; being first, the folder is also
    // removed last.
    QTemporaryDir dir;
    FakeEngine fake{dir.path()};
    QString enginePath;
    QObject context;
    // Turns null when the run is deleted, which is how the tests see it go. Nothing in the fixture
    // deletes it.
    QPointer<EngineRun> run;
    QStringList lines;
    QList<EngineRunEnd> ends;
    qsizetype linesAtEnd = -1;
};

} // namespace

class EngineRunTest : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void wholeOutput();
    void exitCodes_data();
    void exitCodes();
    void failedStartEndsOnceFromTheEventLoop();
    void inputIsTheNullDevice();
    void ownProcessGroup();
    void stop_data();
    void stop();
    void stopReachesWhatTheEngineStarted();
    void stopAfterTheEndChangesNothing();
    void limits_data();
    void limits();
    void whatTheEngineLeftGoesAtItsEnd();
};

void EngineRunTest::lines_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QStringList>("lines");
    // What follows the last line break. It arrives with the end and not as a line.
    QTest::addColumn<QString>("rest");
    QTest::newRow("lines as they come")
        << "out one\nerr two\nout three" << QStringList{"one", "two", "three"} << QString();
    QTest::newRow("last line without a break is the rest")
        << "raw a\\nlast" << QStringList{"a"} << "last";
    // The breaks cut this into "a", "", "b", "c" and "", and the two empty pieces are dropped, so
    // a CR LF pair doesn't yield an extra line.
    QTest::newRow("carriage returns break lines, empty pieces go")
        << "raw a\\r\\nb\\rc\\n\\n"
        << QStringList{"a", "b", "c"} << QString();
    // The two bytes of é, C3 and A9, come 200 ms apart. Decoding each read by itself would turn
    // them into replacement characters, so the decoder has to carry its state over.
    QTest::newRow("character split across reads")
        << "raw caf\\xc3\nsleep 200\nraw \\xa9 ok\\n"
        << QStringList{QStringLiteral("café ok")} << QString();
    // E9 opens a three-byte sequence in UTF-8, yet a line feed follows. The feed must still break
    // the line, or "next" would be swallowed with the bad byte.
    QTest::newRow("byte that is not UTF-8 costs one character")
        << "raw ERROR: HTTP Error 403: caf\\xe9\\nnext\\n"
        << QStringList{QStringLiteral("ERROR: HTTP Error 403: caf\uFFFD"), "next"} << QString();
}

void EngineRunTest::lines() {
    QFETCH(QString, steps);
    QFETCH(QStringList, lines);
    QFETCH(QString, rest);
    RunFixture f(steps + QStringLiteral("\nexit 0\n"));
    f.run->start();
    QVERIFY(f.waitForEnd());
    QCOMPARE(f.lines, lines);
    QCOMPARE(f.linesAtEnd, lines.size()); // every line before the end
    QCOMPARE(f.ends.first().kind, Kind::exited);
    QCOMPARE(f.ends.first().rest, rest);
}

// In this mode no line is emitted and rest holds everything, line feeds included: "one\n", "tw"
// and, after the pause, "o", a bad byte and "\n" join into one text.
void EngineRunTest::wholeOutput() {
    RunFixture f(QStringLiteral("out one\nraw tw\nsleep 200\nraw o\\xff\\n\nexit 3\n"),
                 EngineRun::Output::whole);
    f.run->start();
    QVERIFY(f.waitForEnd());
    QVERIFY(f.lines.isEmpty());
    QCOMPARE(f.ends.first().kind, Kind::exited);
    QCOMPARE(f.ends.first().code, 3);
    QCOMPARE(f.ends.first().rest, QStringLiteral("one\ntwo\uFFFD\n"));
}

void EngineRunTest::exitCodes_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<Kind>("kind");
    // The exit status for an engine that exited, the signal number for one that was signalled.
    QTest::addColumn<int>("code");
    QTest::newRow("success") << "exit 0" << Kind::exited << 0;
    QTest::newRow("failure") << "exit 2" << Kind::exited << 2;
    QTest::newRow("crash") << "kill 11" << Kind::signalled << 11;
    QTest::newRow("killed") << "kill 9" << Kind::signalled << 9;
}

void EngineRunTest::exitCodes() {
    QFETCH(QString, steps);
    QFETCH(Kind, kind);
    QFETCH(int, code);
    RunFixture f(QStringLiteral("out before\n") + steps + u'\n');
    f.run->start();
    QVERIFY(f.waitForEnd());
    QCOMPARE(f.ends.first().kind, kind);
    QCOMPARE(f.ends.first().code, code);
    QVERIFY(!f.ends.first().stopRequested);
    QCOMPARE(f.lines, QStringList{"before"});
}

void EngineRunTest::failedStartEndsOnceFromTheEventLoop() {
    RunFixture f{QString()};
    // The file is there but may not be executed, so the start itself fails and the engine leaves
    // no record of a run.
    QFile::setPermissions(f.enginePath, QFile::ReadOwner | QFile::WriteOwner);
    f.run->start();
    QVERIFY(f.ends.isEmpty()); // never from inside start()
    QVERIFY(f.waitForEnd());
    QCOMPARE(f.ends.first().kind, Kind::failedToStart);
    QVERIFY(!f.ends.first().startError.isEmpty());
    QVERIFY(f.fake.runs().isEmpty());
}

void EngineRunTest::inputIsTheNullDevice() {
    RunFixture f(QStringLiteral("readstdin\nexit 0\n"));
    f.run->start();
    QVERIFY(f.waitForEnd());
    QCOMPARE(f.lines, QStringList{"stdin ended after 0 bytes"});
    // A closed pipe would also end after 0 bytes; the recorded kind tells the null device apart
    // from it.
    QCOMPARE(f.fake.runs().first().stdinKind, QStringLiteral("null"));
}

void EngineRunTest::ownProcessGroup() {
    RunFixture f(QStringLiteral("exit 0\n"));
    f.run->start();
    const qint64 pid = f.run->processId();
    QVERIFY(f.waitForEnd());
    const FakeRun run = f.fake.runs().first();
    QCOMPARE(run.pid, pid);
    // A group id equal to the process id means the engine leads its own group, so signals sent to
    // that group don't reach the test program.
    QCOMPARE(run.pgid, pid);
    QVERIFY(run.pgid != qint64(::getpgrp()));
}

void EngineRunTest::stop_data() {
    QTest::addColumn<QString>("onTerm");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("code");
    QTest::newRow("ends on SIGTERM") << "default" << Kind::signalled << int(SIGTERM);
    QTest::newRow("exits on SIGTERM") << "exit 0" << Kind::exited << 0;
    // An engine that ignores SIGTERM still ends: its group gets SIGKILL after the grace.
    QTest::newRow("ignores SIGTERM") << "ignore" << Kind::signalled << int(SIGKILL);
}

void EngineRunTest::stop() {
    QFETCH(QString, onTerm);
    QFETCH(Kind, kind);
    QFETCH(int, code);
    RunFixture f(QStringLiteral("onterm %1\nout started\nwait\n").arg(onTerm));
    f.run->start();
    // The line comes after the onterm step, so the engine has set its answer to SIGTERM by now.
    // Stopping earlier could end the "ignore" row by SIGTERM and not by SIGKILL.
    QTRY_COMPARE_WITH_TIMEOUT(f.lines, QStringList{"started"}, longWait);
    f.run->requestStop();
    f.run->requestStop(); // a second request changes nothing
    QVERIFY(f.waitForEnd());
    QCOMPARE(f.ends.first().kind, kind);
    QCOMPARE(f.ends.first().code, code);
    QVERIFY(f.ends.first().stopRequested);
}

// The engine itself ends on SIGTERM while its second child ignores it, so the stop has to follow
// through to the group after its leader is gone.
void EngineRunTest::stopReachesWhatTheEngineStarted() {
    RunFixture f{QString()};
    f.fake.setScenario(
        QStringLiteral("[download]\nchild %1\nchild %2 ignoreterm\nout started\nwait\n")
            .arg(f.path("child1"), f.path("child2")));
    f.run->start();
    QTRY_COMPARE_WITH_TIMEOUT(f.lines, QStringList{"started"}, longWait);
    const qint64 plain = pidIn(f.path("child1"));
    const qint64 stubborn = pidIn(f.path("child2"));
    QVERIFY(plain > 0 && stubborn > 0);
    // Both must be alive here, or finding them gone later would prove nothing.
    QVERIFY(!processGone(plain) && !processGone(stubborn));

    f.run->requestStop();
    QVERIFY(f.waitForEnd());
    QTRY_VERIFY_WITH_TIMEOUT(processGone(plain), longWait);
    QTRY_VERIFY_WITH_TIMEOUT(processGone(stubborn), longWait);
}

void EngineRunTest::stopAfterTheEndChangesNothing() {
    RunFixture f(QStringLiteral("exit 4\n"));
    QSignalSpy ended(f.run.data(), &EngineRun::ended);
    f.run->start();
    QVERIFY(ended.wait(longWait));
    // The run may still exist just after its signal or may already be deleted. If the late request
    // brought another end, waitForEnd() would return false.
    if (f.run)
        f.run->requestStop();
    QVERIFY(f.waitForEnd());
    QCOMPARE(f.ends.first().code, 4);
    QVERIFY(!f.ends.first().stopRequested);
}

void EngineRunTest::limits_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("timeMs");
    QTest::addColumn<bool>("limitReached");
    QTest::addColumn<qsizetype>("restSize");
    // Ten characters and a line feed make 11, under the 64 bytes allowed.
    QTest::newRow("within both") << "raw 2024.01.01\\n\nexit 0" << 30000 << false << qsizetype(11);
    // A time of 0 must not cut this run short: it is stopped for its output, with exactly 64 of
    // the 100000000 bytes kept.
    QTest::newRow("output past the limit")
        << "fill 100000000\nexit 0" << 0 << true << qsizetype(64);
    // What came before the time ran out is kept, here the 7 characters of "partial".
    QTest::newRow("time past the limit") << "raw partial\nwait" << 300 << true << qsizetype(7);
    QTest::newRow("past the time, SIGTERM ignored")
        << "onterm ignore\nwait" << 300 << true << qsizetype(0);
}

// A whole-output run keeps at most its limit and is stopped past it, or past its time.
void EngineRunTest::limits() {
    QFETCH(QString, steps);
    QFETCH(int, timeMs);
    QFETCH(bool, limitReached);
    QFETCH(qsizetype, restSize);
    RunFixture f(steps + u'\n', EngineRun::Output::whole,
                 {.outputBytes = 64, .time = std::chrono::milliseconds(timeMs)});
    f.run->start();
    QVERIFY(f.waitForEnd());
    const EngineRunEnd &end = f.ends.first();
    QCOMPARE(end.limitReached, limitReached);
    // Stopping at a limit is the run's own doing and must not look like a stop asked for by the
    // caller.
    QVERIFY(!end.stopRequested);
    QCOMPARE(end.rest.size(), restSize);
    // The signal's number is left open, since a row may end by SIGTERM or, when that is ignored,
    // by SIGKILL.
    if (limitReached)
        QVERIFY(end.kind == Kind::signalled);
    QTRY_VERIFY_WITH_TIMEOUT(processGone(f.fake.runs().first().pid), longWait);
}

// Nothing of a run outlives its end, even what the engine left behind when it exited itself.
void EngineRunTest::whatTheEngineLeftGoesAtItsEnd() {
    RunFixture f{QString()};
    f.fake.setScenario(
        QStringLiteral("[download]\nchild %1 ignoreterm\nexit 0\n").arg(f.path("child")));
    f.run->start();
    QVERIFY(f.waitForEnd());
    // Clearing away the child must not change how the engine's own exit is reported.
    QCOMPARE(f.ends.first().kind, Kind::exited);
    const qint64 child = pidIn(f.path("child"));
    QVERIFY(child > 0);
    QTRY_VERIFY_WITH_TIMEOUT(processGone(child), longWait);
}

QTEST_GUILESS_MAIN(EngineRunTest)
#include "tst_enginerun.moc"
