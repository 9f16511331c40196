#include "models/downloadstate.h"

#include <QTest>

// Every state's row of the table, written out by hand: what the list, the queue card, the
// notifier and the row delegate read of it.
class DownloadStateTest : public QObject {
    Q_OBJECT
private slots:
    void everyState_data();
    void everyState();
};

void DownloadStateTest::everyState_data() {
    QTest::addColumn<DownloadState>("state");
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
    QTest::newRow("waiting") << S::waiting << "En espera" << false << false << false << false
                             << "clock" << T::neutral << false << true << true;
    QTest::newRow("downloading") << S::downloading << "Descargando" << false << false << true
                                 << false << "arrow.down.circle.fill" << T::active << false << true
                                 << false;
    QTest::newRow("processing spins") << S::processing << "Procesando" << false << false << true
                                      << false << "" << T::active << false << true << false;
    QTest::newRow("completed") << S::completed << "Completado" << true << true << false << true
                               << "checkmark.circle.fill" << T::success << false << false << true;
    QTest::newRow("failed") << S::failed << "Error" << true << true << false << false
                            << "exclamationmark.triangle.fill" << T::failure << true << false
                            << true;
    QTest::newRow("cancelled: finished, not worth a notification")
        << S::cancelled << "Cancelado" << true << false << false << false << "xmark.circle.fill"
        << T::neutral << true << false << true;
}

void DownloadStateTest::everyState() {
    QFETCH(DownloadState, state);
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
    QCOMPARE(info.state, state);
    QCOMPARE(downloadState::label(state), label);
    QCOMPARE(isFinished(state), finished);
    QCOMPARE(info.notifies, notifies);
    QCOMPARE(info.showsProgress, showsProgress);
    QCOMPARE(info.revealsFile, revealsFile);
    QCOMPARE(QString::fromLatin1(info.symbol), symbol);
    QCOMPARE(info.tone, tone);
    QCOMPARE(info.canRetry, canRetry);
    QCOMPARE(info.canCancel, canCancel);
    QCOMPARE(info.canRemove, canRemove);
}

QTEST_APPLESS_MAIN(DownloadStateTest)
#include "tst_downloadstate.moc"
