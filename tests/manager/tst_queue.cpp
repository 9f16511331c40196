/*
 * Drives a download queue on two levels: the manager with a fake engine, and the row model on its
 * own with hand-made rows and jobs that nothing runs. The fake engine writes its arguments to a
 * file and then sleeps, so a manager case moves from one row to the next by cancelling, and reads
 * the file to see which runs really started. Checks made straight after a call look at what the
 * call did at once; the QTRY checks and qWait turn the event loop, which is what lets a stopped
 * engine be noticed and the next one start.
 */
#include "manager/downloadmanager.h"
#include "manager/queuemodel.h"
#include "managertestaccess.h"
#include "testplatform.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

// Both alerts are compared as whole texts in the refusals case, so a change of wording in the
// manager has to be made here too.
const QString noLinkAlert =
    QStringLiteral("Pegá al menos una URL válida que comience con http:// o https://.");
const QString noEngineAlert = QStringLiteral("No encontré yt-dlp. Instalalo con Homebrew o "
                                             "seleccioná una instalación disponible en tu PATH.");

// Only the folder is set and the rest keeps its defaults. Two calls with the same folder therefore
// give equal options, which the comparison of whole jobs relies on.
DownloadOptions someOptions(const QString &folder) {
    DownloadOptions options;
    options.outputFolder = QUrl::fromLocalFile(folder);
    return options;
}

// A platform whose only engine, when asked for, is a script that records each run and then
// waits to be stopped.
struct QueueFixture {
    // PATH is pointed at the fixture's own folder with or without an engine, so an engine
    // installed on the machine is not found through it.
    explicit QueueFixture(bool withEngine) {
        platform.platform().environment.insert(QStringLiteral("PATH"), platform.path("search"));
        if (withEngine) {
            record = platform.path("home") + "/runs.txt";
            // The version question is answered before the line that records, so asking for it does
            // not count as a run. "$*" joins the arguments into one line, which makes one line one
            // run. The exec turns the shell into the sleep, so stopping the process leaves no
            // child behind.
            platform.writeScript(
                "search", "yt-dlp",
                QStringLiteral("[ \"$1\" = --version ] && { echo 2024.01.01; exit 0; }\n"
                               "printf '%s\\n' \"$*\" >> '%1'\nexec sleep 30")
                    .arg(record));
        }
        // Built last, once PATH and the script are in place, because the cases expect hasYtDlp()
        // to be right as soon as the fixture exists.
        manager = std::make_unique<DownloadManager>(platform.platform());
    }

    // Stops every engine still running so none outlives the case.
    ~QueueFixture() {
        // One cancel is not enough: with rows still waiting, the end of one run starts the next,
        // so the loop cancels again until the manager is idle. The waits let the engine's end be
        // noticed. 200 rounds of 50 ms bound the loop to about 10 seconds, so a stuck engine
        // cannot hang the test.
        for (int i = 0; i < 200 && manager->isRunning(); ++i) {
            manager->cancelCurrent();
            QTest::qWait(50);
        }
    }

    QStringList runs() const {
        // The file does not exist until the first run writes to it. Failing to open it counts as
        // no runs, which lets the cases poll from the start.
        QFile file(record);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // The text ends in a newline, so a plain split of one recorded run would give two parts,
        // the last one empty, and the sizes compared in the cases would be one too high.
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // Members are destroyed in reverse order, so the manager, declared last, goes before the
    // platform it was built on.
    TestPlatform platform;
    QString record;
    std::unique_ptr<DownloadManager> manager;
};

} // namespace

// Qt Test runs the private slots in the order declared here and feeds a case from the slot with
// the same name plus "_data". The cases share no state: each builds its own fixture or model.
class QueueTest : public QObject {
    Q_OBJECT
private slots:
    void freshManagerWithoutEngine();
    void refusals_data();
    void refusals();
    void enqueueMakesOneItemAndJobPerLink();
    void enqueueWhileRunningWaitsItsTurn();
    void cancelKeepsWaitingItemsAndRunsThemAfterwards();
    void cancelThenClearBeforeEngineStops();
    void clearFinishedKeepsUnfinishedInOrder();
    void updateItemSignalsOneRow();
    void workspaceActions();
    void modelRemovesFinishedInBlocks_data();
    void modelRemovesFinishedInBlocks();
    void modelReportsStateChangesAndCounts();
    void modelRunsJobsInRowOrder();
    void modelReplacesARowInItsPlace();
};

