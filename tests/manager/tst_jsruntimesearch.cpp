// The JavaScript runtime search at start, over stand-in runtimes placed where the case asks,
// and what the engine gets of the runtime found.

#include "enginefixture.h"
#include "manager/tools.h"
#include "platform/appidentity.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Milliseconds. This is only the upper limit of the polling waits below, which return as soon as
// their condition holds.
constexpr int longWait = 60000;

// Where a stand-in runtime goes: the bundled Deno, the search folder (which is the PATH),
// $DENO_INSTALL/bin, or a folder of the test home.
QString placeFolder(const EngineFixture &f, const QString &place) {
    if (place == "bundled")
        return f.tp.path("lib");
    if (place == "path")
        return f.tp.path("search");
    // DENO_INSTALL itself is set to the folder above bin in searchOrder, so the bin part is added
    // here.
    if (place == "denoInstall")
        return f.tp.path("denoinstall") + QStringLiteral("/bin");
    if (place == "homeDeno")
        return f.tp.path("home") + QStringLiteral("/.deno/bin");
    if (place == "homeLocal")
        return f.tp.path("home") + QStringLiteral("/.local/bin");
    // An unknown word gives an empty string, so the words in the data rows have to match one of
    // the five above.
    return {};
}

// "homeDeno:deno=2.9.6" places a Deno answering 2.9.6 in ~/.deno/bin; "path:node=22.1.0" a
// node; "path:qjs" a QuickJS. Returns the path written.
QString placeRuntime(EngineFixture &f, const QString &placement) {
    // "path:node=22.11.0" splits into "path", "node" and "22.11.0". "path:qjs" has no equals sign,
    // which leaves the version empty.
    const QString place = placement.section(u':', 0, 0);
    const QString program = placement.section(u':', 1).section(u'=', 0, 0);
    const QString version = placement.section(u'=', 1);
    const QString folder = placeFolder(f, place);
    QDir().mkpath(folder);
    // Stays empty for qjs: that script prints nothing and exits with 0, and the row expecting
    // "QuickJS" has no version in its name.
    QString answer;
    // The second line carries another dotted number, so the expected name "Deno 2.9.6" comes out
    // only if the version is taken from the line that starts with deno.
    if (program == "deno")
        answer = QStringLiteral("echo 'deno %1 (stable, release, x86_64-unknown-linux-gnu)'\n"
                                "echo 'v8 14.0.365.5-rusty'")
                     .arg(version);
    else if (program == "node")
        answer = QStringLiteral("echo v%1").arg(version);
    const QString path = folder + u'/' + program;
    QFile file(path);
    // An empty path then fails the path comparison of the calling case.
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(("#!/bin/sh\n" + answer + "\n").toUtf8());
    // Closing flushes the script to disk before anything can run it. The execute bit set next is
    // needed because a newly created file has none.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The wait runs the event loop between checks, so that the answers of the processes asked can
// arrive. False means the time ran out.
bool waitForSearch(DownloadManager &manager) {
    return QTest::qWaitFor([&manager] { return manager.hasSearchedJsRuntime(); }, longWait);
}

} // namespace

// Every case writes its files first and builds the manager afterwards, on a fixture of its own, so
// that no runtime placed for one row is seen by another.
class JsRuntimeSearchTest : public QObject {
    Q_OBJECT
private slots:
    void searchOrder_data();
    void searchOrder();
    void engineGetsTheRuntime_data();
    void engineGetsTheRuntime();
    void assumedVersionGetsNoOption();
    void cacheSeedIsCopiedThenTopped();
};

void JsRuntimeSearchTest::searchOrder_data() {
    QTest::addColumn<QStringList>("placed");
    QTest::addColumn<int>("chosen"); // index into placed; -1: none
    QTest::addColumn<QString>("name");

    QTest::newRow("nothing anywhere") << QStringList{} << -1 << "";
    QTest::newRow("a Deno only in ~/.deno/bin of the home")
        << QStringList{"homeDeno:deno=2.9.6"} << 0 << "Deno 2.9.6";
    // The expected runtime is not the first one written, so neither the order of the list nor the
    // age of the files can pass for the search order.
    QTest::newRow("the bundled Deno first")
        << QStringList{"path:deno=2.5.0", "bundled:deno=2.9.6"} << 1 << "Deno 2.9.6";
    QTest::newRow("PATH before $DENO_INSTALL before the home folders")
        << QStringList{"homeDeno:deno=2.4.0", "denoInstall:deno=2.6.0", "path:deno=2.7.0"} << 2
        << "Deno 2.7.0";
    QTest::newRow("$DENO_INSTALL before ~/.deno/bin")
        << QStringList{"homeDeno:deno=2.4.0", "denoInstall:deno=2.6.0"} << 1 << "Deno 2.6.0";
    QTest::newRow("~/.deno/bin before ~/.local/bin")
        << QStringList{"homeLocal:deno=2.4.0", "homeDeno:deno=2.5.0"} << 1 << "Deno 2.5.0";
    // 2.2.0 is refused and 2.3.1 taken: the lowest Deno accepted lies above the first and no
    // higher than the second.
    QTest::newRow("a Deno too old is passed over for the next")
        << QStringList{"path:deno=2.2.0", "homeLocal:deno=2.3.1"} << 1 << "Deno 2.3.1";
    // All three are in the same folder, so the kind decides here, not the place. The script
    // answers "v22.11.0" and the name shows it without the v.
    QTest::newRow("node 22 when no Deno fits")
        << QStringList{"path:deno=1.46.3", "path:node=22.11.0", "path:qjs"} << 1
        << "Node.js 22.11.0";
    QTest::newRow("Debian 12's node is too old, QuickJS then")
        << QStringList{"path:node=18.19.0", "path:qjs"} << 1 << "QuickJS";
}

