// Downloads with the real engine (Debian's yt-dlp and ffmpeg) from the local media server.

#include "manager/downloadmanager.h"
#include "manager/workfolder.h"
#include "managertestaccess.h"
#include "mediaserver.h"
#include "processes.h"
#include "realenginefixture.h"
#include "testmedia.h"
#include "testplatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <csignal>

namespace {

using namespace realengine;
// Searched for in the log as it stands: it must appear once after a 403 and not at all after a
// refused connection.
const QString retryLine =
    QStringLiteral("↻ YouTube respondió 403. Reintentando automáticamente mediante IPv4…");

// Every entry of a folder, hidden ones too, by name.
QStringList entriesOf(const QString &folder) {
    // Without the Hidden flag a leftover working folder, whose name starts with a dot, would go
    // unnoticed.
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // Sorted by character code, whatever the locale. Lists compared with this result must be in
    // the same order.
    names.sort();
    return names;
}

// Gives an empty array for a file that can't be opened, the same as for an empty one, so a caller
// that needs the file to exist has to check for that.
QByteArray contentsOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each test gives a fresh fixture's manager one or more links, waits until it is idle, then
// compares the items, the log and the folder on disk. The server is shared and keeps its request
// history between tests, so nearly every test asks for a file name of its own; a test that reads
// the history filters it by route or starts from the count so far.
class RealEngineDownloads : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void finishedFiles_data();
    void finishedFiles();
    void fileLineGluedToPostProcessingLines();
    void destinationFolderIsTakenLiterally_data();
    void destinationFolderIsTakenLiterally();
    void refusedOnceThenRetriedOverIPv4();
    void cancelDuringDownloadThenNextRuns();
    void killedHalfwayResumesAtTheNextStart();
    void unreachableServerFails();
    void secondDownloadOfALinkKeepsTheFirst_data();
    void secondDownloadOfALinkKeepsTheFirst();
    void takenNameGetsTheNextFreeOne();
    void linksQueuedWhileOneRunsRunInOrderOneAtATime();

private:
    MediaServer m_server;
};

void RealEngineDownloads::initTestCase() {
    if (!isInstalled())
        QSKIP("needs Debian's yt-dlp and ffmpeg (scripts/install-deps.sh)");
    QVERIFY2(TestMedia::shared().ok(), qPrintable(TestMedia::shared().error));
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));

    // Both tools must be found in the fixture's own search folder. Otherwise the tests below could
    // be running some other copy installed on the machine.
    RealEngineFixture fixture;
    QCOMPARE(fixture.manager->ytDlpPath(), fixture.platform.path("search") + "/yt-dlp");
    QCOMPARE(fixture.manager->ffmpegPath(), fixture.platform.path("search") + "/ffmpeg");
}

// Each row gives the choices made by the user and what ffprobe should find in the finished file.
// Audio rows still carry a video quality, which must have no effect on the result.
void RealEngineDownloads::finishedFiles_data() {
    QTest::addColumn<QString>("route");
    QTest::addColumn<DownloadKind>("kind");
    QTest::addColumn<VideoQuality>("quality");
    QTest::addColumn<AudioFormat>("audioFormat");
    QTest::addColumn<AudioQuality>("audioQuality");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("videoHeight"); // 0: no video stream
    QTest::addColumn<QString>("audioCodec");
    QTest::addColumn<int>("audioBitRate"); // 0: not checked

    // The generic extractor names a direct link or a manifest after its last path segment.
    QTest::newRow("video best from DASH: tallest stream merged with the audio")
        << "/dash/clip-best.mpd" << DownloadKind::video << VideoQuality::best
        << AudioFormat::original << AudioQuality::kbps320 << "clip-best"
        << "mp4" << 720 << "aac" << 0;
    // 480 is a ceiling and not an exact height: the 720p stream is over it, so the 360p one is the
    // tallest left.
    QTest::newRow("video capped at 480p from DASH: the 360p stream merged with the audio")
        << "/dash/clip-480.mpd" << DownloadKind::video << VideoQuality::p480
        << AudioFormat::original << AudioQuality::kbps320 << "clip-480"
        << "mp4" << 360 << "aac" << 0;
    // The file is 240 lines high, well under the ceiling, and must keep that height.
    QTest::newRow("video capped at 1080p from a progressive file")
        << "/media/progresivo.mp4" << DownloadKind::video << VideoQuality::p1080
        << AudioFormat::original << AudioQuality::kbps320 << "progresivo"
        << "mp4" << 240 << "aac" << 0;
    QTest::newRow("audio original from DASH: the AAC stream as it is")
        << "/dash/solo-audio.mpd" << DownloadKind::audio << VideoQuality::p1080
        << AudioFormat::original << AudioQuality::kbps320 << "solo-audio"
        << "m4a" << 0 << "aac" << 0;
    // The one row that checks the bit rate: 192 kbps is 192000 in the bits per second that ffprobe
    // reports.
    QTest::newRow("audio MP3 at 192 kbps from a progressive file")
        << "/media/cancion.mp4" << DownloadKind::audio << VideoQuality::p1080 << AudioFormat::mp3
        << AudioQuality::kbps192 << "cancion"
        << "mp3" << 0 << "mp3" << 192000;
}