// A missing engine raises no alert by itself; the message comes only when links are enqueued, as
// the refusals case checks.
void QueueTest::freshManagerWithoutEngine() {
    QueueFixture fixture(false);
    const DownloadManager &manager = *fixture.manager;
    QVERIFY(manager.items().isEmpty());
    QVERIFY(!manager.isRunning());
    QCOMPARE(manager.ytDlpPath(), std::nullopt);
    QVERIFY(!manager.usesBundledYtDlp());
    QCOMPARE(manager.alertMessage(), std::nullopt);
    QVERIFY(!manager.hasYtDlp());
}

// The rows also fix the order of the checks: "hola" without an engine must give the link message,
// so the text is looked at before the engine. Two good links without an engine get the other
// message.
void QueueTest::refusals_data() {
    QTest::addColumn<bool>("withEngine");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("alert");
    QTest::newRow("empty text") << true << "" << noLinkAlert;
    QTest::newRow("white space only") << true << " \n\t " << noLinkAlert;
    QTest::newRow("no link and no engine: the link message first")
        << false << "hola" << noLinkAlert;
    QTest::newRow("ftp only") << true << "ftp://example.com/a" << noLinkAlert;
    QTest::newRow("links but no engine")
        << false << "https://youtu.be/a https://youtu.be/b" << noEngineAlert;
}

void QueueTest::refusals() {
    QFETCH(bool, withEngine);
    QFETCH(QString, text);
    QFETCH(QString, alert);
    QueueFixture fixture(withEngine);
    DownloadManager &manager = *fixture.manager;
    // Makes sure that a row with an engine is refused for its text and not because the script was
    // not found.
    if (withEngine)
        QVERIFY(manager.hasYtDlp());
    // Watching from before the call also catches a row that is added and then taken out again,
    // which the empty list at the end would not show.
    QSignalSpy inserted(manager.queueModel(), &QAbstractItemModel::rowsInserted);
    manager.enqueue(text, someOptions(fixture.platform.path("downloads")));
    QCOMPARE(manager.alertMessage(), std::optional<QString>(alert));
    QVERIFY(manager.items().isEmpty());
    QCOMPARE(inserted.count(), 0);
    QVERIFY(!manager.isRunning());
    // This mark opens the log line of a started download, so its absence shows that the refusal
    // came before any start was logged.
    QVERIFY(!manager.logText().contains(u'▶'));
}

void QueueTest::enqueueMakesOneItemAndJobPerLink() {
    QueueFixture fixture(true);
    DownloadManager &manager = *fixture.manager;
    // Three links, two of them equal: the duplicate is kept as a download of its own with its own
    // id, and the ftp link is dropped without an alert because usable links remain.
    manager.enqueue("https://youtu.be/abc\nhttps://youtu.be/abc\nftp://x.org/y",
                    someOptions(fixture.platform.path("downloads")));

    QCOMPARE(manager.alertMessage(), std::nullopt);
    QCOMPARE(manager.items().size(), 2);
    const DownloadItem first = manager.items().at(0);
    const DownloadItem second = manager.items().at(1);
    QVERIFY(first.id != second.id);
    QCOMPARE(first.url, QStringLiteral("https://youtu.be/abc"));
    // The title is made from the link's host and path, since the engine has reported nothing yet.
    QCOMPARE(second.title, QStringLiteral("youtu.be / abc"));
    QCOMPARE(second.state, DownloadState::waiting);
    QCOMPARE(second.progress, 0.0);
    QCOMPARE(second.outputPath, std::nullopt);
    QCOMPARE(second.errorMessage, std::nullopt);
    QVERIFY(manager.isRunning());
    // The copies were taken right after enqueue with no event loop in between, so the first row
    // changes to downloading within the call itself.
    QCOMPARE(first.state, DownloadState::downloading);
    QVERIFY(manager.logText().contains(QStringLiteral("\n▶ youtu.be / abc · 12:34:56\n")));
    // The first row's job runs; the second's waits in its row.
    const DownloadOptions options = someOptions(fixture.platform.path("downloads"));
    // Whole jobs are compared, so a field added to the job takes part here. A running job has left
    // its row: the first link appears as the running job and not among the waiting ones.
    QCOMPARE(Access::runningJob(manager),
             std::optional(DownloadJob{first.id, first.url, options, false, {}}));
    QCOMPARE(Access::waitingJobs(manager),
             (QList<DownloadJob>{DownloadJob{second.id, second.url, options, false, {}}}));
    QCOMPARE(manager.waitingCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.runs().size(), 1, 20000);
    // The space before the link shows that it is a whole argument, and the last one.
    QVERIFY(fixture.runs().first().endsWith(QStringLiteral(" https://youtu.be/abc")));
    manager.cancelCurrent();
    manager.cancelCurrent();
}

