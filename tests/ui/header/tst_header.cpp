// The header: the three tool pills and the engine update button in each state of the manager.

#include "ui/controls/mnemonic.h"
#include "ui/controls/spinner.h"
#include "ui/header/header.h"
#include "ui/header/toolpill.h"
#include "ui/theme/theme.h"
#include "windowfixture.h"

#include <QPushButton>

// Puts the manager into a state, mostly through Access, then reads the header's pills and update
// button to see that they follow. The state changes after the window is opened, so a header
// already on screen has to refresh itself. A pill is green with the tip "Disponible" when all is
// well and orange with another tip when not. An outdated engine is the case that is orange and
// still available.
class TestHeader : public QObject {
    Q_OBJECT
private slots:
    void pills_data();
    void pills();
    void updateButtonEnabling_data();
    void updateButtonEnabling();
    void updatingShowsSpinner();
    void toolPillReadsOnlyItsArguments();
    void jsRuntimePill_data();
    void jsRuntimePill();
    void staleEnginePill_data();
    void staleEnginePill();
};

// The name follows from two columns. An engine from the search path is called yt-dlp whatever its
// version; a bundled one adds its version, or "interno" when none is recorded. With no engine the
// pill keeps the plain name.
void TestHeader::pills_data() {
    QTest::addColumn<bool>("engine");
    QTest::addColumn<bool>("bundled");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("ffmpeg");
    QTest::addColumn<QString>("engineName");

    QTest::newRow("both found on the search path") << true << false << "" << true << "yt-dlp";
    QTest::newRow("path engine keeps its plain name whatever its version")
        << true << false << "2024.01.01" << true << "yt-dlp";
    QTest::newRow("ffmpeg missing") << true << false << "" << false << "yt-dlp";
    QTest::newRow("no engine at all") << false << false << "" << true << "yt-dlp";
    QTest::newRow("bundled engine without a recorded version")
        << true << true << "" << true << "yt-dlp interno";
    // 2023.03.04 is 28 days before the suites' date of 2023-04-01, within the 60-day limit, so the
    // tip here stays "Disponible".
    QTest::newRow("bundled engine with its version")
        << true << true << "2023.03.04" << true << "yt-dlp 2023.03.04";
}

void TestHeader::pills() {
    QFETCH(bool, engine);
    QFETCH(bool, bundled);
    QFETCH(QString, version);
    QFETCH(bool, ffmpeg);
    QFETCH(QString, engineName);

    WindowFixture f(Tools{engine, ffmpeg});
    f.open();
    // Gives the manager the row's own engine in place of what the fixture set up. An empty version
    // cell stands for no recorded version and is turned into nullopt.
    Access::setEngine(f.manager(),
                      engine ? std::optional<QString>(f.tp.path("search") + "/yt-dlp")
                             : std::nullopt,
                      bundled, version.isEmpty() ? std::nullopt : std::optional<QString>(version));
    QCOMPARE(f.manager().hasYtDlp(), engine);
    QCOMPARE(f.manager().hasFFmpeg(), ffmpeg);

    auto *enginePill = f.find<ToolPill>("enginePill");
    auto *ffmpegPill = f.find<ToolPill>("ffmpegPill");
    QVERIFY(enginePill && ffmpegPill);
    QCOMPARE(enginePill->name(), engineName);
    QCOMPARE(enginePill->accessibleName(), engineName);
    QCOMPARE(ffmpegPill->name(), QStringLiteral("ffmpeg"));

    // A failed QCOMPARE returns from the lambda alone, so the second pill is still checked. The
    // expected colour comes from the pill's own palette, not from a fixed value.
    const auto check = [](ToolPill *pill, bool available) {
        QCOMPARE(pill->isAvailable(), available);
        QCOMPARE(pill->toolTip(),
                 available ? QStringLiteral("Disponible") : QStringLiteral("No encontrado"));
        QCOMPARE(pill->dotColour(),
                 available ? Theme::green(pill->palette()) : Theme::orange(pill->palette()));
    };
    check(enginePill, engine);
    check(ffmpegPill, ffmpeg);

    auto *update = f.find<QPushButton>("updateButton");
    QCOMPARE(update->isEnabled(), engine);
    QCOMPARE(withoutMnemonic(update->text()), QStringLiteral("Actualizar"));
    QCOMPARE(update->toolTip(),
             QStringLiteral("Buscar e instalar la última versión recomendada de yt-dlp"));
    if (!engine)
        f.shoot(QStringLiteral("header-no-engine"), f.find("header"));
}

