/*
 * Drives a DownloadManager against a scripted fake engine and checks how queued downloads start,
 * end, retry and get cancelled. A test writes a scenario whose sections name the kind of run,
 * builds the manager, enqueues links by short name and turns the event loop until the manager is
 * idle. It then compares three records that must agree: the items, the log text and the runs the
 * fake engine noted down. Access reaches into the manager's internals, such as the running job,
 * its process and the engine path. Fixtures are local to a test, so no queue or log carries over
 * to the next one.
 */
#include "enginefixture.h"
#include "processes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <csignal>

namespace {

// Milliseconds, and only an upper bound: the QTRY macros go on as soon as their condition holds,
// so a large value costs time only when a test fails.
constexpr int longWait = 60000;

// Has no line feed of its own: scenarios add one to end the step, and log comparisons add one to
// match the logged line.
const QString forbiddenLine =
    QStringLiteral("ERROR: [generic] unable to download video data: HTTP Error 403: Forbidden");
// Expected only when the IPv4 retry is refused as well; a first refusal leaves no message on the
// item.
const QString forbiddenMessage = QStringLiteral("YouTube rechazó la descarga (403). Probá "
                                                "seleccionar las cookies de Firefox o Chrome en "
                                                "Opciones avanzadas.");
// Includes its line feed, so counting it in the log counts whole notices, one per retry.
const QString retryLine =
    QStringLiteral("↻ YouTube respondió 403. Reintentando automáticamente mediante IPv4…\n");

} // namespace

class RunnerTest : public QObject {
    Q_OBJECT
private slots:
    void emptyQueueStopsQuietly();
    void startedJobRunsTheEngineAsConfigured();
    void jobsRunInOrderOneAtATime();
    void missingEngineStopsAndKeepsTheQueue();
    void launchFailureFailsEveryJob();
    void synchronousLaunchFailuresDoNotNest();
    void killedFromOutsideFailsWithTheSignal();
    void outcomes_data();
    void outcomes();
    void forbiddenRetriesOverIPv4AheadOfWaitingJobs();
    void cancelledRunEndsCancelled_data();
    void cancelledRunEndsCancelled();
    void cancelThenClearBeforeTheEngineStops();
    void cancelStopsWhatTheEngineStarted();
    void everyRunReadsTheNullDevice();
    void forbiddenLineWithLatin1ByteRetries();
};

// Calls startNextJob() directly with nothing queued, a state that enqueue() can't produce, and
// expects no trace of it in the log or the alerts.
void RunnerTest::emptyQueueStopsQuietly() {
    // Braces are needed here: with parentheses, f(QString()) would declare a function instead of
    // an object.
    EngineFixture f{QString()};
    DownloadManager &manager = f.build();
    // Taken after build(), so anything logged while the manager is set up doesn't count as a
    // change.
    const QString logBefore = manager.logText();
    QSignalSpy alerts(&manager, &DownloadManager::alertMessageChanged);

    Access::startNextJob(manager);

    QVERIFY(!manager.isRunning());
    QVERIFY(!Access::runningJob(manager));
    QVERIFY(!Access::process(manager));
    QCOMPARE(manager.logText(), logBefore);
    QCOMPARE(alerts.count(), 0);

    // The same holds once a run of the queue has worked through its last job.
    f.enqueue({"one"});
    QVERIFY(waitUntilIdle(manager));
    QVERIFY(!Access::runningJob(manager));
    QVERIFY(!Access::process(manager));
    QCOMPARE(alerts.count(), 0);
}