void QueueTest::enqueueWhileRunningWaitsItsTurn() {
    QueueFixture fixture(true);
    DownloadManager &manager = *fixture.manager;
    manager.enqueue("https://example.com/one.mp4", someOptions(fixture.platform.path("downloads")));
    // Waits for the script's own record, so the next links arrive while an engine is really
    // running and not just starting.
    QTRY_COMPARE_WITH_TIMEOUT(fixture.runs().size(), 1, 20000);
    manager.enqueue("https://example.com/two.mp4 https://example.com/three.mp4",
                    someOptions(fixture.platform.path("downloads")));
    QCOMPARE(manager.items().size(), 3);
    QCOMPARE(manager.items().at(1).state, DownloadState::waiting);
    QCOMPARE(manager.items().at(2).state, DownloadState::waiting);
    // Nothing should happen here, so there is no condition to wait for. The pause gives a wrongly
    // started second engine time to leave its line before the count is checked.
    QTest::qWait(300);
    QCOMPARE(fixture.runs().size(), 1);
    // Each cancel from here on lets exactly one more run start, and the recorded link shows that
    // rows run in the order they were added.
    manager.cancelCurrent();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.runs().size(), 2, 20000);
    QVERIFY(fixture.runs().at(1).endsWith(QStringLiteral("two.mp4")));
    manager.cancelCurrent();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.runs().size(), 3, 20000);
    manager.cancelCurrent();
    QTRY_VERIFY_WITH_TIMEOUT(!manager.isRunning(), 20000);
}

void QueueTest::cancelKeepsWaitingItemsAndRunsThemAfterwards() {
    QueueFixture fixture(true);
    DownloadManager &manager = *fixture.manager;
    manager.cancelCurrent(); // nothing active: nothing happens
    QCOMPARE(manager.alertMessage(), std::nullopt);

    manager.enqueue("https://example.com/a.mp4 https://example.com/b.mp4",
                    someOptions(fixture.platform.path("downloads")));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.runs().size(), 1, 20000);
    // Plants a partial progress and an old error on the running item to tell apart what a cancel
    // resets and what it keeps: the error goes, the 0.4 stays.
    manager.updateItem(manager.items().at(0).id, [](DownloadItem &item) {
        item.progress = 0.4;
        item.errorMessage = QStringLiteral("viejo");
    });
    manager.cancelCurrent();
    // Read straight after the cancel, before the event loop has turned: the row is cancelled at
    // once, while the second row keeps waiting until the engine has ended.
    const DownloadItem cancelled = manager.items().at(0);
    QCOMPARE(cancelled.state, DownloadState::cancelled);
    QCOMPARE(cancelled.errorMessage, std::nullopt);
    QCOMPARE(cancelled.progress, 0.4);
    QCOMPARE(manager.items().at(1).state, DownloadState::waiting);

    QTRY_COMPARE_WITH_TIMEOUT(manager.items().at(1).state, DownloadState::downloading, 20000);
    QCOMPARE(manager.items().at(0).state, DownloadState::cancelled);
    manager.cancelCurrent();
    QTRY_VERIFY_WITH_TIMEOUT(!manager.isRunning(), 20000);
    QCOMPARE(manager.items().at(1).state, DownloadState::cancelled);
}