// Either activity alone is enough to block an update.
void TestHeader::updateButtonEnabling_data() {
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("analyzing");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("idle") << false << false << true;
    QTest::newRow("download running") << true << false << false;
    QTest::newRow("analysis running") << false << true << false;
    QTest::newRow("both") << true << true << false;
}

void TestHeader::updateButtonEnabling() {
    QFETCH(bool, running);
    QFETCH(bool, analyzing);
    QFETCH(bool, enabled);
    WindowFixture f;
    f.open();
    Access::setRunning(f.manager(), running);
    Access::setAnalyzing(f.manager(), analyzing);
    auto *update = f.find<QPushButton>("updateButton");
    QCOMPARE(update->isEnabled(), enabled);
    // The label stays "Actualizar": only an update changes it.
    QCOMPARE(withoutMnemonic(update->text()), QStringLiteral("Actualizar"));
    QVERIFY(!f.find<Spinner>("updateSpinner")->isSpinning());
}

// Switches the update on and off again in one window: label, enabled state and spinner must all
// come back, so a value left over from the update shows up.
void TestHeader::updatingShowsSpinner() {
    WindowFixture f;
    f.open();
    auto *update = f.find<QPushButton>("updateButton");
    auto *spinner = f.find<Spinner>("updateSpinner");
    Access::setUpdating(f.manager(), true);
    QCOMPARE(withoutMnemonic(update->text()), QStringLiteral("Actualizando…"));
    QVERIFY(!update->isEnabled());
    QVERIFY(spinner->isSpinning());
    QVERIFY(!update->icon().isNull());
    f.shoot(QStringLiteral("header-updating"), f.find("header"));
    f.shootBoth(QStringLiteral("window-updating"));

    Access::setUpdating(f.manager(), false);
    QCOMPARE(withoutMnemonic(update->text()), QStringLiteral("Actualizar"));
    QVERIFY(update->isEnabled());
    QVERIFY(!spinner->isSpinning());
}

// Calls the function with no window or manager, so a pill must be built from the name and the flag
// alone. The unique_ptrs own the two pills and delete them at the end of the test.
void TestHeader::toolPillReadsOnlyItsArguments() {
    std::unique_ptr<ToolPill> on(ContentView::toolPill(QStringLiteral("ffmpeg"), true));
    std::unique_ptr<ToolPill> off(ContentView::toolPill(QStringLiteral("yt-dlp 1.0"), false));
    QCOMPARE(on->name(), QStringLiteral("ffmpeg"));
    QCOMPARE(on->toolTip(), QStringLiteral("Disponible"));
    QCOMPARE(off->name(), QStringLiteral("yt-dlp 1.0"));
    QCOMPARE(off->toolTip(), QStringLiteral("No encontrado"));
    // The text fits inside the capsule.
    QVERIFY(off->sizeHint().width() > off->fontMetrics().horizontalAdvance(off->name()) + 8);
}

// The kind is an int so that -1 can mean no runtime; the test casts the other values back to
// JsRuntimeKind.
void TestHeader::jsRuntimePill_data() {
    QTest::addColumn<int>("kind"); // -1: none found
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tip");

    const QString advice = QStringLiteral("YouTube necesita un intérprete de JavaScript para sus "
                                          "descargas. Instalá Deno con su instalador oficial y "
                                          "volvé a abrir Pelorin.");
    QTest::newRow("Deno") << int(JsRuntimeKind::deno) << "2.9.6"
                          << "Deno 2.9.6"
                          << "Disponible";
    QTest::newRow("node") << int(JsRuntimeKind::node) << "22.11.0"
                          << "Node.js 22.11.0"
                          << "Disponible";
    // The null QString means a runtime found without a version, so the pill shows the bare name.
    QTest::newRow("QuickJS") << int(JsRuntimeKind::quickjs) << QString() << "QuickJS"
                             << "Disponible";
    QTest::newRow("none found") << -1 << QString() << "Sin JavaScript" << advice;
}

