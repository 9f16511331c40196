// The built program in a real X window under Xvfb, driven as a person would: type a link into
// the editor, press Ctrl+Return, and check what the engine was asked to do and the file that
// arrives. Once with the fake engine as the program's own resource (the exact argument list),
// once with Debian's yt-dlp against the local media server (the real file on disk).

#include "desktopsession.h"
#include "expectedarguments.h"
#include "fakeengine.h"
#include "mediaserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <functional>

namespace {

// Starts the program, waits for its window, types `link` into the editor and presses
// Ctrl+Return. Screenshots go to <build>/screenshots/<name>-typed.png.
bool typeLinkAndDownload(DesktopSession &session, const QString &link, const QString &name) {
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (!session.startProgram())
        return false;
    const QString window = session.findWindow();
    if (window.isEmpty())
        return false;
    // Mapped is not yet drawn; give a slow (sanitized) build time to paint before typing.
    QTest::qWait(1500);
    // No window manager: focus follows the pointer, and a click puts the caret in the editor.
    runTool(xdotool, {"mousemove", "--window", window, "300", "190"}, session.environment);
    runTool(xdotool, {"click", "1"}, session.environment);
    runTool(xdotool, {"type", "--delay", "15", link}, session.environment);
    session.screenshot(name + "-typed");
    runTool(xdotool, {"key", "ctrl+Return"}, session.environment);
    return true;
}

} // namespace

class TestDesktop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void typeAndDownload();
    void realEngineFileArrives();
    void nothingOutlivesTheProgram_data();
    void nothingOutlivesTheProgram();
};

void TestDesktop::initTestCase() {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        QSKIP("Xvfb is not installed");
}

void TestDesktop::typeAndDownload() {
    const QString typedLink = QStringLiteral("https://example.com/watch?v=desk1");
    DesktopSession session;
    QVERIFY2(session.prepare(), qPrintable(session.failure));
    QVERIFY(!FakeEngine::install(session.resources(), QStringLiteral("yt-dlp_macos")).isEmpty());

    const QString arrived = session.downloads() + "/video-de-prueba.mp4";
    FakeEngine engine(session.at("."));
    QVERIFY(engine.setScenario(QStringLiteral("[download]\n"
                                              "out __PELORIN_TITLE__Video de prueba\n"
                                              "out __PELORIN_PROGRESS__ 50.0%|1.00MiB/s|00:01\n"
                                              "sleep 300\n"
                                              "write ") +
                               arrived +
                               QStringLiteral(" contenido\n"
                                              "out __PELORIN_FILE__") +
                               arrived + QStringLiteral("\nexit 0\n")));
    QVERIFY2(session.startDisplay(), qPrintable(session.failure));
    Platform forEngine;
    forEngine.environment = session.environment;
    engine.apply(forEngine);
    session.environment = forEngine.environment;

    QVERIFY2(typeLinkAndDownload(session, typedLink, "desktop"), qPrintable(session.failure));

    QTRY_VERIFY_WITH_TIMEOUT(!engine.runs(QStringLiteral("download")).isEmpty(), 60000);
    // The run works in the item's hidden folder inside the destination.
    const QStringList recorded = engine.runs(QStringLiteral("download")).first().arguments;
    const QString work =
        recorded.value(recorded.indexOf(QStringLiteral("-o")) + 1).section(u'/', 0, -2);
    QVERIFY2(work.startsWith(session.downloads() + QStringLiteral("/.pelorin-")), qPrintable(work));
    QVERIFY(!QUuid::fromString(work.section(QStringLiteral("/.pelorin-"), -1)).isNull());
    const QStringList expected = expectedHead(work) +
                                 QStringList{
                                     "-f",
                                     "bv*[height<=?1080]+ba/b[height<=?1080]",
                                     "--merge-output-format",
                                     "mp4",
                                     "--remux-video",
                                     "mp4",
                                 } +
                                 expectedMetadataArguments() +
                                 QStringList{"--embed-thumbnail", typedLink};
    const QList<FakeRun> downloads = engine.runs(QStringLiteral("download"));
    QCOMPARE(downloads.size(), 1);
    QCOMPARE(downloads.first().arguments, expected);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(arrived), 30000);

    QTest::qWait(500); // let the finished row paint before the picture
    session.screenshot("desktop-done");
    QVERIFY(session.programIsRunning());
}