void QueueTest::cancelThenClearBeforeEngineStops() {
    QueueFixture fixture(true);
    DownloadManager &manager = *fixture.manager;
    manager.enqueue("https://example.com/a.mp4 https://example.com/b.mp4",
                    someOptions(fixture.platform.path("downloads")));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.runs().size(), 1, 20000);
    const QUuid second = manager.items().at(1).id;
    manager.cancelCurrent();
    // The cancelled row is removed while its engine may still be stopping. The end of that run
    // then belongs to an id no longer in the list; it must leave the remaining row alone and still
    // start it.
    manager.clearFinished();
    QCOMPARE(manager.items().size(), 1);
    QCOMPARE(manager.items().at(0).id, second);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.runs().size(), 2, 20000);
    QCOMPARE(manager.items().size(), 1);
    QCOMPARE(manager.items().at(0).state, DownloadState::downloading);
    manager.cancelCurrent();
    QTRY_VERIFY_WITH_TIMEOUT(!manager.isRunning(), 20000);
}

void QueueTest::clearFinishedKeepsUnfinishedInOrder() {
    QueueFixture fixture(true);
    DownloadManager &manager = *fixture.manager;
    manager.enqueue(
        "https://e.org/1 https://e.org/2 https://e.org/3 https://e.org/4 https://e.org/5",
        someOptions(fixture.platform.path("downloads")));
    const QList<DownloadState> states{DownloadState::waiting, DownloadState::completed,
                                      DownloadState::downloading, DownloadState::failed,
                                      DownloadState::cancelled};
    // Item 3 plays the running one; item 1 is the engine's and is set back to waiting.
    for (int i = 0; i < states.size(); ++i) {
        // States are forced through updateItem although only the first item has an engine. The
        // event loop does not turn before the checks, so the script's real progress cannot
        // overwrite them.
        const DownloadState state = states.at(i);
        manager.updateItem(manager.items().at(i).id,
                           [state](DownloadItem &item) { item.state = state; });
    }
    const QUuid waiting = manager.items().at(0).id;
    const QUuid downloading = manager.items().at(2).id;

    // Created after the forced states, so it counts only what clearing emits. Three rows go
    // (completed, failed, cancelled), yet one signal is expected for the whole call.
    QSignalSpy changed(&manager, &DownloadManager::itemsChanged);
    manager.clearFinished();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(manager.items().size(), 2);
    QCOMPARE(manager.items().at(0).id, waiting);
    QCOMPARE(manager.items().at(1).id, downloading);
    QCOMPARE(manager.queueModel()->rowCount(), 2);

    // With nothing to remove the count stays at 1, so listeners are not told of a change that did
    // not happen.
    manager.clearFinished(); // nothing finished left
    QCOMPARE(changed.count(), 1);
}

void QueueTest::updateItemSignalsOneRow() {
    QueueFixture fixture(true);
    DownloadManager &manager = *fixture.manager;
    manager.enqueue("https://e.org/1 https://e.org/2 https://e.org/3",
                    someOptions(fixture.platform.path("downloads")));
    QSignalSpy rows(manager.queueModel(), &QAbstractItemModel::dataChanged);
    manager.updateItem(manager.items().at(2).id, [](DownloadItem &item) { item.title = "nuevo"; });
    QCOMPARE(rows.count(), 1);
    // The first two arguments of dataChanged are the top left and bottom right cells; both on row
    // 2 means that no other row is repainted.
    QCOMPARE(rows.at(0).at(0).toModelIndex().row(), 2);
    QCOMPARE(rows.at(0).at(1).toModelIndex().row(), 2);
    QCOMPARE(manager.items().at(2).title, QStringLiteral("nuevo"));

    // An id that is not in the list is ignored: no row changes and no signal goes out.
    manager.updateItem(QUuid::createUuid(), [](DownloadItem &item) { item.title = "nadie"; });
    QCOMPARE(rows.count(), 1);
}

