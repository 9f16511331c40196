// The main window: regions and their order, the centred column, sizes, focus, the queue card's
// presence and the alert.

#include "ui/card.h"
#include "ui/downloadform.h"
#include "windowfixture.h"

#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>

// Each test function builds its own WindowFixture, opens the window from it and looks widgets up
// by object name, so no state passes from one to the next. Messages and links go in through the
// manager, key presses and clicks through the widgets; results are read back from geometry,
// visibility, focus and the manager. Effects that may need the event loop are awaited with the
// QTRY macros, which keep processing events until the condition holds or time runs out. Cases that
// enqueue a link set the engine's scenario first and wait for the run to end before the fixture
// goes.
class TestWindow : public QObject {
    Q_OBJECT
private slots:
    void startsWithHeaderFormAndLog();
    void sizes();
    void columnWidth_data();
    void columnWidth();
    void queueCardFollowsItems();
    void keyboardReachesQueueBeforeLog();
    void alertShowsAndClears_data();
    void alertShowsAndClears();
    void emptyMessageStillShows();
    void laterMessageShowsAgain();
    void messageChangedWhileShown();
};

void TestWindow::startsWithHeaderFormAndLog() {
    WindowFixture f;
    ContentView *view = f.open();
    QCOMPARE(view->windowTitle(), QStringLiteral("Pelorin"));
    QWidget *header = f.find("header");
    QWidget *form = f.find("downloadCard");
    QWidget *queue = f.find("queueCard");
    QWidget *log = f.find("logPanel");
    QVERIFY(header && form && queue && log);
    QVERIFY(header->isVisible() && form->isVisible() && log->isVisible());
    // The queue card exists from the start and is merely hidden while the queue is empty, so the
    // lookup succeeds and only its visibility differs.
    QVERIFY(!queue->isVisible());
    // Top to bottom, 18 px apart.
    QCOMPARE(form->y() - header->geometry().bottom() - 1, ContentView::regionSpacing);
    // QRect::bottom() is the last row inside a widget, which explains the extra 1 taken off above:
    // a header at y 20 and 60 high ends at row 79, so a form at 98 gives 98 - 79 - 1 = 18.
    QVERIFY(log->y() > form->geometry().bottom());
    // Typing or pasting must work right after opening, with no click or Tab first.
    QCOMPARE(QApplication::focusWidget(), f.find("urlEditor"));
    f.shootBoth(QStringLiteral("empty-window"));
}

void TestWindow::sizes() {
    WindowFixture f;
    ContentView *view = f.open();
    // Both widths come back in columnWidth_data() as its first two rows, so a new minimum or
    // default size needs new rows there.
    QCOMPARE(view->minimumSize(), QSize(760, 650));
    QCOMPARE(view->size(), QSize(900, 760));
}

void TestWindow::columnWidth_data() {
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("columnWidth");
    QTest::newRow("minimum: the column fills the window") << 760 << 760;
    QTest::newRow("default: still narrower than the limit") << 900 << 900;
    QTest::newRow("wide: limited and centred") << 1400 << 940;
}

void TestWindow::columnWidth() {
    QFETCH(int, windowWidth);
    QFETCH(int, columnWidth);
    WindowFixture f;
    ContentView *view = f.open();
    view->resize(windowWidth, 700);
    QWidget *column = f.find("column");
    auto *scroll = f.find<QScrollArea>("scrollArea");
    const int viewportWidth = scroll->viewport()->width();
    // A vertical scroll bar, when shown, takes its width from the window.
    const int expected = qMin(columnWidth, viewportWidth);
    // A scroll bar of 14 px would leave 746 of 760, and 746 is then the expected width; at 1400
    // the remaining 1386 still exceeds 940, so the limit decides.
    QTRY_COMPARE(column->width(), expected);
    const int left = column->x();
    // For a viewport of 1400 and a column of 940 at x 230, right() is 1169 and the free space is
    // 1400 - 1169 - 1 = 230, the same as on the left.
    const int right = viewportWidth - column->geometry().right() - 1;
    // One pixel of difference is allowed because an odd remainder cannot be halved: 1401 - 940 =
    // 461 splits into 230 and 231.
    QVERIFY2(qAbs(left - right) <= 1, qPrintable(QStringLiteral("%1 vs %2").arg(left).arg(right)));
    if (windowWidth == 1400)
        f.shoot(QStringLiteral("wide-window"));
}

void TestWindow::queueCardFollowsItems() {
    WindowFixture f;
    // The download exits at once with 0, so the item finishes by itself and leaves something for
    // clearFinished() to remove.
    f.engine.setScenario(QStringLiteral("[download]\nexit 0\n"));
    f.open();
    QWidget *queue = f.find("queueCard");
    f.manager().enqueue(QStringLiteral("https://example.com/a"), {});
    QTRY_VERIFY(queue->isVisible());
    QWidget *form = f.find("downloadCard");
    QWidget *log = f.find("logPanel");
    QVERIFY(queue->y() > form->geometry().bottom() && queue->geometry().bottom() < log->y());
    // Clearing waits for the end of the run, so that the only item is a finished one and removing
    // it empties the queue.
    QTRY_VERIFY_WITH_TIMEOUT(!f.manager().isRunning(), 20000);
    f.manager().clearFinished();
    QTRY_VERIFY(!queue->isVisible());
}

