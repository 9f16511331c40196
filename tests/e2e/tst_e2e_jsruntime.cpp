// The build's packed engine and bundled Deno, as the program hands them over: the engine run with
// the program's environment and runtime option reports Deno among its JavaScript runtimes, and
// the solver's libraries are found in the user's Deno cache without a network.

#include "manager/downloadmanager.h"
#include "managertestaccess.h"
#include "realenginefixture.h"
#include "testplatform.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

const QString resourceFolder = QStringLiteral(PELORIN_ENGINE_RESOURCE_DIR);
const QString bundledDeno = QStringLiteral(PELORIN_DENO_FILE);
const QString bundledDenoDir = QStringLiteral(PELORIN_DENO_DIR);

// The manager's runtime option for a download, and the program its engine runs.
struct Handover {
    QStringList option;
    QString engine;
    QProcessEnvironment environment;
};

// `-v` of the engine with what the manager gives it, offline: its debug header names the
// runtimes it will use.
QString verboseHeader(const Handover &handover) {
    QProcess engine;
    engine.setProcessEnvironment(handover.environment);
    engine.setStandardInputFile(QProcess::nullDevice());
    engine.setProcessChannelMode(QProcess::MergedChannels);
    engine.start(handover.engine,
                 handover.option + QStringList{QStringLiteral("--ignore-config"),
                                               QStringLiteral("--no-update"), QStringLiteral("-v"),
                                               QStringLiteral("--simulate"),
                                               QStringLiteral("http://127.0.0.1:9/")});
    if (!engine.waitForFinished(realengine::runTimeoutMs))
        engine.kill();
    return QString::fromUtf8(engine.readAll());
}

} // namespace

class TestE2eJsRuntime : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!QFileInfo(bundledDeno).isExecutable())
            QSKIP("the build carries no Deno");
        if (!QFileInfo(resourceFolder + QStringLiteral("/yt-dlp_macos")).isExecutable())
            QSKIP("the build packs no engine");
    }

    void runtimeReachesTheEngine_data() {
        QTest::addColumn<bool>("bundled");
        QTest::newRow("the bundled Deno") << true;
        QTest::newRow("a Deno only in ~/.deno/bin") << false;
    }

    void runtimeReachesTheEngine() {
        QFETCH(bool, bundled);
        TestPlatform tp;
        Platform &p = tp.platform();
        p.resourceFolder = resourceFolder;
        realengine::dropProxies(p.environment);
        // Nothing of the machine's PATH: the runtime comes from where the case puts it.
        QDir().mkpath(tp.path("emptybin"));
        p.environment.insert(QStringLiteral("PATH"), tp.path("emptybin"));
        p.searchFolders = {tp.path("search")};
        QFile::link(realengine::enginePath, tp.path("search") + QStringLiteral("/unused"));
        const QString denoDir = bundledDenoDir;
        if (bundled) {
            QFile::link(bundledDeno, tp.path("lib") + QStringLiteral("/deno"));
            if (QFileInfo(denoDir).isDir())
                QFile::link(denoDir, tp.path("lib") + QStringLiteral("/deno-dir"));
        } else {
            QDir().mkpath(tp.path("home") + QStringLiteral("/.deno/bin"));
            QFile::link(bundledDeno, tp.path("home") + QStringLiteral("/.deno/bin/deno"));
        }

        DownloadManager manager(p);
        QTRY_VERIFY_WITH_TIMEOUT(manager.hasSearchedJsRuntime() && manager.engineVersion() &&
                                     p.settings->engineVersion() == manager.engineVersion(),
                                 realengine::runTimeoutMs);
        QVERIFY(manager.jsRuntimePath());
        QCOMPARE(QFileInfo(*manager.jsRuntimePath()).canonicalFilePath(),
                 QFileInfo(bundledDeno).canonicalFilePath());

        DownloadJob job;
        job.url = QStringLiteral("http://127.0.0.1:9/");
        job.options.outputFolder = QUrl::fromLocalFile(tp.path("downloads"));
        const QStringList arguments = DownloadManagerTestAccess::arguments(manager, job);
        const qsizetype at = arguments.indexOf(QStringLiteral("--js-runtimes"));
        QVERIFY2(at > 0, qPrintable(arguments.join(u' ')));
        const QString header = verboseHeader(
            {arguments.mid(at - 1, 3), *manager.ytDlpPath(), manager.processEnvironment()});
        QVERIFY2(header.contains(QStringLiteral("JS runtimes: deno-")), qPrintable(header));
        QTRY_VERIFY_WITH_TIMEOUT(!manager.hasRunningEngines(), realengine::runTimeoutMs);
    }

    // The engine's solver imports its libraries from npm; the cache the program seeds holds
    // them, so Deno finds them with --cached-only and no network.
    void solverLibrariesFoundInTheUserCache() {
        if (!QFileInfo(bundledDenoDir).isDir())
            QSKIP("the build carries no Deno cache (its engine has no solver)");
        TestPlatform tp;
        Platform &p = tp.platform();
        p.resourceFolder = resourceFolder;
        QFile::link(bundledDeno, tp.path("lib") + QStringLiteral("/deno"));
        QFile::link(bundledDenoDir, tp.path("lib") + QStringLiteral("/deno-dir"));
        DownloadManager manager(p);
        QTRY_VERIFY_WITH_TIMEOUT(manager.hasSearchedJsRuntime(), realengine::runTimeoutMs);
        const QProcessEnvironment environment = manager.processEnvironment();
        const QString cache = environment.value(QStringLiteral("DENO_DIR"));
        QVERIFY(!cache.isEmpty());
        QVERIFY(cache.startsWith(tp.path("cache")));

        // Every library the lib script imports, by its npm: specifier.
        QProcess deno;
        QProcessEnvironment offline = environment;
        realengine::dropProxies(offline);
        // A proxy that refuses at once stands for a cut network.
        for (const char *name : {"HTTPS_PROXY", "HTTP_PROXY"})
            offline.insert(QString::fromLatin1(name), QStringLiteral("http://127.0.0.1:9"));
        deno.setProcessEnvironment(offline);
        deno.setProcessChannelMode(QProcess::MergedChannels);
        QStringList specifiers;
        const QString npm = cache + QStringLiteral("/npm");
        for (const QString &host : QDir(npm).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QString &name :
                 QDir(npm + u'/' + host).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                for (const QString &version : QDir(npm + u'/' + host + u'/' + name)
                                                  .entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                    specifiers.append(QStringLiteral("npm:%1@%2").arg(name, version));
        QVERIFY2(!specifiers.isEmpty(), qPrintable(npm));
        QString script;
        for (const QString &specifier : specifiers)
            script += QStringLiteral("import \"%1\";\n").arg(specifier);
        QFile file(tp.path("home") + QStringLiteral("/imports.js"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(script.toUtf8());
        file.close();
        deno.start(*manager.jsRuntimePath(),
                   {QStringLiteral("run"), QStringLiteral("--cached-only"),
                    QStringLiteral("--no-config"), QStringLiteral("--no-prompt"), file.fileName()});
        QVERIFY(deno.waitForFinished(realengine::runTimeoutMs));
        QVERIFY2(deno.exitCode() == 0, deno.readAll().constData());
        QTRY_VERIFY_WITH_TIMEOUT(!manager.hasRunningEngines(), realengine::runTimeoutMs);
    }
};

QTEST_GUILESS_MAIN(TestE2eJsRuntime)
#include "tst_e2e_jsruntime.moc"
