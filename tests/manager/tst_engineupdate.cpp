/*
 * Drives the manager's engine update against a fake engine whose [update] steps play the updater,
 * then checks the alert, the log, the version and the files in the engine folder. Tests that need
 * a working copy go through buildWithManagedCopy(), which waits for the start-up version query so
 * that later version runs and signals belong to the update. updateEngine() refuses or starts
 * before it returns, while the outcome arrives through the event loop. A run that exits with 0
 * counts as good once the new engine has answered with its version; otherwise the previous engine
 * is put back.
 */
#include "enginefixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

constexpr int longWait = 60000;

// Written to the log once an update is really under way, so its absence shows a refusal and its
// count shows how many were started.
const QString heading =
    QStringLiteral("\n↻ Buscando actualizaciones del motor en el repositorio oficial…\n");
const QString failedAlert = QStringLiteral("No se pudo actualizar el motor. La versión anterior "
                                           "sigue disponible; revisá el detalle técnico.");
const QString busyAlert =
    QStringLiteral("Esperá a que termine la descarga o el análisis antes de actualizar.");

// The path is spelt out here and not asked of the manager, so a change of folder or file name
// makes these tests fail.
QString managedCopy(const EngineFixture &f) {
    return f.tp.path("data") + QStringLiteral("/Pelorin/Engine/yt-dlp_macos");
}

// Returns at once when no update is running, so it has to be called after updateEngine().
bool waitUntilUpdated(DownloadManager &manager) {
    return QTest::qWaitFor([&manager] { return !manager.isUpdatingEngine(); }, longWait);
}

// The engine is the managed copy made from the resource, and its start-up version query has
// answered.
bool buildWithManagedCopy(EngineFixture &f) {
    DownloadManager &manager = f.build();
    if (Access::managedYtDlpPath(manager) != managedCopy(f))
        return false;
    // Without this wait the start-up query could still be running when the update begins, and the
    // counts of version runs and version signals below would be uncertain.
    return QTest::qWaitFor(
        [&manager] { return manager.engineVersion() == QStringLiteral("2023.03.04"); }, longWait);
}

} // namespace

class EngineUpdateTest : public QObject {
    Q_OBJECT
private slots:
    void outputGoesToTheLogAfterTheEnd_data();
    void outputGoesToTheLogAfterTheEnd();
    void failedUpdateKeepsTheVersion();
    void secondPressWhileUpdatingDoesNothing();
    void refusedWhileDownloading();
    void preparesTheCopyWhenNoneIsInUse();
    void refusedWithoutAnyCopy();
    void startFailure();
    void failedUpdatePutsThePreviousEngineBack_data();
    void failedUpdatePutsThePreviousEngineBack();
    void goodUpdateLeavesNothingBeside();
    void updatedEngineIsRecompiled_data();
    void updatedEngineIsRecompiled();
};

void EngineUpdateTest::outputGoesToTheLogAfterTheEnd_data() {
    QTest::addColumn<QString>("steps");
    // Exactly what must follow the heading. An output without a final line feed gets one, and one
    // that has it gets no second.
    QTest::addColumn<QString>("logged");
    QTest::addColumn<QString>("alert");
    QTest::addColumn<QString>("version");

    QTest::newRow("new version, no final line feed")
        << "out Updating to nightly\nsetversion 2099.01.01\nraw Updated yt-dlp to 2099.01.01"
        << "Updating to nightly\nUpdated yt-dlp to 2099.01.01\n"
        << "Motor actualizado correctamente a 2099.01.01."
        << "2099.01.01";
    // The version is the same after the run as before, and that decides the alert: the next two
    // rows expect the same words although their output says nothing of being current.
    QTest::newRow("already current, final line feed")
        << "err yt-dlp is up to date (nightly)"
        << "yt-dlp is up to date (nightly)\n"
        << "El motor ya está actualizado (2023.03.04)."
        << "2023.03.04";
    // With nothing written, the log still gets the closing line feed.
    QTest::newRow("empty output") << ""
                                  << "\n"
                                  << "El motor ya está actualizado (2023.03.04)."
                                  << "2023.03.04";
    // FF and FE can't occur in UTF-8; each becomes one replacement character and the text after
    // them survives.
    QTest::newRow("bytes that are not UTF-8 cost their characters only")
        << "raw \\xff\\xfe broken\\n"
        << "\uFFFD\uFFFD broken\n"
        << "El motor ya está actualizado (2023.03.04)."
        << "2023.03.04";
}