// Runs one row from link to finished file, checking first what the manager reports and then what
// is really on disk, since either could be wrong alone.
void RealEngineDownloads::finishedFiles() {
    QFETCH(QString, route);
    QFETCH(DownloadKind, kind);
    QFETCH(VideoQuality, quality);
    QFETCH(AudioFormat, audioFormat);
    QFETCH(AudioQuality, audioQuality);
    QFETCH(QString, title);
    QFETCH(QString, suffix);
    QFETCH(int, videoHeight);
    QFETCH(QString, audioCodec);
    QFETCH(int, audioBitRate);

    RealEngineFixture fixture;
    const QString folder = fixture.platform.path("downloads");
    // Starts from the fixture's options for this folder; the four choices of the row then replace
    // its defaults.
    DownloadOptions options = fixture.options(folder);
    options.kind = kind;
    options.quality = quality;
    options.audioFormat = audioFormat;
    options.audioQuality = audioQuality;
    const QString url = m_server.url(route).toString();
    fixture.manager->enqueue(url, options);
    QVERIFY(fixture.waitUntilIdle());

    QCOMPARE(fixture.manager->items().size(), 1);
    const DownloadItem item = fixture.item(0);
    QVERIFY2(item.state == DownloadState::completed, qPrintable(describe(item)));
    QCOMPARE(item.progress, 1.0);
    QCOMPARE(item.errorMessage, std::nullopt);
    QCOMPARE(item.url, url);
    QCOMPARE(item.title, title);
    // The log names the last path segment with its extension: "/dash/clip-best.mpd" gives
    // "clip-best.mpd", while the item's title is "clip-best".
    QVERIFY(fixture.manager->logText().contains(QStringLiteral("▶ 127.0.0.1 / ") +
                                                route.section(u'/', -1)));

    // The reported path is the real file, in the destination folder and nowhere else.
    QVERIFY(item.outputPath.has_value());
    const QFileInfo file(*item.outputPath);
    QVERIFY2(file.isFile(), qPrintable(*item.outputPath));
    QCOMPARE(file.absolutePath(), folder);
    // Title "cancion" and suffix "mp3" give "cancion [cancion].mp3". Passing both to one arg()
    // call replaces them in a single pass, so a per cent sign in a title would not be taken for a
    // placeholder.
    QCOMPARE(file.fileName(), QStringLiteral("%1 [%1].%2").arg(title, suffix));
    // Exactly one file: separate video and audio streams, or the source of a conversion, must not
    // stay beside the result.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{file.fileName()});

    const ProbedMedia probed = probeMedia(file.filePath());
    QVERIFY2(probed.ok(), qPrintable(probed.error));
    if (videoHeight == 0) {
        QVERIFY(probed.video.isEmpty());
    } else {
        // One video stream of the right height; a merge that kept two streams would fail here.
        QCOMPARE(probed.video.size(), 1);
        QCOMPARE(probed.video.first().height, videoHeight);
    }
    // Checked for video rows too, where it proves that the audio was merged in.
    QCOMPARE(probed.audio.size(), 1);
    QCOMPARE(probed.audio.first().codecName, audioCodec);
    if (audioBitRate != 0)
        QCOMPARE(probed.audio.first().bitRate, audioBitRate);
}