// The script stays in its wait step until it is told to stop, which holds the run open while the
// item, the process and the log are examined.
void RunnerTest::startedJobRunsTheEngineAsConfigured() {
    EngineFixture f(QStringLiteral("[download]\n"
                                   "err from stderr\n"
                                   "out ready\n"
                                   "onterm exit 0\n"
                                   "wait\n"));
    DownloadManager &manager = f.build();
    f.enqueue({"one"});

    // No event loop turn separates these checks from enqueue(), so enqueue() itself must have
    // taken the job off the queue, marked the item and created the process.
    QVERIFY(manager.isRunning());
    QCOMPARE(manager.items().size(), 1);
    QCOMPARE(manager.items().at(0).state, DownloadState::downloading);
    QCOMPARE(manager.items().at(0).progress, 0.0);
    const std::optional<DownloadJob> job = Access::runningJob(manager);
    QVERIFY(job);
    QCOMPARE(job->url, testLink("one"));
    QVERIFY(Access::process(manager));
    // A parent would destroy the process object together with the manager, and destroying a
    // running QProcess kills its program. The cast gives both sides of QCOMPARE the same type.
    QCOMPARE(Access::process(manager)->parent(), static_cast<QObject *>(nullptr));
    QVERIFY(Access::waitingJobs(manager).isEmpty());

    QTRY_VERIFY_WITH_TIMEOUT(f.logAfterHeading("one").contains(u"ready\n"), longWait);
    // Both streams arrive in one channel, in the order they were written.
    QCOMPARE(f.logAfterHeading("one"), QStringLiteral("from stderr\nready\n"));
    // The heading is preceded by an empty line and shows a fixed time of day, so this text matches
    // only while the manager's clock is under the fixture's control.
    QVERIFY(manager.logText().contains(QStringLiteral("\n▶ 127.0.0.1 / one · 12:34:56\n")));

    const QList<FakeRun> runs = f.fake.runs("download");
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.at(0).program, f.enginePath);
    // The expected list comes from the manager too, so this proves that the arguments reach the
    // engine unchanged, not that their content is right.
    QCOMPARE(runs.at(0).arguments, Access::arguments(manager, *job));
    // Makes Python write its output at once; through a pipe it would otherwise collect lines in
    // blocks and progress would show late.
    QCOMPARE(runs.at(0).environment.value("PYTHONUNBUFFERED"), QStringLiteral("1"));
    // The search folder must come first, followed by the separator, so programs found there win
    // over those of the same name further along.
    QVERIFY(runs.at(0).environment.value("PATH").startsWith(f.tp.path("search") + u':'));

    manager.cancelCurrent();
    QVERIFY(waitUntilIdle(manager));
}

void RunnerTest::jobsRunInOrderOneAtATime() {
    EngineFixture f(QStringLiteral("[download]\nout working\nsleep 200\nexit 0\n"));
    DownloadManager &manager = f.build();
    int mostDownloading = 0;
    // Counts the downloading items at each change rather than at the end, because an overlap would
    // no longer be visible once both jobs are done.
    connect(&manager, &DownloadManager::itemsChanged, this, [&] {
        int downloading = 0;
        for (const DownloadItem &item : manager.items())
            downloading += item.state == DownloadState::downloading ? 1 : 0;
        // The final value must be exactly 1: 2 would mean that both jobs ran together, 0 that no
        // change ever showed a job as downloading.
        mostDownloading = std::max(mostDownloading, downloading);
    });
    // One run of the queue gives two signals, on at the first job and off after the last. Dropping
    // to idle between the jobs would give four.
    QSignalSpy running(&manager, &DownloadManager::isRunningChanged);

    f.enqueue({"one", "two"});
    QCOMPARE(manager.items().at(1).state, DownloadState::waiting);
    QVERIFY(waitUntilIdle(manager));

    QCOMPARE(f.item("one")->state, DownloadState::completed);
    QCOMPARE(f.item("two")->state, DownloadState::completed);
    QCOMPARE(mostDownloading, 1);
    // isRunning stays true between the two jobs of one run.
    QCOMPARE(running.count(), 2);
    const QList<FakeRun> runs = f.fake.runs("download");
    QCOMPARE(runs.size(), 2);
    QCOMPARE(runs.at(0).arguments.last(), testLink("one"));
    QCOMPARE(runs.at(1).arguments.last(), testLink("two"));
    // logAfterHeading() returns everything up to the end of the log, so the text after job one's
    // heading also holds the heading and output of job two.
    QCOMPARE(f.logAfterHeading("one"),
             QStringLiteral("working\n\n▶ 127.0.0.1 / two · 12:34:56\nworking\n"));
}

