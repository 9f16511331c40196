// Engine runs as they really go, with Debian's yt-dlp and ffmpeg against the local media server:
// long folders and titles, titles that try to write the program's own lines, a huge title, and
// an MP3 conversion watched to its end and cancelled half way.

#include "manager/downloadmanager.h"
#include "manager/enginerun.h"
#include "manager/outputprotocol.h"
#include "managertestaccess.h"
#include "mediaserver.h"
#include "processes.h"
#include "realenginefixture.h"
#include "testmedia.h"
#include "testplatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <csignal>

#if defined(__SANITIZE_ADDRESS__)
// Peak memory is measured here: blocks freed into the sanitizer's quarantine would stay resident
// and count as if they were still in use.
extern "C" const char *__asan_default_options() {
    return "quarantine_size_mb=0";
}
#endif

namespace {

using namespace realengine;
// A stopped run gets SIGTERM, then SIGKILL after its grace: well within this.
constexpr int goneTimeoutMs = 15000;

const QString retryLine =
    QStringLiteral("↻ YouTube respondió 403. Reintentando automáticamente mediante IPv4…");

// What the case saw of a failed run: the item and the technical log, each line cut short.
QByteArray failure(const RealEngineFixture &fixture, int row = 0) {
    // QtTest cuts long messages: the last lines, where the engine says what went wrong.
    QString text = describe(fixture.item(row)) + QStringLiteral("\nlog:");
    const QStringList lines = fixture.manager->logText().split(u'\n', Qt::SkipEmptyParts);
    for (const QString &line : lines.mid(std::max<qsizetype>(0, lines.size() - 8)))
        text += u'\n' + line.left(100);
    return text.toUtf8();
}

// An MP3 at 320 kbit/s, converted by ffmpeg from what the page serves.
DownloadOptions mp3Options(const RealEngineFixture &fixture, const QString &folder) {
    DownloadOptions options = fixture.options(folder);
    options.kind = DownloadKind::audio;
    options.audioFormat = AudioFormat::mp3;
    options.audioQuality = AudioQuality::kbps320;
    return options;
}

// Everything under `folder`, names relative to it, sorted.
QStringList everythingUnder(const QString &folder) {
    QStringList names;
    const QDir root(folder);
    const QFileInfoList entries =
        root.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo &entry : entries) {
        names.append(entry.fileName());
        if (entry.isDir() && !entry.isSymLink()) {
            for (const QString &inner : everythingUnder(entry.filePath()))
                names.append(entry.fileName() + u'/' + inner);
        }
    }
    return names;
}

// A folder path of exactly `length` characters: `base`, a slash and `pattern` repeated.
QString folderOfLength(const QString &base, const QString &pattern, qsizetype length) {
    QString name;
    while (base.size() + 1 + name.size() < length)
        name += pattern;
    name.truncate(length - base.size() - 1);
    // A folder name may end in a blank, but a hand-made one seldom does.
    if (name.endsWith(u' '))
        name.back() = u'x';
    return base + u'/' + name;
}

// One process as /proc tells it.
struct ProcessEntry {
    qint64 pid = 0;
    qint64 parent = 0;
    qint64 group = 0;
    QByteArray name;
    char state = '?';
};

std::optional<ProcessEntry> readProcess(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // "pid (name) state parent group ...": the name may hold blanks and parentheses.
    const QByteArray stat = file.readAll();
    const qsizetype open = stat.indexOf('(');
    const qsizetype close = stat.lastIndexOf(')');
    if (open < 0 || close < open)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 3 || fields[0].isEmpty())
        return std::nullopt;
    return ProcessEntry{pid, fields[1].toLongLong(), fields[2].toLongLong(),
                        stat.mid(open + 1, close - open - 1), fields[0][0]};
}

// A zombie has ended; it only waits for its parent to read its status.
bool isRunning(const ProcessEntry &entry) {
    return entry.state != 'Z' && entry.state != 'X';
}

// The running processes of an engine run: the engine, its process group and its children.
QList<ProcessEntry> runProcesses(qint64 enginePid) {
    QList<ProcessEntry> found;
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &name : names) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (!number)
            continue;
        const std::optional<ProcessEntry> entry = readProcess(pid);
        if (entry && isRunning(*entry) &&
            (pid == enginePid || entry->group == enginePid || entry->parent == enginePid))
            found.append(*entry);
    }
    return found;
}

