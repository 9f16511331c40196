// The engine resource as the managed copy, with the real engine: the build's packed engine
// downloads from the local media server; an update attempt on a machine it cannot update from
// (every attempt to go out caught by a loopback trap posing as the proxy) fails and leaves the
// copy running; and through a stand-in for its release channel (tests/e2e/releasechannel.py,
// reached as the proxy, with a test certificate authority) it replaces itself in place after
// checking the published digest, where Debian's engine refuses to.

#include "manager/downloadmanager.h"
#include "mediaserver.h"
#include "testmedia.h"
#include "testplatform.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int runTimeoutMs = 180000;
const QString bundledEngine = QStringLiteral(PELORIN_ENGINE_RESOURCE_FILE);
const QString releaseChannelScript = QStringLiteral(PELORIN_RELEASE_CHANNEL);
const QString systemPython = QStringLiteral("/usr/bin/python3");
const QString openssl = QStringLiteral("/usr/bin/openssl");
const QString newRelease = QStringLiteral("2099.01.01");
const QString debianEngine = QStringLiteral("/usr/bin/yt-dlp");
const QString searchingLine =
    QStringLiteral("\n↻ Buscando actualizaciones del motor en el repositorio oficial…\n");
const QString failedAlert = QStringLiteral("No se pudo actualizar el motor. La versión anterior "
                                           "sigue disponible; revisá el detalle técnico.");

// Every proxy variable names `proxy`; `noProxy` is what may still be reached directly.
void useProxy(QProcessEnvironment &environment, const QString &proxy, const QString &noProxy) {
    for (const char *name : {"http_proxy", "https_proxy", "all_proxy"}) {
        environment.insert(QString::fromLatin1(name), proxy);
        environment.insert(QString::fromLatin1(name).toUpper(), proxy);
    }
    environment.insert(QStringLiteral("no_proxy"), noProxy);
    environment.insert(QStringLiteral("NO_PROXY"), noProxy);
}

// Accepts connections on 127.0.0.1, keeps the first line of each and closes it unanswered, so
// an engine that tries to reach the outside through it fails at once.
class ProxyTrap {
public:
    bool listen() {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray bytes = socket->readAll();
                    m_firstLines.append(QString::fromLatin1(bytes.left(bytes.indexOf('\r'))));
                    socket->abort();
                    socket->deleteLater();
                });
            }
        });
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString address() const {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
    }
    const QStringList &firstLines() const { return m_firstLines; }

    void capture(QProcessEnvironment &environment, const QString &noProxy) const {
        useProxy(environment, address(), noProxy);
    }

private:
    QTcpServer m_server;
    QStringList m_firstLines;
};

// releasechannel.py on a port of its own: GitHub's hosts as the engine's updater sees them
// through the proxy, with the "good" or "bad" digest of the release it serves.
class ReleaseChannel {
public:
    ~ReleaseChannel() {
        m_process.kill();
        m_process.waitForFinished(runTimeoutMs);
    }

    bool start(const QString &digest) {
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(systemPython, {releaseChannelScript, m_folder.path(), newRelease, digest});
        return m_process.waitForStarted(runTimeoutMs) &&
               QTest::qWaitFor([this] { return QFileInfo::exists(path("port")) || !running(); },
                               runTimeoutMs) &&
               running();
    }
    QString address() const {
        QFile file(path("port"));
        return file.open(QIODevice::ReadOnly) ? QStringLiteral("http://127.0.0.1:") +
                                                    QString::fromLatin1(file.readAll()).trimmed()
                                              : QString();
    }
    QString authority() const { return path("ca.pem"); }
    QString release() const { return path("yt-dlp"); }
    // "HOST PATH" of every request the engine made through it.
    QStringList requests() const {
        QFile file(path("requests"));
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                   : QStringList();
    }

private:
    bool running() const { return m_process.state() == QProcess::Running; }
    QString path(const QString &name) const { return m_folder.filePath(name); }

    QTemporaryDir m_folder;
    QProcess m_process;
};

