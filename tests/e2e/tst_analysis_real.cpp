// Audio analysis with the real engine (Debian's yt-dlp) against the local media server.

#include "manager/downloadmanager.h"
#include "mediaserver.h"
#include "realenginefixture.h"
#include "testmedia.h"
#include "testplatform.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

using namespace realengine;
// Compared for equality, so a change of wording in the program has to be repeated here.
const QString connectionText =
    QStringLiteral("No se pudo analizar el enlace. Revisá la conexión o el detalle técnico.");
// Both line feeds belong to the heading: the tests match it as one string and use its length to
// cut the engine's output out of the log.
const QString logHeading = QStringLiteral("\nAnálisis:\n");

// Puts the analysis error and the whole log into one failure message. With no error set it shows
// an empty string, so it also serves when an analysis ends with neither result nor error.
QString analysisFailure(const RealEngineFixture &fixture) {
    return QStringLiteral("error \"%1\", log:\n%2")
        .arg(fixture.manager->analysisError().value_or(QString()), fixture.manager->logText());
}

} // namespace

// Each test builds its own fixture and manager, while the server is shared, so its hit counts
// carry over from one test to the next.
class RealEngineAnalysis : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void describesTheBestAudio_data();
    void describesTheBestAudio();
    void unreachableServer();
    void analysisWhileADownloadRuns();

private:
    MediaServer m_server;
};

// Qt Test runs this first. A skip or a failure here keeps all the tests below from running.
void RealEngineAnalysis::initTestCase() {
    if (!isInstalled())
        QSKIP("needs Debian's yt-dlp and ffmpeg (scripts/install-deps.sh)");
    QVERIFY2(TestMedia::shared().ok(), qPrintable(TestMedia::shared().error));
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
}

void RealEngineAnalysis::describesTheBestAudio_data() {
    QTest::addColumn<QString>("route");
    QTest::addColumn<MediaAnalysis>("expected");
    QTest::addColumn<QString>("description");

    // The manifest states the codec and the bandwidth of its 96 kbit/s AAC stream.
    QTest::newRow("DASH manifest")
        << "/dash/manifest.mpd" << MediaAnalysis{"manifest", "mp4a.40.2", "m4a", 96.0}
        << "AAC · ≈ 96 kbps · M4A";
    // A bare file tells the engine neither codec nor bitrate.
    QTest::newRow("progressive MP4")
        << "/media/cancion.mp4" << MediaAnalysis{"cancion", "NA", "mp4", std::nullopt}
        << "Audio · bitrate variable · MP4";
}

void RealEngineAnalysis::describesTheBestAudio() {
    QFETCH(QString, route);
    QFETCH(MediaAnalysis, expected);
    QFETCH(QString, description);
    RealEngineFixture fixture;
    DownloadManager &manager = *fixture.manager;
    // Taken before the analysis, to show further down that a successful one writes nothing to the
    // log.
    const QString logBefore = manager.logText();

    QVERIFY(fixture.analyze(m_server.url(route).toString()));

    QVERIFY2(manager.analysis(), qPrintable(analysisFailure(fixture)));
    QCOMPARE(*manager.analysis(), expected);
    QCOMPARE(manager.analysis()->sourceDescription(), description);
    QCOMPARE(manager.analysisError(), std::nullopt);
    QCOMPARE(manager.logText(), logBefore);
    // Shows that the engine really asked the server for this route.
    QVERIFY(m_server.hits(route) > 0);
}

void RealEngineAnalysis::unreachableServer() {
    RealEngineFixture fixture;
    DownloadManager &manager = *fixture.manager;
    // Nothing listens on this port, so the connection is refused at once. Zero is treated as no
    // port found.
    const quint16 port = MediaServer::unusedPort();
    QVERIFY(port != 0);
    const QString logBefore = manager.logText();

    QVERIFY(fixture.analyze(QStringLiteral("http://127.0.0.1:%1/media/nadie.mp4").arg(port)));

    QCOMPARE(manager.analysisError(), std::optional(connectionText));
    QCOMPARE(manager.analysis(), std::nullopt);
    // The log gains exactly one entry: the heading, the engine's whole output, a line feed.
    const QString log = manager.logText();
    QVERIFY2(log.startsWith(logBefore + logHeading), qPrintable(log));
    QVERIFY(log.endsWith(u'\n'));
    // The log is the old text, the 11 characters of the heading, the output and a line feed.
    // Skipping the first two and dropping the last character leaves the output alone.
    const QString output = log.mid(logBefore.size() + logHeading.size()).chopped(1);
    QVERIFY2(output.contains(u"ERROR:"), qPrintable(output));
    QVERIFY2(output.contains(u"Connection refused"), qPrintable(output));
}

void RealEngineAnalysis::analysisWhileADownloadRuns() {
    RealEngineFixture fixture;
    DownloadManager &manager = *fixture.manager;
    DownloadOptions options;
    options.outputFolder = QUrl::fromLocalFile(fixture.platform.path("downloads"));

    // The slow route keeps the download going while the analysis runs beside it.
    manager.enqueue(m_server.url("/slow/lento.mp4").toString(), options);
    // Checked before the event loop turns again: enqueue() itself must have started the download.
    QVERIFY(manager.isRunning());
    QVERIFY(fixture.analyze(m_server.url("/dash/manifest.mpd").toString()));
    QVERIFY2(manager.analysis(), qPrintable(analysisFailure(fixture)));
    QCOMPARE(manager.analysis()->sourceDescription(), QStringLiteral("AAC · ≈ 96 kbps · M4A"));
    QCOMPARE(manager.items().size(), 1); // the analysis queues nothing

    // Waits with the event loop running, which the manager needs to hear that its engine has
    // ended.
    QVERIFY(QTest::qWaitFor([&] { return !manager.isRunning(); }, runTimeoutMs));
    const DownloadItem item = manager.items().at(0);
    QVERIFY2(item.state == DownloadState::completed,
             qPrintable(downloadState::label(item.state) + u' ' +
                        item.errorMessage.value_or(QString())));
    QVERIFY(item.outputPath && QFileInfo::exists(*item.outputPath));
    // A successful analysis leaves no heading in the log, even with a download writing there at
    // the same time.
    QVERIFY(!manager.logText().contains(logHeading));
}

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(RealEngineAnalysis)
#include "tst_analysis_real.moc"