// The engine also runs ffmpeg for quick questions ("-version", "-bsfs"); a conversion names its
// input file.
bool isConverting(const ProcessEntry &entry) {
    if (entry.name != "ffmpeg")
        return false;
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(entry.pid));
    return file.open(QIODevice::ReadOnly) && file.readAll().split('\0').contains("-i");
}

bool hasConversion(const QList<ProcessEntry> &processes) {
    return std::any_of(processes.begin(), processes.end(), isConverting);
}

// A field of /proc/self/status in KiB, such as "VmRSS" or "VmHWM"; -1 when missing.
qint64 statusKiB(const QByteArray &field) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Starts VmHWM again from the current resident size.
bool resetPeakMemory() {
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    return file.open(QIODevice::WriteOnly) && file.write("5") == 1;
}

// Item states in the order the item went through them, each change once.
class StateTrail : public QObject {
public:
    // Starts from what the item is now.
    StateTrail(DownloadManager &manager, int row) {
        const auto note = [this, &manager, row] {
            const DownloadItem item = manager.items().at(row);
            if (states.isEmpty() || states.last() != item.state)
                states.append(item.state);
            if (titles.isEmpty() || titles.last() != item.title)
                titles.append(item.title);
            progress.append(item.progress);
        };
        note();
        connect(&manager, &DownloadManager::itemsChanged, this, note);
    }

    QList<DownloadState> states;
    QStringList titles;
    QList<double> progress;
};

QString labels(const QList<DownloadState> &states) {
    QStringList out;
    for (DownloadState state : states)
        out.append(downloadState::label(state));
    return out.join(QStringLiteral(" → "));
}

// 130 Japanese characters, 390 bytes in UTF-8, as long YouTube titles are.
QString japaneseTitle() {
    const QString phrase = QStringLiteral("東京の夜景を一望できる展望台から撮影した特別な映像、"
                                          "季節ごとに変わる街の光と人々の暮らし。");
    QString title;
    while (title.size() < 130)
        title += phrase;
    title.truncate(130);
    return title;
}

} // namespace

class RealEngineRuns : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void longFolderHoldsTheFile_data();
    void longFolderHoldsTheFile();
    void longTitleFitsTheNameLimit_data();
    void longTitleFitsTheNameLimit();
    void pageTitleCannotWriteMarkerLines_data();
    void pageTitleCannotWriteMarkerLines();
    void hugeTitleCostsWhatItWeighs_data();
    void hugeTitleCostsWhatItWeighs();
    void mp3ConversionShowsProcessingBeforeCompleted();
    void cancelDuringConversionEndsEngineAndFfmpeg();
    void programEndedDuringConversion_data();
    void programEndedDuringConversion();

private:
    MediaServer m_server;
};

void RealEngineRuns::initTestCase() {
    if (!isInstalled())
        QSKIP("needs Debian's yt-dlp and ffmpeg (scripts/install-deps.sh)");
    QVERIFY2(TestMedia::shared().ok(), qPrintable(TestMedia::shared().error));
    QVERIFY2(TestMedia::longWave().ok(), qPrintable(TestMedia::longWave().error));
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    QCOMPARE(japaneseTitle().size(), 130);
    QCOMPARE(japaneseTitle().toUtf8().size(), 390);
    m_server.addPage(QStringLiteral("japones"), japaneseTitle());
}

void RealEngineRuns::longFolderHoldsTheFile_data() {
    QTest::addColumn<QString>("pattern");
    QTest::newRow("245 characters of letters") << "carpeta con un nombre muy largo ";
    // More bytes than characters, and signs the output template would read as its own.
    QTest::newRow("245 characters with accents, per cent and dollar signs")
        << "vídeos de ñandú al 100% y $HOME ";
}

void RealEngineRuns::longFolderHoldsTheFile() {
    QFETCH(QString, pattern);
    RealEngineFixture fixture;
    const QString downloads = fixture.platform.path("downloads");
    const QString folder = folderOfLength(downloads, pattern, 245);
    QCOMPARE(folder.size(), 245);
    QVERIFY(QDir().mkpath(folder));

    fixture.manager->enqueue(m_server.url("/media/largo.mp4").toString(), fixture.options(folder));
    QVERIFY(fixture.waitUntilIdle());
    const DownloadItem item = fixture.item(0);
    QVERIFY2(item.state == DownloadState::completed, failure(fixture));

    const QString expected = folder + QStringLiteral("/largo [largo].mp4");
    QCOMPARE(item.outputPath, expected);
    QVERIFY(QFileInfo(expected).isFile());
    // Nothing landed beside the folder or under a trimmed name.
    const QString folderName = QFileInfo(folder).fileName();
    QCOMPARE(everythingUnder(downloads),
             QStringList({folderName, folderName + QStringLiteral("/largo [largo].mp4")}));
}