void EngineUpdateTest::outputGoesToTheLogAfterTheEnd() {
    QFETCH(QString, steps);
    QFETCH(QString, logged);
    QFETCH(QString, alert);
    QFETCH(QString, version);

    EngineFixture f(QStringLiteral("[update]\n") + steps + QStringLiteral("\nexit 0\n"),
                    EngineFixture::Placement::resource);
    QVERIFY(buildWithManagedCopy(f));
    DownloadManager &manager = *f.manager;
    QSignalSpy updating(&manager, &DownloadManager::isUpdatingEngineChanged);
    // Start-up may already have logged something, so the comparisons build on this text.
    const QString logBefore = manager.logText();

    manager.updateEngine();
    QVERIFY(manager.isUpdatingEngine());
    QVERIFY(Access::updateProcess(manager));
    // No event has been handled since the call, so the heading stands alone whatever the engine
    // writes in the meantime.
    QCOMPARE(manager.logText(), logBefore + heading);

    // The checks that follow don't wait: the log, the version and the updating state must have
    // settled by the time the alert shows.
    QTRY_COMPARE_WITH_TIMEOUT(manager.alertMessage(), std::optional<QString>(alert), longWait);
    QCOMPARE(manager.logText(), logBefore + heading + logged);
    QCOMPARE(manager.engineVersion(), version);
    QVERIFY(!manager.isUpdatingEngine());
    QVERIFY(!Access::updateProcess(manager));
    // One change when the update starts and one when it ends.
    QCOMPARE(updating.count(), 2);

    const QList<FakeRun> runs = f.fake.runs("update");
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.at(0).program, managedCopy(f));
    QCOMPARE(runs.at(0).arguments, QStringList({"--update-to", "nightly"}));
    // Makes Python write its output at once; it would otherwise hold it in a buffer when writing
    // to a pipe.
    QCOMPARE(runs.at(0).environment.value("PYTHONUNBUFFERED"), QStringLiteral("1"));
    // The version is asked again, of the copy that was updated.
    QCOMPARE(f.fake.runs("version").size(), 2);
    QCOMPARE(f.fake.runs("version").at(1).program, managedCopy(f));
}

void EngineUpdateTest::failedUpdateKeepsTheVersion() {
    EngineFixture f(QStringLiteral("[update]\nerr ERROR: unable to reach the releases\nexit 1\n"),
                    EngineFixture::Placement::resource);
    QVERIFY(buildWithManagedCopy(f));
    DownloadManager &manager = *f.manager;
    QSignalSpy versions(&manager, &DownloadManager::engineVersionChanged);

    manager.updateEngine();
    QTRY_COMPARE_WITH_TIMEOUT(manager.alertMessage(), std::optional<QString>(failedAlert),
                              longWait);
    // The order matters: heading, then the engine's own words, then the note that the earlier
    // version is back.
    QVERIFY(
        manager.logText().endsWith(heading + QStringLiteral("ERROR: unable to reach the releases\n"
                                                            "Se restauró la versión anterior del "
                                                            "motor.\n")));
    QVERIFY(!manager.isUpdatingEngine());
    // A query that must not come can't be waited for, so this gives it 200 ms to appear. The one
    // run counted is the start-up query.
    QTest::qWait(200);
    QCOMPARE(f.fake.runs("version").size(), 1);
    QCOMPARE(versions.count(), 0);
    QCOMPARE(manager.engineVersion(), QStringLiteral("2023.03.04"));
}

void EngineUpdateTest::secondPressWhileUpdatingDoesNothing() {
    // The pause keeps the first update running while the second press arrives.
    EngineFixture f(QStringLiteral("[update]\nsleep 300\nout done\nexit 0\n"),
                    EngineFixture::Placement::resource);
    QVERIFY(buildWithManagedCopy(f));
    DownloadManager &manager = *f.manager;
    QSignalSpy alerts(&manager, &DownloadManager::alertMessageChanged);

    manager.updateEngine();
    EngineRun *first = Access::updateProcess(manager);
    manager.updateEngine();
    // The same run object shows that the second press neither replaced nor restarted the update.
    QCOMPARE(Access::updateProcess(manager), first);
    QCOMPARE(alerts.count(), 0);
    QCOMPARE(manager.logText().count(heading), 1);

    QVERIFY(waitUntilUpdated(manager));
    // The single alert is the outcome of the first press; the second adds none, not even a
    // refusal.
    QTRY_COMPARE_WITH_TIMEOUT(alerts.count(), 1, longWait);
    QCOMPARE(f.fake.runs("update").size(), 1);
}