QString runVersion(const QString &program) {
    QProcess process;
    process.start(program, {QStringLiteral("--version")});
    if (!process.waitForFinished(runTimeoutMs) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QByteArray contents(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A platform whose engine resource is `engine` and whose search folder holds ffmpeg alone, so
// the managed copy is the only engine; engine runs see a private HOME and configuration folder.
struct ManagedEngineFixture {
    explicit ManagedEngineFixture(const QString &engine) {
        resource = platform.path("resources") + "/yt-dlp_macos";
        QFile::copy(engine, resource);
        QFile::setPermissions(resource, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadOther | QFile::ExeOther);
        QFile::link(TestMedia::ffmpegPath(), platform.path("search") + "/ffmpeg");
        platform.platform().environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                                               platform.path("home") + "/.config");
        managed = platform.path("data") + "/Pelorin/Engine/yt-dlp_macos";
    }

    // The engine reads options from its user configuration file before the command line.
    bool writeEngineConfiguration(const QByteArray &options) const {
        const QString folder = platform.path("home") + "/.config/yt-dlp";
        QFile file(folder + "/config");
        return QDir().mkpath(folder) && file.open(QIODevice::WriteOnly) &&
               file.write(options) == options.size();
    }

    TestPlatform platform;
    QString resource;
    QString managed;
};

} // namespace

class ManagedRealEngine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void bundledEngineDownloadsTheDashClip();
    void failedUpdateKeepsTheManagedCopyRunning_data();
    void failedUpdateKeepsTheManagedCopyRunning();
    void updateThroughTheReleaseChannel_data();
    void updateThroughTheReleaseChannel();

private:
    MediaServer m_server;
};

void ManagedRealEngine::initTestCase() {
    if (!QFileInfo(debianEngine).isExecutable() ||
        !QFileInfo(TestMedia::ffmpegPath()).isExecutable())
        QSKIP("needs Debian's yt-dlp and ffmpeg (scripts/install-deps.sh)");
    if (!PELORIN_ENGINE_BUNDLED)
        QSKIP("configured without the packed engine (PELORIN_BUNDLE_ENGINE=OFF or a given one)");
    QVERIFY2(QFileInfo(bundledEngine).isExecutable(), qPrintable(bundledEngine));
    QVERIFY2(TestMedia::shared().ok(), qPrintable(TestMedia::shared().error));
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
}

void ManagedRealEngine::bundledEngineDownloadsTheDashClip() {
    ProxyTrap trap;
    QVERIFY(trap.listen());
    ManagedEngineFixture fixture(bundledEngine);
    // The media server is the one place that may be reached.
    trap.capture(fixture.platform.platform().environment, QStringLiteral("127.0.0.1"));

    DownloadManager manager(fixture.platform.platform());
    QCOMPARE(manager.ytDlpPath(), fixture.managed);
    QVERIFY(manager.usesBundledYtDlp());
    QCOMPARE(contents(fixture.managed), contents(bundledEngine));
    QTRY_COMPARE_WITH_TIMEOUT(manager.engineVersion(), runVersion(bundledEngine), runTimeoutMs);

    const QString folder = fixture.platform.path("downloads");
    DownloadOptions options;
    options.outputFolder = QUrl::fromLocalFile(folder);
    options.kind = DownloadKind::video;
    options.quality = VideoQuality::best;
    const QString url = m_server.url("/dash/empaquetado.mpd").toString();
    manager.enqueue(url, options);
    QVERIFY(QTest::qWaitFor([&] { return !manager.isRunning(); }, runTimeoutMs));

    QCOMPARE(manager.items().size(), 1);
    const DownloadItem item = manager.items().first();
    QVERIFY2(item.state == DownloadState::completed, qPrintable(manager.logText()));
    QCOMPARE(item.title, QStringLiteral("empaquetado"));
    QVERIFY(item.outputPath.has_value());
    const QFileInfo file(*item.outputPath);
    QCOMPARE(file.absolutePath(), folder);
    QCOMPARE(file.fileName(), QStringLiteral("empaquetado [empaquetado].mp4"));
    const ProbedMedia probed = probeMedia(file.filePath());
    QVERIFY2(probed.ok(), qPrintable(probed.error));
    QCOMPARE(probed.video.size(), 1);
    QCOMPARE(probed.video.first().height, 720);
    QCOMPARE(probed.audio.size(), 1);
    QCOMPARE(probed.audio.first().codecName, QStringLiteral("aac"));
    QVERIFY(m_server.hits("/dash/empaquetado.mpd") > 0);
    QVERIFY2(trap.firstLines().isEmpty(), qPrintable(trap.firstLines().join(u'\n')));
}