// No path at all (nullopt) stops the queue and keeps its jobs, unlike a path that fails to launch,
// which fails the job and moves on. The 300 ms sleep keeps job one alive while the path is taken
// away.
void RunnerTest::missingEngineStopsAndKeepsTheQueue() {
    EngineFixture f(QStringLiteral("[download #1]\nsleep 300\nexit 0\n[download]\nexit 0\n"));
    DownloadManager &manager = f.build();
    f.enqueue({"one", "two"});
    // The engine goes away while the first job runs.
    Access::setYtDlpPath(manager, std::nullopt);
    QSignalSpy alerts(&manager, &DownloadManager::alertMessageChanged);

    // Idle means that nothing runs, not that the queue is empty: job two is still waiting when
    // this returns.
    QVERIFY(waitUntilIdle(manager));
    QCOMPARE(alerts.count(), 1);
    QCOMPARE(manager.alertMessage(), QStringLiteral("yt-dlp dejó de estar disponible."));
    QCOMPARE(f.item("one")->state, DownloadState::completed);
    QCOMPARE(f.item("two")->state, DownloadState::waiting);
    QCOMPARE(Access::waitingJobs(manager).size(), 1);
    QVERIFY(!manager.logText().contains(QStringLiteral("▶ 127.0.0.1 / two")));

    // With the engine back, the queue resumes oldest job first.
    Access::setYtDlpPath(manager, f.enginePath);
    f.enqueue({"three"});
    QVERIFY(waitUntilIdle(manager));
    const QList<FakeRun> runs = f.fake.runs("download");
    // One run before the stop and two after it; job one isn't repeated, and job three doesn't
    // overtake the older job two.
    QCOMPARE(runs.size(), 3);
    QCOMPARE(runs.at(1).arguments.last(), testLink("two"));
    QCOMPARE(runs.at(2).arguments.last(), testLink("three"));
    QCOMPARE(f.item("two")->state, DownloadState::completed);
}

// The manager still holds a path, so each job is tried, fails with its own message and lets the
// next one start. The user gets the errors on the items, with no alert.
void RunnerTest::launchFailureFailsEveryJob() {
    EngineFixture f{QString()};
    DownloadManager &manager = f.build();
    // Found at start-up, gone by the time the jobs run.
    QVERIFY(QFile::remove(f.enginePath));
    QSignalSpy alerts(&manager, &DownloadManager::alertMessageChanged);

    f.enqueue({"one", "two", "three"});
    QVERIFY(waitUntilIdle(manager));

    QCOMPARE(manager.items().size(), 3);
    for (const DownloadItem &item : manager.items()) {
        QCOMPARE(item.state, DownloadState::failed);
        QCOMPARE(item.errorMessage, std::optional(QStringLiteral("No se encontró el archivo.")));
        QVERIFY(manager.logText().contains(QStringLiteral("No se pudo iniciar yt-dlp: ") +
                                           *item.errorMessage + u'\n'));
    }
    QCOMPARE(manager.logText().count(QStringLiteral("No se pudo iniciar yt-dlp: ")), 3);
    // A job gets its heading even if its engine never starts, so each failure line in the log can
    // be matched to a job.
    QCOMPARE(manager.logText().count(u'▶'), 3);
    QCOMPARE(alerts.count(), 0);
    QVERIFY(!Access::runningJob(manager));
    QVERIFY(!Access::process(manager));
}