void QueueTest::workspaceActions() {
    QueueFixture fixture(false);
    DownloadManager &manager = *fixture.manager;
    DownloadItem item;
    // An item without an output path asks nothing of the desktop.
    manager.openOutput(item);
    QVERIFY(fixture.platform.workspace->shownFiles.isEmpty());
    // The path does not exist and holds a space and brackets. It must reach the desktop unchanged,
    // with no check for the file first.
    item.outputPath = QStringLiteral("/tmp/no existe/clip [x].mp4");
    manager.openOutput(item);
    QCOMPARE(fixture.platform.workspace->shownFiles, QStringList{*item.outputPath});

    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/tmp/carpeta que no existe"));
    manager.openFolder(folder);
    QCOMPARE(fixture.platform.workspace->openedFolders, QList<QUrl>{folder});
    QVERIFY(!manager.alertMessage());

    // A desktop where nothing opens says so, once per request.
    fixture.platform.workspace->opens = false;
    QSignalSpy alerts(&manager, &DownloadManager::alertMessageChanged);
    manager.openFolder(folder);
    QCOMPARE(alerts.size(), 1);
    QVERIFY(manager.alertMessage().value_or(QString()).startsWith(
        QStringLiteral("No se pudo abrir la carpeta")));
    // Cleared so that the alert checked next can only come from openOutput.
    manager.setAlertMessage(std::nullopt);
    manager.openOutput(item);
    QVERIFY(manager.alertMessage().value_or(QString()).startsWith(
        QStringLiteral("No se pudo mostrar el archivo")));
}

namespace {

using Blocks = QList<QPair<int, int>>;

// One character a state: w(aiting), d(ownloading), p(rocessing), c(ompleted), f(ailed),
// x (cancelled).
QList<DownloadItem> itemsOf(const QString &states) {
    QList<DownloadItem> items;
    for (QChar c : states) {
        DownloadItem item;
        item.id = QUuid::createUuid();
        item.title = QString(c) + QString::number(items.size());
        // The position of a letter becomes the enum value, so 'c' at index 3 gives completed. The
        // letters must follow the order of the enum's first values; a new value put among them
        // would shift the ones after it. The reading state has no letter, and a letter outside the
        // string gives -1, which is no valid state.
        const QString codes = QStringLiteral("wdpcfx");
        item.state = DownloadState(codes.indexOf(c));
        items.append(item);
    }
    return items;
}

} // namespace

void QueueTest::modelRemovesFinishedInBlocks_data() {
    QTest::addColumn<QString>("states");
    // Row numbers hold at the moment of each signal. Because blocks go from back to front, they
    // equal the original rows: "ccwdff" gives 4 to 5 and then 0 to 1. Front to back, the second
    // block would have moved up to 2 to 3.
    QTest::addColumn<Blocks>("removals"); // first, last; in signal order
    QTest::newRow("nothing finished") << "wdp" << Blocks{};
    QTest::newRow("all finished, one block") << "cfx" << Blocks{{0, 2}};
    QTest::newRow("alternating, back to front") << "wcwfwx" << Blocks{{5, 5}, {3, 3}, {1, 1}};
    QTest::newRow("runs at both ends") << "ccwdff" << Blocks{{4, 5}, {0, 1}};
}