void RealEngineRuns::longTitleFitsTheNameLimit_data() {
    QTest::addColumn<int>("folderLength"); // 0: the downloads folder itself
    QTest::newRow("in a short folder") << 0;
    QTest::newRow("in a 245-character folder") << 245;
}

void RealEngineRuns::longTitleFitsTheNameLimit() {
    QFETCH(int, folderLength);
    RealEngineFixture fixture;
    const QString downloads = fixture.platform.path("downloads");
    const QString folder =
        folderLength == 0 ? downloads : folderOfLength(downloads, "destino ", folderLength);
    QVERIFY(QDir().mkpath(folder));

    fixture.manager->enqueue(m_server.url("/page/japones.html").toString(),
                             fixture.options(folder));
    QVERIFY(fixture.waitUntilIdle());
    const DownloadItem item = fixture.item(0);
    QVERIFY2(item.state == DownloadState::completed, failure(fixture));
    // The generic extractor numbers the page's one video.
    QCOMPARE(item.title, japaneseTitle() + QStringLiteral(" (1)"));

    QVERIFY(item.outputPath.has_value());
    const QFileInfo file(*item.outputPath);
    QVERIFY2(file.isFile(), qPrintable(*item.outputPath));
    QCOMPARE(file.absolutePath(), folder);
    const QString name = file.fileName();
    QVERIFY2(name.toUtf8().size() <= 255, qPrintable(name));
    // The id and the extension are whole; the title is cut between characters.
    const QString tail = QStringLiteral(" [japones-1].mp4");
    QVERIFY2(name.endsWith(tail), qPrintable(name));
    const QString kept = name.chopped(tail.size());
    QVERIFY2(!kept.isEmpty() && japaneseTitle().startsWith(kept), qPrintable(name));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

void RealEngineRuns::pageTitleCannotWriteMarkerLines_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("titleMarkup");
    QTest::addColumn<QString>("title"); // as the item must show it

    // The extractor folds white space in the markup, then decodes entities: a line break
    // written as an entity reaches the title, one written as it is becomes a blank.
    const QString words[] = {QStringLiteral("Inocente"),
                             QStringLiteral("__PELORIN_FILE__/etc/ssh/sshd_config"),
                             QStringLiteral("__PELORIN_PROGRESS__")};
    const auto joined = [&words](const QString &with) {
        return words[0] + with + words[1] + with + words[2];
    };
    // Control characters reach the row as U+FFFD.
    const QString shown(QChar::ReplacementCharacter);
    QTest::newRow("line feeds as entities")
        << "inyectado" << joined("&#10;") << joined(shown) + QStringLiteral(" (1)");
    QTest::newRow("carriage returns as entities")
        << "retornos" << joined("&#13;") << joined(shown) + QStringLiteral(" (1)");
    QTest::newRow("escape and bell as entities")
        << "campana" << QStringLiteral("a&#27;[31mb&#7;c")
        << QStringLiteral("a") + shown + QStringLiteral("[31mb") + shown + QStringLiteral("c (1)");
    QTest::newRow("line feeds as written")
        << "literal" << joined("\n") << joined(" ") + QStringLiteral(" (1)");
    QTest::newRow("a title that only names a marker")
        << "mencion"
        << "Qué hace __PELORIN_PROGRESS__ en un título"
        << "Qué hace __PELORIN_PROGRESS__ en un título (1)";
}

