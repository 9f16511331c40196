// What a person can do to the queue's rows, in the window over the fake engine: the context menu
// by mouse and keyboard in every state, what each entry does, the keys on the current row, a
// selection of several rows, and the log opened at a failed row's error.

#include "manager/queuemodel.h"
#include "models/rowaction.h"
#include "ui/log/logpanel.h"
#include "ui/queue/queuelist.h"
#include "ui/queue/rowactions.h"
#include "windowfixture.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>

namespace {

// Milliseconds allowed for whatever depends on the engine. It is an upper limit: the waits return
// as soon as their condition holds.
constexpr int wait = 20000;

// Numbered so that each row has a link of its own. logOpensAtTheError depends on this form, as the
// header it expects is made from the host and the last part of the path.
QString link(int n) {
    return QStringLiteral("http://127.0.0.1:9/v/video%1").arg(n);
}

// How a row's state is reached: the scenario, how many links, which row ends in it.
struct Setup {
    QString scenario;
    // The defaults suit a state that a single link reaches. Waiting and cancelled rows need a
    // second link behind a busy first one, so they give 2 and 1.
    int links = 1;
    int row = 0;
};

// Scenarios for states that must last end in "wait", which keeps the run going while the test
// looks at the row; those for completed and failed end in an exit code.
Setup setupFor(DownloadState state, const QString &file) {
    switch (state) {
    case DownloadState::waiting:
        // The first run never ends by itself and keeps the engine busy, so the second link, row 1,
        // stays waiting.
        return {QStringLiteral("[download #1]\nwait\n"), 2, 1};
    case DownloadState::downloading:
        return {
            QStringLiteral("[download]\nout __PELORIN_PROGRESS__ 40.0%|1.00MiB/s|00:10\nwait\n")};
    case DownloadState::processing:
        // The progress line comes first, then the marker that moves the row from downloading to
        // processing.
        return {QStringLiteral("[download]\nout __PELORIN_PROGRESS__ 40.0%|1.00MiB/s|00:10\n"
                               "out __PELORIN_POST__started\nwait\n")};
    case DownloadState::completed:
        // arg() replaces both "%1" with the same path, so the file reported to the application is
        // the one that was written. finishedRowShowsItsFile reads its size from disk.
        return {QStringLiteral("[download]\nwrite %1 contenido\nout __PELORIN_FILE__%1\nexit 0\n")
                    .arg(file)};
    case DownloadState::failed:
        return {QStringLiteral("[download]\nout ERROR: Vídeo no disponible\nexit 1\n")};
    case DownloadState::cancelled:
        // A waiting row cancelled: it never runs.
        return {QStringLiteral("[download #1]\nwait\n"), 2, 1};
    case DownloadState::reading:
        // The engine reads the link as a list, and the listing waits.
        return {QStringLiteral("[download ~--flat-playlist]\nwait\n"
                               "[download]\nout __PELORIN_LIST__\nwait\n")};
    }
    return {};
}

// One row number serves both the queue model and the list's own model, so these helpers count on
// the two having the same order.
struct RowFixture : WindowFixture {
    QueueList *list() { return find<QueueList>(QStringLiteral("queueList")); }
    RowActions *actions() { return list()->findChild<RowActions *>(); }
    const QueueModel *model() { return manager().queueModel(); }
    // Returned by value, so a test can keep the item as it was before an action and compare with
    // it after the row has changed or gone.
    DownloadItem item(int row) { return model()->item(row); }
    QString file() { return tp.path("downloads") + QStringLiteral("/clip.mp4"); }

    // All links go in as one text, one per line, and are numbered from 1: row 0 holds link(1), row
    // 1 holds link(2).
    void enqueue(int count) {
        QStringList links;
        for (int i = 1; i <= count; ++i)
            links.append(link(i));
        DownloadOptions options;
        options.outputFolder = QUrl::fromLocalFile(tp.path("downloads"));
        manager().enqueue(links.join(u'\n'), options);
    }