// If a failure reported inside start() began the next job from the same call, 10000 jobs would
// stack up 10000 levels of calls and could exhaust the stack. The next start has to happen after
// the current one has returned.
void RunnerTest::synchronousLaunchFailuresDoNotNest() {
    EngineFixture f{QString()};
    DownloadManager &manager = f.build();
    // Qt refuses an empty program inside start() itself.
    Access::setYtDlpPath(manager, QString());

    QStringList names;
    for (int i = 0; i < 10000; ++i)
        names.append(QString::number(i));
    f.enqueue(names);
    QVERIFY(waitUntilIdle(manager));

    QCOMPARE(manager.items().size(), 10000);
    for (const DownloadItem &item : manager.items())
        QCOMPARE(item.state, DownloadState::failed);
    QVERIFY(!Access::runningJob(manager));
}

// The manager didn't ask for this end, so the job counts as failed, not cancelled, and the
// signal's number stands in the message where an exit code would.
void RunnerTest::killedFromOutsideFailsWithTheSignal() {
    EngineFixture f(QStringLiteral("[download]\nout ready\nwait\n"));
    DownloadManager &manager = f.build();
    f.enqueue({"one"});
    QTRY_VERIFY_WITH_TIMEOUT(f.logAfterHeading("one") == u"ready\n", longWait);
    // Guards the at(0) below, which needs a recorded run to take the process id from.
    QCOMPARE(f.fake.runs("download").size(), 1);

    QCOMPARE(::kill(static_cast<pid_t>(f.fake.runs("download").at(0).pid), SIGKILL), 0);
    QVERIFY(waitUntilIdle(manager));

    QCOMPARE(f.item("one")->state, DownloadState::failed);
    QCOMPARE(f.item("one")->errorMessage,
             QStringLiteral("yt-dlp finalizó con código 9. Revisá el detalle técnico."));
    QVERIFY(!Access::process(manager));
}

// The runs column is the expected number of engine starts: 2 where a retry happens, 1 otherwise.
void RunnerTest::outcomes_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<DownloadState>("state");
    QTest::addColumn<std::optional<QString>>("errorMessage");
    QTest::addColumn<int>("runs");

    QTest::newRow("exit 0") << "[download]\nexit 0\n"
                            << DownloadState::completed << std::optional<QString>() << 1;
    QTest::newRow("exit 2") << "[download]\nerr ERROR: something\nexit 2\n"
                            << DownloadState::failed
                            << std::optional<QString>(
                                   "yt-dlp finalizó con código 2. Revisá el detalle técnico.")
                            << 1;
    // The exit code decides first: a 403 in the output of a run that ends with 0 neither fails the
    // job nor repeats it.
    QTest::newRow("403 then exit 0: no retry")
        << "[download]\nerr " + forbiddenLine + "\nexit 0\n"
        << DownloadState::completed << std::optional<QString>() << 1;
    // A section without a number also serves the second run, so the retry meets the same refusal.
    // It must end there, without a third run.
    QTest::newRow("403 on the retry too: refused")
        << "[download]\nerr " + forbiddenLine + "\nexit 1\n"
        << DownloadState::failed << std::optional<QString>(forbiddenMessage) << 2;
    // Only run #1 prints the 403. The retry is judged by its own output, so the earlier refusal
    // must not leak into the final message.
    QTest::newRow("retry fails without 403")
        << "[download #1]\nerr " + forbiddenLine + "\nexit 1\n[download]\nexit 1\n"
        << DownloadState::failed
        << std::optional<QString>("yt-dlp finalizó con código 1. Revisá el detalle técnico.") << 2;
    QTest::newRow("self-killed") << "[download]\nkill 9\n"
                                 << DownloadState::failed
                                 << std::optional<QString>(
                                        "yt-dlp finalizó con código 9. Revisá el detalle técnico.")
                                 << 1;
}