void RealEngineRuns::pageTitleCannotWriteMarkerLines() {
    QFETCH(QString, page);
    QFETCH(QString, titleMarkup);
    QFETCH(QString, title);
    m_server.addPage(page, titleMarkup);
    RealEngineFixture fixture;
    const QString folder = fixture.platform.path("downloads");
    const QString url = m_server.url("/page/" + page + ".html").toString();
    fixture.manager->enqueue(url, fixture.options(folder));
    StateTrail trail(*fixture.manager, 0);
    QVERIFY(fixture.waitUntilIdle());

    const DownloadItem item = fixture.item(0);
    QVERIFY2(item.state == DownloadState::completed, failure(fixture));
    QCOMPARE(item.errorMessage, std::nullopt);
    QCOMPARE(item.title, title);
    // The title changed once, from what the row showed before the engine named the page.
    QCOMPARE(trail.titles.size(), 2);
    // No line of the title moved the progress back as a progress line of its own would have.
    for (qsizetype i = 1; i < trail.progress.size(); ++i)
        QVERIFY2(trail.progress[i] >= trail.progress[i - 1], qPrintable(labels(trail.states)));

    // The reveal button points at the downloaded file, inside the chosen folder.
    QVERIFY(item.outputPath.has_value());
    QCOMPARE(QFileInfo(*item.outputPath).absolutePath(), folder);
    QVERIFY(QFileInfo(*item.outputPath).isFile());
    QVERIFY2(item.outputPath->endsWith(" [" + page + "-1].mp4"), qPrintable(*item.outputPath));
    fixture.manager->openOutput(item);
    QCOMPARE(fixture.platform.workspace->shownFiles, QStringList{*item.outputPath});

    // One run, no retry.
    const QString log = fixture.manager->logText();
    QCOMPARE(log.count(QStringLiteral("\n▶ ")), 1);
    QVERIFY(!log.contains(retryLine));
}

void RealEngineRuns::hugeTitleCostsWhatItWeighs_data() {
    QTest::addColumn<bool>("embedMetadata");
    QTest::newRow("metadata not embedded") << false;
    QTest::newRow("metadata embedded, as by default") << true;
}

void RealEngineRuns::hugeTitleCostsWhatItWeighs() {
    QFETCH(bool, embedMetadata);
    // 10 Mi characters, about 11 MB in UTF-8, in words as a page would have them.
    QString hugeTitle;
    hugeTitle.reserve(10 * 1024 * 1024);
    while (hugeTitle.size() < 10 * 1024 * 1024)
        hugeTitle += QStringLiteral("Título enorme de una página ");
    hugeTitle.truncate(10 * 1024 * 1024);
    const qint64 lineBytes = hugeTitle.toUtf8().size();
    m_server.addPage(QStringLiteral("enorme"), hugeTitle);

    RealEngineFixture fixture;
    const QString folder = fixture.platform.path("downloads");
    DownloadManager &manager = *fixture.manager;

    // The event loop's turns, counted by a timer that is due on every turn.
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(0);
    connect(&ticker, &QTimer::timeout, &ticker, [&ticks] { ++ticks; });

    QVERIFY(resetPeakMemory());
    const qint64 residentBeforeKiB = statusKiB("VmRSS");
    QVERIFY(residentBeforeKiB > 0);

    DownloadOptions options = fixture.options(folder);
    options.embedMetadata = embedMetadata;
    ticker.start();
    manager.enqueue(m_server.url("/page/enorme.html").toString(), options);
    QPointer<EngineRun> run = Access::process(manager);
    QVERIFY(run);
    // The ticks at each read that left the title line still waiting, and when it was whole.
    QList<int> ticksAtTitleReads;
    int ticksAtTitle = -1;
    connect(run, &EngineRun::partial, &ticker, [&] {
        if (run->pendingLine().startsWith(OutputProtocol::titleMarker))
            ticksAtTitleReads.append(ticks);
    });
    connect(run, &EngineRun::line, &ticker, [&](const QString &line) {
        if (line.startsWith(OutputProtocol::titleMarker))
            ticksAtTitle = ticks;
    });
    QSignalSpy running(&manager, &DownloadManager::isRunningChanged);
    QVERIFY(running.wait(runTimeoutMs));
    ticker.stop();
    const qint64 peakKiB = statusKiB("VmHWM");

    const DownloadItem item = fixture.item(0);
    QCOMPARE(item.title.size(), titleLengthLimit);
    QVERIFY(hugeTitle.startsWith(item.title));
    // The log keeps a bound of its own, far below the line.
    QVERIFY(manager.logText().size() < lineBytes / 10);

    const qint64 growthBytes = (peakKiB - residentBeforeKiB) * 1024;
    qInfo("title line %lld bytes; peak resident growth %lld bytes (%.1f times the line)", lineBytes,
          growthBytes, double(growthBytes) / double(lineBytes));
    // Decoded, the line takes twice its bytes, and the splitter's buffer and the log's copy
    // before its cut hold it at the same time; the bound leaves room for that and no more.
    QVERIFY2(growthBytes < 8 * lineBytes, qPrintable(QString::number(growthBytes)));

    // With the metadata embedded, the engine cuts the title before printing it (ffmpeg could
    // not take it as one argument), so only the other row sees the whole line arrive.
    if (!embedMetadata) {
        // The loop kept turning while the line arrived in many reads, between each two of them,
        // and after it was handled.
        QVERIFY2(ticksAtTitleReads.size() >= 2,
                 qPrintable(QString::number(ticksAtTitleReads.size())));
        QVERIFY(ticksAtTitle >= 0);
        qInfo("title line in %lld reads; turns of the loop: %d while it arrived, %d after it",
              qint64(ticksAtTitleReads.size()), ticksAtTitle - ticksAtTitleReads.first(),
              ticks - ticksAtTitle);
        QList<int> stretches = ticksAtTitleReads;
        stretches += {ticksAtTitle, ticks};
        for (qsizetype i = 1; i < stretches.size(); ++i)
            QVERIFY2(stretches[i] > stretches[i - 1],
                     qPrintable(QStringLiteral("stretch %1").arg(i)));
    }
    QVERIFY2(item.state == DownloadState::completed, failure(fixture));
    QVERIFY(item.outputPath.has_value());
    QVERIFY(QFileInfo(*item.outputPath).isFile());
    QCOMPARE(QFileInfo(*item.outputPath).absolutePath(), folder);
}

