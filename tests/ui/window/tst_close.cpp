// Closing the window: asked first while a download runs or links wait, nothing dropped on
// "Seguir descargando", and on "Cerrar igualmente" no engine process left, its children
// included; an analysis stopped without asking, an update waited for, Ctrl+Q the same close.

#include "ui/window/closeflow.h"
#include "windowfixture.h"

#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <csignal>

namespace {

// Drives the window's close flow against a fake engine whose scenario text scripts each run, then
// looks in /proc to see whether the processes are really gone. open() builds the fixture and
// writes the path of the children file into the scenario; childPids() reads that file back, and
// enginePids() asks the fake engine for its runs. The fixture is kept in a member, so cleanup()
// can still reach it when a failed check has left a case early. The 30 seconds below bound the
// waits that depend on processes.
constexpr int timeout = 30000;

// Alive and not a zombie waiting for its parent.
bool isAlive(qint64 pid) {
    // A process that has ended and been reaped has no entry here, so a file that cannot be opened
    // counts as not alive.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // Rejecting 0 and negative numbers also protects cleanup(): kill() takes those as process
    // groups, not as one process.
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The command name stands in parentheses and may itself contain spaces or a ')', so only the
    // last one is a reliable mark. In "42 (a) b) S 1" the state letter S is two characters after
    // it. A text without any ')' gives -1 and is refused below.
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.size() > close + 2 && text.at(close + 2) != 'Z';
}

QString link(int n) {
    return QStringLiteral("http://127.0.0.1:9/v/clip%1").arg(n);
}

} // namespace

// Qt Test calls cleanup() after each test function and each data row, so every case starts with an
// empty fixture pointer and has to call open() before using it. closingText() needs no window and
// never does.
class TestClose : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void closingText_data();
    void closingText();
    void idleClosesWithoutAsking();
    void runningDownload_data();
    void runningDownload();
    void waitingLinksOnly();
    void analysisStoppedWithoutAsking();
    void waitsForTheUpdate_data();
    void waitsForTheUpdate();
    void controlQ_data();
    void controlQ();
    void closeWithoutAsking_data();
    void closeWithoutAsking();

private:
    // Opens the window with this download scenario; the engine's children are listed in a file.
    void open(const QString &downloadScenario, bool withResource = false);
    void startDownloads(int count);
    // Engine processes of this case and their children, by pid.
    QList<qint64> enginePids() const;
    QList<qint64> childPids() const;
    void verifyNoEngineLeft() const;
    // The file lies inside the fixture's own folder, so one case never reads the children of
    // another. It can be asked for only while the fixture exists.
    QString childrenFile() const { return f->tp.path("home") + QStringLiteral("/children.txt"); }

    std::unique_ptr<WindowFixture> f;
};

void TestClose::cleanup() {
    if (!f)
        return;
    // Whatever a failed case left behind goes with it.
    const QList<qint64> left = enginePids() + childPids();
    // The pids had to be collected before this line, because both lists are read through the
    // fixture. Tearing it down first gives the processes a chance to end with it, and only those
    // still alive afterwards are killed.
    f.reset();
    for (qint64 pid : left) {
        if (isAlive(pid))
            ::kill(pid_t(pid), SIGKILL);
    }
}

// The default leaves the resources folder without an engine; the update cases are the ones that
// ask for a copy there.
void TestClose::open(const QString &downloadScenario, bool withResource) {
    f = std::make_unique<WindowFixture>();
    if (withResource)
        FakeEngine::install(f->tp.path("resources"), QStringLiteral("yt-dlp_macos"));
    // The scenario is set before the window opens, so runs started by the opening itself find it
    // too. Text without "%1" passes through unchanged.
    f->engine.setScenario(QString(downloadScenario).replace(QStringLiteral("%1"), childrenFile()));
    f->open();
}

void TestClose::startDownloads(int count) {
    DownloadOptions options;
    options.outputFolder = QUrl::fromLocalFile(f->tp.path("downloads"));
    QStringList links;
    for (int n = 1; n <= count; ++n)
        links << link(n);
    // All links go in with one call, one per line. With a count of 3 the first starts downloading
    // and the other two wait, which is what the closing texts below count on.
    f->manager().enqueue(links.join(u'\n'), options);
}

