// What the window calls when it quits: the waiting count, stopping for quit (waiting jobs
// dropped, the download stopped to be taken up at the next start, an analysis stopped, an update
// left alone), stopping the update, one "ended" once the last engine process of the manager is
// gone, and an update that ends with a killed program.

#include "enginefixture.h"
#include "manager/workfolder.h"

#include <QProcess>
#include <csignal>

class ShutdownTest : public QObject {
    Q_OBJECT
private slots:
    void idleHasNoEngines();
    void stopForQuitDropsAndKeepsTheRunForLater();
    void stopForQuitStopsAnalysis();
    void stopForQuitLeavesTheUpdate();
    void endedOnceForAWholeQueue();
    void updateOfAKilledProgramEnds();
};

namespace {
constexpr int timeout = 30000;

// Waits until the manager has no engine process left.
bool waitForEnginesEnded(DownloadManager &manager) {
    return QTest::qWaitFor([&] { return !manager.hasRunningEngines(); }, timeout);
}
} // namespace

void ShutdownTest::idleHasNoEngines() {
    EngineFixture f{QString()};
    DownloadManager &manager = f.build();
    // The version query at start is an engine process too.
    QVERIFY(waitForEnginesEnded(manager));
    QCOMPARE(manager.waitingCount(), 0);
    // Nothing to stop: nothing changes.
    manager.stopForQuit();
    manager.stopEngineUpdate();
    QVERIFY(!manager.hasRunningEngines());
    QVERIFY(manager.items().isEmpty());
}

void ShutdownTest::stopForQuitDropsAndKeepsTheRunForLater() {
    EngineFixture f{QStringLiteral("[download]\nout __PELORIN_PROGRESS__ 10.0%|1.00MiB/s|00:10\n"
                                   "wait\n")};
    DownloadManager &manager = f.build();
    QVERIFY(waitForEnginesEnded(manager));
    f.enqueue({"one", "two", "three"});
    QTRY_COMPARE_WITH_TIMEOUT(f.item("one")->progress, 0.1, timeout);
    QCOMPARE(manager.waitingCount(), 2);
    QVERIFY(manager.hasRunningEngines());
    QSignalSpy ended(&manager, &DownloadManager::runningEnginesEnded);

    manager.stopForQuit();
    QCOMPARE(manager.waitingCount(), 0);
    QVERIFY(ended.wait(timeout));
    QCOMPARE(ended.count(), 1);
    QVERIFY(!manager.hasRunningEngines());
    QVERIFY(!manager.isRunning());
    // The stopped row waits again, its working folder kept for the run of the next start.
    QCOMPARE(f.item("one")->state, DownloadState::waiting);
    QVERIFY(QFileInfo(workfolder::path(f.tp.path("downloads"), f.item("one")->id)).isDir());
    // The dropped rows keep showing that they wait; they have nothing left to run.
    QCOMPARE(f.item("two")->state, DownloadState::waiting);
    QCOMPARE(f.item("three")->state, DownloadState::waiting);
    QVERIFY(Access::waitingJobs(manager).isEmpty());
    QCOMPARE(f.fake.runs("download").size(), 1);
    QVERIFY(!Access::runningJob(manager));
}

void ShutdownTest::stopForQuitStopsAnalysis() {
    EngineFixture f{QStringLiteral("[simulate]\nwait\n")};
    DownloadManager &manager = f.build();
    QVERIFY(waitForEnginesEnded(manager));
    manager.analyze(testLink("uno"), BrowserCookies::none);
    QTRY_COMPARE_WITH_TIMEOUT(f.fake.runs("simulate").size(), 1, timeout);
    QVERIFY(manager.hasRunningEngines());
    QSignalSpy ended(&manager, &DownloadManager::runningEnginesEnded);

    manager.stopForQuit();
    QVERIFY(ended.wait(timeout));
    QVERIFY(!manager.isAnalyzing());
    QVERIFY(!manager.hasRunningEngines());
}

void ShutdownTest::stopForQuitLeavesTheUpdate() {
    EngineFixture f{QStringLiteral("[update]\nwait\n"), EngineFixture::Placement::resource};
    DownloadManager &manager = f.build();
    QVERIFY(waitForEnginesEnded(manager));
    manager.updateEngine();
    QVERIFY(manager.isUpdatingEngine());
    QTRY_COMPARE_WITH_TIMEOUT(f.fake.runs("update").size(), 1, timeout);
    QSignalSpy ended(&manager, &DownloadManager::runningEnginesEnded);

    manager.stopForQuit();
    QVERIFY(!ended.wait(300));
    QVERIFY(manager.isUpdatingEngine());
    QVERIFY(manager.hasRunningEngines());

    manager.stopEngineUpdate();
    QVERIFY(ended.wait(timeout));
    QVERIFY(!manager.isUpdatingEngine());
    QVERIFY(!manager.hasRunningEngines());
    // The copy the update ran from is still the engine.
    QCOMPARE(manager.ytDlpPath(), Access::managedYtDlpPath(manager));
}

void ShutdownTest::endedOnceForAWholeQueue() {
    EngineFixture f{QStringLiteral("[download]\nout __PELORIN_TITLE__x\nexit 0\n")};
    DownloadManager &manager = f.build();
    QVERIFY(waitForEnginesEnded(manager));
    QSignalSpy ended(&manager, &DownloadManager::runningEnginesEnded);
    f.enqueue({"one", "two", "three"});
    QVERIFY(waitUntilIdle(manager));
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, timeout);
    // Each run but the last hands over to the next within the same turn of the event loop.
    QCoreApplication::processEvents();
    QCOMPARE(ended.count(), 1);
    QCOMPARE(f.fake.runs("download").size(), 3);
}

// The program killed halfway through an engine update: three seconds later neither the update
// nor what it started is left.
void ShutdownTest::updateOfAKilledProgramEnds() {
    EngineFixture f{QString(), EngineFixture::Placement::resource};
    const QString childFile = f.tp.path("home") + QStringLiteral("/child.pid");
    f.fake.setScenario(QStringLiteral("[update]\nchild ") + childFile +
                       QStringLiteral(" ignoreterm\nout started\nwait\n"));
    QProcessEnvironment environment = f.tp.platform().environment;
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    QProcess subject;
    subject.setProcessEnvironment(environment);
    subject.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    subject.start(
        QStringLiteral(PELORIN_QUIT_SUBJECT),
        {QStringLiteral("update"), f.tp.path("resources"), f.tp.path("search"), f.tp.path("data")});
    QVERIFY(subject.waitForStarted(timeout));
    QTRY_VERIFY_WITH_TIMEOUT(subject.canReadLine(), timeout);
    const qint64 update = subject.readLine().trimmed().toLongLong();
    QVERIFY(update > 0);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(childFile).size() > 0, timeout);
    QFile pidFile(childFile);
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    const qint64 child = pidFile.readAll().trimmed().toLongLong();
    QVERIFY(child > 0 && !processGone(child) && !processGone(update));

    QCOMPARE(::kill(pid_t(subject.processId()), SIGKILL), 0);
    QVERIFY(subject.waitForFinished(timeout));
    QTest::qWait(3000);
    const bool updateGone = processGone(update);
    const bool childGone = processGone(child);
    for (const qint64 pid : {update, child})
        ::kill(pid_t(pid), SIGKILL);
    QVERIFY2(updateGone, "the update outlived the program");
    QVERIFY2(childGone, "what the update started outlived the program");
}

QTEST_GUILESS_MAIN(ShutdownTest)
#include "tst_shutdown.moc"