void RealEngineRuns::mp3ConversionShowsProcessingBeforeCompleted() {
    RealEngineFixture fixture;
    const QString folder = fixture.platform.path("downloads");
    const DownloadOptions options = mp3Options(fixture, folder);
    fixture.manager->enqueue(m_server.url("/media/sinusoide.wav").toString(), options);
    StateTrail trail(*fixture.manager, 0);
    const qint64 enginePid = Access::process(*fixture.manager)->processId();
    QVERIFY(enginePid > 0);

    // Watch the run's processes: ffmpeg converting while the row reads "processing".
    bool ffmpegWhileProcessing = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, &watch, [&] {
        if (fixture.item(0).state == DownloadState::processing &&
            hasConversion(runProcesses(enginePid)))
            ffmpegWhileProcessing = true;
    });
    watch.start(20);
    QVERIFY(fixture.waitUntilIdle());
    watch.stop();

    const DownloadItem item = fixture.item(0);
    QVERIFY2(item.state == DownloadState::completed, failure(fixture));
    QCOMPARE(trail.states,
             QList<DownloadState>({DownloadState::downloading, DownloadState::processing,
                                   DownloadState::completed}));
    QVERIFY(ffmpegWhileProcessing);

    QVERIFY(item.outputPath.has_value());
    QCOMPARE(*item.outputPath, folder + QStringLiteral("/sinusoide [sinusoide].mp3"));
    const ProbedMedia probed = probeMedia(*item.outputPath);
    QVERIFY2(probed.ok(), qPrintable(probed.error));
    QCOMPARE(probed.audio.size(), 1);
    QCOMPARE(probed.audio.first().codecName, QStringLiteral("mp3"));
    QCOMPARE(probed.audio.first().bitRate, 320000);
}