void ManagedRealEngine::failedUpdateKeepsTheManagedCopyRunning_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("variant");
    QTest::newRow("the build's packed engine") << bundledEngine << "(zip)";
    // A distribution's engine copied as the resource, by -DPELORIN_ENGINE_RESOURCE.
    QTest::newRow("Debian's engine script") << debianEngine << "(debian*)";
}

void ManagedRealEngine::failedUpdateKeepsTheManagedCopyRunning() {
    QFETCH(QString, engine);
    QFETCH(QString, variant);
    ProxyTrap trap;
    QVERIFY(trap.listen());
    ManagedEngineFixture fixture(engine);
    trap.capture(fixture.platform.platform().environment, QString());
    // Verbose, so the log names the build the updater saw and the channel it asked.
    QVERIFY(fixture.writeEngineConfiguration("-v\n"));

    DownloadManager manager(fixture.platform.platform());
    const QString managed = fixture.managed;
    QCOMPARE(manager.ytDlpPath(), managed);
    QVERIFY(manager.usesBundledYtDlp());
    const QByteArray before = contents(managed);
    QCOMPARE(before, contents(engine));
    // The silent version query at start-up replaces the fallback with what the copy reports.
    const QString version = runVersion(engine);
    QVERIFY(!version.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(manager.engineVersion(), version, runTimeoutMs);

    QSignalSpy alerts(&manager, &DownloadManager::alertMessageChanged);
    manager.updateEngine();
    QVERIFY(manager.isUpdatingEngine());
    QVERIFY(manager.logText().endsWith(searchingLine));
    QTRY_VERIFY_WITH_TIMEOUT(!manager.isUpdatingEngine(), runTimeoutMs);

    QCOMPARE(manager.alertMessage(), failedAlert);
    QCOMPARE(alerts.count(), 1);
    // The engine's own explanation follows the heading, whole and ended by a line feed.
    const QString log = manager.logText();
    const QString output = log.mid(log.indexOf(searchingLine) + searchingLine.size());
    QVERIFY(output.endsWith(u'\n'));
    const QString versionLine = QStringLiteral("[debug] yt-dlp version stable@%1 ").arg(version);
    QVERIFY2(output.contains(versionLine), qPrintable(log));
    QVERIFY2(output.section(versionLine, 1).section(u'\n', 0, 0).endsWith(u' ' + variant),
             qPrintable(log));
    // It asked the nightly channel's release and was cut off there, before any verdict of its
    // own on whether it may replace itself.
    QVERIFY2(output.contains(u"Fetching release info: "
                             "https://api.github.com/repos/yt-dlp/yt-dlp-nightly-builds/releases/"
                             "latest"),
             qPrintable(log));
    QVERIFY2(output.contains(u"ERROR: Unable to obtain version info"), qPrintable(log));
    QVERIFY2(!output.contains(u"apt"), qPrintable(log));
    QVERIFY2(!output.contains(u"package manager"), qPrintable(log));

    // It tried to go out, and only the loopback trap heard it.
    QVERIFY2(!trap.firstLines().isEmpty(), qPrintable(log));
    for (const QString &line : trap.firstLines())
        QVERIFY2(line.startsWith(u"CONNECT api.github.com:443 "), qPrintable(line));

    // The managed copy is untouched and still answers.
    QCOMPARE(contents(managed), before);
    QCOMPARE(runVersion(managed), version);
    QCOMPARE(manager.ytDlpPath(), managed);
    QCOMPARE(manager.engineVersion(), version);
}

void ManagedRealEngine::updateThroughTheReleaseChannel_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("digest");
    QTest::addColumn<bool>("updated");
    QTest::addColumn<QString>("engineSays");
    QTest::newRow("the packed engine, the release matching its digest")
        << bundledEngine << "good" << true
        << QStringLiteral("Updated yt-dlp to nightly@") + newRelease;
    QTest::newRow("the packed engine, the release not matching its digest")
        << bundledEngine << "bad" << false
        << QStringLiteral("ERROR: Unable to verify the new executable");
    QTest::newRow("Debian's engine script, which its package manager is to update")
        << debianEngine << "good" << false << QStringLiteral("installed via apt");
}

