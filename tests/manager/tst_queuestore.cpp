// The queue kept in its database: each change of a row written and read back, options by their
// keys, a long queue back in order, rows cut off by an end that waits again, a completed row
// whose file is gone, finished rows cleared from the file, damaged files moved aside with one
// alert, and a folder that cannot be written, or a disk that fills while the window runs, keeping
// the queue in memory with one alert.

#include "manager/downloadmanager.h"
#include "manager/queuemodel.h"
#include "manager/queuerestore.h"
#include "manager/queuestore.h"
#include "testplatform.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

namespace {

// Each call makes a new id, so two calls with the same number agree in address and title but not
// in id. Tests that compare ids therefore keep the item they queued, while those that build it
// again compare addresses.
DownloadItem itemFor(int number) {
    DownloadItem item;
    item.id = QUuid::createUuid();
    item.url = QStringLiteral("http://127.0.0.1:9/v/%1").arg(number);
    item.title = QStringLiteral("127.0.0.1 / %1").arg(number);
    return item;
}

DownloadOptions optionsIn(const QString &folder) {
    DownloadOptions options;
    options.outputFolder = QUrl::fromLocalFile(folder);
    return options;
}

// The job carries the item's own id and address, which ties a run to its row. The item's state is
// left at its default, waiting, and the tests count on that for rows they never update.
QueueEntry waitingEntry(int number, const DownloadOptions &options) {
    const DownloadItem item = itemFor(number);
    return {item, DownloadJob{item.id, item.url, options, false, {}}};
}

// A model over a store of its own file, as the manager wires them.
struct StoreFixture {
    explicit StoreFixture(const QString &file) : store(file) {
        // Opened before the model gets its journal, so the first row reported finds an open store.
        // The rows already in the file stay in `opened`; they are not put into the model.
        opened = store.open();
        model.setJournal(&store);
    }
    // Declared before the model that points to it, so it is destroyed after it and the model's
    // journal pointer stays valid for the model's whole life.
    QueueStore store;
    QueueStore::Opened opened;
    QueueModel model;
};

QList<StoredRow> readBack(const QString &file) {
    // A second store on the same file, gone again on return. Some callers use it while a manager
    // still holds the file, which shows that a change is on disk as soon as it is made and not
    // only once the manager closes.
    QueueStore store(file);
    return store.open().rows;
}

// While it lives, no file of this process grows past `bytes`, as on a full disk: a write beyond
// fails (EFBIG, its signal ignored) instead of ending the process. Needs no privilege.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes) {
        // Set before the limit is lowered: the default action of SIGXFSZ ends the process, so no
        // write may meet the limit while that action is still in force.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        if (::getrlimit(RLIMIT_FSIZE, &m_previous) != 0)
            return;
        // Only the soft limit goes down. The hard limit keeps its old value, which is what lets an
        // ordinary user raise the soft one again in the destructor.
        const rlimit limit{rlim_t(bytes), m_previous.rlim_max};
        m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        // The reverse of the constructor's order: the limit is lifted first and the signal handler
        // comes back after it, so the low limit never meets the default action. When no limit was
        // set, only the handler is put back.
        if (m_set)
            ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }
    // A copy would restore the limit and the handler when it died, while the first object was
    // still counting on them.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool isSet() const { return m_set; }

private:
    rlimit m_previous{};
    void (*m_handler)(int) = SIG_DFL;
    // True only once the lower limit is in force. Tests check it through isSet(), since without
    // the limit the writes would succeed and prove nothing about a full disk.
    bool m_set = false;
};

// The largest of the store's files: the size they may not grow past on a disk that is full now.
qint64 largestFileIn(const QString &folder) {
    // The limit holds for each file by itself, not for their sum, so the largest size is the one
    // to take: a lower one would leave that file already past its limit. A folder with no files
    // gives 0.
    qint64 largest = 0;
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files))
        largest = std::max(largest, file.size());
    return largest;
}

} // namespace

