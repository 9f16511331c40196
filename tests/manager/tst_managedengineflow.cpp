/*
 * Drives a DownloadManager through choosing, copying, repairing and asking its engine, with small
 * shell scripts in the engine's place. A case sets up a Fixture, writes what an earlier start
 * would have left, and then builds the manager. Unless told to defer, the constructor prepares the
 * engine at once and starts a version query if there is one to ask. Answers arrive through the
 * event loop, so cases poll with a time limit, and use a short fixed wait to show that nothing
 * more comes. Some set an engine and start the query by hand through DownloadManagerTestAccess.
 */
#include "manager/downloadmanager.h"
#include "manager/managedengine.h"
#include "manager/tools.h"
#include "managertestaccess.h"
#include "testplatform.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// The version also tells which script answered: 2024.01.01 comes from the resource, while copies
// meant to be newer print 2099.09.09.
const QString resourceBody = QStringLiteral("echo 2024.01.01");
// Log entries and alerts are compared with the Spanish text the user sees, so a change of wording
// has to be made here too.
const QString failurePrefix = QStringLiteral("No se pudo preparar el motor actualizable: ");
const QFile::Permissions mode0755 = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                    QFile::ExeOther;
// QFile::permissions also reports what the current user may do, in separate flags, which the mask
// drops. It keeps write for group and others, so that a file left at 0777 does not pass for 0755.
const QFile::Permissions modeMask = mode0755 | QFile::WriteGroup | QFile::WriteOther;

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray contents(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A platform with no engine anywhere but, when asked for, the resource.
struct Fixture {
    explicit Fixture(bool withResource = true) {
        // This folder is never made, so an engine installed on the machine that runs the tests
        // cannot be found.
        platform.platform().environment.insert(QStringLiteral("PATH"),
                                               platform.path("home") + "/nothing-here");
        if (withResource)
            resource = platform.writeScript("resources", "yt-dlp_macos", resourceBody);
    }

    // Built from the fixed "data" folder, not from the platform's current dataFolder. A case that
    // changes the latter has to work out the path itself.
    QString managedFolder() { return managedEngineFolder(platform.path("data")); }
    QString managedPath() { return managedEnginePath(platform.path("data")); }

    // Writes the managed copy as an earlier start or an update would have left it.
    void placeManagedCopy(const QByteArray &body, QFile::Permissions permissions) {
        // A failed QVERIFY leaves only this helper. The failure is recorded, but the calling case
        // goes on.
        QVERIFY(QDir().mkpath(managedFolder()));
        QFile file(managedPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(body);
        file.close();
        // Set explicitly after writing, so that the umask of the test run has no part in the
        // result.
        QVERIFY(file.setPermissions(permissions));
    }

    // Cases declare the fixture before the manager, so the manager is destroyed first, while its
    // platform still exists.
    TestPlatform platform;
    QString resource;
};

} // namespace

class ManagedEngineFlowTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void firstStart();
    void laterStart_data();
    void laterStart();
    void silentlyNothing_data();
    void silentlyNothing();
    void preparationFailure_data();
    void preparationFailure();
    void versionQuery_data();
    void versionQuery();
    void versionQueryCannotStart_data();
    void versionQueryCannotStart();
    void noEngineNoQuery();
    void brokenCopyIsMadeAgain_data();
    void brokenCopyIsMadeAgain();
    void brokenCopyAndResourceShowNoVersion();
    void keptEngineGoesBackAtStart();
    void managerGoneBeforeTheAnswer();
    void deferredStart_data();
    void deferredStart();
    void operationPreparesADeferredEngine();
};