// Takes runs of every kind, not just downloads, so a check for leftovers also covers analyses,
// updates and whatever the window started on opening.
QList<qint64> TestClose::enginePids() const {
    QList<qint64> pids;
    for (const FakeRun &run : f->engine.runs())
        pids << run.pid;
    return pids;
}

// A missing file gives an empty list, the normal result for a scenario that starts no child. Blank
// lines are skipped because a final line break leaves an empty last piece after the split.
QList<qint64> TestClose::childPids() const {
    QList<qint64> pids;
    QFile file(childrenFile());
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : file.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                pids << line.trimmed().toLongLong();
    }
    return pids;
}

// Allows each process time to disappear. Cases that require it to be dead by the moment the window
// hides call isAlive() directly instead. A failure in here returns only from this function, so the
// caller still runs its next lines.
void TestClose::verifyNoEngineLeft() const {
    for (qint64 pid : enginePids())
        QTRY_VERIFY2_WITH_TIMEOUT(!isAlive(pid), qPrintable(QString::number(pid)), timeout);
    for (qint64 pid : childPids())
        QTRY_VERIFY2_WITH_TIMEOUT(!isAlive(pid), qPrintable(QString::number(pid)), timeout);
}

// Covers a download with several, one or no links waiting, and links without a download, once for
// each wording. Nothing running and nothing waiting has no row, since an idle window closes
// without a question.
void TestClose::closingText_data() {
    QTest::addColumn<bool>("downloading");
    QTest::addColumn<int>("waiting");
    // True when the queue will be taken up at the next start, false when it lives only in memory
    // and is lost on closing.
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QString>("expected");
    QTest::newRow("kept: download and links")
        << true << 2 << true
        << "La descarga en curso y 2 enlaces en espera seguirán la próxima vez que abras Pelorin.";
    // The verb follows the whole subject: a download plus one link is already plural, "seguirán",
    // while either of them alone takes "seguirá".
    QTest::newRow("kept: download and one link")
        << true << 1 << true
        << "La descarga en curso y 1 enlace en espera seguirán la próxima vez que abras Pelorin.";
    QTest::newRow("kept: download only")
        << true << 0 << true << "La descarga en curso seguirá la próxima vez que abras Pelorin.";
    QTest::newRow("kept: links only")
        << false << 3 << true
        << "Los 3 enlaces en espera seguirán la próxima vez que abras Pelorin.";
    QTest::newRow("kept: one link only")
        << false << 1 << true << "El enlace en espera seguirá la próxima vez que abras Pelorin.";
    QTest::newRow("in memory: download and links")
        << true << 2 << false
        << "Se cancelará la descarga en curso y se perderán 2 enlaces en espera.";
    // In this wording the links have a verb of their own, so a single link takes the singular "se
    // perderá" even next to a download.
    QTest::newRow("in memory: download and one link")
        << true << 1 << false
        << "Se cancelará la descarga en curso y se perderá 1 enlace en espera.";
    QTest::newRow("in memory: download only")
        << true << 0 << false << "Se cancelará la descarga en curso.";
    QTest::newRow("in memory: links only")
        << false << 3 << false << "Se perderán 3 enlaces en espera.";
    QTest::newRow("in memory: one link only")
        << false << 1 << false << "Se perderá 1 enlace en espera.";
}

void TestClose::closingText() {
    QFETCH(bool, downloading);
    QFETCH(int, waiting);
    QFETCH(bool, kept);
    QFETCH(QString, expected);
    QCOMPARE(CloseFlow::closingText(downloading, waiting, kept), expected);
}

void TestClose::idleClosesWithoutAsking() {
    open(QString());
    // Runs started by opening the window must be over first, so that nothing is left to wait for
    // and close() can succeed at once.
    QTRY_VERIFY_WITH_TIMEOUT(!f->manager().hasRunningEngines(), timeout);
    QVERIFY(f->view->close());
    QVERIFY(!f->view->isVisible());
    QVERIFY(!f->find<QMessageBox>("closeQuestion"));
}

void TestClose::runningDownload_data() {
    QTest::addColumn<bool>("closeAnyway");
    QTest::newRow("Seguir descargando") << false;
    QTest::newRow("Cerrar igualmente") << true;
}

