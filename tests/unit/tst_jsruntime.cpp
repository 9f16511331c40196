// The JavaScript runtime: where a Deno is looked for, the versions runtimes answer, which one
// is chosen, and what an engine of each version gets.

#include "manager/jsruntime.h"

#include <QTest>

using Probes = QList<JsRuntimeProbe>;

namespace {

// Wraps one Deno finding for the choose rows. A std::nullopt version stands for a program that was
// found but did not answer with a version, which is not the same as an old version.
JsRuntimeProbe deno(const QString &path, const std::optional<QString> &version) {
    return {JsRuntimeKind::deno, path, version};
}
JsRuntimeProbe node(const QString &path, const std::optional<QString> &version) {
    return {JsRuntimeKind::node, path, version};
}
// Takes no version, because runtimeVersion() reads none from QuickJS output either. The choose
// rows must therefore accept a QuickJS without comparing any number.
JsRuntimeProbe qjs(const QString &path) {
    return {JsRuntimeKind::quickjs, path, std::nullopt};
}

} // namespace

// Qt Test runs each slot once per row of the slot with the same name plus _data. QFETCH finds a
// column by its name and checks its type, so a column and its QFETCH must be changed together.
// Several slots carry the name of the free function they test, which is why those calls need a
// leading "::".
class JsRuntimeTest : public QObject {
    Q_OBJECT
private slots:
    void denoCandidates_data();
    void denoCandidates();
    void runtimeVersion_data();
    void runtimeVersion();
    void choose_data();
    void choose();
    void arguments_data();
    void arguments();
    void environment();
    void displayName_data();
    void displayName();
};

void JsRuntimeTest::denoCandidates_data() {
    QTest::addColumn<QString>("lib");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("denoInstall");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QStringList>("expected");

    // Fixes the full search order: the bundled copy, the PATH folders as listed, the install
    // folder's bin, the two home folders, then the fixed folder. The list is compared in order, so
    // swapping two sources fails here even if the same files are found.
    QTest::newRow("bundled, PATH, install folder, home folders, fixed ones")
        << "/opt/p/lib/pelorin"
        << "/usr/bin:/bin"
        << "/srv/deno"
        << "/home/u"
        << QStringList{
               "/opt/p/lib/pelorin/deno", "/usr/bin/deno",          "/bin/deno",
               "/srv/deno/bin/deno",      "/home/u/.deno/bin/deno", "/home/u/.local/bin/deno",
               "/usr/local/bin/deno"};
    // A null QString leaves PATH out of the environment altogether, while the "" in the last row
    // sets it to nothing. Both must add no candidate.
    QTest::newRow("no bundle, no PATH, no install folder")
        << "" << QString() << ""
        << "/home/u"
        << QStringList{"/home/u/.deno/bin/deno", "/home/u/.local/bin/deno", "/usr/local/bin/deno"};
    // /usr/local/bin comes from PATH and again from the fixed list, and /home/u/.deno/bin/ differs
    // from the home folder's entry by its closing slash. Each is kept once, at its first place, so
    // /usr/local/bin/deno leads here although the fixed folder normally comes last.
    QTest::newRow("a folder named twice is one candidate")
        << ""
        << "/usr/local/bin:/home/u/.deno/bin/"
        << ""
        << "/home/u"
        << QStringList{"/usr/local/bin/deno", "/home/u/.deno/bin/deno", "/home/u/.local/bin/deno"};
    // With an empty home the result must not hold paths such as /.deno/bin/deno, built from
    // nothing plus a suffix. The empty PATH must likewise not turn into a candidate of its own.
    QTest::newRow("no home") << ""
                             << ""
                             << ""
                             << "" << QStringList{"/usr/local/bin/deno"};
}

void JsRuntimeTest::denoCandidates() {
    QFETCH(QString, lib);
    QFETCH(QString, path);
    QFETCH(QString, denoInstall);
    QFETCH(QString, home);
    QFETCH(QStringList, expected);
    // Starts without variables, so the PATH and DENO_INSTALL of the machine running the test
    // cannot change the result.
    QProcessEnvironment environment;
    // Tests for null rather than empty, so that a row can still ask for a PATH that is set but
    // empty.
    if (!path.isNull())
        environment.insert(QStringLiteral("PATH"), path);
    if (!denoInstall.isEmpty())
        environment.insert(QStringLiteral("DENO_INSTALL"), denoInstall);
    // The "::" is needed because the slot of the same name hides the free function inside the
    // class. The fixed folders are passed in, which keeps the expected lists the same on every
    // machine.
    QCOMPARE(::denoCandidates(lib, environment, home, {QStringLiteral("/usr/local/bin")}),
             expected);
}