void RunnerTest::outcomes() {
    QFETCH(QString, scenario);
    QFETCH(DownloadState, state);
    QFETCH(std::optional<QString>, errorMessage);
    QFETCH(int, runs);

    EngineFixture f(scenario);
    DownloadManager &manager = f.build();
    f.enqueue({"one"});
    QVERIFY(waitUntilIdle(manager));

    QCOMPARE(f.item("one")->state, state);
    QCOMPARE(f.item("one")->errorMessage, errorMessage);
    QCOMPARE(f.fake.runs("download").size(), runs);
    // The first run has no notice: 2 runs give one retry line, 1 run gives none.
    QCOMPARE(manager.logText().count(retryLine), runs - 1);
    // These scripts print no progress, so the 1.0 must come from completing the job.
    if (state == DownloadState::completed)
        QCOMPARE(f.item("one")->progress, 1.0);
    QVERIFY(!Access::runningJob(manager));
    QVERIFY(!Access::process(manager));
}

// Job one is refused at 40% and has to run again before job two, which was already waiting. The
// numbered sections make run #1 fail and run #2 succeed.
void RunnerTest::forbiddenRetriesOverIPv4AheadOfWaitingJobs() {
    EngineFixture f(QStringLiteral("[download #1]\n"
                                   "out __PELORIN_PROGRESS__ 40.0%|1.00MiB/s|00:05\n"
                                   "err ") +
                    forbiddenLine +
                    QStringLiteral("\nexit 1\n"
                                   "[download #2]\nsleep 300\nexit 0\n"
                                   "[download]\nexit 0\n"));
    DownloadManager &manager = f.build();
    // Holds a copy of the first item for each change, so states that last only a moment can still
    // be checked after the queue is idle.
    QList<DownloadItem> seen;
    connect(&manager, &DownloadManager::itemsChanged, this,
            [&] { seen.append(manager.items().at(0)); });
    f.enqueue({"one", "two"});
    QVERIFY(waitUntilIdle(manager));

    // Right after the refused run the item is waiting again with its transient fields cleared.
    const auto progressed = std::find_if(
        seen.cbegin(), seen.cend(), [](const DownloadItem &item) { return item.progress > 0; });
    // The snapshot right after the one with 40% must already be the reset item, so the manager has
    // to clear state, progress, speed and time left before it signals. A change announced in
    // between would fail the checks below.
    QVERIFY(progressed != seen.cend() && progressed + 1 != seen.cend());
    const DownloadItem retried = *(progressed + 1);
    QCOMPARE(retried.state, DownloadState::waiting);
    QCOMPARE(retried.progress, 0.0);
    QCOMPARE(retried.speed, QString());
    QCOMPARE(retried.eta, QString());
    QVERIFY(!retried.errorMessage);

    const QList<FakeRun> runs = f.fake.runs("download");
    QCOMPARE(runs.size(), 3);
    QVERIFY(!runs.at(0).arguments.contains(QStringLiteral("--force-ipv4")));
    const QStringList second = runs.at(1).arguments;
    QCOMPARE(second.last(), testLink("one"));
    // The option goes just before the link, which stays the last argument.
    QCOMPARE(second.at(second.size() - 2), QStringLiteral("--force-ipv4"));
    QCOMPARE(runs.at(2).arguments.last(), testLink("two"));
    QCOMPARE(f.item("one")->state, DownloadState::completed);
    QCOMPARE(f.item("two")->state, DownloadState::completed);
    QCOMPARE(manager.logText().count(retryLine), 1);
    // Fixes the order in the log: refusal, retry notice, then a second heading for the same job.
    // The progress line printed before the refusal must not appear.
    QVERIFY(f.logAfterHeading("one").startsWith(
        forbiddenLine + u'\n' + retryLine + QStringLiteral("\n▶ 127.0.0.1 / one · 12:34:56\n")));
}

