// Opening files and folders on the real desktop chain, against a file manager and a desktop
// portal of the suite's own on a private session bus, and an opener program it writes.

#include "manager/downloadmanager.h"
#include "platform/systemworkspace.h"
#include "privatebus.h"
#include "testplatform.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

constexpr int timeout = 20000;
// The fakes sit on a connection of their own, which main() opens before the suite runs and closes
// after it.
const QString desktopConnection = QStringLiteral("fake-desktop");
const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");

// Looks the connection up by name and opens nothing, so it is of use only between those two points
// in main().
QDBusConnection desktop() {
    return QDBusConnection(desktopConnection);
}

// Q_CLASSINFO gives the exported slots the interface name callers ask for; without it Qt would
// derive one from the class name and the calls would not match.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList calls;

public slots:
    // Notes the method and its URIs as one line for the case to compare; the second argument is
    // ignored.
    void ShowItems(const QStringList &uris, const QString &) {
        calls.append(QStringLiteral("ShowItems ") + uris.join(u' '));
    }
    void ShowFolders(const QStringList &uris, const QString &) {
        calls.append(QStringLiteral("ShowFolders ") + uris.join(u' '));
    }
};

// What the portal was handed: the method and the file its descriptor stands for.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.OpenURI")
public:
    QStringList calls;

public slots:
    // The slot's parameter types form its D-Bus signature, so the unnamed ones have to stay
    // although nothing reads them.
    QDBusObjectPath OpenFile(const QString &, const QDBusUnixFileDescriptor &fd,
                             const QVariantMap &) {
        return record(QStringLiteral("OpenFile"), fd);
    }
    QDBusObjectPath OpenDirectory(const QString &, const QDBusUnixFileDescriptor &fd,
                                  const QVariantMap &) {
        return record(QStringLiteral("OpenDirectory"), fd);
    }

private:
    // A descriptor has no name of its own, but /proc/self/fd/N links to the file it was opened on.
    // The link is read during the call, while `fd` still holds the descriptor open.
    QDBusObjectPath record(const QString &method, const QDBusUnixFileDescriptor &fd) {
        const QString link = QStringLiteral("/proc/self/fd/%1").arg(fd.fileDescriptor());
        calls.append(method + u' ' + QFileInfo(link).symLinkTarget());
        // The method must answer with a request path. No object is registered there, so no further
        // signal comes from it.
        return QDBusObjectPath("/org/freedesktop/portal/desktop/request/1_1/t");
    }
};

// Whether the opener program is absent, exits with an error, or records its argument.
enum class Opener { missing, fails, works };

} // namespace

// Lets Opener travel through QVariant as a test column; the macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(Opener)

class WorkspaceTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void chain_data();
    void chain();
    void nothingOpensAlerts_data();
    void nothingOpensAlerts();

private:
    // The opener program as the case wants it; it writes what it was given to `opened`.
    QString opener(Opener kind);
    void setServices(bool fileManager, bool portal);

    // Made anew for each case, so a script or an `opened` file from one row cannot affect the
    // next.
    std::unique_ptr<TestPlatform> tp;
    FakeFileManager fileManager;
    FakePortal portal;
    // The bus names the current case has taken, to be given back in cleanup().
    QStringList owned;
};

// Registers the objects but takes no service name. Until setServices() does, a call addressed to
// either well-known name finds nobody.
void WorkspaceTest::init() {
    tp = std::make_unique<TestPlatform>();
    fileManager.calls.clear();
    portal.calls.clear();
    QVERIFY(desktop().registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                     QDBusConnection::ExportAllSlots));
    QVERIFY(desktop().registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                     QDBusConnection::ExportAllSlots));
}

void WorkspaceTest::cleanup() {
    // The chain's watchers and processes delete themselves later.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Names are released after every row; a file manager left over from the first row would answer
    // in all the later ones.
    for (const QString &name : std::as_const(owned))
        desktop().unregisterService(name);
    owned.clear();
    desktop().unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    desktop().unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    tp.reset();
}