void JsRuntimeSearchTest::searchOrder() {
    QFETCH(QStringList, placed);
    QFETCH(int, chosen);
    QFETCH(QString, name);

    EngineFixture f(QString{});
    // Set in every row, before the manager is built. Rows that place nothing there also cover a
    // variable that leads to no runtime.
    f.tp.platform().environment.insert(QStringLiteral("DENO_INSTALL"), f.tp.path("denoinstall"));
    // Kept in the order of placed, so that chosen is an index into both lists.
    QStringList paths;
    for (const QString &placement : placed)
        paths.append(placeRuntime(f, placement));

    DownloadManager &manager = f.build();
    // Without this wait an empty path could also mean that the search is still going on, and the
    // row with nothing placed would prove nothing.
    QVERIFY(waitForSearch(manager));
    if (chosen < 0) {
        QCOMPARE(manager.jsRuntimePath(), std::nullopt);
        QCOMPARE(manager.jsRuntimeName(), std::nullopt);
    } else {
        QCOMPARE(manager.jsRuntimePath(), paths.at(chosen));
        QCOMPARE(manager.jsRuntimeName(), name);
    }
}

void JsRuntimeSearchTest::engineGetsTheRuntime_data() {
    QTest::addColumn<QString>("engineVersion");
    QTest::addColumn<bool>("getsOption");

    QTest::newRow("the first engine that knows the option") << "2025.11.12" << true;
    QTest::newRow("a current nightly") << "2026.10.26.233127" << true;
    QTest::newRow("Debian 12's engine refuses it") << "2023.03.04" << false;
}

void JsRuntimeSearchTest::engineGetsTheRuntime() {
    QFETCH(QString, engineVersion);
    QFETCH(bool, getsOption);

    // The fixture places no engine, because the case installs its own, which answers with the
    // version of the row.
    EngineFixture f(QString{}, EngineFixture::Placement::none);
    f.enginePath =
        FakeEngine::install(f.tp.path("search"), QStringLiteral("yt-dlp"), engineVersion);
    const QString deno = placeRuntime(f, QStringLiteral("bundled:deno=2.9.6"));
    QVERIFY(QDir().mkpath(f.tp.path("lib") + QStringLiteral("/deno-dir/npm")));

    DownloadManager &manager = f.build();
    QVERIFY(waitForSearch(manager));
    // The option depends on both the runtime and the engine's version, so both have to be settled
    // before the first job starts.
    QTRY_COMPARE_WITH_TIMEOUT(manager.engineVersion(), std::optional<QString>(engineVersion),
                              longWait);

    // One download, then one analysis: each leaves one run in its own section of the fake engine's
    // record, and both are checked the same way.
    f.enqueue({"one"});
    QVERIFY(waitUntilIdle(manager));
    manager.analyze(testLink("two"), BrowserCookies::none);
    QTRY_VERIFY_WITH_TIMEOUT(!manager.isAnalyzing(), longWait);

    // The first option clears the runtimes the engine enables by default, so that only the one
    // named after it is used.
    const QStringList option{"--no-js-runtimes", "--js-runtimes", "deno:" + deno};
    const QString cache = f.tp.path("cache") + QStringLiteral("/Pelorin/deno");
    for (const QString &section : {QStringLiteral("download"), QStringLiteral("simulate")}) {
        const QList<FakeRun> runs = f.fake.runs(section);
        QCOMPARE(runs.size(), 1);
        const QStringList &arguments = runs.first().arguments;
        // The option has to stand in front of all other arguments. The next check adds that, for
        // the old engine, it does not turn up further back either.
        QCOMPARE(arguments.mid(0, 3) == option, getsOption);
        QCOMPARE(arguments.contains(QStringLiteral("--js-runtimes")), getsOption);
        QVERIFY(arguments.contains(QStringLiteral("--no-update")));
        // Deno reads the user's copy of the cache that ships with it.
        QCOMPARE(runs.first().environment.value(QStringLiteral("DENO_DIR")), cache);
    }
}

