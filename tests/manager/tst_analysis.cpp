/*
 * Checks how DownloadManager analyses a link: texts it refuses, runs that succeed or fail, calls
 * made during a run, and a manager destroyed before its engine ends. Each test function builds an
 * AnalysisFixture, which prepares a private platform, gives the fake engine a scenario to play and
 * creates the manager on top of them. The test then starts an analysis and turns the event loop
 * until it is over. What it compares comes from two sides: the result, error, alert and log the
 * manager shows, and the runs the fake engine recorded, with their arguments and environment.
 */
#include "fakeengine.h"
#include "manager/downloadmanager.h"
#include "testplatform.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

namespace {

using Text = std::optional<QString>;

constexpr int patience = 30000; // ms; the sanitizer build starts processes slowly

// The two links differ only in their last word, so the argument an engine received tells which one
// was analysed.
const QString firstLink = QStringLiteral("https://www.youtube.com/watch?v=uno");
const QString secondLink = QStringLiteral("https://www.youtube.com/watch?v=dos");
const QString noLinkAlert = QStringLiteral("Pegá una URL válida para analizar.");
const QString noEngineAlert = QStringLiteral("No encontré yt-dlp.");
const QString sessionText = QStringLiteral("YouTube necesita una sesión. Elegí Firefox o Chrome en "
                                           "Opciones avanzadas y volvé a analizar.");
const QString connectionText =
    QStringLiteral("No se pudo analizar el enlace. Revisá la conexión o el detalle técnico.");
const QString noTitleText =
    QStringLiteral("YouTube respondió, pero no informó los datos del audio.");
// Only the beginning of the message; the reason the process did not start follows it.
const QString startFailurePrefix = QStringLiteral("No se pudo analizar el enlace: ");

// The warnings go to stderr between the marker lines on stdout, so a run that yields goodResult
// also shows that such lines do not disturb the reading of the markers.
const QString goodRun = QStringLiteral("[simulate]\n"
                                       "err WARNING: [youtube] falling back to another client\n"
                                       "out __PELORIN_ANALYSIS_TITLE__Tema de prueba\n"
                                       "out __PELORIN_ANALYSIS_ABR__129.5\n"
                                       "err WARNING: something between the markers\n"
                                       "out __PELORIN_ANALYSIS_CODEC__opus\n"
                                       "out __PELORIN_ANALYSIS_EXT__webm\n"
                                       "exit 0\n");
const MediaAnalysis goodResult{QStringLiteral("Tema de prueba"), QStringLiteral("opus"),
                               QStringLiteral("webm"), 129.5};

// A private platform whose only engine, when asked for, is the fake one.
struct AnalysisFixture {
    // The order matters: the search path and the engine's settings go into the platform before the
    // manager is built from it.
    explicit AnalysisFixture(bool withEngine = true, const QString &scenario = goodRun)
        : engine(platform.path("home")) {
        // The search path is replaced, not extended, so a yt-dlp installed on the machine is not
        // found through it.
        platform.platform().environment.insert(QStringLiteral("PATH"), platform.path("search"));
        // Without the engine the search folder holds no yt-dlp and enginePath stays empty.
        if (withEngine)
            enginePath = FakeEngine::install(platform.path("search"));
        engine.setScenario(scenario);
        engine.apply(platform.platform());
        manager = std::make_unique<DownloadManager>(platform.platform());
    }

    // Runs one analysis to its end; false when it never ended.
    bool analyze(const QString &text, BrowserCookies cookies = BrowserCookies::none) {
        // A refused analysis is already over when this call returns, so true means that nothing is
        // running any more, not that the analysis succeeded.
        manager->analyze(text, cookies);
        return QTest::qWaitFor([&] { return !manager->isAnalyzing(); }, patience);
    }

    // Counts the analyses alone: runs of another kind, such as a version query, are recorded under
    // another section name.
    QList<FakeRun> analysisRuns() const { return engine.runs(QStringLiteral("simulate")); }

    // The order of these members matters. The engine is built from a path of the platform, so the
    // platform comes first, and the manager comes last so that it is destroyed before the things
    // it was built on.
    TestPlatform platform;
    FakeEngine engine;
    QString enginePath;
    std::unique_ptr<DownloadManager> manager;
};

} // namespace