    // Opens the window with one row in `state`; returns that row, or -1 when it did not get there.
    int rowIn(DownloadState state) {
        // The scenario is in place before the links are queued, since queueing them is what leads
        // to the first run.
        const Setup setup = setupFor(state, file());
        engine.setScenario(setup.scenario);
        open();
        enqueue(setup.links);
        if (state == DownloadState::cancelled)
            manager().cancel(item(setup.row).id);
        // Waits for the row to reach the state instead of checking once, because most states come
        // about through the engine's output.
        if (!QTest::qWaitFor([&] { return item(setup.row).state == state; }, wait))
            return -1;
        // Lets pending events reach the list, so that positions and menus asked for next reflect
        // the state just reached.
        QCoreApplication::processEvents();
        return setup.row;
    }

    // Key events go to the widget with focus and act on the current row, so both are set. Setting
    // the current index also selects that row.
    void makeCurrent(int row) {
        list()->setFocus(Qt::TabFocusReason);
        list()->setCurrentIndex(list()->model()->index(row, 0));
    }

    // visualRect is in viewport coordinates, so mouse events at this point are sent to the
    // viewport and not to the list.
    QPoint centreOf(int row) { return list()->visualRect(list()->model()->index(row, 0)).center(); }

    // The row menu opened as `how` says on `row`; null when none opened.
    QMenu *menuOn(int row, const QString &how) {
        makeCurrent(row);
        if (how == u"mouse") {
            // A mouse event carries the place, so it goes to the viewport with the local and the
            // global position of the row's centre.
            const QPoint at = centreOf(row);
            QContextMenuEvent event(QContextMenuEvent::Mouse, at,
                                    list()->viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(list()->viewport(), &event);
        } else if (how == u"menu key") {
            // What the platform turns the Menu key into.
            QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(), QPoint());
            // Here the points are empty: the list has to take the row from the current index that
            // makeCurrent has just set.
            QCoreApplication::sendEvent(list(), &event);
        } else {
            // Sent as a plain key press, not as a finished context menu event, so this way also
            // covers the handling of the key combination.
            QTest::keyClick(list(), Qt::Key_F10, Qt::ShiftModifier);
        }
        QMenu *menu = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                // The assignment inside the condition is intended: each try looks the menu up
                // again, and the last result is what gets returned.
                return (menu = list()->findChild<QMenu *>(QStringLiteral("rowMenu"))) &&
                       menu->isVisible();
            },
            5000);
        return menu;
    }

    // Texts in the order of the menu. A separator would add an empty text, so an exact comparison
    // also rules separators out.
    static QStringList entries(QMenu *menu) {
        QStringList texts;
        for (QAction *action : menu->actions())
            texts.append(action->text());
        return texts;
    }

    // Finds an entry by the action number in its data, not by its text, so the tests do not depend
    // on wording. Null when the menu does not offer the action.
    static QAction *entry(QMenu *menu, RowAction action) {
        for (QAction *candidate : menu->actions()) {
            if (candidate->data().toInt() == int(action))
                return candidate;
        }
        return nullptr;
    }

    // Chooses an entry as a person would: the menu closes, then the action runs.
    static void choose(QMenu *menu, QAction *action) {
        menu->close();
        action->trigger();
        QCoreApplication::processEvents();
    }

    // A snapshot of the download runs so far. The tests count them to tell whether a row was run,
    // and how often.
    QList<FakeRun> downloads() const { return engine.runs(QStringLiteral("download")); }

    LogPanel *logPanel() { return find<LogPanel>(QStringLiteral("logPanel")); }
};

// The expected texts come from rowAction::label, so the menu test checks which actions are offered
// and in what order, whatever their wording.
QStringList labels(const QList<RowAction> &actions) {
    QStringList texts;
    for (RowAction action : actions)
        texts.append(rowAction::label(action));
    return texts;
}

} // namespace

// Makes the enum usable as a column type in Qt Test. It has to stand at global scope and before
// the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(RowAction)

class RowActionsTest : public QObject {
    Q_OBJECT
private slots:
    void menuOffersWhatApplies_data();
    void menuOffersWhatApplies();
    void entryDoesWhatItSays_data();
    void entryDoesWhatItSays();
    void keysOnTheCurrentRow();
    void doubleClickOpens();
    void severalRowsRemovedAndRetried();
    void logOpensAtTheError();
    void finishedRowShowsItsFile();
};

