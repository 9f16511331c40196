/*
 * Checks what happens when a download process ends, in three layers. The first turns the cancel
 * request, exit code, 403 sighting and IPv4 switch into a JobOutcome, and the second turns that
 * outcome into an error text or none. The third runs a real DownloadManager through the same
 * ending and looks at the item, the waiting jobs, the log and the change signal. The manager must
 * be unable to find an engine, or the next job could start and alter the queue before it is read.
 */
#include "manager/completion.h"
#include "manager/downloadmanager.h"
#include "manager/queuemodel.h"
#include "managertestaccess.h"
#include "testplatform.h"

#include <QSignalSpy>
#include <QTest>

using Message = std::optional<QString>;

namespace {

// Passed straight to the message function, so those rows don't depend on the test platform. The
// manager's rows get their advice from the platform and expect the Linux text.
const QString macAdvice = DesktopConventions::of(DesktopSystem::macOS).browserAdvice;
const QString forbiddenMessage = QStringLiteral("YouTube rechazó la descarga (403). Probá "
                                                "seleccionar las cookies de Safari o Chrome en "
                                                "Opciones avanzadas.");
// The test platform is a Linux desktop.
const QString forbiddenOnLinux = QStringLiteral("YouTube rechazó la descarga (403). Probá "
                                                "seleccionar las cookies de Firefox o Chrome en "
                                                "Opciones avanzadas.");
// Ends with a line feed because it is compared with the exact text added to the log.
const QString retryLine =
    QStringLiteral("↻ YouTube respondió 403. Reintentando automáticamente mediante IPv4…\n");

// Takes the code as text, so a row shows the digits and sign the user will see.
QString exitCodeMessage(const QString &code) {
    return "yt-dlp finalizó con código " + code + ". Revisá el detalle técnico.";
}

// Gives the item the job's id, the link between a row in the list and its entry in the queue.
// Other fields stay at their defaults.
DownloadItem itemFor(const DownloadJob &job) {
    DownloadItem item;
    item.id = job.id;
    item.url = job.url;
    return item;
}

// A fresh id per call keeps the finishing job and the waiting one apart in the same manager.
DownloadJob newJob(const QString &url, bool forceIPv4 = false) {
    return DownloadJob{QUuid::createUuid(), url, {}, forceIPv4, {}};
}

} // namespace

class CompletionTest : public QObject {
    Q_OBJECT
private slots:
    void outcomes_data();
    void outcomes();
    void messages_data();
    void messages();
    void finishJob_data();
    void finishJob();
};

void CompletionTest::outcomes_data() {
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("sawForbidden");
    QTest::addColumn<bool>("forceIPv4");
    QTest::addColumn<JobOutcome>("expected");

    // The rows fix an order of precedence: a cancel request first, then exit code 0, then the 403,
    // then any other code.
    QTest::newRow("cancel wins over failure and 403")
        << true << 1 << true << false << JobOutcome::cancelled;
    QTest::newRow("cancel wins over success")
        << true << 0 << false << false << JobOutcome::cancelled;
    // A 403 seen along the way doesn't matter once the process ends with 0.
    QTest::newRow("success after 403") << false << 0 << true << false << JobOutcome::completed;
    QTest::newRow("success over IPv4") << false << 0 << false << true << JobOutcome::completed;
    QTest::newRow("403 on first run") << false << 1 << true << false << JobOutcome::retryOverIPv4;
    // A signal number gets no special treatment: 15 with a 403 is retried just as 1 is.
    QTest::newRow("403 by signal on first run")
        << false << 15 << true << false << JobOutcome::retryOverIPv4;
    // Only one retry is allowed. A job that already ran over IPv4 fails, which keeps it from going
    // round forever.
    QTest::newRow("403 again over IPv4")
        << false << 1 << true << true << JobOutcome::failedForbidden;
    QTest::newRow("failure without 403")
        << false << 2 << false << false << JobOutcome::failedExitCode;
    QTest::newRow("failure without 403 over IPv4")
        << false << 1 << false << true << JobOutcome::failedExitCode;
    QTest::newRow("negative code") << false << -1 << false << false << JobOutcome::failedExitCode;
}

void CompletionTest::outcomes() {
    QFETCH(bool, cancel);
    QFETCH(int, exitCode);
    QFETCH(bool, sawForbidden);
    QFETCH(bool, forceIPv4);
    QFETCH(JobOutcome, expected);
    // Named fields matter here: three of the four are flags and would swap without any compiler
    // error.
    QCOMPARE(completion::outcome({.cancellationRequested = cancel,
                                  .exitCode = exitCode,
                                  .sawForbidden = sawForbidden,
                                  .forcedIPv4 = forceIPv4}),
             expected);
}

void CompletionTest::messages_data() {
    QTest::addColumn<JobOutcome>("result");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<Message>("expected");

    QTest::newRow("refused") << JobOutcome::failedForbidden << 1 << Message(forbiddenMessage);
    QTest::newRow("code 1") << JobOutcome::failedExitCode << 1 << Message(exitCodeMessage("1"));
    QTest::newRow("code 2") << JobOutcome::failedExitCode << 2 << Message(exitCodeMessage("2"));
    QTest::newRow("signal 15") << JobOutcome::failedExitCode << 15
                               << Message(exitCodeMessage("15"));
    QTest::newRow("negative") << JobOutcome::failedExitCode << -3 << Message(exitCodeMessage("-3"));
    // The last three outcomes give an empty optional, not an empty string, even when the exit code
    // isn't 0.
    QTest::newRow("completed") << JobOutcome::completed << 0 << Message();
    QTest::newRow("cancelled") << JobOutcome::cancelled << 1 << Message();
    QTest::newRow("retry") << JobOutcome::retryOverIPv4 << 1 << Message();
}