class AnalysisTest : public QObject {
    Q_OBJECT
private slots:
    void refusals_data();
    void refusals();
    void refusalKeepsThePreviousResult();
    void analysesOnlyTheFirstLink_data();
    void analysesOnlyTheFirstLink();
    void failures_data();
    void failures();
    void secondCallWhileRunningIsIgnored();
    void clearAnalysisDuringRunDoesNothing();
    void clearAnalysisAfterRun();
    void characterSplitAcrossReads();
    void startFailure();
    void managerReleasedDuringRun();
};

void AnalysisTest::refusals_data() {
    QTest::addColumn<bool>("withEngine");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("alert");

    QTest::newRow("empty text") << true << QString() << noLinkAlert;
    QTest::newRow("words only") << true << QStringLiteral("hola mundo") << noLinkAlert;
    QTest::newRow("not a web link") << true << QStringLiteral("ftp://example.com/a") << noLinkAlert;
    // Both problems are present in this row, so the alert shows which check comes first.
    QTest::newRow("no link and no engine: the link is checked first")
        << false << QStringLiteral("nada") << noLinkAlert;
    QTest::newRow("no engine") << false << firstLink << noEngineAlert;
}

void AnalysisTest::refusals() {
    QFETCH(bool, withEngine);
    QFETCH(QString, text);
    QFETCH(QString, alert);
    AnalysisFixture fixture(withEngine);
    DownloadManager &manager = *fixture.manager;
    // Made before the call, so a count of 0 proves that the state did not switch on and off again
    // within it.
    QSignalSpy analyzing(&manager, &DownloadManager::isAnalyzingChanged);

    manager.analyze(text, BrowserCookies::none);

    QCOMPARE(manager.alertMessage(), Text(alert));
    QVERIFY(!manager.isAnalyzing());
    QCOMPARE(analyzing.count(), 0);
    QCOMPARE(manager.analysis(), std::nullopt);
    // A refusal is reported through the alert alone; the analysis error is for runs that were
    // started.
    QCOMPARE(manager.analysisError(), std::nullopt);
    QTest::qWait(100); // a wrongly started engine would record its run by now
    QVERIFY(fixture.analysisRuns().isEmpty());
}

// A refused text must not cost the user the result already on show.
void AnalysisTest::refusalKeepsThePreviousResult() {
    AnalysisFixture fixture;
    DownloadManager &manager = *fixture.manager;
    QVERIFY(fixture.analyze(firstLink));
    QCOMPARE(manager.analysis(), std::optional(goodResult));

    manager.analyze(QStringLiteral("sin enlace"), BrowserCookies::none);

    QCOMPARE(manager.alertMessage(), Text(noLinkAlert));
    QVERIFY(!manager.isAnalyzing());
    QCOMPARE(manager.analysis(), std::optional(goodResult));
}

void AnalysisTest::analysesOnlyTheFirstLink_data() {
    QTest::addColumn<BrowserCookies>("cookies");
    QTest::addColumn<QStringList>("cookieArguments");

    QTest::newRow("without cookies") << BrowserCookies::none << QStringList();
    // The cookies add two arguments, the option and the browser's name.
    QTest::newRow("with chrome cookies")
        << BrowserCookies::chrome << QStringList{"--cookies-from-browser", "chrome"};
}

