#include "platform/terminationsignals.h"

#include <QSignalSpy>
#include <QTest>
#include <csignal>

// A request to end from outside arrives as one Qt signal on the event loop, with its number.
class TerminationSignalsTest : public QObject {
    Q_OBJECT
private slots:
    void arrivesThroughTheLoop_data();
    void arrivesThroughTheLoop();
};

void TerminationSignalsTest::arrivesThroughTheLoop_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TerminationSignalsTest::arrivesThroughTheLoop() {
    QFETCH(int, signal);
    TerminationSignals termination;
    QSignalSpy received(&termination, &TerminationSignals::received);
    QCOMPARE(::raise(signal), 0);
    // Never from inside the handler.
    QCOMPARE(received.count(), 0);
    QVERIFY(received.wait(10000));
    QCOMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toInt(), signal);
}

QTEST_GUILESS_MAIN(TerminationSignalsTest)
#include "tst_terminationsignals.moc"