void TestWindow::keyboardReachesQueueBeforeLog() {
    WindowFixture f;
    f.engine.setScenario(QStringLiteral("[download]\nexit 0\n"));
    ContentView *view = f.open();
    f.manager().enqueue(QStringLiteral("https://example.com/a"), {});
    QTRY_VERIFY(f.find("queueCard")->isVisible());
    // The queue's content appears after the rest was built; the chain still runs top to bottom.
    QStringList chain;
    // Qt's focus chain is a ring, so the walk ends when it comes back to the window itself.
    for (QWidget *w = view->nextInFocusChain(); w && w != view; w = w->nextInFocusChain())
        chain.append(w->objectName());
    const auto at = [&chain](const char *name) { return chain.indexOf(QLatin1String(name)); };
    // indexOf() gives -1 for a missing name, which would pass any "less than" check. Requiring the
    // first index to be 0 or more, and each later one to be greater than the one before, proves
    // that all five widgets are in the chain.
    QVERIFY2(at("downloadButton") >= 0 && at("downloadButton") < at("cancelCurrentButton"),
             qPrintable(chain.join(u' ')));
    QVERIFY2(at("cancelCurrentButton") < at("clearFinishedButton"), qPrintable(chain.join(u' ')));
    QVERIFY2(at("clearFinishedButton") < at("logToggle"), qPrintable(chain.join(u' ')));
    QVERIFY2(at("logToggle") < at("logText"), qPrintable(chain.join(u' ')));
    QTRY_VERIFY_WITH_TIMEOUT(!f.manager().isRunning(), 20000);
}

void TestWindow::alertShowsAndClears_data() {
    QTest::addColumn<bool>("pressButton");
    QTest::newRow("Aceptar") << true;
    QTest::newRow("Escape") << false;
}

void TestWindow::alertShowsAndClears() {
    QFETCH(bool, pressButton);
    WindowFixture f;
    ContentView *view = f.open();
    QVERIFY(!view->alert());
    f.manager().setAlertMessage(QStringLiteral("No encontré yt-dlp."));
    QTRY_VERIFY(view->alert() && view->alert()->isVisible());
    QMessageBox *alert = view->alert();
    QCOMPARE(alert->windowTitle(), QStringLiteral("Pelorin"));
    QCOMPARE(alert->text(), QStringLiteral("No encontré yt-dlp."));
    QCOMPARE(alert->windowModality(), Qt::WindowModal);
    // With a single button, QMessageBox treats it as the escape button too, which is what makes
    // the Escape row work.
    QCOMPARE(alert->buttons().size(), 1);
    QCOMPARE(alert->buttons().first()->text(), QStringLiteral("Aceptar"));
    if (pressButton)
        alert->buttons().first()->click();
    else
        QTest::keyClick(alert, Qt::Key_Escape);
    QTRY_VERIFY(!view->alert());
    // Dismissal has to reach the manager as well: its message goes back to nullopt, not to an
    // empty text.
    QCOMPARE(f.manager().alertMessage(), std::nullopt);
}

void TestWindow::emptyMessageStillShows() {
    WindowFixture f;
    ContentView *view = f.open();
    // An empty string is still a message; only nullopt means there is none.
    f.manager().setAlertMessage(QString());
    QTRY_VERIFY(view->alert());
    QCOMPARE(view->alert()->text(), QString());
    QCOMPARE(view->alert()->windowTitle(), QStringLiteral("Pelorin"));
}

void TestWindow::laterMessageShowsAgain() {
    WindowFixture f;
    ContentView *view = f.open();
    f.manager().setAlertMessage(QStringLiteral("Primero"));
    QTRY_VERIFY(view->alert());
    view->alert()->buttons().first()->click();
    QTRY_VERIFY(!view->alert());
    // The same text is used on purpose: it shows again only if dismissing the first alert really
    // cleared the state.
    f.manager().setAlertMessage(QStringLiteral("Primero"));
    QTRY_VERIFY(view->alert());
    QCOMPARE(view->alert()->text(), QStringLiteral("Primero"));
    view->alert()->buttons().first()->click();
    QTRY_VERIFY(!view->alert());
    QCOMPARE(f.manager().alertMessage(), std::nullopt);
}

void TestWindow::messageChangedWhileShown() {
    WindowFixture f;
    ContentView *view = f.open();
    f.manager().setAlertMessage(QStringLiteral("Uno"));
    QTRY_VERIFY(view->alert());
    f.manager().setAlertMessage(QStringLiteral("Dos"));
    // There is no retry here: the open alert must carry the new text as soon as setAlertMessage()
    // returns.
    QCOMPARE(view->alert()->text(), QStringLiteral("Dos"));
    // Taken away by the manager: the alert goes too.
    f.manager().setAlertMessage(std::nullopt);
    QTRY_VERIFY(!view->alert());
}

PELORIN_WINDOW_TEST_MAIN(TestWindow)
#include "tst_window.moc"