void JsRuntimeSearchTest::assumedVersionGetsNoOption() {
    // Settled from disk and not yet asked: the managed copy's version is the one assumed.
    EngineFixture f(QString{}, EngineFixture::Placement::resource);
    DownloadManager manager(f.tp.platform(), nullptr, DownloadManager::EngineStart::deferred);
    QCOMPARE(manager.engineVersion(), QString(fallbackEngineVersion));
    // The runtime is set by hand, so no search is needed. Nothing is written at this path, since
    // the case only builds argument lists and runs none.
    Access::setJsRuntime(manager, JsRuntime{JsRuntimeKind::deno, f.tp.path("lib") + "/deno",
                                            QStringLiteral("2.9.6")});
    DownloadJob job;
    job.url = testLink("one");
    job.options = f.options();
    QVERIFY(!Access::arguments(manager, job).contains(QStringLiteral("--js-runtimes")));

    // A stored version is one the engine answered at an earlier start.
    f.tp.platform().settings->setEngineVersion(QString(fallbackEngineVersion));
    // The version is the same text in both halves and only its being stored differs. A rule that
    // looked at the version number alone would fail one of them.
    DownloadManager later(f.tp.platform(), nullptr, DownloadManager::EngineStart::deferred);
    Access::setJsRuntime(
        later, JsRuntime{JsRuntimeKind::deno, f.tp.path("lib") + "/deno", QStringLiteral("2.9.6")});
    QVERIFY(Access::arguments(later, job).contains(QStringLiteral("--js-runtimes")));
}

void JsRuntimeSearchTest::cacheSeedIsCopiedThenTopped() {
    EngineFixture f(QString{});
    const QString seed = f.tp.path("lib") + QStringLiteral("/deno-dir");
    // A file several folders deep, so that copying only the top level of the seed would not be
    // enough.
    const QString library = QStringLiteral("/npm/registry.example/meriyah/6.1.4/package.json");
    QVERIFY(QDir().mkpath(QFileInfo(seed + library).absolutePath()));
    QFile file(seed + library);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\"name\":\"meriyah\"}");
    file.close();

    const QString cache = f.tp.path("cache") + QStringLiteral("/Pelorin/deno");
    {
        // Only a reference: the manager belongs to the fixture and lives on past this block, until
        // it is reset below.
        DownloadManager &manager = f.build();
        // The copy is opened right after this call with no wait, so it has to be complete when the
        // call returns.
        QCOMPARE(Access::denoCacheFolder(manager), cache);
        QFile copy(cache + library);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("{\"name\":\"meriyah\"}"));
    }
    // What Deno wrote to the user's copy stays at the next start, and a newer program's seed
    // adds what the copy lacks.
    QFile written(cache + QStringLiteral("/written-by-deno"));
    QVERIFY(written.open(QIODevice::WriteOnly));
    written.close();
    QFile rewritten(cache + library);
    // The new text differs from the seed's, so a second copy over it would show in the last
    // comparison.
    QVERIFY(rewritten.open(QIODevice::WriteOnly | QIODevice::Truncate));
    rewritten.write("rewritten by deno");
    rewritten.close();
    const QString added = QStringLiteral("/npm/registry.example/astring/1.9.0/package.json");
    // QFile::copy makes no folders, so the target's folder has to exist first.
    QVERIFY(QDir().mkpath(QFileInfo(seed + added).absolutePath()));
    QVERIFY(QFile::copy(seed + library, seed + added));
    // Ends the first manager before the next is built, as between two starts of the program.
    f.manager.reset();
    DownloadManager &again = f.build();
    QCOMPARE(Access::denoCacheFolder(again), cache);
    QVERIFY(QFileInfo::exists(cache + QStringLiteral("/written-by-deno")));
    QVERIFY(QFileInfo::exists(cache + added));
    QFile kept(cache + library);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("rewritten by deno"));
    // Hidden entries are listed too, so a temporary file left by the copying would show even under
    // a dotted name.
    QCOMPARE(QDir(QFileInfo(cache + added).absolutePath())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"package.json"});
    QCOMPARE(QDir(f.tp.path("cache") + QStringLiteral("/Pelorin"))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"deno"});
}

QTEST_GUILESS_MAIN(JsRuntimeSearchTest)
#include "tst_jsruntimesearch.moc"
