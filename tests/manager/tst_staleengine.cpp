// An engine too old for YouTube: what the manager advises, and what a failed download of a
// YouTube link says with it.

#include "enginefixture.h"

#include <QTest>

namespace {

constexpr int longWait = 60000;

// Exit code 1 is what the fake engine's `exit 1` produces. The old-engine YouTube row expects the
// age and the remedy appended to this text.
const QString failed = QStringLiteral("yt-dlp finalizó con código 1. Revisá el detalle técnico.");

} // namespace

class StaleEngineTest : public QObject {
    Q_OBJECT
private slots:
    void failedDownload_data();
    void failedDownload();
};

void StaleEngineTest::failedDownload_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("advice"); // empty: none

    // The fake engine is of 2023.03.04.
    const QString youTube = QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ");
    // From 4 March to 1 June are 27 + 30 + 31 + 1 = 89 days.
    QTest::newRow("YouTube, engine 89 days old")
        << QDate(2023, 6, 1) << youTube
        << failed + " El motor salió hace 89 días: presioná «Actualizar» y volvé a intentar."
        << "Este motor salió hace 89 días y YouTube cambia seguido: presioná «Actualizar» para "
           "traer el actual.";
    // The advice is the same as for YouTube, but the failure message stays plain because the link
    // belongs to another site.
    QTest::newRow("another site, engine 89 days old")
        << QDate(2023, 6, 1) << testLink("elsewhere") << failed
        << "Este motor salió hace 89 días y YouTube cambia seguido: presioná «Actualizar» para "
           "traer el actual.";
    // From 4 March to 3 May are 27 + 30 + 3 = 60 days, not yet old enough for advice or a longer
    // message.
    QTest::newRow("YouTube, engine 60 days old") << QDate(2023, 5, 3) << youTube << failed << "";
}

void StaleEngineTest::failedDownload() {
    QFETCH(QDate, today);
    QFETCH(QString, link);
    QFETCH(QString, message);
    QFETCH(QString, advice);

    EngineFixture f(QStringLiteral("[download]\nerr ERROR: [youtube] no formats\nexit 1\n"));
    // The row's date replaces the clock before the manager is built, so the ages do not drift with
    // the real calendar.
    f.tp.platform().today = [today] { return today; };
    DownloadManager &manager = f.build();
    // The age is counted from the version the engine reports, so the case waits for that answer
    // first.
    QTRY_COMPARE_WITH_TIMEOUT(manager.engineVersion(), std::optional<QString>("2023.03.04"),
                              longWait);
    QCOMPARE(manager.staleEngineAdvice(),
             advice.isEmpty() ? std::nullopt : std::optional<QString>(advice));

    manager.enqueue(link, f.options());
    QVERIFY(waitUntilIdle(manager));
    QCOMPARE(manager.items().size(), 1);
    QCOMPARE(manager.items().first().state, DownloadState::failed);
    QCOMPARE(manager.items().first().errorMessage, message);
}

QTEST_GUILESS_MAIN(StaleEngineTest)
#include "tst_staleengine.moc"
