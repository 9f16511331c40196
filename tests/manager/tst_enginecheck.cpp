// The engine before each use: a version query bounded in size and time and stopped at quitting,
// and a managed copy made again when its folder went or something else took its place.

#include "enginefixture.h"
#include "manager/managedengine.h"
#include "platform/appidentity.h"

#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

constexpr int longWait = 60000;

QString managedCopy(const EngineFixture &f) {
    return managedEnginePath(f.tp.path("data"));
}

// The version query's engine is the managed copy, made from the fake engine as the resource.
EngineFixture &withShortAnswerTime(EngineFixture &f) {
    f.tp.platform().engineAnswerTime = 1500ms;
    return f;
}

} // namespace

class EngineCheckTest : public QObject {
    Q_OBJECT
private slots:
    void versionQueryBounded_data();
    void versionQueryBounded();
    void versionQueryStoppedAtQuitting();
    void copyMadeAgainBeforeUse_data();
    void copyMadeAgainBeforeUse();
};

void EngineCheckTest::versionQueryBounded_data() {
    QTest::addColumn<QString>("versionSteps");
    QTest::newRow("50 MB of version") << "fill 52428800 7\nexit 0";
    QTest::newRow("a version that never ends") << "raw 2024.01.01\nwait";
    QTest::newRow("never ends and ignores SIGTERM") << "onterm ignore\nwait";
}

// Past a few kilobytes or the answer time the copy counts as not answering: repaired once from
// the resource (which answers the same), then no version; nothing huge is shown or stored, and
// a download still runs.
void EngineCheckTest::versionQueryBounded() {
    QFETCH(QString, versionSteps);
    EngineFixture f(QStringLiteral("[version]\n") + versionSteps +
                        QStringLiteral("\n[download]\nout done\nexit 0\n"),
                    EngineFixture::Placement::resource);
    withShortAnswerTime(f);
    f.tp.platform().settings->setEngineVersion(QStringLiteral("2024.02.02"));
    DownloadManager &manager = f.build();
    QCOMPARE(Access::managedYtDlpPath(manager), managedCopy(f));

    QTRY_VERIFY_WITH_TIMEOUT(f.fake.runs("version").size() == 2 && !manager.hasRunningEngines(),
                             longWait);
    QCOMPARE(manager.engineVersion(), std::nullopt);
    QCOMPARE(manager.engineDisplayName(), QStringLiteral("yt-dlp interno"));
    QCOMPARE(manager.logText().count(u"tardó o escribió demasiado"), 2);
    QVERIFY(manager.logText().size() < 4096);
    QCOMPARE(f.tp.platform().settings->engineVersion(), QStringLiteral("2024.02.02"));
    for (const FakeRun &run : f.fake.runs("version"))
        QTRY_VERIFY_WITH_TIMEOUT(processGone(run.pid), longWait);

    f.enqueue({"one"});
    QVERIFY(waitUntilIdle(manager));
    QCOMPARE(f.item("one")->state, DownloadState::completed);
}

void EngineCheckTest::versionQueryStoppedAtQuitting() {
    EngineFixture f(QStringLiteral("[version]\nonterm ignore\nwait\n"),
                    EngineFixture::Placement::resource);
    DownloadManager &manager = f.build();
    QTRY_COMPARE_WITH_TIMEOUT(f.fake.runs("version").size(), 1, longWait);
    QVERIFY(manager.hasRunningEngines());
    QSignalSpy ended(&manager, &DownloadManager::runningEnginesEnded);

    manager.stopForQuit();
    QVERIFY(ended.wait(longWait));
    QVERIFY(!manager.hasRunningEngines());
    QVERIFY(processGone(f.fake.runs("version").first().pid));
    // A stopped query starts no repair.
    QTest::qWait(300);
    QCOMPARE(f.fake.runs("version").size(), 1);
    QVERIFY(!manager.hasRunningEngines());
}

void EngineCheckTest::copyMadeAgainBeforeUse_data() {
    QTest::addColumn<bool>("folderDeleted");
    QTest::addColumn<bool>("update");
    QTest::newRow("data folder deleted, download") << true << false;
    QTest::newRow("data folder deleted, update") << true << true;
    QTest::newRow("a folder in the copy's place, download") << false << false;
    QTest::newRow("a folder in the copy's place, update") << false << true;
}

// What went wrong with the copy while the program ran is mended before the next use, as at
// start; a folder in the copy's place is kept aside, with what it holds.
void EngineCheckTest::copyMadeAgainBeforeUse() {
    QFETCH(bool, folderDeleted);
    QFETCH(bool, update);
    EngineFixture f(QStringLiteral("[update]\nsetversion 2025.05.05\nexit 0\n"
                                   "[download]\nout done\nexit 0\n"),
                    EngineFixture::Placement::resource);
    DownloadManager &manager = f.build();
    const QString copy = managedCopy(f);
    QCOMPARE(Access::managedYtDlpPath(manager), copy);
    QTRY_COMPARE_WITH_TIMEOUT(manager.engineVersion(), QStringLiteral("2023.03.04"), longWait);
    QTRY_VERIFY_WITH_TIMEOUT(!manager.hasRunningEngines(), longWait);
    f.tp.platform().settings->setEngineVersion(QStringLiteral("2099.01.01"));

    if (folderDeleted) {
        QVERIFY(QDir(f.tp.path("data") + QStringLiteral("/Pelorin")).removeRecursively());
    } else {
        QVERIFY(QFile::remove(copy));
        QVERIFY(QDir().mkpath(copy));
        QFile inside(copy + QStringLiteral("/kept.txt"));
        QVERIFY(inside.open(QIODevice::WriteOnly));
    }

    if (update) {
        manager.updateEngine();
        QVERIFY(manager.isUpdatingEngine());
        QTRY_VERIFY_WITH_TIMEOUT(!manager.isUpdatingEngine(), longWait);
        QCOMPARE(manager.alertMessage(),
                 QStringLiteral("Motor actualizado correctamente a 2025.05.05."));
        QCOMPARE(f.fake.runs("update").size(), 1);
        QCOMPARE(f.fake.runs("update").first().program, copy);
    } else {
        f.enqueue({"one"});
        QVERIFY(waitUntilIdle(manager));
        QCOMPARE(f.item("one")->state, DownloadState::completed);
        QCOMPARE(f.fake.runs("download").first().program, copy);
        // The new copy's version is its own, not the one stored for the copy that went.
        QTRY_COMPARE_WITH_TIMEOUT(manager.engineVersion(), QStringLiteral("2023.03.04"), longWait);
    }
    QVERIFY(isExecutableFile(copy));
    QCOMPARE(manager.ytDlpPath(), copy);
    QVERIFY(manager.logText().contains(u"se hace de nuevo a partir del motor del programa"));
    const QStringList aside = QDir(managedEngineFolder(f.tp.path("data")))
                                  .entryList({QStringLiteral("yt-dlp_macos.aside-*")}, QDir::Dirs);
    QCOMPARE(aside.size(), folderDeleted ? 0 : 1);
    if (!folderDeleted)
        QVERIFY(QFileInfo::exists(managedEngineFolder(f.tp.path("data")) + u'/' + aside.first() +
                                  QStringLiteral("/kept.txt")));
}

QTEST_GUILESS_MAIN(EngineCheckTest)
#include "tst_enginecheck.moc"