void AnalysisTest::analysesOnlyTheFirstLink() {
    QFETCH(BrowserCookies, cookies);
    QFETCH(QStringList, cookieArguments);
    AnalysisFixture fixture;
    DownloadManager &manager = *fixture.manager;
    // The log may already hold text when the fixture is ready, so later checks compare with this
    // copy and not with an empty log.
    const QString logBefore = manager.logText();
    QSignalSpy result(&manager, &DownloadManager::analysisChanged);

    // The links stand on separate lines with words around them, so the manager has to pick the
    // first out of running text.
    QVERIFY(fixture.analyze(QStringLiteral("mirá %1\n y %2").arg(firstLink, secondLink), cookies));

    QCOMPARE(manager.analysis(), std::optional(goodResult));
    // The description rounds 129.5 to 130 and changes the letter case of the codec and the
    // extension; the stored values stay as the engine wrote them.
    QCOMPARE(manager.analysis()->sourceDescription(), QStringLiteral("Opus · ≈ 130 kbps · WEBM"));
    QCOMPARE(manager.analysisError(), std::nullopt);
    // The result arrives once, complete, and not marker by marker.
    QCOMPARE(result.count(), 1);
    QCOMPARE(manager.logText(), logBefore); // success logs nothing
    QVERIFY(manager.items().isEmpty());     // the queue is not touched

    const QList<FakeRun> runs = fixture.analysisRuns();
    QCOMPARE(runs.size(), 1);
    const QStringList arguments = runs.first().arguments;
    // There are 16 arguments without cookies, and the link is the last, at index 15. With Chrome
    // there are 18: the cookie pair takes 15 and 16 and the link moves to 17.
    QCOMPARE(arguments.size(), 16 + cookieArguments.size());
    QCOMPARE(arguments.first(), QStringLiteral("--ignore-config"));
    QCOMPARE(arguments.mid(15, cookieArguments.size()), cookieArguments);
    QCOMPARE(arguments.last(), firstLink);
    QCOMPARE(runs.first().program, fixture.enginePath);
    // This variable makes Python write its output at once instead of holding it in a buffer.
    QCOMPARE(runs.first().environment.value(QStringLiteral("PYTHONUNBUFFERED")),
             QStringLiteral("1"));
}

void AnalysisTest::failures_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("error");
    // What the log gains, or nothing when the run must not be logged.
    QTest::addColumn<Text>("logged");

    // Builds what the log gains: an empty line, the heading, the output and one more line break.
    // The output brings its own final break, so the entry ends with an empty line.
    const auto entry = [](const QString &output) {
        return Text(QStringLiteral("\nAnálisis:\n") + output + u'\n');
    };

    // The odd letter case shows that the search for the sign-in text ignores case.
    QTest::newRow("sign in, mixed letter case")
        << "err ERROR: [youtube] uno: sIGN iN to confirm you are not a bot\nexit 1" << sessionText
        << entry("ERROR: [youtube] uno: sIGN iN to confirm you are not a bot\n");
    // The hint is on stdout this time, so both streams are searched, and the marker line is logged
    // just as it was printed.
    QTest::newRow("cookies in capitals, on stdout after a marker")
        << "out __PELORIN_ANALYSIS_TITLE__Tema\nout ERROR: pass COOKIES\nexit 2" << sessionText
        << entry("__PELORIN_ANALYSIS_TITLE__Tema\nERROR: pass COOKIES\n");
    QTest::newRow("connection refused")
        << "err ERROR: Unable to download webpage: Connection refused\nexit 1" << connectionText
        << entry("ERROR: Unable to download webpage: Connection refused\n");
    // A process ended by a signal has no exit code of its own; it still counts as a failure, and
    // what it printed before is logged.
    QTest::newRow("killed by a signal")
        << "out partial\nkill 9" << connectionText << entry("partial\n");
    // The engine reports success, but without a title there is no result. This failure leaves the
    // log alone, hence the empty last column.
    QTest::newRow("exit 0 without a title line")
        << "out __PELORIN_ANALYSIS_ABR__96\nout __PELORIN_ANALYSIS_CODEC__opus\nexit 0"
        << noTitleText << Text();
    // A byte that is not UTF-8 costs its character only: the rest of the output still counts.
    QTest::newRow("bytes that are not UTF-8 in a failure")
        << "out \\xff sign in\nexit 1" << sessionText << entry(QStringLiteral("\uFFFD sign in\n"));
}

void AnalysisTest::failures() {
    QFETCH(QString, steps);
    QFETCH(QString, error);
    QFETCH(Text, logged);
    // The rows leave out the final line break, which is added here to end the last step.
    AnalysisFixture fixture(true, QStringLiteral("[simulate]\n") + steps + u'\n');
    DownloadManager &manager = *fixture.manager;
    const QString logBefore = manager.logText();

    QVERIFY(fixture.analyze(firstLink));

    QCOMPARE(manager.analysisError(), Text(error));
    QCOMPARE(manager.analysis(), std::nullopt);
    // For a row that must not be logged, the expected log is the earlier one with nothing added.
    QCOMPARE(manager.logText(), logBefore + logged.value_or(QString()));
}