void TestDesktop::realEngineFileArrives() {
    const QString ytDlp = QStringLiteral("/usr/bin/yt-dlp");
    if (!QFileInfo(ytDlp).isExecutable())
        QSKIP("Debian's yt-dlp is not installed");
    MediaServer server;
    QVERIFY2(server.start(), qPrintable(server.error()));

    DesktopSession session;
    QVERIFY2(session.prepare(), qPrintable(session.failure));
    // The real engine as the program's resource, so the program runs its own managed copy.
    QVERIFY(QFile::copy(ytDlp, session.resources() + "/yt-dlp_macos"));
    QFile::setPermissions(session.resources() + "/yt-dlp_macos",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY2(session.startDisplay(), qPrintable(session.failure));
    for (const char *proxy : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                              "ALL_PROXY", "no_proxy", "NO_PROXY"})
        session.environment.remove(QString::fromLatin1(proxy));

    const QString link = server.url(QStringLiteral("/media/escritorio.mp4")).toString();
    QVERIFY2(typeLinkAndDownload(session, link, "desktop-real"), qPrintable(session.failure));

    // The engine names the file after the media's title and id.
    const QString arrived = session.downloads() + "/escritorio [escritorio].mp4";
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(arrived).size() > 10000, 120000);
    QVERIFY(QFileInfo::exists(session.at("data/Pelorin/Engine/yt-dlp_macos")));
    QTest::qWait(500);
    session.screenshot("desktop-real-done");
    QVERIFY(session.programIsRunning());
}

void TestDesktop::nothingOutlivesTheProgram_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGKILL") << int(SIGKILL);
}

// The program ended from outside during a download: the engine and what it started (a helper
// that ignores SIGTERM, as ffmpeg in a conversion stands for) are gone three seconds later.
void TestDesktop::nothingOutlivesTheProgram() {
    QFETCH(int, signal);
    DesktopSession session;
    QVERIFY2(session.prepare(), qPrintable(session.failure));
    QVERIFY(!FakeEngine::install(session.resources(), QStringLiteral("yt-dlp_macos")).isEmpty());
    const QString childFile = session.at("child.pid");
    FakeEngine engine(session.at("."));
    QVERIFY(engine.setScenario(QStringLiteral("[download]\nchild ") + childFile +
                               QStringLiteral(" ignoreterm\n"
                                              "out __PELORIN_PROGRESS__ 10.0%|1.00MiB/s|00:09\n"
                                              "wait\n")));
    QVERIFY2(session.startDisplay(), qPrintable(session.failure));
    Platform forEngine;
    forEngine.environment = session.environment;
    engine.apply(forEngine);
    session.environment = forEngine.environment;

    QVERIFY2(
        typeLinkAndDownload(session, QStringLiteral("https://example.com/watch?v=long"), "outlive"),
        qPrintable(session.failure));
    QTRY_VERIFY_WITH_TIMEOUT(!engine.runs(QStringLiteral("download")).isEmpty(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(childFile).size() > 0, 60000);
    const qint64 enginePid = engine.runs(QStringLiteral("download")).first().pid;
    QFile pidFile(childFile);
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    const qint64 childPid = pidFile.readAll().trimmed().toLongLong();
    QVERIFY(childPid > 0);
    QVERIFY(!processGone(enginePid) && !processGone(childPid));

    QCOMPARE(::kill(pid_t(session.programId()), signal), 0);
    // SIGTERM runs the close's stop and then the program ends by itself.
    QTRY_VERIFY_WITH_TIMEOUT(!session.programIsRunning(), 60000);
    QTest::qWait(3000);
    QVERIFY2(processGone(enginePid), "the engine outlived the program");
    QVERIFY2(processGone(childPid), "what the engine started outlived the program");
}

QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_desktop.moc"