// Seven states by three ways of opening the menu give 21 rows; the same entries are expected
// whichever way is used.
void RowActionsTest::menuOffersWhatApplies_data() {
    QTest::addColumn<DownloadState>("state");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QList<RowAction>>("expected");
    using S = DownloadState;
    using A = RowAction;
    // The order within each list counts, as the menu is compared as a whole. Remove is missing for
    // the three states in which the engine is working on the row, and cancel for the three in
    // which it has ended.
    const QList<std::pair<S, QList<A>>> rows{
        {S::waiting, {A::cancel, A::remove, A::copyLink}},
        {S::downloading, {A::cancel, A::copyLink}},
        {S::processing, {A::cancel, A::copyLink}},
        {S::completed, {A::open, A::reveal, A::remove, A::copyLink}},
        {S::failed, {A::showLog, A::retry, A::remove, A::copyLink}},
        {S::cancelled, {A::retry, A::remove, A::copyLink}},
        {S::reading, {A::cancel, A::copyLink}},
    };
    for (const QString &how :
         {QStringLiteral("mouse"), QStringLiteral("menu key"), QStringLiteral("shift+f10")}) {
        for (const auto &[state, actions] : rows)
            QTest::addRow("%s by %s", qPrintable(downloadState::label(state)), qPrintable(how))
                << state << how << actions;
    }
}

void RowActionsTest::menuOffersWhatApplies() {
    QFETCH(DownloadState, state);
    QFETCH(QString, how);
    QFETCH(QList<RowAction>, expected);
    // Every data row gets its own fixture, so queue, engine and window start afresh and no state
    // carries over from one case to the next.
    RowFixture f;
    const int row = f.rowIn(state);
    QVERIFY(row >= 0);
    QMenu *menu = f.menuOn(row, how);
    QVERIFY(menu);
    QCOMPARE(RowFixture::entries(menu), labels(expected));
    f.shoot(QStringLiteral("rowmenu-") + QString::number(int(state)), menu);
    menu->close();
}

// The cases are derived from rowAction::applicable rather than listed by hand: an action that
// becomes applicable in one of these states gets a row here, and then needs its own case in the
// switch below.
void RowActionsTest::entryDoesWhatItSays_data() {
    QTest::addColumn<DownloadState>("state");
    QTest::addColumn<RowAction>("action");
    using S = DownloadState;
    using A = RowAction;
    for (S state :
         {S::waiting, S::downloading, S::processing, S::completed, S::failed, S::cancelled}) {
        DownloadItem probe;
        probe.url = link(1);
        probe.state = state;
        probe.outputPath = QStringLiteral("/d/clip.mp4");
        // The running flag is passed separately from the state, so the probe has to set both in
        // agreement.
        const bool running = state == S::downloading || state == S::processing;
        for (A action : rowAction::applicable(probe, running)) {
            // The probe has a path in every state, while rowIn leads to a file just for the
            // completed one. Reveal is therefore tried in that state alone.
            if (action == A::reveal && state != S::completed)
                continue;
            QTest::addRow("%s: %s", qPrintable(downloadState::label(state)),
                          qPrintable(rowAction::label(action)))
                << state << action;
        }
    }
}