void RunnerTest::cancelledRunEndsCancelled_data() {
    QTest::addColumn<QString>("onTerminate");
    QTest::addColumn<QString>("before");

    QTest::newRow("exit 0") << "exit 0" << QString();
    // A cancel outweighs the refusal: although the run shows a 403 and exits with 1, it gets no
    // retry and no error message.
    QTest::newRow("403 seen, exit 1") << "exit 1"
                                      << "err " + forbiddenLine;
    QTest::newRow("killed by the request") << "default" << QString();
    // Stopped with SIGKILL after the grace; the next job still starts.
    QTest::newRow("ignores the request") << "ignore" << QString();
}

// Two jobs are queued to show that a cancel ends only the current one and that the queue moves on,
// however the engine reacts to the request.
void RunnerTest::cancelledRunEndsCancelled() {
    QFETCH(QString, onTerminate);
    QFETCH(QString, before);

    EngineFixture f(QStringLiteral("[download]\nonterm ") + onTerminate + u'\n' + before +
                    QStringLiteral("\nout ready\nwait\n"));
    DownloadManager &manager = f.build();
    f.enqueue({"one", "two"});
    // Compares only the end of the log, since one row prints the refusal before "ready".
    QTRY_VERIFY_WITH_TIMEOUT(f.logAfterHeading("one").endsWith(u"ready\n"), longWait);

    manager.cancelCurrent();
    // The next job starts once the cancelled one has ended; stop it too.
    QTRY_VERIFY_WITH_TIMEOUT(f.logAfterHeading("two").endsWith(u"ready\n"), longWait);
    QCOMPARE(f.item("one")->state, DownloadState::cancelled);
    QVERIFY(!f.item("one")->errorMessage);
    manager.cancelCurrent();
    QVERIFY(waitUntilIdle(manager));

    QCOMPARE(f.item("two")->state, DownloadState::cancelled);
    QCOMPARE(f.fake.runs("download").size(), 2);
    QVERIFY(!manager.logText().contains(retryLine));
}

// Removes the item of a job whose engine is still running. When that engine finally exits with 0,
// its result has no item to go to: it must not bring job one back or land on job two, which has
// moved up to the first position.
void RunnerTest::cancelThenClearBeforeTheEngineStops() {
    // The first engine shrugs off the request to stop and ends on its own a little later.
    EngineFixture f(QStringLiteral("[download #1]\nonterm ignore\nout ready\nsleep 800\nexit 0\n"
                                   "[download]\nout second\nexit 0\n"));
    DownloadManager &manager = f.build();
    f.enqueue({"one", "two"});
    QTRY_VERIFY_WITH_TIMEOUT(f.logAfterHeading("one") == u"ready\n", longWait);

    manager.cancelCurrent();
    // The item turns cancelled at once, while the engine is still alive, and that is what lets
    // clearFinished() remove it here.
    QCOMPARE(f.item("one")->state, DownloadState::cancelled);
    manager.clearFinished();
    QCOMPARE(manager.items().size(), 1);
    // The job outlives its item, so job two can't start until the first engine has really ended.
    QVERIFY(Access::runningJob(manager));

    QVERIFY(waitUntilIdle(manager));
    QCOMPARE(manager.items().size(), 1);
    QVERIFY(!f.item("one"));
    QCOMPARE(f.item("two")->state, DownloadState::completed);
    QCOMPARE(f.fake.runs("download").size(), 2);
    QVERIFY(f.logAfterHeading("two").startsWith(u"second\n"));
}

