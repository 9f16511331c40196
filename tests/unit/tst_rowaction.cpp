/*
 * Compares the actions offered for a row with a table of expected lists. Each case sets a state,
 * whether an output path is known and whether a run is still going on; the test builds an item
 * from the first two and passes the last one separately. The lists are compared in order, so a
 * changed order fails too.
 */
#include "models/rowaction.h"

#include <QTest>

// Which actions a row offers, for every state, with and without a file, running or not.
class RowActionTest : public QObject {
    Q_OBJECT
private slots:
    void applicable_data();
    void applicable();
};

// Table columns travel as QVariant, which needs the list registered as a metatype.
Q_DECLARE_METATYPE(QList<RowAction>)

void RowActionTest::applicable_data() {
    QTest::addColumn<DownloadState>("state");
    QTest::addColumn<bool>("hasFile");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QList<RowAction>>("expected");
    using S = DownloadState;
    using A = RowAction;
    QTest::newRow("waiting: cancel or remove")
        << S::waiting << false << false << QList{A::cancel, A::remove, A::copyLink};
    QTest::newRow("downloading: cancel, never remove")
        << S::downloading << false << true << QList{A::cancel, A::copyLink};
    QTest::newRow("processing with its file known: still no open")
        << S::processing << true << true << QList{A::cancel, A::copyLink};
    QTest::newRow("completed with a file")
        << S::completed << true << false << QList{A::open, A::reveal, A::remove, A::copyLink};
    QTest::newRow("completed, no file known: nothing to open")
        << S::completed << false << false << QList{A::remove, A::copyLink};
    QTest::newRow("failed") << S::failed << false << false
                            << QList{A::showLog, A::retry, A::remove, A::copyLink};
    // A known path alone doesn't offer open or reveal: the state has to be completed as well.
    QTest::newRow("failed with a partial file: not opened")
        << S::failed << true << false << QList{A::showLog, A::retry, A::remove, A::copyLink};
    QTest::newRow("cancelled") << S::cancelled << false << false
                               << QList{A::retry, A::remove, A::copyLink};
    // Compared with the row above, only the running flag differs, and it takes away both retry and
    // remove.
    QTest::newRow("cancelled while its run still ends: neither retried nor removed")
        << S::cancelled << false << true << QList{A::copyLink};
}

void RowActionTest::applicable() {
    QFETCH(DownloadState, state);
    QFETCH(bool, hasFile);
    QFETCH(bool, running);
    QFETCH(QList<RowAction>, expected);
    DownloadItem item;
    item.url = QStringLiteral("https://example.com/watch?v=abc");
    item.state = state;
    // Otherwise the path stays empty, which is how an item says that no file is known.
    if (hasFile)
        item.outputPath = QStringLiteral("/d/clip.mp4");
    QCOMPARE(rowAction::applicable(item, running), expected);
}

QTEST_APPLESS_MAIN(RowActionTest)
#include "tst_rowaction.moc"