// yt-dlp 2023.03.04 prints the post-processing template with no line break, so the final file
// marker arrives at the end of a line that starts with post-processing markers; later engines
// end each of those lines, and the file marker starts a line of its own.
void RealEngineDownloads::fileLineGluedToPostProcessingLines() {
    RealEngineFixture fixture;
    const QString folder = fixture.platform.path("downloads");
    fixture.manager->enqueue(m_server.url("/dash/pegado.mpd").toString(), fixture.options(folder));
    QVERIFY(fixture.waitUntilIdle());
    const DownloadItem item = fixture.item(0);
    QVERIFY2(item.state == DownloadState::completed, qPrintable(describe(item)));

    // The file marker was read whether or not it came glued to post-processing markers: the
    // log shows what it meant, and none of the markers as printed.
    const QString log = fixture.manager->logText();
    // This prefix marks the lines the engine prints for the program to read. None of them may
    // reach the log that the user sees.
    QVERIFY2(!log.contains(QStringLiteral("__PELORIN_")), qPrintable(log));
    const QString fileLabel = QStringLiteral("Archivo: ");
    QString path;
    // If several lines carry the label the last one wins, which is the final path.
    for (const QString &line : log.split(u'\n')) {
        if (line.startsWith(fileLabel))
            path = line.mid(fileLabel.size());
    }
    QVERIFY2(!path.isEmpty(), qPrintable(log));
    // Printed in the item's working folder, then moved into the destination under its name.
    QCOMPARE(QFileInfo(path).absolutePath(),
             folder + QStringLiteral("/.pelorin-") + item.id.toString(QUuid::WithoutBraces));
    // The move changes the folder and keeps the file name, so the expected path can be built from
    // the logged one.
    const QString moved = folder + u'/' + QFileInfo(path).fileName();
    QCOMPARE(item.outputPath, moved);
    QVERIFY(QFileInfo(moved).isFile());
    // The file was moved and not copied: nothing is left at the path the engine printed.
    QVERIFY(!QFileInfo::exists(path));
}

// Each name holds characters that something between the program and the disk could expand. yt-dlp,
// for one, replaces fields such as %(title)s in its output template.
void RealEngineDownloads::destinationFolderIsTakenLiterally_data() {
    QTest::addColumn<QString>("folderName");
    QTest::newRow("blanks, accents and a per cent sign") << "Mis vídeos de ñandú al 100% listos";
    QTest::newRow("something that reads as a template field") << "copia %(title)s y 50%";
    QTest::newRow("a dollar sign before a variable name") << "precio $HOME final";
}

void RealEngineDownloads::destinationFolderIsTakenLiterally() {
    QFETCH(QString, folderName);
    RealEngineFixture fixture;
    const QString folder = fixture.platform.path("downloads") + u'/' + folderName;
    // The folder exists before the link is queued, so a file that ends up elsewhere is due to the
    // name being misread and not to the folder being absent.
    QVERIFY(QDir().mkpath(folder));
    fixture.manager->enqueue(m_server.url("/media/carpeta.mp4").toString(),
                             fixture.options(folder));
    QVERIFY(fixture.waitUntilIdle());
    const DownloadItem item = fixture.item(0);
    QVERIFY2(item.state == DownloadState::completed, qPrintable(describe(item)));

    const QString expected = folder + QStringLiteral("/carpeta [carpeta].mp4");
    QCOMPARE(item.outputPath, expected);
    QVERIFY(QFileInfo(expected).isFile());
    // Nothing landed anywhere else under the downloads folder.
    QStringList everything;
    // Lists the parent folder. Had the name been expanded, a sibling such as "copia carpeta y 50%"
    // would show up here next to the real one.
    QDir root(fixture.platform.path("downloads"));
    for (const QFileInfo &entry :
         root.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        everything.append(entry.fileName());
    QCOMPARE(everything, QStringList{folderName});
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"carpeta [carpeta].mp4"});
}