// Qt Test runs the private slots in the order declared and calls a slot once for each row of the
// slot with the same name and `_data`. Tests that start a manager make a TestPlatform of their
// own, so no queue file passes from one to the next.
class QueueStoreTest : public QObject {
    Q_OBJECT
private slots:
    void listReplacedInItsPlace();
    void everyChangeRoundTrips_data();
    void everyChangeRoundTrips();
    void optionsRoundTripByKey();
    void progressIsNotWritten();
    void restoredRow_data();
    void restoredRow();
    void tenThousandRowsComeBackInOrder();
    void cutOffRowsRunAgainAndFinishedOnesStay();
    void clearFinishedLeavesTheFile();
    void damagedFileGoesAside_data();
    void damagedFileGoesAside();
    void unwritableFolderKeepsTheQueueInMemory();
    void fullDiskWhileRunning_data();
    void fullDiskWhileRunning();

private:
    // Lives as long as the test object and is shared by everyChangeRoundTrips and
    // optionsRoundTripByKey, which is why they use different file names in its data folder.
    TestPlatform m_tp;
};

void QueueStoreTest::everyChangeRoundTrips_data() {
    QTest::addColumn<DownloadState>("state");
    QTest::addColumn<QString>("title");
    QTest::addColumn<std::optional<QString>>("outputPath");
    QTest::addColumn<std::optional<QString>>("errorMessage");
    using S = DownloadState;
    const std::optional<QString> none;
    // Title and state are those the row already has after the first update in the test, so this
    // case checks what that first write left in the file.
    QTest::newRow("downloading") << S::downloading << "127.0.0.1 / 1" << none << none;
    QTest::newRow("processing, titled") << S::processing << "Un título ▶ largo" << none << none;
    QTest::newRow("completed with its file")
        << S::completed << "Clip" << std::optional<QString>("/tmp/x/Clip [id].mp4") << none;
    QTest::newRow("completed with a note")
        << S::completed << "Clip" << std::optional<QString>("/tmp/x/Clip.mp4")
        << std::optional<QString>("Quedaron fragmentos sin descargar.");
    QTest::newRow("failed with its error")
        << S::failed << "Clip" << none << std::optional<QString>("yt-dlp finalizó con código 1.");
    QTest::newRow("cancelled") << S::cancelled << "Clip" << none << none;
    // The row goes from waiting to downloading and back. A store that wrote only the steps forward
    // would still read downloading here.
    QTest::newRow("waiting again") << S::waiting << "Clip" << none << none;
}

void QueueStoreTest::everyChangeRoundTrips() {
    QFETCH(DownloadState, state);
    QFETCH(QString, title);
    QFETCH(std::optional<QString>, outputPath);
    QFETCH(std::optional<QString>, errorMessage);
    const QString file = m_tp.path("data") + QStringLiteral("/round.sqlite");
    // The folder is the same for every data row. The fixture does not load old rows into its
    // model, so without this the two rows of the case before would still be in the file and the
    // count of 2 would fail.
    QFile::remove(file);
    DownloadItem expected;
    {
        StoreFixture f(file);
        QCOMPARE(f.opened.opening, QueueStore::Opening::opened);
        f.model.append(QList{waitingEntry(1, optionsIn(m_tp.path("downloads"))),
                             waitingEntry(2, optionsIn(m_tp.path("downloads")))});
        const QUuid id = f.model.item(0).id;
        // First through another state, so each row is a change from something else.
        f.model.update(id, [](DownloadItem &item) { item.state = DownloadState::downloading; });
        f.model.update(id, [&](DownloadItem &item) {
            item.state = state;
            item.title = title;
            item.outputPath = outputPath;
            item.errorMessage = errorMessage;
        });
        // Copied while the model still exists; the fixture ends with this block, and the file is
        // then read by a store that shares nothing with it.
        expected = f.model.item(0);
    }
    const QList<StoredRow> rows = readBack(file);
    QCOMPARE(rows.size(), 2);
    const DownloadItem &back = rows.at(0).item;
    QCOMPARE(back.id, expected.id);
    QCOMPARE(back.url, expected.url);
    QCOMPARE(back.state, state);
    QCOMPARE(back.title, title);
    QCOMPARE(back.outputPath, outputPath);
    QCOMPARE(back.errorMessage, errorMessage);
    // The second row was never updated. A write that touched more than the row with the given id
    // would show here.
    QCOMPARE(rows.at(1).item.state, DownloadState::waiting);
}