void EngineUpdateTest::refusedWhileDownloading() {
    // The engine waits until it is told to stop, so the download can't finish before the update is
    // refused.
    EngineFixture f(QStringLiteral("[download]\nonterm exit 0\nout ready\nwait\n"),
                    EngineFixture::Placement::resource);
    QVERIFY(buildWithManagedCopy(f));
    DownloadManager &manager = *f.manager;
    f.enqueue({"one"});
    const QString logBefore = manager.logText();

    // Called without waiting for the engine's "ready": the refusal must hold from the moment the
    // item is queued.
    manager.updateEngine();
    QCOMPARE(manager.alertMessage(), busyAlert);
    QVERIFY(!manager.isUpdatingEngine());
    QVERIFY(!Access::updateProcess(manager));
    QCOMPARE(manager.logText(), logBefore);

    manager.cancelCurrent();
    QVERIFY(waitUntilIdle(manager));
    // Checked once the queue is idle, which shows that the refused update was dropped and not put
    // off until the download ended.
    QVERIFY(f.fake.runs("update").isEmpty());
}

void EngineUpdateTest::preparesTheCopyWhenNoneIsInUse() {
    // At start-up the data folder lies under a file, so no copy can be made and the resource
    // itself is the engine; by the time of the update the way is clear.
    EngineFixture f(QStringLiteral("[update]\nout fine\nexit 0\n"),
                    EngineFixture::Placement::resource);
    const QString blocker = f.tp.path("data") + QStringLiteral("/blocked");
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Has to be set before build(), which is where the manager looks for a place for its copy.
    f.tp.platform().dataFolder = blocker + QStringLiteral("/inside");
    DownloadManager &manager = f.build();
    QCOMPARE(manager.ytDlpPath(), f.enginePath);
    QVERIFY(!Access::managedYtDlpPath(manager));
    QVERIFY(manager.usesBundledYtDlp());
    QSignalSpy bundled(&manager, &DownloadManager::usesBundledYtDlpChanged);
    // The queue's own alert at start (nothing can be kept there either) is not this case's.
    manager.setAlertMessage(std::nullopt);

    QVERIFY(QFile::remove(blocker));
    manager.updateEngine();
    const QString copy = blocker + QStringLiteral("/inside/Pelorin/Engine/yt-dlp_macos");
    // Checked without a wait: the copy is made and taken into use before updateEngine() returns.
    QCOMPARE(manager.ytDlpPath(), copy);
    QCOMPARE(Access::managedYtDlpPath(manager), copy);
    QVERIFY(QFileInfo(copy).isExecutable());

    QTRY_VERIFY_WITH_TIMEOUT(manager.alertMessage().has_value(), longWait);
    QCOMPARE(f.fake.runs("update").size(), 1);
    QCOMPARE(f.fake.runs("update").at(0).program, copy);
    // The resource and the copy made from it both count as the bundled engine, so switching
    // between them is no change to announce.
    QCOMPARE(bundled.count(), 0);
    QVERIFY(manager.usesBundledYtDlp());
}

void EngineUpdateTest::refusedWithoutAnyCopy() {
    // An engine found on the search path has no resource to make a copy from.
    EngineFixture f{QString()};
    DownloadManager &manager = f.build();
    const std::optional<QString> engine = manager.ytDlpPath();
    QVERIFY(engine);

    manager.updateEngine();
    QCOMPARE(manager.alertMessage(),
             QStringLiteral("No pude preparar la carpeta interna de actualizaciones."));
    // A refusal leaves the engine in use as it was, so downloads can go on with it.
    QCOMPARE(manager.ytDlpPath(), engine);
    QVERIFY(!manager.isUpdatingEngine());
    QVERIFY(!manager.logText().contains(heading));
}