void TestClose::runningDownload() {
    QFETCH(bool, closeAnyway);
    // The run names its title, starts a child, reports 40 % and then hangs, so the download stays
    // in progress for as long as the case needs it.
    open(QStringLiteral("[download]\nout __PELORIN_TITLE__Concierto\nchild %1\n"
                        "out __PELORIN_PROGRESS__ 40.0%|1.00MiB/s|00:10\nwait\n"));
    startDownloads(3);
    QTRY_COMPARE_WITH_TIMEOUT(f->manager().items().at(0).progress, 0.4, timeout);
    // The child must have been listed before the window closes, otherwise there would be no pid to
    // check afterwards.
    QTRY_COMPARE_WITH_TIMEOUT(childPids().size(), 1, timeout);
    const QList<FakeRun> downloads = f->engine.runs("download");
    QCOMPARE(downloads.size(), 1);
    const qint64 engine = downloads.at(0).pid;

    // The close event is refused and the question is already there when close() returns; the
    // answer arrives later, through the buttons.
    QVERIFY(!f->view->close());
    auto *question = f->find<QMessageBox>("closeQuestion");
    QVERIFY(question);
    QTRY_VERIFY(question->isVisible());
    QCOMPARE(question->windowTitle(), QStringLiteral("Pelorin"));
    QCOMPARE(question->text(), QStringLiteral("Hay descargas en curso"));
    QCOMPARE(question->informativeText(),
             QStringLiteral("La descarga en curso y 2 enlaces en espera seguirán la próxima vez "
                            "que abras Pelorin."));
    auto *keep = f->find<QPushButton>("keepDownloadingButton");
    auto *anyway = f->find<QPushButton>("closeAnywayButton");
    QVERIFY(keep && anyway);
    QCOMPARE(keep->text(), QStringLiteral("Seguir descargando"));
    QCOMPARE(anyway->text(), QStringLiteral("Cerrar igualmente"));
    // Return and Escape must both lead to going on with the downloads; stopping them takes a
    // deliberate press of the other button.
    QCOMPARE(question->defaultButton(), keep);
    QCOMPARE(question->windowModality(), Qt::WindowModal);
    f->shoot(QStringLiteral("close-question"), question);

    if (!closeAnyway) {
        // The default button, as Return presses it.
        QTest::keyClick(question, Qt::Key_Return);
        QTRY_VERIFY(!question->isVisible());
        QVERIFY(f->view->isVisible());
        QCOMPARE(f->manager().items().at(0).state, DownloadState::downloading);
        QCOMPARE(f->manager().waitingCount(), 2);
        // This is the pid noted before the close, so the same process has kept running rather than
        // being replaced by a new one.
        QVERIFY(isAlive(engine));
        QVERIFY(isAlive(childPids().at(0)));
        // Asked again on the next close.
        QVERIFY(!f->view->close());
        // The pointer from the first question is used again: hiding the box does not destroy it,
        // and the second close shows the same one.
        QTRY_VERIFY(question->isVisible());
        QTest::keyClick(question, Qt::Key_Escape);
        QTRY_VERIFY(!question->isVisible());
        QVERIFY(f->view->isVisible());
        // The scenario would hang for ever, so the download is stopped here before the case
        // returns.
        f->manager().stopForQuit();
        return;
    }

    anyway->click();
    QTRY_VERIFY_WITH_TIMEOUT(!f->view->isVisible(), timeout);
    // Checked without a retry: the window may hide only after the last engine process has stopped.
    QVERIFY(!f->manager().hasRunningEngines());
    // Stopped to be taken up at the next start.
    QCOMPARE(f->manager().items().at(0).state, DownloadState::waiting);
    // The count is 0 although the first item has just been found in the waiting state, so after a
    // stop for closing it cannot be read as the number of items in that state.
    QCOMPARE(f->manager().waitingCount(), 0);
    // Only the first link ever ran.
    QCOMPARE(f->engine.runs("download").size(), 1);
    QVERIFY(!isAlive(engine));
    for (qint64 pid : enginePids())
        QVERIFY(!isAlive(pid));
    QVERIFY(!isAlive(childPids().at(0)));
}