void QueueStoreTest::optionsRoundTripByKey() {
    const QString file = m_tp.path("data") + QStringLiteral("/options.sqlite");
    DownloadOptions options;
    options.kind = DownloadKind::audio;
    options.quality = VideoQuality::p720;
    options.audioFormat = AudioFormat::opus;
    options.audioQuality = AudioQuality::kbps96;
    // The options are stored as `key=value` pairs joined by `&`, so a folder with `&`, `=`, `%`,
    // `+`, a space and accents comes back whole only if the value is escaped on writing and
    // unescaped on reading. Unescaped, the value would end at the first `&`, after "Música ".
    options.outputFolder = QUrl::fromLocalFile(QStringLiteral("/tmp/Música & vídeo=50% +1"));
    options.embedMetadata = false;
    options.embedThumbnail = false;
    options.downloadSubtitles = true;
    options.browserCookies = BrowserCookies::firefox;
    options.removeSponsors = true;
    {
        StoreFixture f(file);
        f.model.append(QList{waitingEntry(1, options)});
        // A row with nothing to run keeps no options.
        f.model.append(QList{itemFor(2)});
    }
    const QList<StoredRow> rows = readBack(file);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).options, std::optional(options));
    QCOMPARE(rows.at(1).options, std::nullopt);
    // The keys are what the file holds, so a reworded label reads back the same.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
    db.setDatabaseName(file);
    QVERIFY(db.open());
    {
        // The query lives in a block of its own so that it is gone before the connection is closed
        // and removed; Qt warns about a connection removed while queries still use it.
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("SELECT options, state FROM entries ORDER BY position")));
        QVERIFY(query.next());
        const QString stored = query.value(0).toString();
        for (const QString &pair : {QStringLiteral("kind=") + key(DownloadKind::audio),
                                    QStringLiteral("quality=") + key(VideoQuality::p720),
                                    QStringLiteral("audioFormat=") + key(AudioFormat::opus),
                                    QStringLiteral("cookies=") + key(BrowserCookies::firefox)})
            QVERIFY2(stored.split(u'&').contains(pair), qPrintable(stored));
        QCOMPARE(query.value(1).toString(), QStringLiteral("waiting"));
    }
    db.close();
    // Drops the last handle to the connection. removeDatabase needs that, or it reports the
    // connection as still in use.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
}

namespace {
// Counts what the model tells its record.
struct CountingJournal final : QueueJournal {
    void added(const QList<QueueEntry> &entries) override { addedRows += int(entries.size()); }
    void changed(const DownloadItem &) override { ++changes; }
    void removed(const QList<QUuid> &ids) override { removedRows += int(ids.size()); }
    // A replacement counts as its entries added and one row removed, the row whose place they
    // take.
    void replaced(const QUuid &, const QList<QueueEntry> &entries) override {
        addedRows += int(entries.size());
        ++removedRows;
    }
    int addedRows = 0;
    int changes = 0;
    int removedRows = 0;
};
} // namespace

void QueueStoreTest::progressIsNotWritten() {
    QueueModel model;
    CountingJournal journal;
    model.setJournal(&journal);
    model.append(QList{waitingEntry(1, {}), waitingEntry(2, {})});
    const QUuid id = model.item(0).id;
    model.update(id, [](DownloadItem &item) { item.state = DownloadState::downloading; });
    // 99 updates that touch only progress, speed and remaining time. None may reach the journal,
    // or a running download would write to the disk with each line of progress.
    for (int percent = 1; percent < 100; ++percent) {
        model.update(id, [percent](DownloadItem &item) {
            item.progress = percent / 100.0;
            item.speed = QStringLiteral("1.00MiB/s");
            item.eta = QStringLiteral("00:%1").arg(percent);
        });
    }
    model.update(id, [](DownloadItem &item) { item.title = QStringLiteral("Clip"); });
    model.update(id, [](DownloadItem &item) { item.outputPath = QStringLiteral("/tmp/c.mp4"); });
    model.update(id, [](DownloadItem &item) { item.errorMessage = QStringLiteral("nota"); });
    QCOMPARE(journal.addedRows, 2);
    // One change each for the state, the title, the output path and the error message: 1 + 1 + 1 +
    // 1 = 4. The 99 progress updates add nothing.
    QCOMPARE(journal.changes, 4);
    model.removeIf([](const DownloadItem &) { return true; });
    QCOMPARE(journal.removedRows, 2);
}