void EngineUpdateTest::startFailure() {
    EngineFixture f(QString(), EngineFixture::Placement::resource);
    QVERIFY(buildWithManagedCopy(f));
    DownloadManager &manager = *f.manager;
    // The copy in use is still an executable file, which the check before the update keeps,
    // but no longer one the system can start.
    {
        // The inner scope closes the file before the update, so the text is on its way to disk and
        // no open writer gets in the way of the start. Truncating keeps the file's permissions.
        QFile copy(managedCopy(f));
        QVERIFY(copy.open(QIODevice::WriteOnly | QIODevice::Truncate));
        copy.write("not a program\n");
    }

    manager.updateEngine();
    QTRY_VERIFY_WITH_TIMEOUT(!manager.isUpdatingEngine(), longWait);
    QVERIFY(manager.alertMessage());
    QVERIFY(manager.alertMessage()->startsWith(
        QStringLiteral("No se pudo iniciar la actualización: ")));
    QCOMPARE(*manager.alertMessage(),
             QStringLiteral("No se pudo iniciar la actualización: El archivo no tiene un formato "
                            "ejecutable."));
    QVERIFY(!Access::updateProcess(manager));
    QCOMPARE(manager.ytDlpPath(), managedCopy(f));
    // With no process started there is no output to add, so nothing follows the heading.
    QVERIFY(manager.logText().endsWith(heading));
}

void EngineUpdateTest::failedUpdatePutsThePreviousEngineBack_data() {
    QTest::addColumn<QString>("steps");
    QTest::newRow("overwritten with garbage, exit 1") << "garbage \\x7fELF cut\nexit 1";
    // An exit code of 0 isn't enough: the file left behind must also answer a version query.
    QTest::newRow("overwritten with garbage, exit 0") << "garbage \\x7fELF cut\nexit 0";
    // This one does start and exits with 0, but prints no version, so a query that merely succeeds
    // isn't enough either.
    QTest::newRow("overwritten with what answers nothing, exit 0")
        << "garbage #!/bin/sh\\nexit 0\\n\nexit 0";
    // The updater dies after it has overwritten the file, so the copy kept from before the run is
    // the one thing left to go back to.
    QTest::newRow("killed halfway") << "garbage x\nkill 9";
}

void EngineUpdateTest::failedUpdatePutsThePreviousEngineBack() {
    QFETCH(QString, steps);
    EngineFixture f(QStringLiteral("[update]\n") + steps + u'\n',
                    EngineFixture::Placement::resource);
    QVERIFY(buildWithManagedCopy(f));
    DownloadManager &manager = *f.manager;
    // The bytes are kept to compare the whole file later. If it can't be read this stays empty,
    // and the comparison with the engine put back fails.
    const QByteArray before = [&] {
        QFile file(managedCopy(f));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QSignalSpy versions(&manager, &DownloadManager::engineVersionChanged);

    manager.updateEngine();
    QTRY_COMPARE_WITH_TIMEOUT(manager.alertMessage(), std::optional<QString>(failedAlert),
                              longWait);
    QVERIFY(!manager.isUpdatingEngine());
    QVERIFY(manager.logText().contains(u"Se restauró la versión anterior del motor."));
    // The failed attempt must not show through, not even as a version that vanishes and returns.
    QCOMPARE(versions.count(), 0);
    QCOMPARE(manager.engineDisplayName(), QStringLiteral("yt-dlp 2023.03.04"));
    QFile copy(managedCopy(f));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), before);
    // Hidden files are listed too, so a kept engine or a partial file with a leading dot would
    // also be found.
    QCOMPARE(QDir(QFileInfo(managedCopy(f)).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"yt-dlp_macos"});

    // The engine put back runs.
    f.enqueue({"after"});
    // Equal bytes say nothing about the execute permission; a completed download does.
    QVERIFY(waitUntilIdle(manager));
    QCOMPARE(f.item("after")->state, DownloadState::completed);
}

void EngineUpdateTest::goodUpdateLeavesNothingBeside() {
    EngineFixture f(QStringLiteral("[update]\nsetversion 2099.01.01\nexit 0\n"),
                    EngineFixture::Placement::resource);
    QVERIFY(buildWithManagedCopy(f));
    DownloadManager &manager = *f.manager;
    manager.updateEngine();
    QTRY_COMPARE_WITH_TIMEOUT(
        manager.alertMessage(),
        std::optional<QString>("Motor actualizado correctamente a 2099.01.01."), longWait);
    QCOMPARE(manager.engineVersion(), QStringLiteral("2099.01.01"));
    // Read without a wait, so the kept engine must already be removed when the alert shows.
    QCOMPARE(QDir(QFileInfo(managedCopy(f)).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"yt-dlp_macos"});
    QVERIFY(!manager.logText().contains(u"Se restauró"));
}