// The first request is refused as a site would refuse it; the engine prints
// "HTTP Error 403: Forbidden" and exits 1; the retry forces IPv4 and gets the file.
void RealEngineDownloads::refusedOnceThenRetriedOverIPv4() {
    // This is the one test that passes true here, and the one that reads recordedRuns() below.
    RealEngineFixture fixture(true);
    const QString folder = fixture.platform.path("downloads");
    const QString route = QStringLiteral("/forbidden-once/rechazado.mp4");
    const QString url = m_server.url(route).toString();
    fixture.manager->enqueue(url, fixture.options(folder));
    QVERIFY(fixture.waitUntilIdle());

    const DownloadItem item = fixture.item(0);
    QVERIFY2(item.state == DownloadState::completed, qPrintable(describe(item)));
    QCOMPARE(item.title, QStringLiteral("rechazado"));
    QVERIFY(item.outputPath.has_value());
    QVERIFY(QFileInfo(*item.outputPath).isFile());

    const QString log = fixture.manager->logText();
    QVERIFY2(log.contains(u"HTTP Error 403"), qPrintable(log));
    // Counted together with its line feed: one retry, announced once, on a line that ends there.
    QCOMPARE(log.count(retryLine + u'\n'), 1);
    QVERIFY(log.indexOf(u"HTTP Error 403") < log.indexOf(retryLine));
    // The heading of a run appears once per attempt. Both carry the same time, so a single string
    // finds the two of them.
    QCOMPARE(log.count(u"▶ 127.0.0.1 / rechazado.mp4 · 12:34:56\n"), 2);

    const QList<QStringList> runs = fixture.recordedRuns();
    QCOMPARE(runs.size(), 2);
    // The link is the last argument, which the position of the inserted option below relies on.
    QCOMPARE(runs[0].last(), url);
    QVERIFY(!runs[0].contains("--force-ipv4"));
    // Builds the expected retry from the first run: arguments that end in "... LINK" become "...
    // --force-ipv4 LINK". Comparing the whole lists proves that the retry changes nothing else.
    QStringList expectedRetry = runs[0];
    expectedRetry.insert(expectedRetry.size() - 1, QStringLiteral("--force-ipv4"));
    QCOMPARE(runs[1], expectedRetry);
    // Refused once, then served to the retry.
    QVERIFY(m_server.hits(route) >= 2);
}

// Cancelling ends the current item and not the queue: the waiting link must start by itself and
// finish.
void RealEngineDownloads::cancelDuringDownloadThenNextRuns() {
    RealEngineFixture fixture;
    const QString folder = fixture.platform.path("downloads");
    const QString slow = m_server.url("/slow/lento.mp4").toString();
    const QString next = m_server.url("/media/siguiente.mp4").toString();
    // Two links in one text, separated by a line feed, become two items in that order.
    fixture.manager->enqueue(slow + u'\n' + next, fixture.options(folder));
    QCOMPARE(fixture.manager->items().size(), 2);

    // Cancel once bytes are arriving, well before the trickle could end.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(0).progress > 0 && fixture.item(0).progress < 0.5,
                             runTimeoutMs);
    // The title is already known while the download is still under way.
    QCOMPARE(fixture.item(0).title, QStringLiteral("lento"));
    QCOMPARE(fixture.item(1).state, DownloadState::waiting);
    fixture.manager->cancelCurrent();
    // Returns after both items are done, since the manager goes on to the second link once the
    // first is cancelled.
    QVERIFY(fixture.waitUntilIdle());

    QVERIFY2(fixture.item(0).state == DownloadState::cancelled,
             qPrintable(describe(fixture.item(0))));
    // A cancelled item is not a failed one, so it carries no error message.
    QCOMPARE(fixture.item(0).errorMessage, std::nullopt);
    const DownloadItem second = fixture.item(1);
    QVERIFY2(second.state == DownloadState::completed, qPrintable(describe(second)));
    QCOMPARE(second.title, QStringLiteral("siguiente"));
    QVERIFY(second.outputPath.has_value());
    QVERIFY(QFileInfo(*second.outputPath).isFile());
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/lento [lento].mp4")));
    // No partial file and no working folder left behind: only the second file.
    QCOMPARE(entriesOf(folder), QStringList{QFileInfo(*second.outputPath).fileName()});
}