// The first three columns describe the row as stored and whether its file exists; the other four
// say what must come out: the state shown, whether there is a job to run, whether the output path
// is kept, and the message.
void QueueStoreTest::restoredRow_data() {
    QTest::addColumn<DownloadState>("stored");
    QTest::addColumn<bool>("hasOptions");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<DownloadState>("shown");
    QTest::addColumn<bool>("runs");
    QTest::addColumn<bool>("keepsFile");
    QTest::addColumn<std::optional<QString>>("detail");
    using S = DownloadState;
    const std::optional<QString> none;
    // Written out here instead of taken from queuerestore, so this test also pins the wording the
    // user sees.
    const std::optional<QString> missing = QStringLiteral("Archivo no encontrado");
    QTest::newRow("waiting runs") << S::waiting << true << false << S::waiting << true << false
                                  << none;
    QTest::newRow("downloading waits and runs")
        << S::downloading << true << false << S::waiting << true << false << none;
    QTest::newRow("processing waits and runs")
        << S::processing << true << false << S::waiting << true << false << none;
    // Without options there is nothing to build a job from. The row still shows as waiting, but
    // has no run.
    QTest::newRow("waiting with no options stays without a run")
        << S::waiting << false << false << S::waiting << false << false << none;
    QTest::newRow("completed with its file")
        << S::completed << true << true << S::completed << false << true << none;
    // The state stays completed; the path is dropped and the message takes its place. Stored
    // options do not bring the row back to a run.
    QTest::newRow("completed, file gone")
        << S::completed << true << false << S::completed << false << false << missing;
    QTest::newRow("failed stays") << S::failed << true << false << S::failed << false << false
                                  << std::optional<QString>("error");
    QTest::newRow("cancelled stays")
        << S::cancelled << true << false << S::cancelled << false << false << none;
}

void QueueStoreTest::restoredRow() {
    QFETCH(DownloadState, stored);
    QFETCH(bool, hasOptions);
    QFETCH(bool, fileExists);
    QFETCH(DownloadState, shown);
    QFETCH(bool, runs);
    QFETCH(bool, keepsFile);
    QFETCH(std::optional<QString>, detail);
    StoredRow row;
    row.item = itemFor(1);
    row.item.state = stored;
    if (stored == DownloadState::completed)
        row.item.outputPath = QStringLiteral("/tmp/x/clip.mp4");
    if (stored == DownloadState::failed)
        row.item.errorMessage = QStringLiteral("error");
    if (hasOptions)
        row.options = optionsIn(QStringLiteral("/tmp/x"));
    // Whether the file exists is passed in, so nothing is looked up here and the paths under /tmp
    // need not exist.
    const QueueEntry entry = queuerestore::entry(row, fileExists);
    QCOMPARE(entry.item.state, shown);
    QCOMPARE(entry.job.has_value(), runs);
    if (runs) {
        // The same id: the same working folder and output name, so the run goes on.
        QCOMPARE(entry.job->id, row.item.id);
        QCOMPARE(entry.job->url, row.item.url);
        QCOMPARE(entry.job->options, *row.options);
    }
    QCOMPARE(entry.item.outputPath.has_value(), keepsFile);
    QCOMPARE(entry.item.errorMessage, detail);
}