// Taking the name is what makes a desktop service present for the chain. Names taken are noted in
// `owned` at once, so that cleanup() releases what was really registered.
void WorkspaceTest::setServices(bool withFileManager, bool withPortal) {
    if (withFileManager) {
        QVERIFY(desktop().registerService(fileManagerService));
        owned.append(fileManagerService);
    }
    if (withPortal) {
        QVERIFY(desktop().registerService(portalService));
        owned.append(portalService);
    }
}

// Returns the path to hand to SystemWorkspace. For `missing` it is a path where no file was
// written, so starting it fails; `fails` starts and exits with 4.
QString WorkspaceTest::opener(Opener kind) {
    switch (kind) {
    case Opener::missing:
        return tp->path(QStringLiteral("search")) + QStringLiteral("/xdg-open");
    case Opener::fails:
        return tp->writeScript(QStringLiteral("search"), QStringLiteral("xdg-open"),
                               QStringLiteral("exit 4"));
    case Opener::works:
        break;
    }
    // Writes the first argument to `opened` beside the script. printf '%s' adds no newline, so the
    // content can be compared exactly.
    return tp->writeScript(QStringLiteral("search"), QStringLiteral("xdg-open"),
                           QStringLiteral("printf '%s' \"$1\" > \"$(dirname \"$0\")/opened\""));
}

// The expected order is file manager, xdg-open, portal. Each row removes or breaks the earlier
// ones to reach the next, down to nobody answering.
void WorkspaceTest::chain_data() {
    QTest::addColumn<bool>("withFileManager");
    QTest::addColumn<Opener>("openerKind");
    QTest::addColumn<bool>("withPortal");
    QTest::addColumn<QString>("expected"); // fileManager, opener, portal or none

    QTest::newRow("the file manager first") << true << Opener::works << true << "fileManager";
    QTest::newRow("xdg-open without a file manager") << false << Opener::works << true << "opener";
    QTest::newRow("the portal without either") << false << Opener::missing << true << "portal";
    QTest::newRow("the portal when xdg-open fails") << false << Opener::fails << true << "portal";
    QTest::newRow("nothing") << false << Opener::missing << false << "none";
    QTest::newRow("nothing when xdg-open fails") << false << Opener::fails << false << "none";
}

void WorkspaceTest::chain() {
    QFETCH(bool, withFileManager);
    QFETCH(Opener, openerKind);
    QFETCH(bool, withPortal);
    QFETCH(QString, expected);
    setServices(withFileManager, withPortal);
    SystemWorkspace workspace(opener(openerKind));
    const QString folder = tp->path(QStringLiteral("downloads"));
    // The space and the brackets check that an awkward name reaches the file manager and the
    // portal unharmed.
    const QString file = folder + QStringLiteral("/clip [1].mp4");
    // The file has to exist, since the portal is handed an open descriptor and not a name.
    QFile(file).open(QIODevice::WriteOnly);
    const QString opened = tp->path(QStringLiteral("search")) + QStringLiteral("/opened");

    // What each of the three receivers should get for one request, and the call that makes it.
    struct Request {
        QString fileManagerCall;
        QString openerArgument;
        QString portalCall;
        std::function<void(Workspace::Opened)> run;
    };
    // To show a file, the file manager and the portal get the file itself, but xdg-open gets its
    // folder, as it would otherwise open the clip. To open a folder, all three get that folder.
    const QList<Request> requests = {
        {QStringLiteral("ShowItems ") + QUrl::fromLocalFile(file).toString(), folder,
         QStringLiteral("OpenDirectory ") + file,
         [&](Workspace::Opened done) { workspace.showFileSelected(file, std::move(done)); }},
        {QStringLiteral("ShowFolders ") + QUrl::fromLocalFile(folder).toString(), folder,
         QStringLiteral("OpenFile ") + folder,
         [&](Workspace::Opened done) {
             workspace.openFolder(QUrl::fromLocalFile(folder), std::move(done));
         }},
    };
    for (const Request &request : requests) {
        // Both requests run against the same fakes and script, so traces of the first must go
        // before the second is judged.
        fileManager.calls.clear();
        portal.calls.clear();
        QFile::remove(opened);
        std::optional<bool> result;
        request.run([&result](bool ok) { result = ok; });
        QVERIFY(!result); // answered later, never inside the call
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), timeout);
        QCOMPARE(*result, expected != QLatin1String("none"));

        // All three receivers are checked whatever the row expects, so a chain that goes on after
        // a success fails too.
        QCOMPARE(fileManager.calls, expected == QLatin1String("fileManager")
                                        ? QStringList{request.fileManagerCall}
                                        : QStringList{});
        QFile record(opened);
        // The file exists only if the working script ran. The failing one writes nothing and so
        // counts here as not having opened anything.
        const bool ran = record.open(QIODevice::ReadOnly);
        QCOMPARE(ran, expected == QLatin1String("opener"));
        if (ran)
            QCOMPARE(QString::fromUtf8(record.readAll()), request.openerArgument);
        QCOMPARE(portal.calls, expected == QLatin1String("portal") ? QStringList{request.portalCall}
                                                                   : QStringList{});
    }
}