void RealEngineRuns::cancelDuringConversionEndsEngineAndFfmpeg() {
    RealEngineFixture fixture;
    const QString folder = fixture.platform.path("downloads");
    const DownloadOptions options = mp3Options(fixture, folder);
    const QString next = m_server.url("/media/despues.mp4").toString();
    fixture.manager->enqueue(m_server.url("/media/cancelada.wav").toString(), options);
    fixture.manager->enqueue(next, fixture.options(folder));
    const qint64 enginePid = Access::process(*fixture.manager)->processId();
    QVERIFY(enginePid > 0);

    // Cancel once the conversion is under way.
    QList<ProcessEntry> processes;
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(0).state == DownloadState::processing &&
                                 hasConversion(processes = runProcesses(enginePid)),
                             runTimeoutMs);
    QVERIFY(std::any_of(processes.begin(), processes.end(),
                        [enginePid](const ProcessEntry &entry) { return entry.pid == enginePid; }));
    // The conversion shares the engine's own process group, which is what a stop signals.
    for (const ProcessEntry &entry : processes)
        QCOMPARE(entry.group, enginePid);
    fixture.manager->cancelCurrent();

    // Each of them, by its process id, and nothing new in the group.
    QStringList left;
    const auto noneLeft = [&] {
        left.clear();
        for (const ProcessEntry &entry : processes + runProcesses(enginePid)) {
            if (!processGone(entry.pid))
                left.append(QStringLiteral("%1 %2").arg(entry.pid).arg(entry.name));
        }
        return left.isEmpty();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(noneLeft(), qPrintable(left.join(u", ")), goneTimeoutMs);
    QVERIFY(fixture.waitUntilIdle());

    // Stopped, not left to finish on its own: what the conversion wrote is a fraction of it.
    const QFileInfoList written =
        QDir(folder).entryInfoList({QStringLiteral("cancelada*.mp3")}, QDir::Files);
    for (const QFileInfo &mp3 : written) {
        const ProbedMedia probed = probeMedia(mp3.filePath());
        qInfo("%s: %.1f s of %d s", qPrintable(mp3.fileName()), probed.duration,
              TestMedia::longWaveSeconds);
        QVERIFY2(probed.duration < TestMedia::longWaveSeconds / 2, qPrintable(mp3.fileName()));
    }

    QVERIFY2(fixture.item(0).state == DownloadState::cancelled, failure(fixture, 0));
    QCOMPARE(fixture.item(0).errorMessage, std::nullopt);
    // The queue goes on.
    QVERIFY2(fixture.item(1).state == DownloadState::completed, failure(fixture, 1));
    QCOMPARE(fixture.item(1).outputPath, folder + QStringLiteral("/despues [despues].mp4"));
    // No source, no partial or truncated MP3, no working folder: only the next file.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"despues [despues].mp4"});
}

void RealEngineRuns::programEndedDuringConversion_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGKILL") << int(SIGKILL);
}

// The program that runs the engine ends from outside during an MP3 conversion: three seconds
// later neither the engine nor ffmpeg is left, each checked by its process id.
void RealEngineRuns::programEndedDuringConversion() {
    QFETCH(int, signal);
    TestPlatform tp;
    QFile::link(enginePath, tp.path("search") + QStringLiteral("/yt-dlp"));
    QFile::link(TestMedia::ffmpegPath(), tp.path("search") + QStringLiteral("/ffmpeg"));
    QProcessEnvironment environment = tp.platform().environment;
    dropProxies(environment);
    // What the sanitizers find in the subject is not this case's question.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    QProcess subject;
    subject.setProcessEnvironment(environment);
    subject.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    subject.start(QStringLiteral(PELORIN_QUIT_SUBJECT),
                  {QStringLiteral("download"), m_server.url("/media/terminada.wav").toString(),
                   tp.path("downloads"), tp.path("search"), tp.path("data")});
    QVERIFY(subject.waitForStarted(30000));
    QTRY_VERIFY_WITH_TIMEOUT(subject.canReadLine(), runTimeoutMs);
    const qint64 enginePid = subject.readLine().trimmed().toLongLong();
    QVERIFY(enginePid > 0);

    QList<ProcessEntry> processes;
    QTRY_VERIFY_WITH_TIMEOUT(hasConversion(processes = runProcesses(enginePid)), runTimeoutMs);
    QVERIFY(::kill(pid_t(subject.processId()), signal) == 0);
    QVERIFY(subject.waitForFinished(runTimeoutMs));
    if (signal == SIGTERM)
        QCOMPARE(subject.exitStatus(), QProcess::NormalExit);

    QTest::qWait(3000);
    QStringList left;
    for (const ProcessEntry &entry : processes + runProcesses(enginePid)) {
        if (!processGone(entry.pid))
            left.append(QStringLiteral("%1 %2").arg(entry.pid).arg(QString::fromUtf8(entry.name)));
    }
    // Whatever a failure left goes with the case.
    for (const ProcessEntry &entry : processes + runProcesses(enginePid))
        ::kill(pid_t(entry.pid), SIGKILL);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u", ")));
}

QTEST_GUILESS_MAIN(RealEngineRuns)
#include "tst_e2e_engineruns.moc"