void QueueStoreTest::tenThousandRowsComeBackInOrder() {
    TestPlatform tp;
    const QString file = queuerestore::storePath(tp.platform().dataFolder);
    // The fixture opens the store before any manager exists, so the test makes the folder itself.
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    QList<QUuid> order;
    {
        StoreFixture f(file);
        QList<DownloadItem> items;
        for (int i = 0; i < 10000; ++i) {
            DownloadItem item = itemFor(i);
            // Cancelled rows are restored as they are and get no job, so the test measures order
            // alone.
            item.state = DownloadState::cancelled;
            items.append(item);
            order.append(item.id);
        }
        f.model.append(items);
    }
    // No engine: nothing runs, the rows only come back.
    tp.platform().environment.insert(QStringLiteral("PATH"), tp.path("search"));
    // With a deferred start the constructor leaves the queue empty and prepareEngine() brings the
    // rows back. That gives the spy time to connect, so an alert raised while restoring is
    // counted.
    DownloadManager manager(tp.platform(), nullptr, DownloadManager::EngineStart::deferred);
    QCOMPARE(manager.queueModel()->rowCount(), 0);
    QSignalSpy alerts(&manager, &DownloadManager::alertMessageChanged);
    manager.prepareEngine();
    QCOMPARE(alerts.count(), 0);
    QCOMPARE(manager.queueModel()->rowCount(), 10000);
    for (int row = 0; row < 10000; ++row)
        QCOMPARE(manager.queueModel()->item(row).id, order.at(row));
    QVERIFY(manager.keepsQueue());
}

void QueueStoreTest::cutOffRowsRunAgainAndFinishedOnesStay() {
    TestPlatform tp;
    tp.platform().environment.insert(QStringLiteral("PATH"), tp.path("search"));
    const QString record = tp.path("home") + QStringLiteral("/runs.txt");
    const QString pidFile = tp.path("home") + QStringLiteral("/pid.txt");
    tp.writeScript("search", "yt-dlp",
                   QStringLiteral("[ \"$1\" = --version ] && { echo 2024.01.01; exit 0; }\n"
                                  "echo $$ > '%2'\nprintf '%s\\n' \"$*\" >> '%1'\n"
                                  "exec sleep 30")
                       .arg(record, pidFile));
    const QString kept = tp.path("downloads") + QStringLiteral("/kept.mp4");
    QFile keptFile(kept);
    // An empty file is enough, since only its existence is looked at. The path gone.mp4 used
    // further down is never created.
    QVERIFY(keptFile.open(QIODevice::WriteOnly));
    keptFile.close();
    QList<QUuid> ids;
    {
        DownloadManager first(tp.platform());
        first.enqueue(QStringLiteral("http://127.0.0.1:9/v/a http://127.0.0.1:9/v/b "
                                     "http://127.0.0.1:9/v/c http://127.0.0.1:9/v/d"),
                      optionsIn(tp.path("downloads")));
        QueueModel *model = first.queueModel();
        for (int row = 0; row < 4; ++row)
            ids.append(model->item(row).id);
        // The first row is already downloading when enqueue returns, with no turn of the event
        // loop between.
        QCOMPARE(model->item(0).state, DownloadState::downloading);
        // Finished rows as the runner would leave them; the manager is then dropped with the
        // first row downloading.
        first.updateItem(ids[2], [&](DownloadItem &item) {
            item.state = DownloadState::completed;
            item.outputPath = kept;
        });
        first.updateItem(ids[3], [&](DownloadItem &item) {
            item.state = DownloadState::completed;
            item.outputPath = tp.path("downloads") + QStringLiteral("/gone.mp4");
        });
        // The script writes the process id before it touches the record, so once the record exists
        // the id can be read.
        QTRY_VERIFY_WITH_TIMEOUT(QFile(record).exists(), 30000);
    }
    // The manager went as a killed program goes, its engine left running: ended here.
    QFile pids(pidFile);
    QVERIFY(pids.open(QIODevice::ReadOnly));
    const int pid = pids.readAll().trimmed().toInt();
    QVERIFY(pid > 0);
    ::kill(pid, SIGKILL);
    // Removed so that its return can only come from the second manager's run.
    QFile::remove(record);
    DownloadManager second(tp.platform());
    QueueModel *model = second.queueModel();
    QCOMPARE(model->rowCount(), 4);
    for (int row = 0; row < 4; ++row)
        QCOMPARE(model->item(row).id, ids.at(row));
    QCOMPARE(model->item(0).state, DownloadState::downloading);
    QCOMPARE(model->item(1).state, DownloadState::waiting);
    QCOMPARE(model->item(2).state, DownloadState::completed);
    QCOMPARE(model->item(2).outputPath, std::optional(kept));
    QCOMPARE(model->item(3).state, DownloadState::completed);
    QCOMPARE(model->item(3).outputPath, std::nullopt);
    QCOMPARE(model->item(3).errorMessage, std::optional(queuerestore::missingFileText()));
    // The first row runs again by itself, in the same working folder.
    QTRY_VERIFY_WITH_TIMEOUT(QFile(record).exists(), 30000);
    QFile runs(record);
    QVERIFY(runs.open(QIODevice::ReadOnly));
    const QString run = QString::fromUtf8(runs.readAll());
    QVERIFY2(run.contains(QStringLiteral("/v/a")), qPrintable(run));
    // The row's id is part of the working folder's name, so finding the same id in the arguments
    // shows that the run goes on in the folder of the first one.
    QVERIFY2(run.contains(QStringLiteral(".pelorin-") + ids[0].toString(QUuid::WithoutBraces)),
             qPrintable(run));
    second.stopForQuit();
    QTRY_VERIFY_WITH_TIMEOUT(!second.hasRunningEngines(), 30000);
    // Stopped by quitting, it waits for the next start in the file too.
    QCOMPARE(readBack(queuerestore::storePath(tp.platform().dataFolder)).at(0).item.state,
             DownloadState::waiting);
}