void RowActionsTest::entryDoesWhatItSays() {
    QFETCH(DownloadState, state);
    QFETCH(RowAction, action);
    RowFixture f;
    const int row = f.rowIn(state);
    QVERIFY(row >= 0);
    // Taken before the action, since afterwards the row may have changed or be gone. The checks
    // below find it again by its id and compare with this copy.
    const DownloadItem before = f.item(row);
    const int runsBefore = f.downloads().size();
    QMenu *menu = f.menuOn(row, QStringLiteral("mouse"));
    QVERIFY(menu);
    QAction *chosen = RowFixture::entry(menu, action);
    QVERIFY(chosen);
    RowFixture::choose(menu, chosen);

    switch (action) {
    case RowAction::open:
        // The path can be dereferenced because this case runs on a completed row, whose scenario
        // reports a file.
        QCOMPARE(f.tp.workspace->openedFiles, QStringList{*before.outputPath});
        QVERIFY(f.tp.workspace->shownFiles.isEmpty());
        break;
    case RowAction::reveal:
        QCOMPARE(f.tp.workspace->shownFiles, QStringList{*before.outputPath});
        break;
    case RowAction::showLog:
        QTRY_VERIFY(f.logPanel()->isOpen());
        break;
    case RowAction::retry: {
        // A cancelled row waited behind a run that goes on until it is ended.
        if (state == DownloadState::cancelled)
            f.manager().cancelCurrent();
        // First a further run has to appear, then the engine has to come to rest. Checking for
        // rest alone could succeed before the retry has started.
        QTRY_VERIFY_WITH_TIMEOUT(f.downloads().size() > runsBefore, wait);
        QTRY_VERIFY_WITH_TIMEOUT(!f.manager().isRunning(), wait);
        // Queued again with its options: the run gets what the row's first run got.
        const QStringList again = f.downloads().constLast().arguments;
        QVERIFY(again.contains(before.url));
        // For a failed row the first run was its own, so the arguments must match one by one. A
        // cancelled row never ran: the first run belonged to the other link, and there is nothing
        // to compare with.
        if (state == DownloadState::failed)
            QCOMPARE(again, f.downloads().constFirst().arguments);
        break;
    }
    case RowAction::cancel: {
        // Looked up by id, and waited for: a running download has to be ended before its row can
        // show as cancelled.
        QTRY_COMPARE_WITH_TIMEOUT(f.model()->item(f.model()->rowOf(before.id)).state,
                                  DownloadState::cancelled, wait);
        // A waiting row cancelled never runs: once the running one ends, nothing else starts.
        if (state == DownloadState::waiting) {
            f.manager().cancelCurrent();
            QTRY_VERIFY_WITH_TIMEOUT(!f.manager().isRunning(), wait);
            QCOMPARE(f.downloads().size(), 1);
            QCOMPARE(f.item(row).state, DownloadState::cancelled);
        }
        break;
    }
    case RowAction::remove:
        // rowOf gives -1 for an id that is no longer in the queue.
        QCOMPARE(f.model()->rowOf(before.id), -1);
        // A waiting row that was removed must not run either. Once the first run is ended, the
        // count has to stay at one.
        if (state == DownloadState::waiting) {
            f.manager().cancelCurrent();
            QTRY_VERIFY_WITH_TIMEOUT(!f.manager().isRunning(), wait);
            QCOMPARE(f.downloads().size(), 1);
        }
        break;
    case RowAction::copyLink:
        QCOMPARE(QGuiApplication::clipboard()->text(), before.url);
        break;
    }
}

