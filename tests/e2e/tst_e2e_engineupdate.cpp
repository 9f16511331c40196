// The engine update with Debian's yt-dlp as the managed copy, on a machine it cannot update
// from: every attempt to go out is caught by a loopback trap posing as the proxy.

#include "manager/downloadmanager.h"
#include "testplatform.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

constexpr int runTimeoutMs = 180000;
const QString engine = QStringLiteral("/usr/bin/yt-dlp");
const QString searchingLine =
    QStringLiteral("\n↻ Buscando actualizaciones del motor en el repositorio oficial…\n");
const QString failedAlert = QStringLiteral("No se pudo actualizar el motor. La versión anterior "
                                           "sigue disponible; revisá el detalle técnico.");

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

private:
    QTcpServer m_server;
    QStringList m_firstLines;
};

QString runVersion(const QString &program) {
    QProcess process;
    process.start(program, {QStringLiteral("--version")});
    if (!process.waitForFinished(runTimeoutMs) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

class RealEngineUpdate : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void failedUpdateKeepsTheManagedCopyRunning();
};

void RealEngineUpdate::initTestCase() {
    if (!QFileInfo(engine).isExecutable())
        QSKIP("needs Debian's yt-dlp (scripts/install-deps.sh)");
}

void RealEngineUpdate::failedUpdateKeepsTheManagedCopyRunning() {
    ProxyTrap trap;
    QVERIFY(trap.listen());

    TestPlatform platform;
    // Debian's engine is a small Python script: a copy of it runs from any folder.
    const QString resource = platform.path("resources") + "/yt-dlp_macos";
    QVERIFY(QFile::copy(engine, resource));
    QVERIFY(QFile::setPermissions(resource, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadOther | QFile::ExeOther));
    QProcessEnvironment &environment = platform.platform().environment;
    for (const char *name : {"http_proxy", "https_proxy", "all_proxy"}) {
        environment.insert(QString::fromLatin1(name), trap.address());
        environment.insert(QString::fromLatin1(name).toUpper(), trap.address());
    }
    environment.remove(QStringLiteral("no_proxy"));
    environment.remove(QStringLiteral("NO_PROXY"));

    DownloadManager manager(platform.platform());
    const QString managed = platform.path("data") + "/Pelorin/Engine/yt-dlp_macos";
    QCOMPARE(manager.ytDlpPath(), managed);
    QVERIFY(manager.usesBundledYtDlp());
    const QByteArray before = [&] {
        QFile file(managed);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QVERIFY(!before.isEmpty());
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
    QVERIFY2(output.contains(u"ERROR:"), qPrintable(log));
    QVERIFY2(output.contains(u"Unable to obtain version info"), qPrintable(log));
    QVERIFY(output.endsWith(u'\n'));

    // It tried to go out, and only the loopback trap heard it.
    QVERIFY2(!trap.firstLines().isEmpty(), qPrintable(log));
    for (const QString &line : trap.firstLines())
        QVERIFY2(line.startsWith(u"CONNECT "), qPrintable(line));

    // The managed copy is untouched and still answers.
    QFile after(managed);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
    QCOMPARE(runVersion(managed), version);
    QCOMPARE(manager.ytDlpPath(), managed);
    QCOMPARE(manager.engineVersion(), version);
}

QTEST_GUILESS_MAIN(RealEngineUpdate)
#include "tst_e2e_engineupdate.moc"