void QueueStoreTest::clearFinishedLeavesTheFile() {
    TestPlatform tp;
    const QString file = queuerestore::storePath(tp.platform().dataFolder);
    tp.platform().environment.insert(QStringLiteral("PATH"), tp.path("search"));
    {
        DownloadManager manager(tp.platform());
        QList<DownloadItem> items;
        for (int i = 0; i < 4; ++i) {
            DownloadItem item = itemFor(i);
            // Rows 0 and 2 are failed, 1 and 3 waiting. Clearing takes every other row, so the two
            // left must be 1 and 3 in that order, not just any two.
            item.state = i % 2 == 0 ? DownloadState::failed : DownloadState::waiting;
            items.append(item);
        }
        manager.queueModel()->append(items);
        manager.clearFinished();
        QCOMPARE(manager.queueModel()->rowCount(), 2);
    }
    const QList<StoredRow> rows = readBack(file);
    QCOMPARE(rows.size(), 2);
    // Compared by address, because itemFor gives a new id at each call.
    QCOMPARE(rows.at(0).item.url, itemFor(1).url);
    QCOMPARE(rows.at(1).item.url, itemFor(3).url);
}

void QueueStoreTest::damagedFileGoesAside_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("garbage") << "garbage";
    QTest::newRow("cut short") << "cut";
    QTest::newRow("newer schema") << "newer";
}

void QueueStoreTest::damagedFileGoesAside() {
    QFETCH(QString, damage);
    TestPlatform tp;
    tp.platform().environment.insert(QStringLiteral("PATH"), tp.path("search"));
    const QString file = queuerestore::storePath(tp.platform().dataFolder);
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    {
        StoreFixture f(file);
        QList<DownloadItem> items;
        // 2000 titles of 200 characters make at least 400,000 characters of data, so cutting the
        // file in half takes away real content and not just spare room at its end.
        for (int i = 0; i < 2000; ++i) {
            DownloadItem item = itemFor(i);
            item.title = QString(200, u'x');
            item.state = DownloadState::failed;
            items.append(item);
        }
        f.model.append(items);
    }
    QFile stored(file);
    if (damage == u"garbage") {
        QVERIFY(stored.open(QIODevice::WriteOnly | QIODevice::Truncate));
        stored.write(QByteArray(5000, 'g'));
    } else if (damage == u"cut") {
        QVERIFY(stored.resize(stored.size() / 2));
    } else {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
        // Only the version number is raised, to one above the schema this program knows; the data
        // itself stays intact. The query is a temporary and is gone before the connection closes.
        QSqlQuery(db).exec(
            QStringLiteral("PRAGMA user_version = %1").arg(QueueStore::schemaVersion + 1));
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("newer"));
    }
    // Flushes the garbage to the disk before the manager opens the file. In the other two cases
    // the file was never opened through this object.
    stored.close();

    DownloadManager manager(tp.platform(), nullptr, DownloadManager::EngineStart::deferred);
    QSignalSpy alerts(&manager, &DownloadManager::alertMessageChanged);
    manager.prepareEngine();
    QCOMPARE(manager.queueModel()->rowCount(), 0);
    QCOMPARE(alerts.count(), 1);
    const QStringList aside =
        QDir(QFileInfo(file).path())
            .entryList({QStringLiteral("queue.sqlite.damaged-*")}, QDir::Files, QDir::Name);
    QCOMPARE(aside.size(), 1);
    const QString asidePath = QFileInfo(file).path() + u'/' + aside.first();
    QCOMPARE(manager.alertMessage(), std::optional(queuerestore::damagedAlert(asidePath)));
    // The new file keeps what comes next.
    QVERIFY(manager.keepsQueue());
    manager.queueModel()->append(QList{itemFor(7)});
    // One row, the one just queued: none of the 2000 old rows came over into the new file.
    QCOMPARE(readBack(file).size(), 1);
}