void TestHeader::jsRuntimePill() {
    QFETCH(int, kind);
    QFETCH(QString, version);
    QFETCH(QString, name);
    QFETCH(QString, tip);

    WindowFixture f;
    f.open();
    auto *pill = f.find<ToolPill>("jsRuntimePill");
    QVERIFY(pill);
    // The test machine's runtimes are out of reach: the search found none.
    QVERIFY(f.manager().hasSearchedJsRuntime());
    QVERIFY(pill->isVisible());
    // For -1 nothing is set: the fixture's own search result, no runtime, is the state under test.
    if (kind >= 0)
        Access::setJsRuntime(
            f.manager(),
            JsRuntime{JsRuntimeKind(kind), f.tp.path("lib") + "/runtime",
                      version.isNull() ? std::nullopt : std::optional<QString>(version)});
    QCOMPARE(pill->name(), name);
    QCOMPARE(pill->accessibleName(), name);
    QCOMPARE(pill->toolTip(), tip);
    QCOMPARE(pill->dotColour(),
             kind >= 0 ? Theme::green(pill->palette()) : Theme::orange(pill->palette()));
    // Beside ffmpeg's, before the update button.
    QVERIFY(pill->x() > f.find("ffmpegPill")->x());
    QVERIFY(pill->x() < f.find("updateButton")->x());
    if (kind < 0)
        f.shoot(QStringLiteral("header-no-javascript"), f.find("header"));
}

// Rows sit on both sides of the limit. From 2023-01-30 to 2023-04-01 is 1 day to the end of
// January, 28 for February, 31 for March and 1 more: 61, which is stale. A day later gives 60,
// which still counts as current.
void TestHeader::staleEnginePill_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("tip");

    // The suites' today is 2023-04-01.
    QTest::newRow("61 days old")
        << "2023.01.30"
        << "Este motor salió hace 61 días y YouTube cambia seguido: presioná «Actualizar» para "
           "traer el actual.";
    QTest::newRow("60 days old is still current") << "2023.01.31"
                                                  << "Disponible";
    // The fourth part of the version plays no part in the age, 2023-01-01 being 90 days back, yet
    // it stays in the name.
    QTest::newRow("a nightly 90 days old")
        << "2023.01.01.232920"
        << "Este motor salió hace 90 días y YouTube cambia seguido: presioná «Actualizar» para "
           "traer el actual.";
}

void TestHeader::staleEnginePill() {
    QFETCH(QString, version);
    QFETCH(QString, tip);

    WindowFixture f;
    f.open();
    // The bundled flag has to be true: a search-path engine would show no version in its name.
    Access::setEngine(f.manager(), f.tp.path("search") + "/yt-dlp", true, version);
    auto *pill = f.find<ToolPill>("enginePill");
    QCOMPARE(pill->name(), "yt-dlp " + version);
    QVERIFY(pill->isAvailable());
    QCOMPARE(pill->toolTip(), tip);
    QCOMPARE(pill->accessibleDescription(), tip);
    // Derived from the expected tip, so tip and colour are held to the same verdict.
    const bool stale = tip != QStringLiteral("Disponible");
    QCOMPARE(pill->dotColour(),
             stale ? Theme::orange(pill->palette()) : Theme::green(pill->palette()));
    if (stale)
        f.shoot(QStringLiteral("header-stale-engine"), f.find("header"));
}

PELORIN_WINDOW_TEST_MAIN(TestHeader)
#include "tst_header.moc"