void TestClose::waitingLinksOnly() {
    open(QStringLiteral("[download]\nwait\n"));
    startDownloads(2);
    // The first download must really have started before the engine is taken away, or no link
    // would run at all.
    QTRY_COMPARE_WITH_TIMEOUT(f->engine.runs("download").size(), 1, timeout);
    // The engine goes missing while the first link runs: the second one stays waiting.
    Access::setEngine(f->manager(), std::nullopt, false, std::nullopt);
    // Ending the current run would normally start the next link; without an engine it cannot,
    // which leaves one link waiting and nothing running.
    f->manager().cancelCurrent();
    QTRY_VERIFY_WITH_TIMEOUT(!f->manager().isRunning(), timeout);
    QCOMPARE(f->manager().waitingCount(), 1);

    QVERIFY(!f->view->close());
    auto *question = f->find<QMessageBox>("closeQuestion");
    QVERIFY(question);
    QTRY_VERIFY(question->isVisible());
    QCOMPARE(question->informativeText(),
             QStringLiteral("El enlace en espera seguirá la próxima vez que abras Pelorin."));
    f->find<QPushButton>("closeAnywayButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!f->view->isVisible(), timeout);
    QCOMPARE(f->manager().waitingCount(), 0);
    verifyNoEngineLeft();
}

void TestClose::analysisStoppedWithoutAsking() {
    open(QStringLiteral("[simulate]\nchild %1\nwait\n"));
    f->manager().analyze(link(1), BrowserCookies::none);
    QTRY_COMPARE_WITH_TIMEOUT(f->engine.runs("simulate").size(), 1, timeout);
    QTRY_COMPARE_WITH_TIMEOUT(childPids().size(), 1, timeout);
    QVERIFY(f->manager().isAnalyzing());

    // The result of close() is not checked, because the window may have to stay until the analysis
    // has stopped; what counts is that it goes without asking.
    f->view->close();
    QVERIFY(!f->find<QMessageBox>("closeQuestion"));
    QTRY_VERIFY_WITH_TIMEOUT(!f->view->isVisible(), timeout);
    QVERIFY(!isAlive(f->engine.runs("simulate").at(0).pid));
    // What the stopped analysis reported is not shown on the way out.
    QVERIFY(!f->view->alert());
    QVERIFY(!isAlive(childPids().at(0)));
}

void TestClose::waitsForTheUpdate_data() {
    QTest::addColumn<QString>("scenario");
    // In milliseconds. 120000 is far beyond the 30000 the case waits for the window to go, so in
    // those rows the limit cannot be what closes it; in the row with 300 nothing else can.
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("pressNow");
    QTest::addColumn<bool>("updated");
    // The update ends on its own well inside its limit.
    QTest::newRow("update ends") << "[update]\nsleep 1500\nsetversion 2099.01.01\nexit 0\n"
                                 << 120000 << false << true;
    QTest::newRow("limit reached") << "[update]\nwait\n" << 300 << false << false;
    QTest::newRow("Cerrar ahora") << "[update]\nwait\n" << 120000 << true << false;
}

void TestClose::waitsForTheUpdate() {
    QFETCH(QString, scenario);
    QFETCH(int, limit);
    QFETCH(bool, pressNow);
    QFETCH(bool, updated);
    open(scenario, true);
    // Set before the close, since that is when the waiting begins.
    f->view->closeFlow()->setUpdateWaitLimit(std::chrono::milliseconds(limit));
    QTRY_VERIFY_WITH_TIMEOUT(!f->manager().hasRunningEngines(), timeout);
    f->manager().updateEngine();
    QVERIFY(f->manager().isUpdatingEngine());
    // isUpdatingEngine() is true as soon as the update is requested, but its pid can be read only
    // once the process is listed.
    QTRY_COMPARE_WITH_TIMEOUT(f->engine.runs("update").size(), 1, timeout);
    const qint64 update = f->engine.runs("update").at(0).pid;

    // Nothing to lose: no question, but the window says what it waits for.
    QVERIFY(!f->view->close());
    QVERIFY(!f->find<QMessageBox>("closeQuestion"));
    auto *notice = f->find<QMessageBox>("updateWaitNotice");
    QVERIFY(notice);
    QTRY_VERIFY(notice->isVisible());
    QCOMPARE(notice->text(), QStringLiteral("Actualizando el motor"));
    // The notice speaks of one minute in every row, so its wording does not follow the limit set
    // above.
    QCOMPARE(notice->informativeText(),
             QStringLiteral(
                 "Pelorin se cerrará cuando termine la actualización, como máximo en un minuto."));
    f->shoot(QStringLiteral("close-update-notice"), notice);
    // Nothing new starts from a window on its way out.
    QVERIFY(!f->find("scrollArea")->isEnabled());
    // With a limit of 300 ms the window may already be gone by now, so only the long limits can
    // claim it is still open.
    if (limit > 1000)
        QVERIFY(f->view->isVisible());
    if (pressNow)
        f->find<QPushButton>("closeNowButton")->click();

    QTRY_VERIFY_WITH_TIMEOUT(!f->view->isVisible(), timeout);
    QVERIFY(!isAlive(update));
    verifyNoEngineLeft();
    // Comparing the equality with the expected flag checks both directions: a finished update must
    // leave the new version installed, and an interrupted one must not.
    QCOMPARE(FakeEngine::installedVersion(f->tp.path("data") + "/Pelorin/Engine/yt-dlp_macos") ==
                 QStringLiteral("2099.01.01"),
             updated);
}

void TestClose::controlQ_data() {
    QTest::addColumn<bool>("downloading");
    QTest::newRow("idle: closes") << false;
    QTest::newRow("downloading: asks") << true;
}

void TestClose::controlQ() {
    QFETCH(bool, downloading);
    open(QStringLiteral("[download]\nwait\n"));
    QTRY_VERIFY_WITH_TIMEOUT(!f->manager().hasRunningEngines(), timeout);
    if (downloading) {
        startDownloads(1);
        QTRY_COMPARE_WITH_TIMEOUT(f->engine.runs("download").size(), 1, timeout);
    }
    QTest::keyClick(f->view.get(), Qt::Key_Q, Qt::ControlModifier);
    if (!downloading) {
        QTRY_VERIFY(!f->view->isVisible());
        return;
    }
    auto *question = f->find<QMessageBox>("closeQuestion");
    QVERIFY(question);
    QTRY_VERIFY(question->isVisible());
    // The single link is the one being downloaded, so the text mentions no waiting links.
    QCOMPARE(question->informativeText(),
             QStringLiteral("La descarga en curso seguirá la próxima vez que abras Pelorin."));
    f->find<QPushButton>("closeAnywayButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!f->view->isVisible(), timeout);
    verifyNoEngineLeft();
}

void TestClose::closeWithoutAsking_data() {
    QTest::addColumn<bool>("questionOpen");
    QTest::newRow("nothing asked") << false;
    QTest::newRow("while the question is open") << true;
}

// What a SIGTERM, SIGINT or SIGHUP of the program runs: the stop of "Cerrar igualmente".
void TestClose::closeWithoutAsking() {
    QFETCH(bool, questionOpen);
    // The child is started before the hang, so stopping the engine alone would leave a process
    // behind for the last check to find.
    open(QStringLiteral("[download]\nchild %1\nout started\nwait\n"));
    startDownloads(2);
    QTRY_COMPARE_WITH_TIMEOUT(childPids().size(), 1, timeout);
    QMessageBox *question = nullptr;
    if (questionOpen) {
        QVERIFY(!f->view->close());
        question = f->find<QMessageBox>("closeQuestion");
        QVERIFY(question);
        QTRY_VERIFY(question->isVisible());
    }
    // The spy is attached before the call, as the signal could be emitted during it.
    QSignalSpy ready(f->view->closeFlow(), &CloseFlow::readyToClose);

    f->view->closeFlow()->closeWithoutAsking();
    QTRY_VERIFY_WITH_TIMEOUT(!f->view->isVisible(), timeout);
    // Exactly one signal, also when a question was open and had to be dismissed on the way.
    QCOMPARE(ready.count(), 1);
    if (question)
        QVERIFY(!question->isVisible());
    // Stopped to be taken up at the next start.
    QCOMPARE(f->manager().items().at(0).state, DownloadState::waiting);
    QCOMPARE(f->manager().waitingCount(), 0);
    QCOMPARE(f->engine.runs("download").size(), 1);
    verifyNoEngineLeft();
}

PELORIN_WINDOW_TEST_MAIN(TestClose)
#include "tst_close.moc"