void QueueStoreTest::unwritableFolderKeepsTheQueueInMemory() {
    TestPlatform tp;
    tp.platform().environment.insert(QStringLiteral("PATH"), tp.path("search"));
    // A regular file where the data folder should be: no folder can be made under it, even
    // for root.
    const QString blocker = tp.path("home") + QStringLiteral("/not-a-folder");
    QFile block(blocker);
    QVERIFY(block.open(QIODevice::WriteOnly));
    block.close();
    tp.platform().dataFolder = blocker;
    DownloadManager manager(tp.platform(), nullptr, DownloadManager::EngineStart::deferred);
    QSignalSpy alerts(&manager, &DownloadManager::alertMessageChanged);
    manager.prepareEngine();
    QCOMPARE(alerts.count(), 1);
    QCOMPARE(manager.alertMessage(),
             std::optional(queuerestore::inMemoryAlert(blocker + QStringLiteral("/Pelorin"))));
    QVERIFY(!manager.keepsQueue());
    // The queue itself goes on in memory.
    manager.queueModel()->append(QList{itemFor(1), itemFor(2)});
    // Both rows are waiting, so clearing removes neither and the count stays 2. It also shows that
    // a change made in memory raises no further alert.
    manager.clearFinished();
    QCOMPARE(manager.queueModel()->rowCount(), 2);
    QCOMPARE(alerts.count(), 1);
}

void QueueStoreTest::fullDiskWhileRunning_data() {
    QTest::addColumn<QString>("write");
    QTest::newRow("a paste") << "paste";
    QTest::newRow("a change of state") << "change";
    QTest::newRow("finished rows cleared") << "clear";
}

