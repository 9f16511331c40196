// The built program started twice at the same moment, each with two links, under the offscreen
// platform with the fake engine as its resource: one window stays, the other start ends, and the
// engine is asked for each of the four links once.

#include "fakeengine.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// Both starts get one shared environment, whose home, XDG folders and runtime directory lie in a
// temporary root, so neither meets the user's own settings or a program already open. Folders,
// program copy and engine scenario have to be in place before the first start. The links are then
// read back from the runs the fake engine recorded, whichever process asked for them.
class TestOneInstance : public QObject {
    Q_OBJECT
private slots:
    void twoStartsAtOnce();
};

void TestOneInstance::twoStartsAtOnce() {
    QTemporaryDir root;
    for (const char *folder :
         {"bin", "share/pelorin", "home/Downloads", "config", "data", "cache", "runtime"})
        QVERIFY(QDir().mkpath(root.filePath(QString::fromLatin1(folder))));
    // The XDG rules want a runtime directory open to its owner alone, while mkpath leaves the mode
    // to the umask.
    QFile::setPermissions(root.filePath("runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString program = root.filePath("bin/pelorin");
    QVERIFY(QFile::copy(QStringLiteral(PELORIN_EXECUTABLE), program));
    QVERIFY(!FakeEngine::install(root.filePath("share/pelorin"), QStringLiteral("yt-dlp_macos"))
                 .isEmpty());
    FakeEngine engine(root.path());
    QVERIFY(engine.setScenario(QStringLiteral("[download]\nexit 0\n")));

    Platform forEngine;
    forEngine.environment = QProcessEnvironment::systemEnvironment();
    forEngine.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    forEngine.environment.insert(QStringLiteral("HOME"), root.filePath("home"));
    for (const auto &[name, folder] : {std::pair{"XDG_CONFIG_HOME", "config"},
                                       {"XDG_DATA_HOME", "data"},
                                       {"XDG_CACHE_HOME", "cache"},
                                       {"XDG_RUNTIME_DIR", "runtime"}})
        forEngine.environment.insert(QString::fromLatin1(name),
                                     root.filePath(QString::fromLatin1(folder)));
    engine.apply(forEngine);

    const QList<QStringList> links{
        {"https://example.com/watch?v=a1", "https://example.com/watch?v=a2"},
        {"https://example.com/watch?v=b1", "https://example.com/watch?v=b2"}};
    // QProcess can't be copied or moved, hence the pointers. Declared after root, they are
    // destroyed before it: when a check fails early, a process still running is killed before its
    // folders are removed.
    std::vector<std::unique_ptr<QProcess>> starts;
    for (const QStringList &own : links) {
        auto start = std::make_unique<QProcess>();
        start->setProcessEnvironment(forEngine.environment);
        start->setProcessChannelMode(QProcess::ForwardedChannels);
        // Returns without waiting for the process, so the two starts overlap; waiting inside this
        // loop would give the first one a lead.
        start->start(program, own);
        starts.push_back(std::move(start));
    }
    for (const auto &start : starts)
        QVERIFY(start->waitForStarted(10000));

    // One start hands over and ends by itself; the other keeps its window.
    QTRY_VERIFY_WITH_TIMEOUT(starts[0]->state() == QProcess::NotRunning ||
                                 starts[1]->state() == QProcess::NotRunning,
                             60000);
    // Either start may win. If both have ended, starts[0] is taken as the ended one and the
    // Running check on the other fails.
    QProcess *ended =
        starts[0]->state() == QProcess::NotRunning ? starts[0].get() : starts[1].get();
    QProcess *window = ended == starts[0].get() ? starts[1].get() : starts[0].get();
    QCOMPARE(ended->exitStatus(), QProcess::NormalExit);
    QCOMPARE(ended->exitCode(), 0);

    const auto asked = [&engine] {
        QStringList urls;
        for (const FakeRun &run : engine.runs(QStringLiteral("download")))
            urls.append(run.arguments.last());
        return urls;
    };
    QTRY_COMPARE_WITH_TIMEOUT(asked().size(), 4, 60000);
    QTest::qWait(1000); // a link queued twice would have started by now
    // Read again, since the wait above stops as soon as the count is 4 and a fifth run could
    // follow. Sorting removes the order of the runs; the expected a1, a2, b1, b2 is already
    // sorted, so a1, a1, b1, b2 fails despite its four entries.
    QStringList urls = asked();
    urls.sort();
    QCOMPARE(urls, QStringList(links[0] + links[1]));
    QCOMPARE(window->state(), QProcess::Running);

    window->terminate();
    if (!window->waitForFinished(30000))
        window->kill(), window->waitForFinished(5000);
}

QTEST_GUILESS_MAIN(TestOneInstance)
#include "tst_oneinstance.moc"