void EngineUpdateTest::updatedEngineIsRecompiled_data() {
    QTest::addColumn<QString>("packer");
    QTest::addColumn<QString>("logged"); // empty: no word of the packer in the log
    QTest::addColumn<bool>("keepsUpdate");

    // The packer records how it was run, then adds to the engine in place.
    const QString record = QStringLiteral("echo \"$0 $*\" > \"$HOME/packer-run\"\n");
    // The packer is called with --recompile and the engine's path, so $2 is the engine. The line
    // added is a shell comment and the engine still answers 2099.01.01.
    QTest::newRow("compiled") << record + "echo '# compiled' >> \"$2\""
                              << "" << true;
    // The packer gives up with code 3 before touching the engine. Its output goes to the log ahead
    // of the explanation, and the update counts as good.
    QTest::newRow("the packer fails: the update stays as it is")
        << record + "echo 'SyntaxError: bad bytecode'\nexit 3"
        << "SyntaxError: bad bytecode\nNo se pudo compilar el motor actualizado. El motor "
           "actualizado queda como está: funciona, pero arranca más lento.\n"
        << true;
    // The packer itself ends well, so nothing is logged about compiling, but the engine it leaves
    // exits with 1. The version check after packing has to notice that and go back past the update
    // to 2023.03.04.
    QTest::newRow("the packer leaves an engine that does not answer: the kept one goes back")
        << record + "printf '#!/bin/sh\\nexit 1\\n' > \"$2\""
        << "" << false;
}

void EngineUpdateTest::updatedEngineIsRecompiled() {
    QFETCH(QString, packer);
    QFETCH(QString, logged);
    QFETCH(bool, keepsUpdate);

    // The update leaves an engine that is a script, as the official zip is.
    EngineFixture f(QStringLiteral("[update]\ngarbage #!/bin/sh\\necho 2099.01.01\\n\nexit 0\n"),
                    EngineFixture::Placement::resource);
    // Placed among the resources before the manager is built; the update then finds the script
    // beside the fake engine.
    f.tp.writeScript(QStringLiteral("resources"), QStringLiteral("pack-engine.py"), packer);
    QVERIFY(buildWithManagedCopy(f));
    DownloadManager &manager = *f.manager;

    manager.updateEngine();
    // The update lasts until packing and the check after it are over, so the packer's record can
    // be read straight away.
    QVERIFY(waitUntilUpdated(manager));
    QFile run(f.tp.path("home") + QStringLiteral("/packer-run"));
    QVERIFY(run.open(QIODevice::ReadOnly));
    // The record holds the script's own path and its arguments, which makes this a check of the
    // whole command line; trimming removes the line feed that echo adds.
    QCOMPARE(run.readAll().trimmed(),
             (f.tp.path("resources") + "/pack-engine.py --recompile " + managedCopy(f)).toUtf8());
    if (!logged.isEmpty())
        QVERIFY(manager.logText().endsWith(logged));
    else
        QVERIFY(!manager.logText().contains(u"No se pudo compilar"));

    if (keepsUpdate) {
        QCOMPARE(manager.alertMessage(), "Motor actualizado correctamente a 2099.01.01.");
        QCOMPARE(manager.engineVersion(), QStringLiteral("2099.01.01"));
    } else {
        QCOMPARE(manager.alertMessage(), failedAlert);
        QCOMPARE(manager.engineVersion(), QStringLiteral("2023.03.04"));
        // Asks the file itself, as the manager could report the old version while the wrong engine
        // lay on disk.
        QCOMPARE(FakeEngine::installedVersion(managedCopy(f)), QStringLiteral("2023.03.04"));
    }
    // The kept engine is gone either way, once the result has answered or been replaced by it.
    QCOMPARE(QDir(QFileInfo(managedCopy(f)).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"yt-dlp_macos"});
}

// Processes and timers need an event loop but no window system, so the tests run without a
// display.
QTEST_GUILESS_MAIN(EngineUpdateTest)
#include "tst_engineupdate.moc"