// Simulates a crash: the manager goes away, its engine is killed, and a second manager on the same
// platform has to pick up the saved item and its partial file.
void RealEngineDownloads::killedHalfwayResumesAtTheNextStart() {
    RealEngineFixture fixture;
    const QString folder = fixture.platform.path("downloads");
    const QString route = QStringLiteral("/slow/reanudado.mp4");
    fixture.manager->enqueue(m_server.url(route).toString(), fixture.options(folder));
    const QUuid id = fixture.item(0).id;
    // The working folder's path comes from the destination and the item's id, so the test can look
    // into it while the engine writes there.
    const QString work = workfolder::path(folder, id);
    // Killed, engine and all, once a good part of the file is in its partial file.
    const auto partialSize = [&work] {
        // Takes the largest partial file and gives 0 while there is none, or no folder yet, so it
        // can be polled from the start.
        qint64 size = 0;
        for (const QFileInfo &file :
             QDir(work).entryInfoList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden))
            size = std::max(size, file.size());
        return size;
    };
    // Waits for at least 8192 bytes, so that there is something worth resuming.
    QTRY_VERIFY_WITH_TIMEOUT(partialSize() >= 8 * 1024, runTimeoutMs);
    EngineRun *run = DownloadManagerTestAccess::process(*fixture.manager);
    QVERIFY(run);
    // Read while the manager still exists. The engine leads its own process group, so this number
    // also names the group to be killed.
    const qint64 group = run->processId();
    // Needed before the kill below: with 0 the signal would go to the test's own process group.
    QVERIFY(group > 0);
    // Destroyed before the kill, so that this manager can't see its engine die and record the item
    // as failed.
    fixture.manager.reset();
    ::kill(pid_t(-group), SIGKILL);
    // kill() returns before the processes have ended. Waiting here keeps a dying engine from still
    // writing to the partial file when it is measured or resumed.
    QTRY_VERIFY_WITH_TIMEOUT(processReaped(group) || processGone(group), runTimeoutMs);
    // The partial file must have outlived the manager, or there would be nothing to resume.
    const qint64 kept = partialSize();
    QVERIFY(kept > 0);

    // The next start takes it up where it stopped: the server is asked for the rest only.
    fixture.manager = std::make_unique<DownloadManager>(fixture.platform.platform());
    QCOMPARE(fixture.manager->items().size(), 1);
    // The same id leads to the same working folder, which is how the new run finds the partial
    // file.
    QCOMPARE(fixture.item(0).id, id);
    QVERIFY(fixture.waitUntilIdle());
    const DownloadItem done = fixture.item(0);
    QVERIFY2(done.state == DownloadState::completed, qPrintable(describe(done)));
    QVERIFY(done.outputPath && QFileInfo(*done.outputPath).isFile());
    // The server's history covers earlier tests as well; the filter keeps the requests for this
    // route.
    const QStringList asked = m_server.requests().filter(route);
    QVERIFY2(std::any_of(asked.begin(), asked.end(),
                         [](const QString &request) {
                             // A range such as "bytes=8192-" asks for the rest, while "bytes=0-"
                             // asks for the whole file again and doesn't count as resuming.
                             return request.contains(QStringLiteral(" bytes=")) &&
                                    !request.contains(QStringLiteral(" bytes=0-"));
                         }),
             qPrintable(asked.join(u'\n')));
    // The whole file, as ffprobe reads it.
    const ProbedMedia probed = probeMedia(*done.outputPath);
    QVERIFY2(probed.ok(), qPrintable(probed.error));
    QCOMPARE(probed.video.size(), 1);
}

// The item gets a message written for the user, while the engine's own words stay in the log.
void RealEngineDownloads::unreachableServerFails() {
    RealEngineFixture fixture;
    const quint16 port = MediaServer::unusedPort();
    QVERIFY(port != 0);
    const QString url = QStringLiteral("http://127.0.0.1:%1/media/nadie.mp4").arg(port);
    fixture.manager->enqueue(url, fixture.options(fixture.platform.path("downloads")));
    QVERIFY(fixture.waitUntilIdle());

    const DownloadItem item = fixture.item(0);
    QVERIFY2(item.state == DownloadState::failed, qPrintable(describe(item)));
    QCOMPARE(item.errorMessage,
             QStringLiteral("No se pudo conectar con el sitio. Revisá la conexión y el enlace."));
    QCOMPARE(item.outputPath, std::nullopt);
    const QString log = fixture.manager->logText();
    QVERIFY2(log.contains(u"Connection refused"), qPrintable(log));
    // The IPv4 retry answers a 403; a refused connection must fail without it.
    QVERIFY(!log.contains(retryLine));
}

