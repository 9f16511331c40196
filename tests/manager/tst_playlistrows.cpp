// Links the engine reads as a list, over the fake engine: the download run that prints the list
// marker is stopped, the flat listing's entries replace the row, and each entry runs on its own
// into the list's folder.
#include "enginefixture.h"
#include "processes.h"

#include <QSignalSpy>
#include <QTest>

namespace {

constexpr int longWait = 60000;

// Sections in the order the fake engine tries them: the first "~" section that matches wins.
QString scenario(const QString &listing, const QString &entryWithoutPage,
                 const QString &entryWithPage) {
    return QStringLiteral("[download ~--flat-playlist]\n") + listing +
           QStringLiteral("\n[download ~--playlist-items]\n") + entryWithoutPage +
           QStringLiteral("\n[download ~/v/e]\n") + entryWithPage +
           // The list's own link: the engine reads it as a list.
           QStringLiteral("\n[download]\nout __PELORIN_LIST__\nwait\n");
}

QString entryLine(int index, bool ownPage, const QString &playlistTitle) {
    const QString url =
        ownPage
            ? QStringLiteral("\"url\": \"%1\", ").arg(testLink(QStringLiteral("e%1").arg(index)))
            : QString();
    return QStringLiteral("out __PELORIN_ENTRY__{%1\"title\": \"Video %2\", \"playlist_index\": "
                          "%2, \"playlist_title\": \"%3\"}\n")
        .arg(url)
        .arg(index)
        .arg(playlistTitle);
}

bool allReaped(const FakeEngine &engine) {
    for (const FakeRun &run : engine.runs())
        if (!processReaped(run.pid))
            return false;
    return true;
}

} // namespace

class PlaylistRowsTest : public QObject {
    Q_OBJECT
private slots:
    void listOf500BecomesRowsInItsPlace();
    void cancelWhileReadingLeavesNothing();
    void entriesWithoutOwnPageRunFromTheList();
};

void PlaylistRowsTest::listOf500BecomesRowsInItsPlace() {
    QString listing;
    for (int i = 1; i <= 500; ++i)
        listing += entryLine(i, true, QStringLiteral("Mi lista"));
    // The first entry waits, so the rows can be looked at before they run.
    EngineFixture f(scenario(listing + QStringLiteral("exit 0"), QStringLiteral("exit 0"),
                             QStringLiteral("wait")));
    DownloadManager &manager = f.build();
    f.enqueue({QStringLiteral("list"), QStringLiteral("after")});

    QueueModel &queue = *manager.queueModel();
    QTRY_COMPARE_WITH_TIMEOUT(queue.rowCount(), 501, longWait);
    QTRY_COMPARE_WITH_TIMEOUT(queue.item(0).state, DownloadState::downloading, longWait);
    const QUrl folder = QUrl::fromLocalFile(f.tp.path("downloads") + QStringLiteral("/Mi lista"));
    const QList<QueueEntry> &entries = queue.entries();
    for (int i = 0; i < 500; ++i) {
        QCOMPARE(entries.at(i).item.title, QStringLiteral("Video %1").arg(i + 1));
        QCOMPARE(entries.at(i).item.url, testLink(QStringLiteral("e%1").arg(i + 1)));
        if (i > 0) {
            QCOMPARE(entries.at(i).item.state, DownloadState::waiting);
            QCOMPARE(entries.at(i).job->options.outputFolder, folder);
            QCOMPARE(entries.at(i).job->playlistItem, std::nullopt);
        }
    }
    // The link queued after the list stays after its entries.
    QCOMPARE(entries.at(500).item.url, testLink(QStringLiteral("after")));
    QVERIFY(QFileInfo(folder.toLocalFile()).isDir());

    // Two runs for the list (the stopped download and the listing), then the first entry.
    const QList<FakeRun> runs = f.fake.runs(QStringLiteral("download"));
    QCOMPARE(runs.size(), 3);
    QVERIFY(runs.at(1).arguments.contains(QStringLiteral("--flat-playlist")));
    QCOMPARE(runs.at(2).arguments.last(), testLink(QStringLiteral("e1")));
    const QString entryOutput = runs.at(2).arguments.at(runs.at(2).arguments.indexOf("-o") + 1);
    QVERIFY2(entryOutput.startsWith(folder.toLocalFile() + QStringLiteral("/.pelorin-")),
             qPrintable(entryOutput));
    // The stopped download's working folder is gone.
    QCOMPARE(QDir(f.tp.path("downloads"))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Mi lista")});

    manager.stopForQuit();
    QVERIFY(waitUntilIdle(manager));
}

void PlaylistRowsTest::cancelWhileReadingLeavesNothing() {
    EngineFixture f(scenario(entryLine(1, true, QStringLiteral("L")) +
                                 entryLine(2, true, QStringLiteral("L")) + QStringLiteral("wait"),
                             QStringLiteral("exit 0"), QStringLiteral("exit 0")));
    DownloadManager &manager = f.build();
    f.enqueue({QStringLiteral("list")});
    QueueModel &queue = *manager.queueModel();
    QTRY_COMPARE_WITH_TIMEOUT(queue.item(0).state, DownloadState::reading, longWait);
    QCOMPARE(downloadState::label(DownloadState::reading), QStringLiteral("Leyendo lista…"));
    QTRY_COMPARE_WITH_TIMEOUT(queue.item(0).title, QStringLiteral("L · 2 entradas"), longWait);

    manager.cancelCurrent();
    QVERIFY(waitUntilIdle(manager));
    QCOMPARE(queue.rowCount(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(allReaped(f.fake), longWait);
    QCOMPARE(f.fake.runs(QStringLiteral("download")).size(), 2);
    QVERIFY(QDir(f.tp.path("downloads"))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                .isEmpty());
}

void PlaylistRowsTest::entriesWithoutOwnPageRunFromTheList() {
    // An entry run prints the marker too, as the engine does for an item it picked: it is
    // downloaded, not listed again.
    EngineFixture f(
        scenario(entryLine(1, false, QStringLiteral("Página")) +
                     entryLine(2, false, QStringLiteral("Página")) + QStringLiteral("exit 0"),
                 QStringLiteral("out __PELORIN_LIST__\nexit 0"), QStringLiteral("exit 0")));
    DownloadManager &manager = f.build();
    f.enqueue({QStringLiteral("list")});
    QueueModel &queue = *manager.queueModel();
    QTRY_COMPARE_WITH_TIMEOUT(queue.rowCount(), 2, longWait);
    QVERIFY(waitUntilIdle(manager));
    QCOMPARE(queue.item(0).state, DownloadState::completed);
    QCOMPARE(queue.item(1).state, DownloadState::completed);

    const QList<FakeRun> runs = f.fake.runs(QStringLiteral("download"));
    QCOMPARE(runs.size(), 4);
    for (int i = 1; i <= 2; ++i) {
        const QStringList &args = runs.at(1 + i).arguments;
        QCOMPARE(args.last(), testLink(QStringLiteral("list")));
        const qsizetype at = args.indexOf(QStringLiteral("--playlist-items"));
        QVERIFY(at > 0);
        QCOMPARE(args.at(at + 1), QString::number(i));
        QVERIFY(args.at(args.indexOf("-o") + 1)
                    .startsWith(f.tp.path("downloads") + QStringLiteral("/Página/.pelorin-")));
    }
}

QTEST_GUILESS_MAIN(PlaylistRowsTest)
#include "tst_playlistrows.moc"