// An empty alert text means that none may appear.
void WorkspaceTest::nothingOpensAlerts_data() {
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("withPortal");
    QTest::addColumn<QString>("alert");
    const QString file =
        QStringLiteral("No se pudo mostrar el archivo: ningún gestor de archivos respondió.");
    const QString folder =
        QStringLiteral("No se pudo abrir la carpeta: ningún gestor de archivos respondió.");
    QTest::newRow("a file, nothing answers") << false << false << file;
    QTest::newRow("a folder, nothing answers") << true << false << folder;
    QTest::newRow("a file, the portal answers") << false << true << QString();
    QTest::newRow("a folder, the portal answers") << true << true << QString();
}

void WorkspaceTest::nothingOpensAlerts() {
    QFETCH(bool, folder);
    QFETCH(bool, withPortal);
    QFETCH(QString, alert);
    // There is no file manager in these rows and the opener is missing, so the portal alone
    // decides the outcome.
    setServices(false, withPortal);
    tp->platform().workspace = std::make_shared<SystemWorkspace>(opener(Opener::missing));
    // No engine is asked anything: only the desktop is under test.
    DownloadManager manager(tp->platform(), nullptr, DownloadManager::EngineStart::deferred);
    const QString downloads = tp->path(QStringLiteral("downloads"));
    QSignalSpy alerts(&manager, &DownloadManager::alertMessageChanged);
    if (folder) {
        manager.openFolder(QUrl::fromLocalFile(downloads));
    } else {
        // The output path is the one field this item sets; the file is created so that the portal
        // can be given a descriptor for it.
        DownloadItem item;
        item.outputPath = downloads + QStringLiteral("/clip.mp4");
        QFile(*item.outputPath).open(QIODevice::WriteOnly);
        manager.openOutput(item);
    }
    if (alert.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(portal.calls.size(), 1, timeout);
        // Whatever the portal's answer brings has had its turn.
        QTest::qWait(200);
        QCOMPARE(alerts.size(), 0);
        QVERIFY(!manager.alertMessage());
    } else {
        // Exactly one alert for the whole chain, not one for each step that failed.
        QTRY_COMPARE_WITH_TIMEOUT(alerts.size(), 1, timeout);
        QCOMPARE(manager.alertMessage().value_or(QString()), alert);
        // The alert stays general; the log has to name the program that was tried.
        QVERIFY(manager.logText().contains(QStringLiteral("xdg-open")));
    }
}

int main(int argc, char **argv) {
    // Declared first so that it outlives the application and its bus connections. It has to start
    // before the address is read from the environment below.
    PrivateBus bus;
    if (const int failed = bus.start())
        return failed;
    int result = 0;
    {
        QCoreApplication app(argc, argv);
        // Sends the standard folders to Qt's test locations, away from the user's own.
        QStandardPaths::setTestModeEnabled(true);
        QDBusConnection::connectToBus(QString::fromUtf8(qgetenv("DBUS_SESSION_BUS_ADDRESS")),
                                      desktopConnection);
        // Built after the connection is open, as init() registers the fakes on it, and
        // disconnected only once the last case has finished.
        WorkspaceTest suite;
        result = QTest::qExec(&suite, argc, argv);
        QDBusConnection::disconnectFromBus(desktopConnection);
    }
    return result;
}

#include "tst_workspace.moc"