void RealEngineDownloads::linksQueuedWhileOneRunsRunInOrderOneAtATime() {
    RealEngineFixture fixture;
    const QString folder = fixture.platform.path("downloads");
    const QStringList names{"primero", "segundo", "tercero"};
    QStringList urls;
    for (const QString &name : names)
        urls.append(m_server.url("/media/" + name + ".mp4").toString());

    // Watch every change: never two items under way, and the order in which they end.
    int mostAtOnce = 0;
    QStringList completedOrder;
    QObject watch; // goes before what it writes to
    DownloadManager *manager = fixture.manager.get();
    // The watcher is the context object of the connection, so the lambda can't run once that
    // object is gone.
    connect(manager, &DownloadManager::itemsChanged, &watch, [&] {
        // Counted afresh at each change. An item being converted still has its engine running, so
        // processing counts as well as downloading.
        int underWay = 0;
        for (const DownloadItem &item : manager->items()) {
            if (item.state == DownloadState::downloading || item.state == DownloadState::processing)
                ++underWay;
            // A finished item is seen again at every later change. The check keeps each title to
            // one entry, at the place where it first ended.
            if (item.state == DownloadState::completed && !completedOrder.contains(item.title))
                completedOrder.append(item.title);
        }
        mostAtOnce = std::max(mostAtOnce, underWay);
    });

    // The server has already answered earlier tests, so the order is checked from this point on.
    const int requestsBefore = int(m_server.requests().size());
    manager->enqueue(urls[0], fixture.options(folder));
    QVERIFY(manager->isRunning());
    // Same turn of the event loop: the first engine cannot have ended yet.
    manager->enqueue(urls[1] + u' ' + urls[2], fixture.options(folder));
    QCOMPARE(fixture.item(0).state, DownloadState::downloading);
    QCOMPARE(fixture.item(1).state, DownloadState::waiting);
    QCOMPARE(fixture.item(2).state, DownloadState::waiting);
    QVERIFY(fixture.waitUntilIdle());
    // The order and the maximum are final now; nothing that comes later may change them.
    disconnect(manager, &DownloadManager::itemsChanged, &watch, nullptr);

    for (int row = 0; row < 3; ++row) {
        QVERIFY2(fixture.item(row).state == DownloadState::completed,
                 qPrintable(describe(fixture.item(row))));
    }
    QCOMPARE(completedOrder, names);
    // Exactly 1 and not merely at most 1: a 0 would mean that the watcher never saw a download
    // under way.
    QCOMPARE(mostAtOnce, 1);

    // The server saw each link's requests only after the previous link's.
    const QStringList requests = m_server.requests().mid(requestsBefore);
    // Starts at -1, which is also what indexOf() gives for a missing request, so a link that was
    // never asked for fails the comparison too.
    int lastIndex = -1;
    for (const QString &name : names) {
        const QString path = "/media/" + name + ".mp4";
        const int first = int(requests.indexOf(QStringLiteral("GET ") + path));
        QVERIFY2(first > lastIndex, qPrintable(requests.join(u'\n')));
        // The last request of this link is the bar for the next one. With "primero" at 0 and 1,
        // "segundo" may first appear at 2; at 1 or earlier the two would have overlapped.
        lastIndex = int(requests.lastIndexOf(QStringLiteral("GET ") + path));
    }
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 3);
}

// In both rows the second download has the same title and id as the first and differs in its
// extension, so both files can keep their plain names.
void RealEngineDownloads::secondDownloadOfALinkKeepsTheFirst_data() {
    QTest::addColumn<QString>("route");
    QTest::addColumn<DownloadKind>("firstKind");
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<QString>("secondName");
    // The engine would find the first file "already downloaded", convert it and delete it.
    QTest::newRow("video, then MP3")
        << "/media/doble.mp4" << DownloadKind::video << "doble [doble].mp4"
        << "doble [doble].mp3";
    QTest::newRow("original M4A, then MP3")
        << "/dash/original.mpd" << DownloadKind::audio << "original [original].m4a"
        << "original [original].mp3";
}