void JsRuntimeTest::runtimeVersion_data() {
    QTest::addColumn<JsRuntimeKind>("kind");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("expected"); // null: none

    QTest::newRow("deno") << JsRuntimeKind::deno
                          << "deno 2.9.6 (stable, release, x86_64-unknown-linux-gnu)\n"
                             "v8 14.0.365.5-rusty\ntypescript 5.9.2\n"
                          << "2.9.6";
    // Major and minor are enough for a Deno, and the text is returned as written: 2.3 is not
    // filled up to 2.3.0.
    QTest::newRow("deno, two fields") << JsRuntimeKind::deno << "deno 2.3"
                                      << "2.3";
    // The text starts with the letters deno, but the name must be a whole word, so the 2.9.6 after
    // it does not count.
    QTest::newRow("deno, something else") << JsRuntimeKind::deno << "denote 2.9.6" << QString();
    QTest::newRow("deno, empty") << JsRuntimeKind::deno << "" << QString();
    QTest::newRow("deno, major only") << JsRuntimeKind::deno << "deno 2 (stable)" << QString();
    // The number must end cleanly. Reading the leading 2.9 and ignoring the x would report a
    // version the program never gave.
    QTest::newRow("deno, run into a word") << JsRuntimeKind::deno << "deno 2.9x" << QString();
    QTest::newRow("node") << JsRuntimeKind::node << "v22.11.0\n"
                          << "22.11.0";
    QTest::newRow("node without its v") << JsRuntimeKind::node << "22.11.0" << QString();
    // A suffix rejects the whole answer instead of being cut off to leave 23.0.0.
    QTest::newRow("node, a nightly's suffix")
        << JsRuntimeKind::node << "v23.0.0-nightly2024" << QString();
    QTest::newRow("node, a second line is not read")
        << JsRuntimeKind::node << "oops\nv22.1.0" << QString();
    QTest::newRow("quickjs has none")
        << JsRuntimeKind::quickjs << "QuickJS 2024-01-13" << QString();
}

void JsRuntimeTest::runtimeVersion() {
    QFETCH(JsRuntimeKind, kind);
    QFETCH(QString, output);
    QFETCH(QString, expected);
    const std::optional<QString> version = ::runtimeVersion(kind, output);
    // Turns the null marker of the table into std::nullopt, so a function that returned an empty
    // string instead of no version would fail the comparison.
    QCOMPARE(version, expected.isNull() ? std::nullopt : std::optional<QString>(expected));
}

void JsRuntimeTest::choose_data() {
    QTest::addColumn<Probes>("probes");
    QTest::addColumn<QString>("path"); // empty: none chosen

    QTest::newRow("nothing found") << Probes{} << "";
    // 2.2.9 falls just short and 2.3.0 is just enough. The winner is the first that fits in list
    // order, not the newest, so /b is taken ahead of the 2.9.6 in /c.
    QTest::newRow("the first Deno that is new enough")
        << Probes{deno("/a", "2.2.9"), deno("/b", "2.3.0"), deno("/c", "2.9.6")} << "/b";
    QTest::newRow("a Deno that did not answer is passed over")
        << Probes{deno("/a", std::nullopt), deno("/b", "3.0.1")} << "/b";
    // The kind outweighs the place in the list: node 24.0.0 comes first and would do by itself,
    // yet the later Deno 2.4.0 wins.
    QTest::newRow("Deno before node, whatever the order")
        << Probes{node("/n", "24.0.0"), deno("/d", "2.4.0")} << "/d";
    // 1.46.3 is too old, so the choice moves on to node, where 22.0.0 is accepted. The QuickJS
    // behind it shows that node is preferred to QuickJS.
    QTest::newRow("node 22 when no Deno fits")
        << Probes{deno("/d", "1.46.3"), node("/n", "22.0.0"), qjs("/q")} << "/n";
    QTest::newRow("node 18 is too old") << Probes{node("/n", "18.19.0"), qjs("/q")} << "/q";
    QTest::newRow("QuickJS last") << Probes{qjs("/q")} << "/q";
    // With no QuickJS to fall back on, the result is none. An outdated runtime is not used as a
    // last resort.
    QTest::newRow("only runtimes too old")
        << Probes{deno("/d", "2.2.0"), node("/n", "20.9.0")} << "";
}

void JsRuntimeTest::choose() {
    QFETCH(Probes, probes);
    QFETCH(QString, path);
    const std::optional<JsRuntime> chosen = chooseJsRuntime(probes);
    // Checks first whether anything was chosen at all. QCOMPARE leaves the function on a mismatch,
    // so the path is read only when a choice was expected and made.
    QCOMPARE(chosen.has_value(), !path.isEmpty());
    if (chosen)
        QCOMPARE(chosen->path, path);
}

