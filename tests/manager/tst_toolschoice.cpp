/*
 * Checks which yt-dlp and ffmpeg a newly built manager settles on, and which engine version it
 * shows before and after the engine answers. A fixture lays out small shell scripts as engines in
 * the data, resource and search folders; the manager is then built on that platform and compared
 * twice, once straight after construction and once when its version query has come back. Settings
 * and environment have to be in place before the manager is constructed, since construction makes
 * the choice. The scripts append to a shared run list, which shows how often an engine was really
 * started.
 */
#include "manager/downloadmanager.h"
#include "manager/managedengine.h"
#include "managertestaccess.h"
#include "testplatform.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

// The state of the data folder, where the managed copy goes: usable, not named at all, or named
// below a plain file so that it cannot be created.
enum class Data { ready, unnamed, underFile };
// The engine packed with the program: absent, ready to run, or present without its execute
// permission.
enum class Resource { none, executable, notExecutable };
enum class Chosen { managed, resource, search, none };

// The search engine is deliberately the newer of the two: a choice made by version instead of by
// place would pick it and fail the first row.
const QString managedVersion = QStringLiteral("2024.01.01");
const QString searchVersion = QStringLiteral("2030.12.31");
const QString failurePrefix = QStringLiteral("No se pudo preparar el motor actualizable: ");

// A platform whose engines print their version and note each run, and whose PATH points
// nowhere, so that no engine of the machine is ever found.
struct ChoiceFixture {
    // Builds the folders a row asks for. The manager has to be created afterwards, because it
    // looks at them in its constructor.
    ChoiceFixture(Data data, Resource resource, bool searchEngine, bool ffmpeg) {
        Platform &p = platform.platform();
        p.environment.insert(QStringLiteral("PATH"), platform.path("home") + "/nothing-here");
        runs = platform.path("home") + "/runs.txt";
        if (resource != Resource::none) {
            // With the paths filled in, the script appends the line "resource" to the run list and
            // prints 2024.01.01. A copy of it does the same, so a run of the managed copy is also
            // noted as "resource".
            const QString file = platform.writeScript(
                "resources", "yt-dlp_macos",
                QStringLiteral("echo resource >> '%1'\necho %2").arg(runs, managedVersion));
            // Read and write for the owner remain; without an execute bit the file exists but
            // cannot be started.
            if (resource == Resource::notExecutable)
                QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        }
        if (searchEngine)
            platform.writeScript(
                "search", "yt-dlp",
                QStringLiteral("echo search >> '%1'\necho %2").arg(runs, searchVersion));
        // This ffmpeg has to be found, not to do any work, so a script that just exits is enough.
        if (ffmpeg)
            platform.writeScript("search", "ffmpeg", QStringLiteral("exit 0"));
        if (data == Data::unnamed) {
            p.dataFolder.clear();
        } else if (data == Data::underFile) {
            // A folder below a plain file can't be created whatever the user's permissions, so
            // this fails the same way on any account.
            const QString file = platform.path("home") + "/plain-file";
            QFile out(file);
            out.open(QIODevice::WriteOnly);
            out.close();
            p.dataFolder = file + "/share";
        }
    }

    QString managedPath() { return managedEnginePath(platform.path("data")); }

    // One entry per engine start. A file that cannot be opened counts as no runs, because the
    // first run is what creates it.
    QStringList runList() const {
        QFile file(runs);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    TestPlatform platform;
    QString runs;
};

} // namespace

class ToolsChoiceTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void engineChoice_data();
    void engineChoice();
    void storedVersionShownUntilTheEngineAnswers_data();
    void storedVersionShownUntilTheEngineAnswers();
    void environmentOfTheManagedCopy();
    void inheritedPathSearchedAfterTheFixedFolders();
};

