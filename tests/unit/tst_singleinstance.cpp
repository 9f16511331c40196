// One instance: the first start listens and later starts hand their arguments over, once each,
// however many start at the same moment; a crashed start's socket or lock is no obstacle; a peer
// that speaks no message is turned away and the next start is still heard.

#include "platform/singleinstance.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

namespace {

// An upper bound in milliseconds for each wait, not a delay: the waits return as soon as their
// condition holds, so only a failing run takes this long.
constexpr int timeout = 30000;

// A start of the subject program claiming `folder` with `arguments`.
std::unique_ptr<QProcess> startSubject(const QString &folder, const QStringList &arguments,
                                       int lifetimeMs) {
    auto process = std::make_unique<QProcess>();
    // setProcessEnvironment() replaces the child's whole environment, so the variable is added to
    // a copy of this process's own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PELORIN_SUBJECT_MS"), QString::number(lifetimeMs));
    process->setProcessEnvironment(environment);
    // The folder goes first and the caller's arguments after it; startsAtOnceMakeOneFirst() relies
    // on this when it takes the last argument as the start's own link.
    process->start(QStringLiteral(PELORIN_INSTANCE_SUBJECT), QStringList{folder} + arguments);
    return process;
}

// Reading drains the process's buffer, so a line is returned once and callers that poll have to
// collect the pieces. Empty pieces are dropped: "first\n" gives one line, not two.
QStringList linesOf(QProcess &process) {
    return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Expects a line holding a JSON array of strings, such as ["a","b"]. Text that is not a JSON array
// gives an empty list, not an error.
QStringList argumentsOf(const QString &line) {
    QStringList arguments;
    for (const QJsonValue &value : QJsonDocument::fromJson(line.toUtf8()).array())
        arguments.append(value.toString());
    return arguments;
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void laterStartHandsOver_data();
    void laterStartHandsOver();
    void startsAtOnceMakeOneFirst();
    void leftoversOfACrashedStart_data();
    void leftoversOfACrashedStart();
    void strangePeerIsTurnedAway();
    void noFolderRunsAlone();
};

void TestSingleInstance::laterStartHandsOver_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("links") << QStringList{"https://example.com/a", "https://example.com/b"};
    // Even with nothing to hand over, the signal has to come once, with an empty list.
    QTest::newRow("none: the window only comes forward") << QStringList{};
    QTest::newRow("text with line feeds and accents")
        << QStringList{QStringLiteral("uno\ndos"), QStringLiteral("canción ñ")};
}

void TestSingleInstance::laterStartHandsOver() {
    QFETCH(QStringList, arguments);
    QTemporaryDir folder;
    SingleInstance first(folder.path(), QStringLiteral("subject"));
    QCOMPARE(first.claim({}), SingleInstance::Role::first);
    QSignalSpy received(&first, &SingleInstance::received);

    auto later = startSubject(folder.path(), arguments, 0);
    // QTRY keeps this thread's event loop running, so `first`, which lives here, can handle its
    // events while the other process is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(later->state(), QProcess::NotRunning, timeout);
    QCOMPARE(linesOf(*later), QStringList{"handedOver"});
    QCOMPARE(later->exitCode(), 0);
    // The other process may end before the signal has been delivered here, so this is a wait of
    // its own.
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, timeout);
    QCOMPARE(received.first().first().toStringList(), arguments);
}

// Six starts at the same moment: one listens, and it hears each of the five others once.
void TestSingleInstance::startsAtOnceMakeOneFirst() {
    QTemporaryDir folder;
    std::vector<std::unique_ptr<QProcess>> starts;
    for (int i = 0; i < 6; ++i)
        starts.push_back(
            startSubject(folder.path(), {QStringLiteral("https://example.com/%1").arg(i)}, 8000));

    QList<QProcess *> handedOver;
    QProcess *first = nullptr;
    QStringList firstLines;
    // The condition is evaluated again at each poll, so starts already noted are skipped. It needs
    // exactly five ended: were the listening start to end too, the count would reach 6, never go
    // back, and the wait would fail.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const auto &start : starts) {
                if (start->state() == QProcess::NotRunning && !handedOver.contains(start.get()))
                    handedOver.append(start.get());
            }
            return handedOver.size() == 5;
        }(),
        timeout);
    // These five have ended, so their output is complete and can be compared in one read. The one
    // left over is the listener.
    for (const auto &start : starts) {
        if (!handedOver.contains(start.get()))
            first = start.get();
        else
            QCOMPARE(linesOf(*start), QStringList{"handedOver"});
    }
    QVERIFY(first);
    // What it heard is on its output once the others have ended.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // Output arrives in pieces, so they add up over the polls. Six lines are the word
            // "first" and one line for each of the five others.
            firstLines += linesOf(*first);
            return firstLines.size() >= 6;
        }(),
        timeout);
    QCOMPARE(firstLines.takeFirst(), QStringLiteral("first"));
    QStringList heard;
    for (const QString &line : firstLines)
        heard += argumentsOf(line);
    // If the listener was start 2, its own link ends in 2 and the links ending in 0, 1, 3, 4 and 5
    // must have been heard.
    const QString own = first->arguments().last();
    QStringList expected;
    for (int i = 0; i < 6; ++i)
        expected.append(QStringLiteral("https://example.com/%1").arg(i));
    expected.removeOne(own);
    // The order of arrival is not fixed, so it is sorted away; `expected` is already in order
    // because its numbers have one digit. A link heard twice among these lines makes the lists
    // differ.
    heard.sort();
    QCOMPARE(heard, expected);
    first->kill();
    first->waitForFinished();
}