// Downloads one link twice into the same folder, the second time as MP3, and checks that the
// conversion leaves the first file alone.
void RealEngineDownloads::secondDownloadOfALinkKeepsTheFirst() {
    QFETCH(QString, route);
    QFETCH(DownloadKind, firstKind);
    QFETCH(QString, firstName);
    QFETCH(QString, secondName);
    RealEngineFixture fixture;
    const QString folder = fixture.platform.path("downloads");
    const QString url = m_server.url(route).toString();

    DownloadOptions first = fixture.options(folder);
    first.kind = firstKind;
    // No conversion for the first file, so the audio row ends as the M4A stream itself.
    first.audioFormat = AudioFormat::original;
    fixture.manager->enqueue(url, first);
    QVERIFY(fixture.waitUntilIdle());
    QVERIFY2(fixture.item(0).state == DownloadState::completed,
             qPrintable(describe(fixture.item(0))));
    QCOMPARE(fixture.item(0).outputPath, folder + u'/' + firstName);
    // Kept to compare byte by byte later: a file with the right name could still have been
    // rewritten.
    const QByteArray firstBytes = contentsOf(folder + u'/' + firstName);
    // An unreadable file also gives an empty array, and two empty arrays would compare as equal
    // below.
    QVERIFY(!firstBytes.isEmpty());

    DownloadOptions mp3 = fixture.options(folder);
    mp3.kind = DownloadKind::audio;
    mp3.audioFormat = AudioFormat::mp3;
    fixture.manager->enqueue(url, mp3);
    QVERIFY(fixture.waitUntilIdle());
    const DownloadItem second = fixture.item(1);
    QVERIFY2(second.state == DownloadState::completed, qPrintable(describe(second)));
    QCOMPARE(second.outputPath, folder + u'/' + secondName);

    // Both files, the first as it was, and nothing else.
    QCOMPARE(contentsOf(folder + u'/' + firstName), firstBytes);
    const ProbedMedia probed = probeMedia(folder + u'/' + secondName);
    QVERIFY2(probed.ok(), qPrintable(probed.error));
    QCOMPARE(probed.audio.size(), 1);
    // Looks inside the file, since the .mp3 in its name doesn't prove that the audio was
    // converted.
    QCOMPARE(probed.audio.first().codecName, QStringLiteral("mp3"));
    QStringList both{firstName, secondName};
    // Brings the names into the order of entriesOf(): "doble [doble].mp3" goes before "doble
    // [doble].mp4", the reverse of the order in which they were downloaded.
    both.sort();
    QCOMPARE(entriesOf(folder), both);
    // The engine must not even have noticed the first file, which it would have reported with
    // these words.
    QVERIFY(!fixture.manager->logText().contains(u"has already been downloaded"));
}

// A file that the program didn't write holds the plain name. Two downloads of the same link must
// both step around it, and the second around the first as well.
void RealEngineDownloads::takenNameGetsTheNextFreeOne() {
    RealEngineFixture fixture;
    const QString folder = fixture.platform.path("downloads");
    const QString taken = folder + QStringLiteral("/tomado [tomado].mp4");
    {
        // The inner block closes the file, so its text is on disk before the engine starts.
        QFile mine(taken);
        QVERIFY(mine.open(QIODevice::WriteOnly));
        mine.write("un archivo del usuario");
    }
    const QString url = m_server.url("/media/tomado.mp4").toString();
    fixture.manager->enqueue(url, fixture.options(folder));
    QVERIFY(fixture.waitUntilIdle());
    // Queued once the first download has finished, so that "(2)" is already taken when this one
    // looks for a name.
    fixture.manager->enqueue(url, fixture.options(folder));
    QVERIFY(fixture.waitUntilIdle());

    QVERIFY2(fixture.item(0).state == DownloadState::completed,
             qPrintable(describe(fixture.item(0))));
    // Numbering starts at 2, as the plain name counts as the first, and goes before the extension.
    QCOMPARE(fixture.item(0).outputPath, folder + QStringLiteral("/tomado [tomado] (2).mp4"));
    QCOMPARE(fixture.item(1).outputPath, folder + QStringLiteral("/tomado [tomado] (3).mp4"));
    // The user's file keeps its own text: it was neither replaced nor added to.
    QCOMPARE(contentsOf(taken), QByteArray("un archivo del usuario"));
    QCOMPARE(contentsOf(*fixture.item(0).outputPath), contentsOf(*fixture.item(1).outputPath));
    // In character order a blank sorts before a full stop, so the numbered names come before the
    // plain one.
    QCOMPARE(entriesOf(folder), QStringList({"tomado [tomado] (2).mp4", "tomado [tomado] (3).mp4",
                                             "tomado [tomado].mp4"}));
}

// The include that follows is needed because the class with Q_OBJECT is defined in a .cpp file;
// moc's code for it has to be compiled here.
QTEST_GUILESS_MAIN(RealEngineDownloads)
#include "tst_e2e_downloads.moc"