void CompletionTest::messages() {
    QFETCH(JobOutcome, result);
    QFETCH(int, exitCode);
    QFETCH(Message, expected);
    QCOMPARE(completion::errorMessage(result, exitCode, macAdvice), expected);
}

void CompletionTest::finishJob_data() {
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("sawForbidden");
    QTest::addColumn<bool>("forceIPv4");
    QTest::addColumn<DownloadState>("state");
    QTest::addColumn<double>("progress");
    QTest::addColumn<Message>("message");
    QTest::addColumn<bool>("retried");

    using S = DownloadState;
    // The item starts at 0.4. Cancelled and failed rows keep it, a completed one goes to 1.0 and a
    // retry falls back to 0.0.
    QTest::newRow("cancelled, exit 0")
        << true << 0 << false << false << S::cancelled << 0.4 << Message() << false;
    QTest::newRow("cancelled after 403, exit 1")
        << true << 1 << true << false << S::cancelled << 0.4 << Message() << false;
    QTest::newRow("completed after 403")
        << false << 0 << true << false << S::completed << 1.0 << Message() << false;
    // The item returns to waiting with no message, so the user sees no failure while a retry is
    // pending.
    QTest::newRow("retry after 403")
        << false << 1 << true << false << S::waiting << 0.0 << Message() << true;
    QTest::newRow("refused over IPv4")
        << false << 1 << true << true << S::failed << 0.4 << Message(forbiddenOnLinux) << false;
    QTest::newRow("retried run fails without 403") << false << 1 << false << true << S::failed
                                                   << 0.4 << Message(exitCodeMessage("1")) << false;
    QTest::newRow("exit 2") << false << 2 << false << false << S::failed << 0.4
                            << Message(exitCodeMessage("2")) << false;
    QTest::newRow("killed from outside") << false << 15 << false << false << S::failed << 0.4
                                         << Message(exitCodeMessage("15")) << false;
}

// The real manager with no engine to find: startNextJob() then leaves the queue as it is, so
// what finish() did to it can be read afterwards.
void CompletionTest::finishJob() {
    QFETCH(bool, cancel);
    QFETCH(int, exitCode);
    QFETCH(bool, sawForbidden);
    QFETCH(bool, forceIPv4);
    QFETCH(DownloadState, state);
    QFETCH(double, progress);
    QFETCH(Message, message);
    QFETCH(bool, retried);

    TestPlatform platform;
    // Set before the manager is built, since it is given the platform in its constructor.
    platform.platform().environment.insert(QStringLiteral("PATH"), platform.path("search"));
    DownloadManager manager(platform.platform());
    // Without this guard, a found engine would show up as puzzling queue differences further down.
    QVERIFY(!manager.hasYtDlp());

    const DownloadJob job = newJob(QStringLiteral("https://example.com/a"), forceIPv4);
    const DownloadJob waiting = newJob(QStringLiteral("https://example.com/b"));
    DownloadItem item = itemFor(job);
    // Filled with values unlike the defaults, so that a field cleared or overwritten by mistake
    // shows in the comparison of whole items.
    item.title = QStringLiteral("Título");
    item.state = DownloadState::downloading;
    item.progress = 0.4;
    item.speed = QStringLiteral("1.2MiB/s");
    item.eta = QStringLiteral("00:10");
    item.outputPath = QStringLiteral("/tmp/a.mp4");
    Access::addItem(manager, item);
    // A second job behind the first shows that finishing leaves others alone, and that a retry
    // goes ahead of it.
    Access::addWaiting(manager, itemFor(waiting), waiting);
    Access::setRun(manager, job, cancel, sawForbidden);
    // The log may already hold text from setting up, so only what finish() adds is judged.
    const QString logBefore = manager.logText();
    // Attached after the setup, so changes made while adding items aren't counted.
    QSignalSpy changes(&manager, &DownloadManager::itemsChanged);

    Access::finish(manager, job, exitCode);

    // One signal per ending: the changes to an item must arrive together, without half-updated
    // states in between.
    QCOMPARE(changes.count(), 1);
    // Starts from the item as it was, so title, link and output path are required to survive.
    DownloadItem expected = item;
    expected.state = state;
    expected.progress = progress;
    expected.errorMessage = message;
    // Speed and remaining time belong to the run that ended. A retry clears them, while finished,
    // failed and cancelled items keep the last values.
    if (retried) {
        expected.speed.clear();
        expected.eta.clear();
    }
    QCOMPARE(manager.items().first(), expected);
    QCOMPARE(manager.items().last(), itemFor(waiting));

    // The retry keeps the id, link and options, and only the IPv4 switch changes. That switch is
    // what makes a second 403 final.
    DownloadJob retry = job;
    retry.forceIPv4 = true;
    // The retried job stands first, so it runs before jobs that were waiting behind it.
    const QList<DownloadJob> pending =
        retried ? QList<DownloadJob>{retry, waiting} : QList<DownloadJob>{waiting};
    QCOMPARE(Access::waitingJobs(manager), pending);
    QCOMPARE(manager.logText(), logBefore + (retried ? retryLine : QString()));
    Access::verifyRunCleared(manager);
}

QTEST_GUILESS_MAIN(CompletionTest)
#include "tst_completion.moc"