void TestSingleInstance::leftoversOfACrashedStart_data() {
    QTest::addColumn<bool>("socketFile");
    QTest::addColumn<bool>("lockFile");
    QTest::newRow("socket file nobody listens on") << true << false;
    QTest::newRow("lock of a process that is gone") << false << true;
    QTest::newRow("both") << true << true;
}

void TestSingleInstance::leftoversOfACrashedStart() {
    QFETCH(bool, socketFile);
    QFETCH(bool, lockFile);
    QTemporaryDir folder;
    if (socketFile) {
        // A start killed while listening leaves its socket behind.
        auto crashed = startSubject(folder.path(), {}, 60000);
        // The first output has to be there before the kill, or the process might die before it
        // listens and leave nothing behind.
        QVERIFY(crashed->waitForReadyRead(timeout));
        QCOMPARE(linesOf(*crashed), QStringList{"first"});
        crashed->kill();
        crashed->waitForFinished();
        // Checks the setup itself: without a leftover socket file the row would prove nothing.
        QVERIFY(QFile::exists(folder.filePath(QStringLiteral("subject.socket"))));
    }
    if (lockFile) {
        // The record of a lock taken on this machine by a process id that no longer runs.
        QFile lock(folder.filePath(QStringLiteral("subject.lock")));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // The three lines are process id, program name and host name, as QLockFile writes them.
        // The host name has to be this machine's, since a process id can only be looked up on its
        // own machine.
        lock.write("2147483646\nsubject\n" + QSysInfo::machineHostName().toUtf8() + '\n');
    }
    SingleInstance next(folder.path(), QStringLiteral("subject"));
    next.answerTime = std::chrono::seconds(5);
    QCOMPARE(next.claim({}), SingleInstance::Role::first);
    QSignalSpy received(&next, &SingleInstance::received);
    // Becoming first is not enough: a real later start shows that the socket made after the
    // leftovers can be reached.
    auto later = startSubject(folder.path(), {QStringLiteral("https://example.com/x")}, 0);
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, timeout);
    QCOMPARE(received.first().first().toStringList(), QStringList{"https://example.com/x"});
    QTRY_COMPARE_WITH_TIMEOUT(later->state(), QProcess::NotRunning, timeout);
}

void TestSingleInstance::strangePeerIsTurnedAway() {
    QTemporaryDir folder;
    SingleInstance first(folder.path(), QStringLiteral("subject"));
    QCOMPARE(first.claim({}), SingleInstance::Role::first);
    QSignalSpy received(&first, &SingleInstance::received);

    QLocalSocket stranger;
    stranger.connectToServer(folder.filePath(QStringLiteral("subject.socket")));
    QVERIFY(stranger.waitForConnected(timeout));
    stranger.write("not a message\n");
    // The stranger never closes the connection itself, so this state can only come from the other
    // end.
    QTRY_COMPARE_WITH_TIMEOUT(stranger.state(), QLocalSocket::UnconnectedState, timeout);
    QVERIFY(received.isEmpty());

    auto later = startSubject(folder.path(), {QStringLiteral("https://example.com/y")}, 0);
    // A count of 1 covers the whole test: the later start was heard and the stranger added
    // nothing.
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, timeout);
    QTRY_COMPARE_WITH_TIMEOUT(later->state(), QProcess::NotRunning, timeout);
}

void TestSingleInstance::noFolderRunsAlone() {
    QTemporaryDir folder;
    // A null path and a folder that is never created: both must give `alone`, not `first`.
    for (const QString &path : {QString(), folder.filePath(QStringLiteral("missing"))}) {
        SingleInstance instance(path, QStringLiteral("subject"));
        QCOMPARE(instance.claim({}), SingleInstance::Role::alone);
    }
}

// The guiless main supplies a QCoreApplication, whose event loop the sockets and processes here
// need.
QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