void RowActionsTest::keysOnTheCurrentRow() {
    RowFixture f;
    // Three runs with three endings put a completed, a failed and a running row in one window, so
    // each key can be tried on rows where it applies and rows where it does not.
    f.engine.setScenario(
        QStringLiteral("[download #1]\nwrite %1 x\nout __PELORIN_FILE__%1\nexit 0\n"
                       "[download #2]\nout ERROR: no\nexit 1\n[download #3]\nwait\n")
            .arg(f.file()));
    f.open();
    f.enqueue(3);
    // The runs follow one another, so once the third row is downloading the first two have ended
    // and their results can be read.
    QTRY_COMPARE_WITH_TIMEOUT(f.item(2).state, DownloadState::downloading, wait);
    QTRY_COMPARE_WITH_TIMEOUT(f.item(1).state, DownloadState::failed, wait);
    const QString path = *f.item(0).outputPath;

    // Enter opens a completed row's file, and does nothing on a failed one.
    f.makeCurrent(0);
    // Return and the Enter of the keypad are different key codes. Both must open the file, hence
    // the path twice.
    QTest::keyClick(f.list(), Qt::Key_Return);
    QTest::keyClick(f.list(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(f.tp.workspace->openedFiles, (QStringList{path, path}));
    f.makeCurrent(1);
    QTest::keyClick(f.list(), Qt::Key_Return);
    // Still the two from before: Return on the failed row added nothing.
    QCOMPARE(f.tp.workspace->openedFiles.size(), 2);

    // Delete leaves the running row, takes the failed one.
    f.makeCurrent(2);
    QTest::keyClick(f.list(), Qt::Key_Delete);
    QCOMPARE(f.model()->rowCount(), 3);
    // Kept before the deletion, because afterwards row 1 is the item that used to be row 2.
    const QUuid failed = f.item(1).id;
    f.makeCurrent(1);
    QTest::keyClick(f.list(), Qt::Key_Delete);
    QCOMPARE(f.model()->rowCount(), 2);
    QCOMPARE(f.model()->rowOf(failed), -1);

    // Ctrl+C copies the current row's link.
    f.makeCurrent(0);
    QTest::keyClick(f.list(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), link(1));
}

void RowActionsTest::doubleClickOpens() {
    RowFixture f;
    const int row = f.rowIn(DownloadState::completed);
    QVERIFY(row >= 0);
    // As a real double click arrives: a click, then the double click.
    QTest::mouseClick(f.list()->viewport(), Qt::LeftButton, {}, f.centreOf(row));
    // The first click of the pair must not open anything, or a double click would open the file
    // twice.
    QVERIFY(f.tp.workspace->openedFiles.isEmpty());
    QTest::mouseDClick(f.list()->viewport(), Qt::LeftButton, {}, f.centreOf(row));
    QCOMPARE(f.tp.workspace->openedFiles, QStringList{*f.item(row).outputPath});
}

void RowActionsTest::severalRowsRemovedAndRetried() {
    RowFixture f;
    f.engine.setScenario(QStringLiteral("[download]\nout ERROR: no\nexit 1\n"));
    f.open();
    f.enqueue(4);
    // The state of the last row is asked along with the engine being at rest, so the wait ends
    // after the fourth run has failed and not sooner.
    QTRY_VERIFY_WITH_TIMEOUT(!f.manager().isRunning() && f.item(3).state == DownloadState::failed,
                             wait);
    QCOMPARE(f.downloads().size(), 4);
    // Row numbers shift when rows are removed, so the items are followed by their ids.
    const QUuid first = f.item(0).id, second = f.item(1).id, third = f.item(2).id,
                fourth = f.item(3).id;

    // Ctrl picks the first and the third; Delete takes both.
    QWidget *viewport = f.list()->viewport();
    // The plain click starts a new selection with row 0, and the Ctrl click adds row 2 without
    // taking row 1 along.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, f.centreOf(0));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, f.centreOf(2));
    QTest::keyClick(f.list(), Qt::Key_Delete);
    QCOMPARE(f.model()->rowCount(), 2);
    QCOMPARE(f.model()->rowOf(first), -1);
    QCOMPARE(f.model()->rowOf(third), -1);

    // Shift picks both left; "Reintentar" from the menu runs both again.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, f.centreOf(0));
    // After the removal the second and the fourth item are rows 0 and 1, and Shift extends the
    // selection from one to the other.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, f.centreOf(1));
    const QPoint at = f.centreOf(1);
    // The menu is asked for on a row inside the selection, and the entry chosen from it has to act
    // on both rows, not just the one under the pointer.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QCoreApplication::sendEvent(viewport, &event);
    QMenu *menu = nullptr;
    QTRY_VERIFY((menu = f.list()->findChild<QMenu *>(QStringLiteral("rowMenu"))) != nullptr);
    RowFixture::choose(menu, RowFixture::entry(menu, RowAction::retry));
    // Four runs from before and one for each of the two retried rows make six.
    QTRY_COMPARE_WITH_TIMEOUT(f.downloads().size(), 6, wait);
    QTRY_VERIFY_WITH_TIMEOUT(!f.manager().isRunning(), wait);
    // A retried row keeps its id and its place; it is not added again at the end.
    QCOMPARE(f.model()->rowOf(second), 0);
    QCOMPARE(f.model()->rowOf(fourth), 1);
    QCOMPARE(f.item(0).state, DownloadState::failed);
}

void RowActionsTest::logOpensAtTheError() {
    RowFixture f;
    // Enough lines after the error that the box cannot show it from its top or its bottom.
    QString scenario = QStringLiteral("[download]\nout __PELORIN_TITLE__\"Un clip\"\n");
    // Forty lines before the error and forty after it put the error in the middle of the log.
    for (int i = 0; i < 40; ++i)
        scenario += QStringLiteral("out [debug] antes %1\n").arg(i);
    // The second line joins two post markers and a title marker without a break between them, so
    // the log is also tested on several markers in one line.
    scenario += QStringLiteral("out __PELORIN_PROGRESS__ 40.0%|1.00MiB/s|00:10\n"
                               "out __PELORIN_POST__started__PELORIN_POST__finished"
                               "__PELORIN_TITLE__\"Un clip\"\n"
                               "out ERROR: Vídeo no disponible\n");
    for (int i = 0; i < 40; ++i)
        scenario += QStringLiteral("out [debug] después %1\n").arg(i);
    scenario += QStringLiteral("exit 1\n");
    f.engine.setScenario(scenario);
    f.open();
    f.enqueue(1);
    QTRY_COMPARE_WITH_TIMEOUT(f.item(0).state, DownloadState::failed, wait);

    const QString log = f.manager().logText();
    // The markers are meant for the application and must not show in the log, neither those on a
    // line of their own nor the joined ones. The title appears in readable form instead.
    QVERIFY2(!log.contains(QStringLiteral("__PELORIN_")), qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("Título: Un clip\n")));
    // The block's header names the link as the row does, and the time the run started.
    const QRegularExpression header(
        QStringLiteral("▶ 127\\.0\\.0\\.1 / video1 · \\d\\d:\\d\\d:\\d\\d\n"));
    QVERIFY2(header.match(log).hasMatch(), qPrintable(log.left(200)));

    QMenu *menu = f.menuOn(0, QStringLiteral("menu key"));
    QVERIFY(menu);
    // Opening the log from the row has to do two things: show the panel and put the text cursor on
    // the error line, which is how the checks below find it.
    RowFixture::choose(menu, RowFixture::entry(menu, RowAction::showLog));
    LogPanel *panel = f.logPanel();
    QTRY_VERIFY(panel->isOpen());
    QPlainTextEdit *text = panel->textView();
    QCOMPARE(text->textCursor().block().text(), QStringLiteral("ERROR: Vídeo no disponible"));
    // The error line is in view, and the box was scrolled to get there.
    const QRect line = text->cursorRect();
    // cursorRect is in viewport coordinates, so it can be held against the viewport's own
    // rectangle without conversion.
    QVERIFY(text->viewport()->rect().contains(line.center()));
    // A position strictly between the two ends shows that the box was moved to the error and did
    // not just happen to rest at the top or the bottom.
    QVERIFY(text->verticalScrollBar()->value() > 0);
    QVERIFY(text->verticalScrollBar()->value() < text->verticalScrollBar()->maximum());
    f.shoot(QStringLiteral("rowactions-log-at-error"));

    // "Copiar registro" copies all of it.
    auto *copy = f.find<QPushButton>(QStringLiteral("copyLogButton"));
    QVERIFY(copy);
    copy->click();
    // Compared with the log as it is now, not with the copy taken earlier in the test.
    QCOMPARE(QGuiApplication::clipboard()->text(), f.manager().logText());
}

void RowActionsTest::finishedRowShowsItsFile() {
    RowFixture f;
    const int row = f.rowIn(DownloadState::completed);
    QVERIFY(row >= 0);
    const DownloadItem done = f.item(row);
    // The size is optional, so it is checked before it is dereferenced in the next line.
    QVERIFY(done.fileSize.has_value());
    // The expected size is read from the file itself, so the scenario's content can change without
    // touching this line.
    QCOMPARE(*done.fileSize, QFileInfo(*done.outputPath).size());
    // Read through the list's model under the role that assistive tools ask for, so the text is
    // tested where it is delivered and not just in the function that builds it.
    const QString read = f.list()->model()->index(row, 0).data(Qt::AccessibleTextRole).toString();
    QVERIFY2(read.contains(QStringLiteral("clip.mp4 · ")), qPrintable(read));
    // The space before the B matters: it accepts "12 B" but not "1,0 KiB". The scenario must
    // therefore keep writing a file below 1024 bytes.
    QVERIFY2(read.endsWith(QStringLiteral(" B")), qPrintable(read));
}

PELORIN_WINDOW_TEST_MAIN(RowActionsTest)
#include "tst_rowactions.moc"