void QueueTest::modelRemovesFinishedInBlocks() {
    QFETCH(QString, states);
    QFETCH(Blocks, removals);
    QueueModel model;
    // Checks the model's contract whenever it signals a change and reports a breach as a failure
    // of the running case.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QList<DownloadItem> items = itemsOf(states);
    model.append(items);

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // The return value tells whether anything was removed, so it must be false for the row with no
    // finished items.
    QCOMPARE(model.removeIf([](const DownloadItem &item) { return isFinished(item.state); }),
             !removals.isEmpty());
    // A reset would leave the same rows but make an attached view lose its selection and scroll
    // position, so removals have to be signalled as such.
    QCOMPARE(reset.count(), 0);
    QCOMPARE(removed.count(), removals.size());
    for (int i = 0; i < removals.size(); ++i) {
        // rowsRemoved carries the parent first, so the first and last row are arguments 1 and 2.
        QCOMPARE(removed.at(i).at(1).toInt(), removals.at(i).first);
        QCOMPARE(removed.at(i).at(2).toInt(), removals.at(i).second);
    }

    QList<DownloadItem> kept;
    for (const DownloadItem &item : items) {
        if (!isFinished(item.state))
            kept.append(item);
    }
    QCOMPARE(model.items(), kept);
    // Removal moves the rows behind it, so the lookup from id to row has to follow for the kept
    // items and give -1 for the removed ones.
    for (int row = 0; row < kept.size(); ++row)
        QCOMPARE(model.rowOf(kept.at(row).id), row);
    for (const DownloadItem &item : items) {
        if (isFinished(item.state))
            QCOMPARE(model.rowOf(item.id), -1);
    }
    QCOMPARE(model.count(DownloadState::completed), 0);
    QCOMPARE(model.count(DownloadState::waiting), int(states.count(u'w')));
}

void QueueTest::modelReportsStateChangesAndCounts() {
    QueueModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QList<DownloadItem> items = itemsOf(QStringLiteral("www"));
    model.append(items);
    QCOMPARE(model.count(DownloadState::waiting), 3);

    QSignalSpy states(&model, &QueueModel::stateChanged);
    QSignalSpy rows(&model, &QAbstractItemModel::dataChanged);
    // Progress changes often during a download. It must refresh the row without announcing a state
    // change, or whoever listens for states would react to every step.
    model.update(items.at(1).id, [](DownloadItem &item) { item.progress = 0.5; });
    QCOMPARE(states.count(), 0); // a change that keeps the state
    QCOMPARE(rows.count(), 1);

    model.update(items.at(1).id, [](DownloadItem &item) { item.state = DownloadState::failed; });
    QCOMPARE(states.count(), 1);
    // The signal carries the id, the old state and the new one. The old one cannot be read from
    // the model afterwards.
    QCOMPARE(states.at(0).at(0).value<QUuid>(), items.at(1).id);
    QCOMPARE(states.at(0).at(1).value<DownloadState>(), DownloadState::waiting);
    QCOMPARE(states.at(0).at(2).value<DownloadState>(), DownloadState::failed);
    QCOMPARE(model.count(DownloadState::waiting), 2);
    QCOMPARE(model.count(DownloadState::failed), 1);

    model.removeIf([](const DownloadItem &item) { return isFinished(item.state); });
    QCOMPARE(model.count(DownloadState::failed), 0);
    QCOMPARE(states.count(), 1); // removal is not a state change
}