void JsRuntimeTest::arguments_data() {
    // An int instead of the enum, because the column needs a value outside the enum for the row
    // without a runtime.
    QTest::addColumn<int>("kind"); // -1: no runtime
    QTest::addColumn<QString>("engineVersion");
    QTest::addColumn<QStringList>("expected");

    // The order matters in the comparison: the option that switches runtimes off must stand before
    // the one that names ours. Inside this function the name hides the deno() helper above.
    const QStringList deno{"--no-js-runtimes", "--js-runtimes", "deno:/lib/pelorin/deno"};
    // Together with the row for the day before, this pins the limit: 2025.11.12 gets the three
    // arguments and 2025.11.11 gets an empty list.
    QTest::newRow("the first engine with the option")
        << int(JsRuntimeKind::deno) << "2025.11.12" << deno;
    // The fourth field is a build number. It must not keep the version from being compared by its
    // date.
    QTest::newRow("a nightly build") << int(JsRuntimeKind::deno) << "2026.10.26.233127" << deno;
    QTest::newRow("the day before") << int(JsRuntimeKind::deno) << "2025.11.11" << QStringList{};
    QTest::newRow("Debian 12's engine")
        << int(JsRuntimeKind::deno) << "2023.03.04" << QStringList{};
    // The null string becomes std::nullopt in arguments(). An engine whose version is not known is
    // treated like an old one and gets no options.
    QTest::newRow("an engine of unknown version")
        << int(JsRuntimeKind::deno) << QString() << QStringList{};
    QTest::newRow("no runtime") << -1 << "2026.10.26" << QStringList{};
    // arguments() gives the same path to every kind, so the file name still says deno here. The
    // prefix must come from the kind and not from the path.
    QTest::newRow("node") << int(JsRuntimeKind::node) << "2026.10.26"
                          << QStringList{"--no-js-runtimes", "--js-runtimes",
                                         "node:/lib/pelorin/deno"};
    QTest::newRow("quickjs") << int(JsRuntimeKind::quickjs) << "2026.10.26"
                             << QStringList{"--no-js-runtimes", "--js-runtimes",
                                            "quickjs:/lib/pelorin/deno"};
}

void JsRuntimeTest::arguments() {
    QFETCH(int, kind);
    QFETCH(QString, engineVersion);
    QFETCH(QStringList, expected);
    std::optional<JsRuntime> runtime;
    // The cast back to the enum happens only for values from 0 up. With -1 the optional stays
    // empty, which is how the missing runtime reaches the function.
    if (kind >= 0)
        runtime = JsRuntime{JsRuntimeKind(kind), QStringLiteral("/lib/pelorin/deno"), "2.9.6"};
    const std::optional<QString> version =
        engineVersion.isNull() ? std::nullopt : std::optional<QString>(engineVersion);
    QCOMPARE(jsRuntimeArguments(runtime, version), expected);
}

void JsRuntimeTest::environment() {
    QProcessEnvironment inherited;
    inherited.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin"));
    const JsRuntime deno{JsRuntimeKind::deno, "/d/deno", "2.9.6"};
    const JsRuntime node{JsRuntimeKind::node, "/n/node", "22.1.0"};
    const QString cache = QStringLiteral("/home/u/.cache/Pelorin/deno");

    QCOMPARE(withJsRuntime(inherited, deno, cache).value(QStringLiteral("DENO_DIR")), cache);
    // Only Deno reads the cache, and only a cache that is there is named.
    QVERIFY(!withJsRuntime(inherited, node, cache).contains(QStringLiteral("DENO_DIR")));
    // Deno without a cache folder: the variable must be absent, not set to an empty string, hence
    // contains() instead of value().
    QVERIFY(!withJsRuntime(inherited, deno, std::nullopt).contains(QStringLiteral("DENO_DIR")));
    QVERIFY(!withJsRuntime(inherited, std::nullopt, cache).contains(QStringLiteral("DENO_DIR")));
    // Adding the cache must keep what was inherited. Without PATH the started program could not
    // find others by name.
    QCOMPARE(withJsRuntime(inherited, deno, cache).value(QStringLiteral("PATH")),
             QStringLiteral("/usr/bin"));
}

void JsRuntimeTest::displayName_data() {
    QTest::addColumn<JsRuntimeKind>("kind");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("expected");
    QTest::newRow("deno") << JsRuntimeKind::deno << "2.9.6"
                          << "Deno 2.9.6";
    // The name shown to the user is Node.js, while the engine's argument for the same kind uses
    // the prefix node.
    QTest::newRow("node") << JsRuntimeKind::node << "22.11.0"
                          << "Node.js 22.11.0";
    // Without a version the name stands alone, with no space left behind it.
    QTest::newRow("quickjs") << JsRuntimeKind::quickjs << QString() << "QuickJS";
}

void JsRuntimeTest::displayName() {
    QFETCH(JsRuntimeKind, kind);
    QFETCH(QString, version);
    QFETCH(QString, expected);
    const JsRuntime runtime{kind, QStringLiteral("/x"),
                            version.isNull() ? std::nullopt : std::optional<QString>(version)};
    QCOMPARE(jsRuntimeDisplayName(runtime), expected);
}

QTEST_GUILESS_MAIN(JsRuntimeTest)
#include "tst_jsruntime.moc"