void AnalysisTest::secondCallWhileRunningIsIgnored() {
    AnalysisFixture fixture;
    DownloadManager &manager = *fixture.manager;

    manager.analyze(firstLink, BrowserCookies::none);
    // The event loop has not turned since the first call, so that analysis cannot have ended yet.
    // The other link and browser would show up in the recorded arguments if this call had any
    // effect.
    manager.analyze(secondLink, BrowserCookies::safari);
    QTRY_VERIFY_WITH_TIMEOUT(!manager.isAnalyzing(), patience);

    QCOMPARE(manager.analysis(), std::optional(goodResult));
    const QList<FakeRun> runs = fixture.analysisRuns();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first().arguments.last(), firstLink);
}

void AnalysisTest::clearAnalysisDuringRunDoesNothing() {
    AnalysisFixture fixture(true, QStringLiteral("[simulate]\n"
                                                 "out __PELORIN_ANALYSIS_TITLE__Despacio\n"
                                                 "sleep 300\n"
                                                 "out __PELORIN_ANALYSIS_CODEC__opus\n"
                                                 "exit 0\n"));
    DownloadManager &manager = *fixture.manager;
    QSignalSpy analyzing(&manager, &DownloadManager::isAnalyzingChanged);

    manager.analyze(firstLink, BrowserCookies::none);
    // The state changes inside the call itself, before the engine has had time to report anything.
    QVERIFY(manager.isAnalyzing());
    manager.clearAnalysis(); // the form does this whenever the link text changes
    QVERIFY(manager.isAnalyzing());
    // The engine records its run before its first step, so from here on it is known to have
    // started, and the scenario's pause leaves time for the next call.
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.analysisRuns().isEmpty(), patience);
    manager.clearAnalysis(); // again while the engine is surely running
    QVERIFY(manager.isAnalyzing());

    QTRY_VERIFY_WITH_TIMEOUT(!manager.isAnalyzing(), patience);
    // One change at the start and one at the end: the two calls to clearAnalysis added none.
    QCOMPARE(analyzing.count(), 2);
    // The scenario prints no extension and no bitrate. They stay empty, and the title is enough
    // for a result.
    QCOMPARE(manager.analysis(),
             std::optional(MediaAnalysis{QStringLiteral("Despacio"), QStringLiteral("opus"),
                                         QString(), std::nullopt}));
    QCOMPARE(manager.analysisError(), std::nullopt);
}

void AnalysisTest::clearAnalysisAfterRun() {
    AnalysisFixture fixture(true, QStringLiteral("[simulate]\nerr ERROR: nope\nexit 1\n"));
    DownloadManager &manager = *fixture.manager;
    QVERIFY(fixture.analyze(firstLink));
    QCOMPARE(manager.analysisError(), Text(connectionText));

    // Created after the failed run, so it counts only the signal that clearAnalysis sends.
    QSignalSpy errorChanged(&manager, &DownloadManager::analysisErrorChanged);
    manager.clearAnalysis();
    QCOMPARE(manager.analysisError(), std::nullopt);
    QCOMPARE(errorChanged.count(), 1);

    // A new run clears the previous outcome when it starts.
    fixture.engine.setScenario(goodRun);
    // Success here also shows that the earlier failure left nothing behind in the manager.
    QVERIFY(fixture.analyze(firstLink));
    QCOMPARE(manager.analysis(), std::optional(goodResult));
    QSignalSpy resultChanged(&manager, &DownloadManager::analysisChanged);
    manager.clearAnalysis();
    QCOMPARE(manager.analysis(), std::nullopt);
    QCOMPARE(resultChanged.count(), 1);
}