void ManagedRealEngine::updateThroughTheReleaseChannel() {
    QFETCH(QString, engine);
    QFETCH(QString, digest);
    QFETCH(bool, updated);
    QFETCH(QString, engineSays);
    if (!QFileInfo(openssl).isExecutable())
        QSKIP("needs openssl (scripts/install-deps.sh) for the test certificate authority");
    ReleaseChannel channel;
    QVERIFY(channel.start(digest));

    ManagedEngineFixture fixture(engine);
    QProcessEnvironment &environment = fixture.platform.platform().environment;
    useProxy(environment, channel.address(), QString());
    // The engine trusts the test authority only through OpenSSL's default store, which it uses
    // instead of its certificate bundle with this compatibility option.
    environment.insert(QStringLiteral("SSL_CERT_FILE"), channel.authority());
    QVERIFY(fixture.writeEngineConfiguration("-v\n--compat-options no-certifi\n"));

    DownloadManager manager(fixture.platform.platform());
    const QString managed = fixture.managed;
    QCOMPARE(manager.ytDlpPath(), managed);
    const QByteArray before = contents(managed);
    const QString version = runVersion(engine);
    QTRY_COMPARE_WITH_TIMEOUT(manager.engineVersion(), version, runTimeoutMs);

    manager.updateEngine();
    QVERIFY(manager.isUpdatingEngine());
    QTRY_VERIFY_WITH_TIMEOUT(!manager.isUpdatingEngine(), runTimeoutMs);
    const QString log = manager.logText();
    QVERIFY2(log.contains(engineSays), qPrintable(log));
    // The release information came from the stand-in, the only place it could come from.
    const QStringList requests = channel.requests();
    QVERIFY2(
        requests.contains("api.github.com /repos/yt-dlp/yt-dlp-nightly-builds/releases/latest"),
        qPrintable(requests.join(u'\n')));

    if (updated) {
        QTRY_COMPARE_WITH_TIMEOUT(manager.engineVersion(), newRelease, runTimeoutMs);
        QCOMPARE(manager.alertMessage(),
                 QStringLiteral("Motor actualizado correctamente a %1.").arg(newRelease));
        // Replaced in place, by the very file the channel published.
        QCOMPARE(contents(managed), contents(channel.release()));
        QCOMPARE(runVersion(managed), newRelease);
    } else {
        QCOMPARE(manager.alertMessage(), failedAlert);
        QCOMPARE(contents(managed), before);
        QCOMPARE(runVersion(managed), version);
        QCOMPARE(manager.engineVersion(), version);
    }
    QCOMPARE(manager.ytDlpPath(), managed);
    // Nothing is left beside the copy, whichever way the update went.
    QStringList left;
    QDirIterator entries(QFileInfo(managed).path(),
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext())
        left.append(QFileInfo(entries.next()).fileName());
    QCOMPARE(left, QStringList{QStringLiteral("yt-dlp_macos")});
}

QTEST_GUILESS_MAIN(ManagedRealEngine)
#include "tst_e2e_engineupdate.moc"