// The record's own order: jobs leave from the first row that has one, a retry goes back into
// its row and runs before the rows after it, removals keep the next row, quitting drops them all.
void QueueTest::modelRunsJobsInRowOrder() {
    QueueModel model;
    const QList<DownloadItem> items = itemsOf(QStringLiteral("cwwww"));
    QList<QueueEntry> entries;
    // Row 0 is completed and has no job; rows 1 to 4 have one each. The title takes the link's
    // place in the job, which is enough to tell jobs apart as nothing runs them.
    for (const DownloadItem &item : items)
        entries.append({item, item.state == DownloadState::waiting
                                  ? std::optional(DownloadJob{item.id, item.title, {}, false, {}})
                                  : std::nullopt});
    model.append(entries);
    // Reads the test's own copy of the entries, so a job can still be compared after the model has
    // given it away.
    const auto jobOf = [&entries](int row) { return *entries.at(row).job; };
    QCOMPARE(model.waitingCount(), 4);

    QCOMPARE(model.takeNextJob(), std::optional(jobOf(1)));
    model.update(items.at(1).id, [](DownloadItem &item) { item.state = DownloadState::failed; });
    QCOMPARE(model.takeNextJob(), std::optional(jobOf(2)));
    // The retry differs from the job that was taken. Seeing it come back with the flag set shows
    // that requeue stores the job it is given, and that the search for the next job steps back to
    // row 2 instead of going on at row 3.
    DownloadJob retry = jobOf(2);
    retry.forceIPv4 = true;
    QVERIFY(model.requeue(retry));
    QCOMPARE(model.waitingJobs(), (QList<DownloadJob>{retry, jobOf(3), jobOf(4)}));
    QCOMPARE(model.takeNextJob(), std::optional(retry));
    model.update(items.at(2).id, [](DownloadItem &item) { item.state = DownloadState::completed; });

    // Rows 0 to 2 go, from before the next row to run.
    QVERIFY(model.removeIf([](const DownloadItem &item) { return isFinished(item.state); }));
    // Rows 3 and 4 are now 0 and 1. A remembered position that did not move with them would skip
    // the job expected next.
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.takeNextJob(), std::optional(jobOf(3)));
    QCOMPARE(model.waitingCount(), 1);

    // Drops the jobs but not the rows, so the item keeps its waiting state although nothing will
    // run it.
    model.dropWaitingJobs();
    QCOMPARE(model.waitingCount(), 0);
    QVERIFY(!model.takeNextJob());
    QCOMPARE(model.item(1), items.at(4)); // still waiting, as the list shows it
    QVERIFY(!model.requeue(jobOf(1)));    // its row is gone
}

// A list's row gives its place to its entries: they run before the rows after it, every row
// keeps its id's lookup, and the counts follow.
void QueueTest::modelReplacesARowInItsPlace() {
    QueueModel model;
    const auto withJobs = [](const QList<DownloadItem> &items) {
        QList<QueueEntry> entries;
        for (const DownloadItem &item : items)
            entries.append(
                {item, item.state == DownloadState::waiting
                           ? std::optional(DownloadJob{item.id, item.title, {}, false, {}})
                           : std::nullopt});
        return entries;
    };
    // Row 1 plays the list being read; rows 2 and 3 have jobs and row 0 is finished.
    const QList<QueueEntry> rows = withJobs(itemsOf(QStringLiteral("cdww")));
    model.append(rows);
    QCOMPARE(model.takeNextJob(), rows.at(2).job); // the job of the row after the list's
    // Taking and giving back the job leaves row 2 as the next to run, behind the row about to be
    // replaced. The entries put in at row 1 must still run before it.
    QVERIFY(model.requeue(*rows.at(2).job));
    model.update(rows.at(1).item.id,
                 [](DownloadItem &item) { item.state = DownloadState::reading; });

    const QList<QueueEntry> listed = withJobs(itemsOf(QStringLiteral("www")));
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // Three entries take the place of one row: 4 - 1 + 3 makes 6 rows, and the old row 3 moves to
    // 5. The three new jobs and the two already there give 5 waiting.
    QVERIFY(model.replace(rows.at(1).item.id, listed));
    // The entries arrive as one block, so a list of hundreds costs a view one insertion.
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(model.rowCount(), 6);
    QCOMPARE(model.rowOf(rows.at(1).item.id), -1);
    QCOMPARE(model.rowOf(listed.at(0).item.id), 1);
    QCOMPARE(model.rowOf(rows.at(3).item.id), 5);
    QCOMPARE(model.count(DownloadState::reading), 0);
    QCOMPARE(model.count(DownloadState::waiting), 5);
    QCOMPARE(model.waitingCount(), 5);
    QCOMPARE(model.takeNextJob(), listed.at(0).job);

    // Rows without jobs in front of the next row to run leave it the next.
    QVERIFY(model.replace(listed.at(0).item.id, withJobs(itemsOf(QStringLiteral("c")))));
    QCOMPARE(model.takeNextJob(), listed.at(1).job);
    // An unknown id is refused.
    QVERIFY(!model.replace(QUuid::createUuid(), listed));
}

// Runs on a core application without a window system, which still provides the event loop that
// processes and timed waits need.
QTEST_GUILESS_MAIN(QueueTest)
#include "tst_queue.moc"
