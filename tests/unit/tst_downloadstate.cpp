/*
 * Checks the download state table one state at a time, comparing hand-written values with what the
 * lookup functions return. Qt Test calls everyState_data() first to build the rows, then runs
 * everyState() once per row. The body reads part of each row through the record from stateInfo()
 * and the rest through free functions, and also turns the stored key back into a state. Since the
 * expected values are literals, a change to the table fails here until its row changes too.
 */
#include "models/downloadstate.h"

#include <QTest>

// Every state's row of the table, written out by hand: what the list, the queue card, the
// notifier and the row delegate read of it, and the key the queue's database stores.
class DownloadStateTest : public QObject {
    Q_OBJECT
private slots:
    void everyState_data();
    void everyState();
};

void DownloadStateTest::everyState_data() {
    // The order of these columns is the order of the << chain in each row. Qt Test checks only the
    // type of each value, so two swapped neighbouring bools would go unnoticed until a comparison
    // fails.
    QTest::addColumn<DownloadState>("state");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<bool>("notifies");
    QTest::addColumn<bool>("showsProgress");
    QTest::addColumn<bool>("revealsFile");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<StateTone>("tone");
    QTest::addColumn<bool>("canRetry");
    QTest::addColumn<bool>("canCancel");
    QTest::addColumn<bool>("canRemove");
    using S = DownloadState;
    using T = StateTone;
    // The only row with both canCancel and canRemove true.
    QTest::newRow("waiting") << S::waiting << "waiting"
                             << "En espera" << false << false << false << false << "clock"
                             << T::neutral << false << true << true;
    QTest::newRow("downloading") << S::downloading << "downloading"
                                 << "Descargando" << false << false << true << false
                                 << "arrow.down.circle.fill" << T::active << false << true << false;
    QTest::newRow("processing spins") << S::processing << "processing"
                                      << "Procesando" << false << false << true << false << ""
                                      << T::active << false << true << false;
    // The only row that reveals a file. It cannot be retried, unlike the other two finished
    // states, failed and cancelled.
    QTest::newRow("completed") << S::completed << "completed"
                               << "Completado" << true << true << false << true
                               << "checkmark.circle.fill" << T::success << false << false << true;
    QTest::newRow("failed") << S::failed << "failed"
                            << "Error" << true << true << false << false
                            << "exclamationmark.triangle.fill" << T::failure << true << false
                            << true;
    QTest::newRow("cancelled: finished, not worth a notification")
        << S::cancelled << "cancelled"
        << "Cancelado" << true << false << false << false << "xmark.circle.fill" << T::neutral
        << true << false << true;
    QTest::newRow("reading a list: cancelled, never retried or removed while it runs")
        << S::reading << "reading"
        << "Leyendo lista…" << false << false << false << false << "list.bullet.rectangle"
        << T::active << false << true << false;
}

void DownloadStateTest::everyState() {
    QFETCH(DownloadState, state);
    QFETCH(QString, key);
    QFETCH(QString, label);
    QFETCH(bool, finished);
    QFETCH(bool, notifies);
    QFETCH(bool, showsProgress);
    QFETCH(bool, revealsFile);
    QFETCH(QString, symbol);
    QFETCH(StateTone, tone);
    QFETCH(bool, canRetry);
    QFETCH(bool, canCancel);
    QFETCH(bool, canRemove);
    const DownloadStateInfo &info = stateInfo(state);
    // Catches a lookup that lands on another state's record before the field checks below report
    // confusing differences.
    QCOMPARE(info.state, state);
    // What a stored row says; it must read back as the same state.
    QCOMPARE(downloadState::key(state), key);
    // fromKey() returns an optional, so the expected state is wrapped to give QCOMPARE the same
    // type on both sides; a key that is not recognised fails here.
    QCOMPARE(downloadState::fromKey(key), std::optional(state));
    QCOMPARE(downloadState::label(state), label);
    QCOMPARE(isFinished(state), finished);
    QCOMPARE(info.notifies, notifies);
    QCOMPARE(info.showsProgress, showsProgress);
    QCOMPARE(info.revealsFile, revealsFile);
    // Converted so that two QStrings are compared by content.
    QCOMPARE(QString::fromLatin1(info.symbol), symbol);
    QCOMPARE(info.tone, tone);
    QCOMPARE(info.canRetry, canRetry);
    QCOMPARE(info.canCancel, canCancel);
    QCOMPARE(info.canRemove, canRemove);
}

// Runs without creating an application object, so the functions tested here must not come to
// depend on one.
QTEST_APPLESS_MAIN(DownloadStateTest)
#include "tst_downloadstate.moc"