// Runs after each row. The short wait lets late events arrive, and the second step carries out
// pending deleteLater() calls, so that objects of one case do not reach into the next.
void ManagedEngineFlowTest::cleanup() {
    QTest::qWait(10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ManagedEngineFlowTest::firstStart() {
    Fixture fixture;
    // Shows that the folder checked below is made by the constructor and not by the fixture.
    QVERIFY(!QFileInfo::exists(fixture.managedFolder()));
    DownloadManager manager(fixture.platform.platform());
    // Path, contents and permissions are checked without waiting: the copy is complete when the
    // constructor returns. Only the version comes later, from the running engine.
    QCOMPARE(manager.ytDlpPath(), std::optional<QString>(fixture.managedPath()));
    QCOMPARE(contents(fixture.managedPath()), contents(fixture.resource));
    QCOMPARE(QFile::permissions(fixture.managedPath()) & modeMask, mode0755);
    // Only the copy itself: no temporary file stays behind.
    QCOMPARE(QDir(fixture.managedFolder())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"yt-dlp_macos"});
    // A preparation that succeeds writes nothing to the log.
    QCOMPARE(manager.logText(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(manager.engineVersion(), std::optional<QString>("2024.01.01"), 20000);
}

void ManagedEngineFlowTest::laterStart_data() {
    QTest::addColumn<int>("permissions");
    QTest::newRow("newer copy kept") << int(mode0755);
    // This is 0644, which has to become 0755 without the contents being replaced.
    QTest::newRow("execute bit removed by the user is restored")
        << int(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    QTest::newRow("group and others may write: set to 0755")
        << int(mode0755 | QFile::WriteGroup | QFile::WriteOther);
}

void ManagedEngineFlowTest::laterStart() {
    QFETCH(int, permissions);
    Fixture fixture;
    // Three versions tell the sources apart: 2099.01.01 is the stored one, 2099.09.09 the answer
    // of the copy, and 2024.01.01 would mean that the resource had overwritten it.
    const QByteArray newer("#!/bin/sh\necho 2099.09.09\n");
    fixture.placeManagedCopy(newer, QFile::Permissions(permissions));
    QVERIFY(fixture.platform.platform().settings->setEngineVersion("2099.01.01"));

    DownloadManager manager(fixture.platform.platform());
    QCOMPARE(manager.ytDlpPath(), std::optional<QString>(fixture.managedPath()));
    // No event loop has run since the constructor, so the engine's answer cannot be in yet and
    // this can only be the stored version.
    QCOMPARE(manager.engineVersion(), std::optional<QString>("2099.01.01"));
    QCOMPARE(contents(fixture.managedPath()), newer);
    QCOMPARE(QFile::permissions(fixture.managedPath()) & modeMask, mode0755);
    QTRY_COMPARE_WITH_TIMEOUT(manager.engineVersion(), std::optional<QString>("2099.09.09"), 20000);
}

void ManagedEngineFlowTest::silentlyNothing_data() {
    QTest::addColumn<bool>("withResource");
    QTest::addColumn<bool>("dataFolderNamed");
    QTest::newRow("no resource") << false << true;
    QTest::newRow("no data folder") << true << false;
}

void ManagedEngineFlowTest::silentlyNothing() {
    QFETCH(bool, withResource);
    QFETCH(bool, dataFolderNamed);
    Fixture fixture(withResource);
    if (!dataFolderNamed)
        fixture.platform.platform().dataFolder.clear();
    DownloadManager manager(fixture.platform.platform());
    // Preparing again by hand reports no problem either: a missing resource or data folder counts
    // as nothing to do, not as a failure.
    QCOMPARE(DownloadManagerTestAccess::prepare(manager), std::nullopt);
    QCOMPARE(manager.logText(), QString());
    // The program's data folder holds the kept queue; no engine folder is made in it.
    QVERIFY(!QFileInfo::exists(fixture.platform.path("data") + "/Pelorin/Engine"));
}

void ManagedEngineFlowTest::preparationFailure_data() {
    QTest::addColumn<QString>("dataFolder");
    QTest::addColumn<bool>("resourceIsFolder");
    // home/plain-file is a regular file, so no folder can be made below it.
    QTest::newRow("data folder under a regular file") << "home/plain-file/share" << false;
    // Here home/taken is a folder, but the Pelorin entry in it is a file, so the engine's folder
    // below that name cannot be made.
    QTest::newRow("managed folder's place taken by a file") << "home/taken" << false;
    QTest::newRow("resource cannot be copied") << "data" << true;
}

void ManagedEngineFlowTest::preparationFailure() {
    QFETCH(QString, dataFolder);
    QFETCH(bool, resourceIsFolder);
    // The row with the folder needs the resource's name for itself, so no script is written there.
    Fixture fixture(!resourceIsFolder);
    TestPlatform &tp = fixture.platform;
    // Both obstacles are made in every row. Which one is in the way depends on the data folder the
    // row names.
    for (const QString &file :
         {tp.path("home") + "/plain-file", tp.path("home") + "/taken/Pelorin"}) {
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
    }
    if (resourceIsFolder)
        QVERIFY(QDir().mkpath(tp.path("resources") + "/yt-dlp_macos"));
    tp.platform().dataFolder = tp.path(dataFolder);

    DownloadManager manager(tp.platform());
    // One log entry, then the fall-through finds nothing usable. The queue cannot be kept in
    // such a folder either; its own entry is not this case's.
    QString log = manager.logText();
    // The multiline option lets the pattern match at the start of any line, so the queue's entry
    // is removed wherever it stands in the log.
    log.remove(
        QRegularExpression(QStringLiteral("^La lista de descargas queda en memoria:[^\n]*\n"),
                           QRegularExpression::MultilineOption));
    QVERIFY2(log.startsWith(failurePrefix), qPrintable(log));
    // The added one is the closing line break, so at least one character of a reason has to follow
    // the prefix.
    QVERIFY(log.size() > failurePrefix.size() + 1);
    QVERIFY(log.endsWith(u'\n'));
    QCOMPARE(log.count(u'\n'), 1);
    // With a real resource script the manager still counts as using the bundled engine, although
    // no copy could be made. With a folder in its place it does not.
    QCOMPARE(manager.usesBundledYtDlp(), !resourceIsFolder);
    QCOMPARE(QFileInfo::exists(managedEnginePath(tp.path(dataFolder))), false);
    // Only in this row is the data folder itself usable, so only here could a failed copy leave a
    // temporary file behind.
    if (resourceIsFolder)
        QCOMPARE(QDir(managedEngineFolder(tp.path(dataFolder)))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{});
}

void ManagedEngineFlowTest::versionQuery_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<std::optional<QString>>("previous");
    QTest::addColumn<bool>("showResult");
    QTest::addColumn<std::optional<QString>>("version");
    QTest::addColumn<std::optional<QString>>("alert");
    const std::optional<QString> none;
    const std::optional<QString> v1("2024.01.01");
    // One text serves all answers that give no version: the engine did start, but the version
    // known before stays.
    const std::optional<QString> unknown(
        "La actualización terminó, pero no pude comprobar la nueva versión.");

    QTest::newRow("same version, shown")
        << "echo 2024.01.01" << v1 << true << v1
        << std::optional<QString>("El motor ya está actualizado (2024.01.01).");
    // The shell's printf gets \n twice, so the output ends in two line breaks, and neither may end
    // up in the version.
    QTest::newRow("new version, shown")
        << "printf '2024.02.02\\n\\n'" << v1 << true << std::optional<QString>("2024.02.02")
        << std::optional<QString>("Motor actualizado correctamente a 2024.02.02.");
    QTest::newRow("none before, shown")
        << "echo 2024.01.01" << none << true << v1
        << std::optional<QString>("Motor actualizado correctamente a 2024.01.01.");
    QTest::newRow("new version, silent")
        << "echo 2024.02.02" << v1 << false << std::optional<QString>("2024.02.02") << none;
    // Noise stands before and after the answer, so reading both streams together would not give a
    // plain version.
    QTest::newRow("standard error not read")
        << "echo noise >&2\necho 2024.03.03\necho more noise >&2" << v1 << true
        << std::optional<QString>("2024.03.03")
        << std::optional<QString>("Motor actualizado correctamente a 2024.03.03.");
    QTest::newRow("empty output, shown") << "exit 0" << v1 << true << v1 << unknown;
    // A proper version was printed, but the exit code makes the whole answer void.
    QTest::newRow("non-zero exit, shown")
        << "echo 2024.04.04\nexit 3" << v1 << true << v1 << unknown;
    QTest::newRow("not UTF-8, shown") << "printf '\\377\\376\\n'" << v1 << true << v1 << unknown;
    // A date somewhere in the line is not enough: the output has to be a version and nothing else.
    QTest::newRow("not a version, shown")
        << "echo 'Traceback: 2024.06.06'" << v1 << true << v1 << unknown;
    QTest::newRow("not a version, silent")
        << "echo 'yt-dlp 2024.06.06'" << v1 << false << v1 << none;
    // $$ is the script's own process number, so it kills itself after printing. An answer from a
    // process that ended this way does not count.
    QTest::newRow("killed by a signal, shown")
        << "echo 2024.05.05\nkill -KILL $$" << v1 << true << v1 << unknown;
}

void ManagedEngineFlowTest::versionQuery() {
    QFETCH(QString, body);
    QFETCH(std::optional<QString>, previous);
    QFETCH(bool, showResult);
    QFETCH(std::optional<QString>, version);
    QFETCH(std::optional<QString>, alert);
    // Without a resource the constructor finds no engine and asks nothing, so the only query is
    // the one started by hand below.
    Fixture fixture(false);
    TestPlatform &tp = fixture.platform;
    Settings &settings = *tp.platform().settings;
    // A value that no row's engine prints, so a later change of the stored version can only come
    // from the answer.
    QVERIFY(settings.setEngineVersion("2000.01.01"));
    const QString engine = tp.writeScript("home", "engine", body);
    DownloadManager manager(tp.platform());
    QCOMPARE(manager.ytDlpPath(), std::nullopt);
    DownloadManagerTestAccess::useEngine(manager, engine, previous);

    // Connected before the query starts, so that no alert can be missed.
    QSignalSpy alerts(&manager, &DownloadManager::alertMessageChanged);
    DownloadManagerTestAccess::readVersion(manager, showResult);
    // The call only starts the process; what was shown before stays until the answer arrives.
    QCOMPARE(manager.engineVersion(), previous);
    if (alert) {
        QTRY_COMPARE_WITH_TIMEOUT(alerts.count(), 1, 20000);
        QCOMPARE(manager.alertMessage(), alert);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(manager.engineVersion(), version, 20000);
        QCOMPARE(alerts.count(), 0);
    }
    QCOMPARE(manager.engineVersion(), version);
    // Every row expects some version, so there is a value to look into here.
    QVERIFY(!manager.engineVersion()->endsWith(u'\n'));
    // An answer counts if the version changed or the alert starts with "El motor". In the row with
    // the same version the alert does, so 2024.01.01 is stored. With empty output neither holds,
    // and 2000.01.01 stays.
    const bool answered = version != previous || (alert && alert->startsWith("El motor"));
    QCOMPARE(settings.engineVersion(),
             std::optional<QString>(answered ? *version : QString("2000.01.01")));
    QCOMPARE(manager.logText(), QString());
}

void ManagedEngineFlowTest::versionQueryCannotStart_data() {
    QTest::addColumn<bool>("executable");
    QTest::addColumn<bool>("showResult");
    QTest::newRow("missing file, shown") << false << true;
    QTest::newRow("not executable, shown") << true << true;
    QTest::newRow("missing file, silent") << false << false;
}

void ManagedEngineFlowTest::versionQueryCannotStart() {
    QFETCH(bool, executable);
    QFETCH(bool, showResult);
    Fixture fixture(false);
    TestPlatform &tp = fixture.platform;
    QString engine = tp.path("home") + "/missing-engine";
    if (executable) {
        engine = tp.writeScript("home", "engine", "echo 2024.01.01");
        // The script exists and would answer, but without the execute bit it cannot be started.
        // That has to end like a missing file.
        QFile::setPermissions(engine, QFile::ReadOwner | QFile::WriteOwner);
    }
    DownloadManager manager(tp.platform());
    DownloadManagerTestAccess::useEngine(manager, engine, QString("2023.01.01"));
    QSignalSpy alerts(&manager, &DownloadManager::alertMessageChanged);
    DownloadManagerTestAccess::readVersion(manager, showResult);
    if (showResult) {
        QTRY_COMPARE_WITH_TIMEOUT(alerts.count(), 1, 20000);
        // Not the text used when an engine ran and gave no version: here nothing ran at all.
        QCOMPARE(manager.alertMessage(),
                 std::optional<QString>("No pude comprobar la versión instalada."));
    }
    // A process that never started reports no end, so no second alert follows.
    QTest::qWait(300);
    QCOMPARE(alerts.count(), showResult ? 1 : 0);
    QCOMPARE(manager.engineVersion(), std::optional<QString>("2023.01.01"));
    QCOMPARE(manager.logText(), QString());
}

void ManagedEngineFlowTest::noEngineNoQuery() {
    Fixture fixture(false);
    DownloadManager manager(fixture.platform.platform());
    QSignalSpy alerts(&manager, &DownloadManager::alertMessageChanged);
    DownloadManagerTestAccess::readVersion(manager, true);
    // Nothing is expected to happen, so there is no condition to poll for and the wait has a fixed
    // length.
    QTest::qWait(200);
    QCOMPARE(alerts.count(), 0);
    QCOMPARE(manager.engineVersion(), std::nullopt);
    // With no version known the name stands alone.
    QCOMPARE(manager.engineDisplayName(), QString("yt-dlp interno"));
}

void ManagedEngineFlowTest::managerGoneBeforeTheAnswer() {
    Fixture fixture(false);
    TestPlatform &tp = fixture.platform;
    const QString gate = tp.path("home") + "/gate";
    const QString done = tp.path("home") + "/done";
    // The script waits until the gate file exists, so it cannot answer while the manager still
    // lives. It touches the done file last, so that file shows that the answer has been written.
    const QString engine = tp.writeScript(
        "home", "engine",
        QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done\necho 2024.06.06\ntouch '%2'")
            .arg(gate, done));
    Settings &settings = *tp.platform().settings;
    {
        // Destroyed at the end of the block, with its query still open.
        DownloadManager manager(tp.platform());
        DownloadManagerTestAccess::useEngine(manager, engine, std::nullopt);
        DownloadManagerTestAccess::readVersion(manager, true);
    }
    // Creating the file is enough to let the script go on; the temporary QFile closes it at once.
    QFile(gate).open(QIODevice::WriteOnly);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(done), 20000);
    // Give the process's end time to arrive; it must reach no one.
    QTest::qWait(300);
    // The version printed after the manager's end must not get into the settings, which are still
    // there.
    QCOMPARE(settings.engineVersion(), std::nullopt);
}

void ManagedEngineFlowTest::brokenCopyIsMadeAgain_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("empty") << QByteArray();
    // The literal is split because a hex escape takes in all hex digits that follow: unsplit, the
    // E would become part of the \x7f escape.
    QTest::newRow("not executable text") << QByteArray("\x7f"
                                                       "ELF\x02\x01\x01 cut short");
    QTest::newRow("exits with an error") << QByteArray("#!/bin/sh\nexit 2\n");
    QTest::newRow("answers no version") << QByteArray("#!/bin/sh\nexit 0\n");
}

// A copy cut short or overwritten is made again from the resource, once, then asked again; the
// stored version is never shown for it.
void ManagedEngineFlowTest::brokenCopyIsMadeAgain() {
    QFETCH(QByteArray, body);
    Fixture fixture;
    fixture.placeManagedCopy(body, mode0755);
    // A stored version that neither the broken copy nor the resource can print, so it is plain
    // when it has been replaced.
    QVERIFY(fixture.platform.platform().settings->setEngineVersion("2099.01.01"));

    DownloadManager manager(fixture.platform.platform());
    QCOMPARE(manager.ytDlpPath(), std::optional<QString>(fixture.managedPath()));
    // Only the resource prints this version, so it shows that the copy was replaced and then asked
    // a second time.
    QTRY_COMPARE_WITH_TIMEOUT(manager.engineVersion(), std::optional<QString>("2024.01.01"), 20000);
    QCOMPARE(contents(fixture.managedPath()), contents(fixture.resource));
    QCOMPARE(QFile::permissions(fixture.managedPath()) & modeMask, mode0755);
    // The entry appears once, so the remaking was not repeated.
    QCOMPARE(manager.logText().count(u"La copia del motor no respondía"), 1);
    QCOMPARE(fixture.platform.platform().settings->engineVersion(),
             std::optional<QString>("2024.01.01"));
    // Nothing is left beside the copy.
    QCOMPARE(QDir(fixture.managedFolder()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"yt-dlp_macos"});
}

void ManagedEngineFlowTest::brokenCopyAndResourceShowNoVersion() {
    Fixture fixture;
    // Replaces the working script the fixture wrote, so that remaking the copy cannot help. Its
    // exit code differs from the broken copy's, which keeps the two files apart in the last
    // comparison.
    fixture.platform.writeScript("resources", "yt-dlp_macos", "exit 3");
    const QByteArray broken("#!/bin/sh\nexit 2\n");
    fixture.placeManagedCopy(broken, mode0755);
    QVERIFY(fixture.platform.platform().settings->setEngineVersion("2099.01.01"));

    DownloadManager manager(fixture.platform.platform());
    // The stored version is shown until the query has failed, and is then taken back.
    QCOMPARE(manager.engineVersion(), std::optional<QString>("2099.01.01"));
    QTRY_COMPARE_WITH_TIMEOUT(manager.engineVersion(), std::nullopt, 20000);
    QCOMPARE(manager.engineDisplayName(), QStringLiteral("yt-dlp interno"));
    // The copy is still the old one: a resource that does not answer either does not take its
    // place.
    QCOMPARE(contents(fixture.managedPath()), broken);
}

void ManagedEngineFlowTest::keptEngineGoesBackAtStart() {
    Fixture fixture;
    // The copy in place is broken and the resource would work, yet the kept engine is the one that
    // has to come back.
    fixture.placeManagedCopy("#!/bin/sh\nexit 9\n", mode0755);
    const QString kept = fixture.managedFolder() + "/.yt-dlp_macos.kept";
    const QByteArray previous("#!/bin/sh\necho 2099.09.09\n");
    QFile file(kept);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(previous);
    file.close();
    QVERIFY(file.setPermissions(mode0755));

    DownloadManager manager(fixture.platform.platform());
    // Checked with no wait: the kept file is put back inside the constructor, and its version is
    // the one that arrives in the end.
    QVERIFY(!QFileInfo::exists(kept));
    QCOMPARE(contents(fixture.managedPath()), previous);
    QVERIFY(manager.logText().contains(u"Se restauró el motor anterior"));
    QTRY_COMPARE_WITH_TIMEOUT(manager.engineVersion(), std::optional<QString>("2099.09.09"), 20000);
}

void ManagedEngineFlowTest::deferredStart_data() {
    QTest::addColumn<bool>("copied");
    // Empty means that no version is stored.
    QTest::addColumn<QString>("stored");
    QTest::newRow("first start") << false << QString();
    QTest::newRow("later start") << true << QStringLiteral("2023.05.05");
}

// A deferred manager shows the engine it will have, and writes and starts nothing until asked.
void ManagedEngineFlowTest::deferredStart() {
    QFETCH(bool, copied);
    QFETCH(QString, stored);
    Fixture fixture;
    if (copied)
        fixture.placeManagedCopy(QByteArrayLiteral("#!/bin/sh\necho 2024.01.01\n"), mode0755);
    if (!stored.isEmpty())
        QVERIFY(fixture.platform.platform().settings->setEngineVersion(stored));

    DownloadManager manager(fixture.platform.platform(), nullptr,
                            DownloadManager::EngineStart::deferred);
    QCOMPARE(manager.ytDlpPath(), std::optional<QString>(fixture.managedPath()));
    QVERIFY(manager.usesBundledYtDlp());
    // With nothing stored the assumed version is shown, otherwise the stored one, which is
    // 2023.05.05 in the second row.
    const std::optional<QString> shown =
        stored.isEmpty() ? std::optional<QString>(QString(fallbackEngineVersion)) : stored;
    QCOMPARE(manager.engineVersion(), shown);
    // A copy exists only where the case placed one, so the constructor has written none, although
    // it already names the path.
    QCOMPARE(QFileInfo::exists(fixture.managedPath()), copied);
    QVERIFY(!manager.hasRunningEngines());

    // Connected after the constructor, so it counts only the changes that preparing brings.
    QSignalSpy paths(&manager, &DownloadManager::ytDlpPathChanged);
    manager.prepareEngine();
    // The copy is there as soon as the call returns, while the version query it started is still
    // running.
    QCOMPARE(contents(fixture.managedPath()).isEmpty(), false);
    QVERIFY(manager.hasRunningEngines());
    QTRY_COMPARE_WITH_TIMEOUT(manager.engineVersion(), std::optional<QString>("2024.01.01"), 20000);
    // The engine shown before is the one prepared: nothing to take back.
    QCOMPARE(paths.count(), 0);
    // The first query has to be over, or its process would be taken for one started by the second
    // call.
    QTRY_VERIFY_WITH_TIMEOUT(!manager.hasRunningEngines(), 20000);
    // Preparing again does not start another query.
    manager.prepareEngine();
    QVERIFY(!manager.hasRunningEngines());
}

void ManagedEngineFlowTest::operationPreparesADeferredEngine() {
    Fixture fixture;
    DownloadManager manager(fixture.platform.platform(), nullptr,
                            DownloadManager::EngineStart::deferred);
    QVERIFY(!QFileInfo::exists(fixture.managedPath()));
    DownloadOptions options;
    options.outputFolder = QUrl::fromLocalFile(fixture.platform.path("downloads"));
    // Names under .invalid never resolve, and the script prints its version whatever arguments it
    // gets, so nothing is downloaded.
    manager.enqueue(QStringLiteral("https://example.invalid/v"), options);
    // Checked right after enqueue, which therefore has to make the copy itself before it returns.
    QCOMPARE(contents(fixture.managedPath()), contents(fixture.resource));
    QCOMPARE(manager.items().size(), 1);
    // Lets the started processes end before the manager and the fixture's folders go.
    QTRY_VERIFY_WITH_TIMEOUT(!manager.hasRunningEngines(), 20000);
}

QTEST_GUILESS_MAIN(ManagedEngineFlowTest)
#include "tst_managedengineflow.moc"