// The disk fills after the queue was kept for a while: the write that finds it full and all that
// follow happen on screen only, with one alert, and the file still opens with what it held.
void QueueStoreTest::fullDiskWhileRunning() {
    QFETCH(QString, write);
    TestPlatform tp;
    tp.platform().environment.insert(QStringLiteral("PATH"), tp.path("search"));
    const QString file = queuerestore::storePath(tp.platform().dataFolder);
    const QString folder = QFileInfo(file).path();
    DownloadManager manager(tp.platform(), nullptr, DownloadManager::EngineStart::deferred);
    manager.prepareEngine();
    QVERIFY(manager.keepsQueue());
    QueueModel &model = *manager.queueModel();
    // The third item keeps its default state, waiting, so clearing finished rows leaves exactly
    // that one.
    QList<DownloadItem> kept{itemFor(1), itemFor(2), itemFor(3)};
    kept[0].state = DownloadState::failed;
    kept[1].state = DownloadState::cancelled;
    model.append(kept);
    QSignalSpy alerts(&manager, &DownloadManager::alertMessageChanged);
    QList<DownloadItem> shown;
    {
        // Measured after the three rows were written, so the files stand at the size they have
        // now. The limit covers the whole process and ends with this block, before the file is
        // read back.
        FileSizeLimit full(largestFileIn(folder));
        QVERIFY(full.isSet());
        if (write == u"paste") {
            QList<QueueEntry> paste;
            for (int i = 10; i < 510; ++i)
                paste.append(waitingEntry(i, optionsIn(tp.path("downloads"))));
            model.append(paste);
        } else if (write == u"change") {
            model.update(kept.at(2).id, [](DownloadItem &item) {
                item.state = DownloadState::completed;
                item.outputPath = QStringLiteral("/tmp/x/Clip.mp4");
            });
        } else {
            manager.clearFinished();
        }
        QCOMPARE(alerts.count(), 1);
        QCOMPARE(manager.alertMessage(), std::optional(queuerestore::inMemoryAlert(folder)));
        QVERIFY(!manager.keepsQueue());
        // What follows goes on in memory without a second alert.
        model.append(QList{itemFor(900)});
        model.update(model.item(0).id, [](DownloadItem &item) { item.title = u"Otro"_qs; });
        QCOMPARE(alerts.count(), 1);
        shown = model.items();
    }
    // Nothing on screen was lost by the failed writes.
    const qsizetype rowsAfterWrite = write == u"paste" ? 503 : write == u"change" ? 3 : 1;
    // A paste gives 3 + 500 = 503 rows, a change leaves 3, and clearing drops the failed and the
    // cancelled one and leaves 1. The extra row is the one appended after the alert.
    QCOMPARE(shown.size(), rowsAfterWrite + 1);
    if (write == u"change")
        QCOMPARE(shown.at(2).outputPath, std::optional<QString>(u"/tmp/x/Clip.mp4"_qs));
    // The file opens as it was before the disk filled.
    const QList<StoredRow> stored = readBack(file);
    QCOMPARE(stored.size(), kept.size());
    for (qsizetype i = 0; i < kept.size(); ++i) {
        QCOMPARE(stored.at(i).item.id, kept.at(i).id);
        // The file keeps the states from before the limit: in the "change" case the third row is
        // completed on screen but still waiting here, and in the "clear" case both finished rows
        // are still stored.
        QCOMPARE(stored.at(i).item.state, kept.at(i).state);
    }
}

// A list's row replaced by its entries: they come back where the list stood, before what was
// queued after it, and an entry without a page of its own keeps its place in the list.
void QueueStoreTest::listReplacedInItsPlace() {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("queue.sqlite"));
    const DownloadOptions options = optionsIn(folder.path());
    QList<QUuid> expected;
    {
        StoreFixture f(file);
        f.model.append(
            QList{waitingEntry(1, options), waitingEntry(2, options), waitingEntry(3, options)});
        const QUuid list = f.model.item(1).id;
        QList<QueueEntry> entries{waitingEntry(21, options), waitingEntry(22, options)};
        // Only the second entry gets a number, so the test tells a stored position from an absent
        // one.
        entries[1].job->playlistItem = 2;
        QVERIFY(f.model.replace(list, entries));
        // The order on screen is 1, 21, 22, 3. The file must give the same, so the entries cannot
        // simply be written after the last row.
        for (int row = 0; row < f.model.rowCount(); ++row)
            expected.append(f.model.item(row).id);
    }
    const QList<StoredRow> rows = readBack(file);
    QList<QUuid> read;
    for (const StoredRow &row : rows)
        read.append(row.item.id);
    QCOMPARE(read, expected);
    QCOMPARE(rows.at(1).playlistItem, std::nullopt);
    QCOMPARE(rows.at(2).playlistItem, std::optional<int>(2));
    const QueueEntry restored = queuerestore::entry(rows.at(2), false);
    // Checked before the job is read, since a row restored without one would leave an empty
    // optional. The `false` passed above has no effect on a waiting row.
    QVERIFY(restored.job);
    QCOMPARE(restored.job->playlistItem, std::optional<int>(2));
}

// Runs with a QCoreApplication, so no display is needed, while the event loop that the timed waits
// rely on is still there.
QTEST_GUILESS_MAIN(QueueStoreTest)
#include "tst_queuestore.moc"