// Version queries delete their process later; let that happen inside the case.
void ToolsChoiceTest::cleanup() {
    // The wait lets finished processes deliver their signals, which may post deletions; the next
    // line then carries those out at once instead of leaving them to a later case.
    QTest::qWait(10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The expected order is managed copy, resource, search folder. The last column is true just where
// making the managed folder is attempted and fails; an unnamed data folder is no failure and logs
// nothing.
void ToolsChoiceTest::engineChoice_data() {
    QTest::addColumn<Data>("data");
    QTest::addColumn<Resource>("resource");
    QTest::addColumn<bool>("searchEngine");
    QTest::addColumn<Chosen>("chosen");
    QTest::addColumn<bool>("logsFailure");

    QTest::newRow("managed copy first, over resource and search")
        << Data::ready << Resource::executable << true << Chosen::managed << false;
    // The missing execute permission does not rule the resource out as a source: the copy in the
    // data folder is made executable.
    QTest::newRow("managed copy made executable from a non-executable resource")
        << Data::ready << Resource::notExecutable << false << Chosen::managed << false;
    QTest::newRow("resource when no data folder is named")
        << Data::unnamed << Resource::executable << true << Chosen::resource << false;
    QTest::newRow("resource when the managed folder cannot be made")
        << Data::underFile << Resource::executable << true << Chosen::resource << true;
    QTest::newRow("search when no resource")
        << Data::ready << Resource::none << true << Chosen::search << false;
    // Without a data folder no copy can be made, and the resource itself cannot be started, so the
    // search folder is next.
    QTest::newRow("search when no copy and the resource is not executable")
        << Data::unnamed << Resource::notExecutable << true << Chosen::search << false;
    QTest::newRow("nothing at all")
        << Data::unnamed << Resource::notExecutable << false << Chosen::none << false;
    QTest::newRow("nothing at all, not even a resource")
        << Data::ready << Resource::none << false << Chosen::none << false;
}

void ToolsChoiceTest::engineChoice() {
    QFETCH(Data, data);
    QFETCH(Resource, resource);
    QFETCH(bool, searchEngine);
    QFETCH(Chosen, chosen);
    QFETCH(bool, logsFailure);
    // ffmpeg is laid out for the managed rows alone, so the other rows also cover a manager that
    // finds none.
    ChoiceFixture fixture(data, resource, searchEngine, chosen == Chosen::managed);
    DownloadManager manager(fixture.platform.platform());
    // A data folder that cannot be made keeps the queue in memory with its own alert; the
    // engine's choice raises none.
    manager.setAlertMessage(std::nullopt);

    // What construction decided, before any version query can have answered.
    std::optional<QString> path;
    // `version` is what is shown before the engine answers, `reported` what it prints. Where both
    // are set they differ, so the later wait cannot pass on the early value.
    std::optional<QString> version;
    std::optional<QString> reported;
    switch (chosen) {
    case Chosen::managed:
        path = fixture.managedPath();
        version = QString("2026.08.19");
        reported = managedVersion;
        break;
    case Chosen::resource:
        path = fixture.platform.path("resources") + "/yt-dlp_macos";
        version = QString("2026.08.19");
        // The packed engine in use tells its own version, which is shown and never stored.
        reported = managedVersion;
        break;
    // An engine from the search folder has no version known in advance, so `version` stays empty
    // until the query answers.
    case Chosen::search:
        path = fixture.platform.path("search") + "/yt-dlp";
        reported = searchVersion;
        break;
    case Chosen::none:
        break;
    }
    // The event loop has not run since the constructor, so these values cannot come from the
    // engine's answer.
    QCOMPARE(manager.ytDlpPath(), path);
    QCOMPARE(manager.hasYtDlp(), path.has_value());
    QCOMPARE(manager.usesBundledYtDlp(), chosen == Chosen::managed || chosen == Chosen::resource);
    // The managed path is set for the managed copy alone, while the resource still counts as
    // bundled in the check above.
    QCOMPARE(DownloadManagerTestAccess::managedYtDlpPath(manager),
             chosen == Chosen::managed ? path : std::nullopt);
    QCOMPARE(manager.engineVersion(), version);
    // The log has to begin with the failure, so nothing may be written to it earlier during
    // construction.
    QCOMPARE(manager.logText().startsWith(failurePrefix), logsFailure);
    if (logsFailure)
        QVERIFY(manager.logText().endsWith(u'\n'));

    const std::optional<QString> ffmpeg =
        chosen == Chosen::managed
            ? std::optional<QString>(fixture.platform.path("search") + "/ffmpeg")
            : std::nullopt;
    QCOMPARE(manager.ffmpegPath(), ffmpeg);
    QCOMPARE(manager.hasFFmpeg(), ffmpeg.has_value());

    if (reported) {
        // The silent query replaces the version with the engine's own, raising no alert.
        QTRY_COMPARE_WITH_TIMEOUT(manager.engineVersion(), reported, 20000);
        QCOMPARE(manager.engineDisplayName(), "yt-dlp " + *reported);
        QCOMPARE(manager.alertMessage(), std::nullopt);
        // Exactly one start: choosing the engine and asking its version must not run it twice.
        QCOMPARE(fixture.runList().size(), 1);
        if (chosen == Chosen::resource)
            QVERIFY(!fixture.platform.platform().settings->engineVersion());
    } else {
        // None without an engine.
        QTest::qWait(300);
        // After 300 ms of event loop still nothing has been started, and the name falls back to
        // the one without a version.
        QCOMPARE(manager.engineVersion(), version);
        QCOMPARE(fixture.runList(), QStringList{});
        QCOMPARE(manager.engineDisplayName(),
                 version ? "yt-dlp " + *version : QString("yt-dlp interno"));
    }
}

// The fallback 2026.08.19 is shown whenever the stored text is missing or does not pass as a
// version; a fourth numeric part is accepted.
void ToolsChoiceTest::storedVersionShownUntilTheEngineAnswers_data() {
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("nothing stored") << std::optional<QString>() << "yt-dlp 2026.08.19";
    QTest::newRow("stored version") << std::optional<QString>("2025.05.05") << "yt-dlp 2025.05.05";
    QTest::newRow("stored version with a build")
        << std::optional<QString>("2025.05.05.232628") << "yt-dlp 2025.05.05.232628";
    // What an engine once printed instead of a version must not come back at every start.
    QTest::newRow("empty stored text counts as none")
        << std::optional<QString>("") << "yt-dlp 2026.08.19";
    QTest::newRow("stored text not a version counts as none")
        << std::optional<QString>("Traceback (most recent call last):") << "yt-dlp 2026.08.19";
    // Ten characters repeated 100000 times make a million: the text begins like a version but must
    // not reach the window.
    QTest::newRow("huge stored text counts as none")
        << std::optional<QString>(QString("2025.05.05").repeated(100000)) << "yt-dlp 2026.08.19";
}

void ToolsChoiceTest::storedVersionShownUntilTheEngineAnswers() {
    QFETCH(std::optional<QString>, stored);
    QFETCH(QString, shown);
    ChoiceFixture fixture(Data::ready, Resource::executable, false, false);
    Settings &settings = *fixture.platform.platform().settings;
    // Stored before the manager exists, as if an earlier session had left it there.
    if (stored)
        QVERIFY(settings.setEngineVersion(*stored));
    DownloadManager manager(fixture.platform.platform());
    QCOMPARE(manager.engineDisplayName(), shown);

    QTRY_COMPARE_WITH_TIMEOUT(manager.engineVersion(), std::optional<QString>(managedVersion),
                              20000);
    // The engine's answer also replaces the stored text, so the next start shows 2024.01.01.
    QCOMPARE(settings.engineVersion(), std::optional<QString>(managedVersion));
}

void ToolsChoiceTest::environmentOfTheManagedCopy() {
    ChoiceFixture fixture(Data::ready, Resource::executable, false, true);
    // One variable the manager must override and one it must pass on untouched.
    fixture.platform.platform().environment.insert("PYTHONUNBUFFERED", "0");
    fixture.platform.platform().environment.insert("PELORIN_MARK", "kept");
    DownloadManager manager(fixture.platform.platform());
    const QProcessEnvironment environment = manager.processEnvironment();
    const QStringList folders = environment.value("PATH").split(u':');
    // The expected PATH is the managed folder at 0, the search folder at 1, six fixed folders at 2
    // to 7 and the inherited entry at 8. A change in the number of fixed folders moves the last
    // index.
    QCOMPARE(folders.value(0), managedEngineFolder(fixture.platform.path("data")));
    QCOMPARE(folders.value(1), fixture.platform.path("search"));
    QCOMPARE(folders.mid(2, 6), Platform::fixedEnvironmentFolders());
    QCOMPARE(folders.value(8), fixture.platform.path("home") + "/nothing-here");
    QCOMPARE(environment.value("PYTHONUNBUFFERED"), QString("1"));
    QCOMPARE(environment.value("PELORIN_MARK"), QString("kept"));
    QCOMPARE(environment.value("HOME"), fixture.platform.path("home"));
    QTRY_COMPARE_WITH_TIMEOUT(manager.engineVersion(), std::optional<QString>(managedVersion),
                              20000);
}

void ToolsChoiceTest::inheritedPathSearchedAfterTheFixedFolders() {
    ChoiceFixture fixture(Data::ready, Resource::none, false, false);
    TestPlatform &tp = fixture.platform;
    QDir(tp.path("home")).mkpath("bin");
    tp.writeScript("home", "bin/yt-dlp", "echo 2021.01.01");
    tp.writeScript("home", "bin/ffmpeg", "exit 0");
    // The colons at both ends produce empty entries around the real folder; they must not disturb
    // the search.
    tp.platform().environment.insert("PATH", ":" + tp.path("home") + "/bin:");
    {
        // The block ends this manager before the second one is built on the same platform and
        // settings.
        DownloadManager manager(tp.platform());
        QCOMPARE(manager.ytDlpPath(), std::optional<QString>(tp.path("home") + "/bin/yt-dlp"));
        QCOMPARE(manager.ffmpegPath(), std::optional<QString>(tp.path("home") + "/bin/ffmpeg"));
        QCOMPARE(manager.findExecutable("missing-tool"), std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(manager.engineVersion(), std::optional<QString>("2021.01.01"),
                                  20000);
    }
    // A fixed folder wins even though PATH names the other first.
    tp.writeScript("search", "yt-dlp", "echo 2022.02.02");
    // The choice is made at construction, so a new manager is needed to notice the engine just
    // added.
    DownloadManager manager(tp.platform());
    QCOMPARE(manager.ytDlpPath(), std::optional<QString>(tp.path("search") + "/yt-dlp"));
    QTRY_COMPARE_WITH_TIMEOUT(manager.engineVersion(), std::optional<QString>("2022.02.02"), 20000);
}

QTEST_GUILESS_MAIN(ToolsChoiceTest)
#include "tst_toolschoice.moc"