void AnalysisTest::characterSplitAcrossReads() {
    // "ó" is C3 B3 and "♫" is E2 99 AB; each is cut between two writes with a pause between.
    AnalysisFixture fixture(true, QStringLiteral("[simulate]\n"
                                                 "raw __PELORIN_ANALYSIS_TITLE__Canci\\xc3\n"
                                                 "sleep 200\n"
                                                 "raw \\xb3n \\xe2\\x99\n"
                                                 "sleep 200\n"
                                                 "raw \\xab\\n\n"
                                                 "out __PELORIN_ANALYSIS_ABR__96\n"
                                                 "exit 0\n"));
    DownloadManager &manager = *fixture.manager;

    QVERIFY(fixture.analyze(firstLink));

    QCOMPARE(manager.analysisError(), std::nullopt);
    QVERIFY(manager.analysis());
    // Each read ends in the middle of a character, so decoding the reads one by one would put
    // replacement characters in the title. The bytes must be carried over to the next read.
    QCOMPARE(manager.analysis()->title, QStringLiteral("Canción ♫"));
    // The bitrate line follows the split title, so reading it shows that the line break in the
    // last piece ended the title properly.
    QCOMPARE(manager.analysis()->bitrate, std::optional(96.0));
}

void AnalysisTest::startFailure() {
    AnalysisFixture fixture;
    DownloadManager &manager = *fixture.manager;
    // Checked first because the next line takes the value out of the optional.
    QVERIFY(manager.ytDlpPath());
    QVERIFY(QFile::remove(*manager.ytDlpPath())); // known, but gone when the run starts
    const QString logBefore = manager.logText();

    // The manager still holds a path, so this is not refused: the analysis begins, fails to start
    // its process and must still come to an end.
    QVERIFY(fixture.analyze(firstLink));

    QVERIFY(manager.analysisError());
    QVERIFY2(manager.analysisError()->startsWith(startFailurePrefix),
             qPrintable(*manager.analysisError()));
    QCOMPARE(*manager.analysisError(), startFailurePrefix + "No se encontró el archivo.");
    QCOMPARE(manager.analysis(), std::nullopt);
    // No engine ran, so there is no output to log; the reason is in the error text alone.
    QCOMPARE(manager.logText(), logBefore);

    // Nothing is left stuck: with the engine back, the next run works.
    QCOMPARE(FakeEngine::install(fixture.platform.path("search")), *manager.ytDlpPath());
    // The engine was put back at the path the manager already knew, so the same manager can start
    // it again.
    QVERIFY(fixture.analyze(firstLink));
    QCOMPARE(manager.analysis(), std::optional(goodResult));
    QCOMPARE(manager.analysisError(), std::nullopt);
}

void AnalysisTest::managerReleasedDuringRun() {
    // The scenario starts empty because its real text needs a path inside the fixture's own
    // platform, which exists only after this line.
    AnalysisFixture fixture(true, QString());
    // The engine writes this file after its pause, so the file's existence proves that the engine
    // outlived the manager.
    const QString done = fixture.platform.path("home") + QStringLiteral("/done");
    fixture.engine.setScenario(QStringLiteral("[simulate]\n"
                                              "out __PELORIN_ANALYSIS_TITLE__Tarde\n"
                                              "sleep 300\n"
                                              "write %1 x\n"
                                              "exit 0\n")
                                   .arg(done));

    fixture.manager->analyze(firstLink, BrowserCookies::none);
    // The manager must go while the engine is running, not before it starts, so this waits for the
    // recorded run.
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.analysisRuns().isEmpty(), patience);
    fixture.manager.reset();

    // The engine runs to its end; its end reaches nobody (the sanitizers watch this), and the
    // process object goes away with it.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(done), patience);
    // A process that has ended keeps its /proc entry until its parent collects the exit status.
    // The entry's disappearance shows that this still happens with the manager gone.
    const QString proc = QStringLiteral("/proc/%1").arg(fixture.analysisRuns().first().pid);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(proc), patience);
    // Turns the event loop a little longer, so a late signal meant for the destroyed manager would
    // arrive while the test is still running.
    QTest::qWait(200);
}

QTEST_GUILESS_MAIN(AnalysisTest)
#include "tst_analysis.moc"