void RunnerTest::cancelStopsWhatTheEngineStarted() {
    // The test's own process id in the name keeps test programs running side by side from sharing
    // the file.
    const QString pidFile = QDir::temp().filePath(
        QStringLiteral("pelorin-child-%1").arg(QCoreApplication::applicationPid()));
    EngineFixture f(
        QStringLiteral("[download]\nchild %1 ignoreterm\nout ready\nwait\n").arg(pidFile));
    DownloadManager &manager = f.build();
    f.enqueue({"one"});
    QTRY_VERIFY_WITH_TIMEOUT(f.logAfterHeading("one").endsWith(u"ready\n"), longWait);
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // toLongLong() gives 0 for text that isn't a number, which the check below turns into a
    // failure.
    const qint64 child = file.readAll().trimmed().toLongLong();
    file.remove();
    QVERIFY(child > 0);
    // The engine leads a process group of its own, so a signal to the group reaches its helpers
    // without hitting the test program.
    QCOMPARE(f.fake.runs("download").first().pgid, f.fake.runs("download").first().pid);

    manager.cancelCurrent();
    QVERIFY(waitUntilIdle(manager));
    QCOMPARE(f.item("one")->state, DownloadState::cancelled);
    // The helper ignored SIGTERM too; the group's SIGKILL reached it.
    QTRY_VERIFY_WITH_TIMEOUT(processGone(child), longWait);
}

// Goes through the four kinds of run in turn, waiting for each to finish. Exit code 1 is enough
// for the analysis and the update, since only their input matters here.
void RunnerTest::everyRunReadsTheNullDevice() {
    // Each engine reads its input to the end first: with a pipe it would wait forever.
    EngineFixture f(QStringLiteral("[download]\nreadstdin\nexit 0\n"
                                   "[simulate]\nreadstdin\nexit 1\n"
                                   "[update]\nreadstdin\nexit 1\n"
                                   "[version]\nreadstdin\nversion\n"),
                    EngineFixture::Placement::resource);
    DownloadManager &manager = f.build();
    // What readstdin prints comes before the version, so the copy's answer is no version and the
    // resource is asked too: wait until the questions are over.
    QTRY_VERIFY_WITH_TIMEOUT(!f.fake.runs("version").isEmpty() && !manager.hasRunningEngines(),
                             longWait);
    f.enqueue({"one"});
    QVERIFY(waitUntilIdle(manager));
    QCOMPARE(f.item("one")->state, DownloadState::completed);
    manager.analyze(testLink("two"), BrowserCookies::none);
    QTRY_VERIFY_WITH_TIMEOUT(!manager.isAnalyzing(), longWait);
    manager.updateEngine();
    QTRY_VERIFY_WITH_TIMEOUT(!manager.isUpdatingEngine(), longWait);

    const QList<FakeRun> runs = f.fake.runs();
    QStringList sections;
    for (const FakeRun &run : runs) {
        sections.append(run.section);
        QCOMPARE(run.stdinKind, QStringLiteral("null"));
    }
    // The loop above passes for a kind of run that never took place, so each section must also be
    // present; a failure prints the missing name.
    for (const char *section : {"version", "download", "simulate", "update"})
        QVERIFY2(sections.contains(QLatin1String(section)), section);
}

// The script's \xed is a single byte, í in Latin-1. In UTF-8 it opens a three-byte character,
// which the following "d" can't continue, so it becomes U+FFFD and the rest of the line stays
// readable.
void RunnerTest::forbiddenLineWithLatin1ByteRetries() {
    // One byte that is not UTF-8 in the refusal's read must not hide the refusal.
    EngineFixture f(
        QStringLiteral("[download #1]\nraw ERROR: v\\xeddeo: HTTP Error 403: Forbidden\\n\nexit 1\n"
                       "[download]\nexit 0\n"));
    DownloadManager &manager = f.build();
    f.enqueue({"one"});
    QVERIFY(waitUntilIdle(manager));
    QCOMPARE(f.fake.runs("download").size(), 2);
    QVERIFY(f.fake.runs("download").at(1).arguments.contains(QStringLiteral("--force-ipv4")));
    QCOMPARE(f.item("one")->state, DownloadState::completed);
    QVERIFY(manager.logText().contains(QStringLiteral("ERROR: v\uFFFDdeo: HTTP Error 403")));
}

// Runs the tests under a QCoreApplication, with an event loop but no display. The moc include
// below is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(RunnerTest)
#include "tst_runner.moc"
