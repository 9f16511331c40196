// The main window: regions and their order, the centred column, sizes, focus, the queue card's
// presence and the alert; and its look at the scale it runs at (the suite runs at 1× and 2×):
// symbols sharp and centred, the gradient showing, one height per row of controls, busy buttons
// that keep their width, the log's box, the long queue scrolling in its card, the keyboard
// order and focus rings, and Qt's own texts in Spanish.

#include "manager/queuemodel.h"
#include "ui/controls/actionbutton.h"
#include "ui/controls/boxscrollbar.h"
#include "ui/controls/card.h"
#include "ui/form/analysisbutton.h"
#include "ui/form/analysisline.h"
#include "ui/form/downloadform.h"
#include "ui/form/urleditor.h"
#include "ui/log/logpanel.h"
#include "ui/queue/queuecard.h"
#include "ui/queue/revealbutton.h"
#include "ui/theme/theme.h"
#include "windowfixture.h"

#include <QAccessible>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>

namespace {

// In milliseconds, for waits on engine runs that may need longer than the five seconds the plain
// QTRY macros allow.
constexpr int timeout = 20000;

// The result is indexed in device pixels, so callers multiply logical positions by the ratio
// before reading from it. The fixed format also lets two grabs of the same widget be compared with
// ==, as the Tab test does.
QImage imageOf(QWidget *widget) {
    // At the widget's own pixel ratio, as the screen shows it.
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The sum of the three channel differences, from 0 for equal colours to 765 for black against
// white. Alpha is left out, so a caller that may meet transparent pixels has to test it
// separately.
int distance(const QColor &a, const QColor &b) {
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

// The pixels of `box` (device pixels) at least half covered by `ink` over the box's ground (its
// corner pixel); an empty rectangle if none.
QRect inkBounds(const QImage &image, const QRect &box, const QColor &ink) {
    // Starts null: uniting a null rectangle with the first pixel found gives just that pixel, so
    // no special first case is needed.
    QRect bounds;
    // Clipped so that no pixel is read outside the image. A box wholly outside leaves an empty
    // area, the loops do not run and the empty bounds are returned.
    const QRect area = box.intersected(image.rect());
    // The corner has to be free of ink, since every pixel is judged by how far it has moved from
    // this colour towards the ink.
    const QColor ground = image.pixelColor(area.topLeft());
    // Half the way from ground to ink. Black on white is 765 apart, so the reach is 382: a grey of
    // 127 is 381 from black and counts, a grey of 128 is 384 away and does not. The floor of 60
    // leaves room for rounding when the colours are close, so ink and ground must be more than 60
    // apart or the ground itself would count.
    const int reach = qMax(60, distance(ground, ink) / 2);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The alpha test comes first because distance() ignores alpha: a fully transparent
            // pixel stored as black would otherwise pass for dark ink.
            if (c.alpha() >= 128 && distance(c, ink) <= reach)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// Where a symbol's drawn pixels lie in its box, as fractions of the box: centre and extent.
struct Share {
    // A centre of 0.5, 0.5 is the middle of the box and a size of 1 x 1 fills it.
    QPointF centre;
    QSizeF size;
};

// Fractions cancel the pixel ratio, which is what lets a drawing at ×2 be held against one at ×1.
// Bounds starting at 4 and 8 wide in a box 16 wide give a centre of (4 + 4) / 16 = 0.5 and a width
// of 0.5; doubling all three numbers gives the same. The box must not be empty, as its sides are
// divisors.
Share shareOf(const QRect &bounds, const QRectF &box) {
    return {QPointF((bounds.left() + bounds.width() / 2.0 - box.left()) / box.width(),
                    (bounds.top() + bounds.height() / 2.0 - box.top()) / box.height()),
            QSizeF(bounds.width() / box.width(), bounds.height() / box.height())};
}

// The symbol drawn at ratio 1 into a box of its own: what every scale must look like.
Share referenceShare(const QString &symbol, int size, const QColor &ink) {
    // At ratio 1.0 device and logical pixels are the same, so the bounds can be divided by `size`
    // without scaling.
    const QImage image =
        Theme::pixmap(symbol, size, ink, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    QRect bounds;
    // The pixmap has nothing behind the symbol, so alpha alone tells ink from ground here and the
    // colour comparison of inkBounds() is not needed.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) >= 128)
                bounds |= QRect(x, y, 1, 1);
    return shareOf(bounds, QRectF(0, 0, size, size));
}

// Used for failure messages only; two decimals are enough beside tolerances of 0.1 and 0.15.
QString describe(const Share &s) {
    return QStringLiteral("centre %1,%2 size %3x%4")
        .arg(s.centre.x(), 0, 'f', 2)
        .arg(s.centre.y(), 0, 'f', 2)
        .arg(s.size.width(), 0, 'f', 2)
        .arg(s.size.height(), 0, 'f', 2);
}

// The colour group is named outright, so an enabled button gives the Active colour even when the
// test's window is not the active one on the desktop.
QColor buttonInk(const QWidget *button) {
    const auto group = button->isEnabled() ? QPalette::Active : QPalette::Disabled;
    return button->palette().color(group, QPalette::ButtonText);
}

// A window with a finished item that has a file, one downloading and one waiting.
void fillQueue(WindowFixture &f) {
    // Returns as soon as the links are queued, without waiting for any state, so the caller polls
    // for the states it needs. The second run stops at `wait` and holds the third link back, so
    // the caller also has to cancel it before the window goes.
    const QString file = f.tp.path("downloads") + QStringLiteral("/uno.mp4");
    f.engine.setScenario(QStringLiteral("[download #1]\nout __PELORIN_FILE__%1\nexit 0\n"
                                        "[download #2]\nout __PELORIN_PROGRESS__ 40.0%|1MiB/s|9\n"
                                        "wait\n")
                             .arg(file));
    DownloadOptions options;
    options.outputFolder = QUrl::fromLocalFile(f.tp.path("downloads"));
    f.manager().enqueue(QStringLiteral("http://127.0.0.1:9/v/a\nhttp://127.0.0.1:9/v/b\n"
                                       "http://127.0.0.1:9/v/c"),
                        options);
}

} // namespace

// A slot ending in _data supplies the rows for the test of the same name. Each test builds its own
// WindowFixture on the stack, so no window, manager or fake engine carries over from one test, or
// one data row, to the next.
class TestWindow : public QObject {
    Q_OBJECT
private slots:
    void startsWithHeaderFormAndLog();
    void engineWaitsForTheFirstFrame();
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

    void symbolsSharpAndCentred();
    void gradientShowsAroundTheColumn();
    void rowsOfControlsShareOneHeight();
    void symbolStandsBeforeItsLabel();
    void busyButtonsKeepTheirWidth_data();
    void busyButtonsKeepTheirWidth();
    void disabledDownloadSymbolShows();
    void logBoxOwnsItsScrollBar();
    void logComesIntoViewWhenOpened();
    void longQueueGrowsWithinThePage();
    void newAndStartedRowsComeIntoView();
    void tabFollowsReadingOrderWithRings();
    void windowIsAFrameNamedPelorin();
    void scrollAreaChildrenHoldWhileItsScrollBarComesAndGoes();
    void qtTextsInSpanish();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void enterInTheLinkFieldStartsALine();
    void mnemonicReachesItsControl_data();
    void mnemonicReachesItsControl();
    void windowHasItsIcon();
    void linksAreMonospaced();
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
    // The queue card is built with the rest but stays hidden while there are no items, so it can
    // be found by name before anything is queued.
    QVERIFY(!queue->isVisible());
    // Top to bottom, 18 px apart.
    QCOMPARE(form->y() - header->geometry().bottom() - 1, ContentView::regionSpacing);
    QVERIFY(log->y() > form->geometry().bottom());
    // The Tab order test relies on this starting point to find its way to the first control.
    QCOMPARE(QApplication::focusWidget(), f.find("urlEditor"));
    f.shootBoth(QStringLiteral("empty-window"));
}

void TestWindow::sizes() {
    WindowFixture f;
    ContentView *view = f.open();
    // The narrower rows of columnWidth_data() use these two widths, 760 and 900, so they change
    // together.
    QCOMPARE(view->minimumSize(), QSize(760, 420));
    QCOMPARE(view->size(), QSize(900, 760));
}

void TestWindow::columnWidth_data() {
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("columnWidth");
    // The first two widths lie under the limit and the third over it. The limit is written out as
    // 940 instead of taken from ContentView::columnMaxWidth, so a change to that constant is
    // noticed here.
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
    // The column is measured against the viewport, not the window, because that is the space it is
    // centred in.
    const int viewportWidth = scroll->viewport()->width();
    // A vertical scroll bar, when shown, takes its width from the window.
    const int expected = qMin(columnWidth, viewportWidth);
    // Polled, since the column may take its new width only once the layout has been worked
    // through.
    QTRY_COMPARE(column->width(), expected);
    const int left = column->x();
    // The free space to the right, with the same extra 1 as for any QRect edge. In a viewport of
    // 1400 a column of 940 starts at 230 and its right() is 1169, so 1400 - 1169 - 1 = 230 on this
    // side too.
    const int right = viewportWidth - column->geometry().right() - 1;
    // An odd amount of free space cannot be split evenly, so the two sides may differ by one
    // pixel.
    QVERIFY2(qAbs(left - right) <= 1, qPrintable(QStringLiteral("%1 vs %2").arg(left).arg(right)));
    if (windowWidth == 1400)
        f.shoot(QStringLiteral("wide-window"));
}

void TestWindow::queueCardFollowsItems() {
    WindowFixture f;
    f.engine.setScenario(QStringLiteral("[download]\nexit 0\n"));
    f.open();
    QWidget *queue = f.find("queueCard");
    f.manager().enqueue(QStringLiteral("https://example.com/a"), {});
    QTRY_VERIFY(queue->isVisible());
    QWidget *form = f.find("downloadCard");
    QWidget *log = f.find("logPanel");
    // Checked only once the card is visible: a hidden widget is left out of the layout and its
    // geometry would say nothing about its place.
    QVERIFY(queue->y() > form->geometry().bottom() && queue->geometry().bottom() < log->y());
    // The item has to be finished first, because clearFinished() would leave one that is still
    // running and the card would stay.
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
    // The queue's content and the log's text appear after the rest was built; the chain still
    // runs top to bottom.
    f.find<QToolButton>("logToggle")->click();
    // The focus chain is a ring that also holds hidden and disabled widgets, so the walk ends on
    // coming back to the window and buttons are listed whether or not they can be used at the
    // moment.
    QStringList chain;
    for (QWidget *w = view->nextInFocusChain(); w && w != view; w = w->nextInFocusChain())
        chain.append(w->objectName());
    // Gives -1 for a name that is not in the chain. Only the first check below asks for 0 or more;
    // as each later position must be greater than the one before, a missing later button fails as
    // well.
    const auto at = [&chain](const char *name) { return chain.indexOf(QLatin1String(name)); };
    QVERIFY2(at("downloadButton") >= 0 && at("downloadButton") < at("cancelCurrentButton"),
             qPrintable(chain.join(u' ')));
    QVERIFY2(at("cancelCurrentButton") < at("clearFinishedButton"), qPrintable(chain.join(u' ')));
    QVERIFY2(at("clearFinishedButton") < at("logToggle"), qPrintable(chain.join(u' ')));
    QVERIFY2(at("logToggle") < at("logText"), qPrintable(chain.join(u' ')));
    // The run is let finish so that the fixture is not torn down in the middle of it.
    QTRY_VERIFY_WITH_TIMEOUT(!f.manager().isRunning(), 20000);
}

// Both ways of dismissing the alert must end in the same state, so one test body serves them.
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
    // The pointer is tested before it is used, because alert() is null until the box has been
    // made.
    QTRY_VERIFY(view->alert() && view->alert()->isVisible());
    QMessageBox *alert = view->alert();
    QCOMPARE(alert->windowTitle(), QStringLiteral("Pelorin"));
    QCOMPARE(alert->text(), QStringLiteral("No encontré yt-dlp."));
    QCOMPARE(alert->windowModality(), Qt::WindowModal);
    QCOMPARE(alert->buttons().size(), 1);
    QCOMPARE(alert->buttons().first()->text(), QStringLiteral("Aceptar"));
    if (pressButton)
        alert->buttons().first()->click();
    else
        QTest::keyClick(alert, Qt::Key_Escape);
    // Dismissing the box has to clear two things: the view's pointer to it and, on the next line,
    // the manager's message.
    QTRY_VERIFY(!view->alert());
    // No message is nullopt, not an empty string; an empty string is a message of its own, as the
    // next test shows.
    QCOMPARE(f.manager().alertMessage(), std::nullopt);
}

void TestWindow::emptyMessageStillShows() {
    WindowFixture f;
    ContentView *view = f.open();
    // A null QString still makes an optional that holds a value, so this asks for an alert with no
    // text rather than for none.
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
    // The same text on purpose. It can show again only because dismissing the first alert reset
    // the message to nullopt; had it stayed, the old and new messages would be equal and there
    // would be no change to react to.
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
    // Compared at once, without polling: the open box must take the new text within the call to
    // setAlertMessage().
    QCOMPARE(view->alert()->text(), QStringLiteral("Dos"));
    // Taken away by the manager: the alert goes too.
    f.manager().setAlertMessage(std::nullopt);
    QTRY_VERIFY(!view->alert());
}

void TestWindow::symbolsSharpAndCentred() {
    WindowFixture f;
    ContentView *view = f.open();
    fillQueue(f);
    // A link in the field enables the buttons that need one, so their symbols are measured in the
    // enabled colours.
    view->form()->setUrlText(QStringLiteral("https://example.com/v"));
    QueueList *list = nullptr;
    // The list is looked up again on each try, and the order of the conditions matters: the item
    // count is checked before at(0) and at(1), which must not be called on a shorter list.
    QTRY_VERIFY_WITH_TIMEOUT((list = f.find<QueueList>("queueList")) && list->isVisible() &&
                                 f.manager().items().size() == 3 &&
                                 f.manager().items().at(0).state == DownloadState::completed &&
                                 f.manager().items().at(1).state == DownloadState::downloading,
                             timeout);
    RevealButton *reveal = nullptr;
    // Waited for separately, because the button may come after the item's state has already
    // changed to completed.
    QTRY_VERIFY((reveal = list->revealButton(0)) != nullptr);
    const qreal dpr = view->devicePixelRatioF();
    // Pending layout and paint work is finished before the rectangles below are read, since they
    // are kept and used later.
    QCoreApplication::processEvents();

    // One symbol to measure. The box is in the logical pixels of the widget that paints it and is
    // scaled only in the loop; the ink may be translucent, so it is not yet the colour seen on
    // screen.
    struct Case {
        QString name;
        QWidget *widget;
        QRect box; // logical, in the widget
        QString symbol;
        QColor ink;
    };
    QList<Case> cases;
    // The badge's box is written out by hand, so a change to where the badge draws its symbol has
    // to be repeated here. The buttons below report their own boxes.
    cases.append({QStringLiteral("badge"), f.find("appBadge"), QRect(15, 15, 28, 28),
                  QStringLiteral("arrow.down.to.line.compact"), Qt::white});
    for (const char *name :
         {"updateButton", "analyzeButton", "chooseFolderButton", "downloadButton"}) {
        auto *button = f.find<ActionButton>(QLatin1String(name));
        QVERIFY2(button, name);
        cases.append({QLatin1String(name), button, button->symbolRect(), button->symbol(),
                      buttonInk(button)});
    }
    for (const char *name : {"linksSymbol", "queueSymbol"}) {
        auto *label = f.find<QLabel>(QLatin1String(name));
        QVERIFY2(label, name);
        // These labels hold nothing but the symbol, so the whole label is the box, and the
        // symbol's name is read from a dynamic property.
        cases.append({QLatin1String(name), label, label->rect(),
                      label->property("symbol").toString(), Theme::text(label->palette())});
    }
    cases.append({QStringLiteral("revealButton"), reveal, reveal->symbolRect(),
                  QStringLiteral("magnifyingglass"), Theme::accent(reveal->palette())});
    qInfo() << list->rowGeometry(2).icon << list->viewport()->size()
            << int(f.manager().items().at(2).state);
    // The rows are painted on the list's viewport and are not widgets of their own, so the
    // viewport is what gets grabbed, with the icon's rectangle in its coordinates.
    for (int row = 0; row < 3; ++row) {
        const StateIcon icon = stateIcon(f.manager().items().at(row).state, list->palette());
        cases.append({QStringLiteral("row %1").arg(row), list->viewport(),
                      list->rowGeometry(row).icon, icon.symbol, icon.colour});
    }

    for (const Case &c : std::as_const(cases)) {
        // An empty box would divide by zero in shareOf(), and an empty symbol name would leave
        // nothing to compare with.
        QVERIFY2(!c.symbol.isEmpty() && !c.box.isEmpty(), qPrintable(c.name));
        const QImage image = imageOf(c.widget);
        // The boxes are scaled by the window's ratio, so a grab at another ratio would be searched
        // in the wrong place.
        QCOMPARE(image.devicePixelRatio(), dpr);
        // From logical to device pixels: at ×2 the badge's box of 15, 15, 28 x 28 becomes 30, 30,
        // 56 x 56.
        const QRectF box(c.box.topLeft() * dpr, c.box.size() * dpr);
        // A translucent ink is seen over what lies under the box.
        const QColor ink = Theme::over(c.ink, image.pixelColor(box.toAlignedRect().topLeft()));
        const QRect bounds = inkBounds(image, box.toAlignedRect(), ink);
        QVERIFY2(!bounds.isEmpty(), qPrintable(c.name + QStringLiteral(": nothing drawn")));
        const Share got = shareOf(bounds, box);
        // The reference takes the ink as given, not the blended one, because it is drawn over
        // nothing. The width alone is passed as the size, so the boxes are taken to be square.
        const Share want = referenceShare(c.symbol, c.box.width(), c.ink);
        const QString why =
            c.name +
            QStringLiteral(" at ×%1: %2, at ×1 %3").arg(dpr).arg(describe(got), describe(want));
        // The tolerances are fractions of the box: 0.1 of a 28 px box is 2.8 px, and the 0.15 for
        // the size below is 4.2 px. That covers rounding but not a wrong scale: a symbol filling
        // 0.8 of its box at ×1 and drawn unscaled at ×2 would fill only 0.4.
        QVERIFY2(qAbs(got.centre.x() - want.centre.x()) <= 0.1 &&
                     qAbs(got.centre.y() - want.centre.y()) <= 0.1,
                 qPrintable(why));
        QVERIFY2(qAbs(got.size.width() - want.size.width()) <= 0.15 &&
                     qAbs(got.size.height() - want.size.height()) <= 0.15,
                 qPrintable(why));
    }
    f.shoot(QStringLiteral("symbols-x%1").arg(dpr));
    // The second run would stay at `wait` for good, so it is cancelled and seen to end before the
    // fixture is destroyed.
    f.manager().cancelCurrent();
    QTRY_VERIFY_WITH_TIMEOUT(!f.manager().isRunning(), timeout);
}

// The first frame waits for neither the engine's copy nor the start of its version query.
void TestWindow::engineWaitsForTheFirstFrame() {
    WindowFixture f;
    // Built here and not with f.open(), because the test needs a window that exists but has not
    // been shown.
    f.view = std::make_unique<ContentView>(f.tp.platform());
    DownloadManager &manager = f.manager();
    QVERIFY(manager.hasYtDlp());
    // The engine is known to be there, yet nothing has been prepared by constructing the window.
    QVERIFY(!DownloadManagerTestAccess::enginePrepared(manager));

    // Notes whether the engine was prepared when the window's first paint event arrived. The
    // optional keeps three outcomes apart: never painted, painted before the preparation and
    // painted after it.
    struct FirstPaint : QObject {
        const DownloadManager *manager = nullptr;
        std::optional<bool> preparedWhenPainted;
        bool eventFilter(QObject *, QEvent *event) override {
            // An event filter runs before the widget handles the event, so this is the state just
            // before the first frame is drawn. Later paints are ignored, as the value is already
            // set.
            if (event->type() == QEvent::Paint && !preparedWhenPainted)
                preparedWhenPainted = DownloadManagerTestAccess::enginePrepared(*manager);
            // False passes the event on; true would swallow it and the window would not paint.
            return false;
        }
    } watch;
    // Set before the filter is installed, since the filter dereferences it on the first paint
    // event.
    watch.manager = &manager;
    f.view->installEventFilter(&watch);
    // The event loop runs for a while with the window still hidden, so that a preparation started
    // by a mere timer, and not by the first frame, would show in the next two checks.
    QTest::qWait(50);
    QVERIFY(!DownloadManagerTestAccess::enginePrepared(manager));
    QVERIFY(!manager.hasRunningEngines());

    f.view->show();
    QTRY_VERIFY(DownloadManagerTestAccess::enginePrepared(manager));
    // Fails in both wrong cases: an empty optional means no paint was seen, and true means the
    // preparation came before the frame.
    QCOMPARE(watch.preparedWhenPainted, std::optional(false));
    f.view->removeEventFilter(&watch);
}

void TestWindow::gradientShowsAroundTheColumn() {
    WindowFixture f;
    ContentView *view = f.open();
    // Wide enough to leave bare ground on both sides: with the column at 940, (1400 - 940) / 2 =
    // 230 px each. The points sampled below, 20 px from the left edge and 40 px from the right,
    // both lie in it.
    view->resize(1400, 800);
    QWidget *column = f.find("column");
    QTRY_COMPARE(column->width(), ContentView::columnMaxWidth);
    QCoreApplication::processEvents();
    const QImage image = imageOf(view);
    const qreal dpr = image.devicePixelRatio();
    // Left of the column near the top, and right of it near the bottom.
    const QColor top = image.pixelColor(QPoint(20, 20) * dpr);
    const QColor bottom = image.pixelColor(QPoint(view->width() - 40, view->height() - 4) * dpr);
    // The gradient has to start from exactly the palette's window colour; only the far end is
    // tinted.
    QCOMPARE(top.rgb(), view->palette().color(QPalette::Window).rgb());
    QVERIFY2(top.rgb() != bottom.rgb(),
             qPrintable(top.name() + QStringLiteral(" ") + bottom.name()));
    // Towards the accent: the channel the accent has most of grows relative to the others.
    const QColor accent = Theme::accent(view->palette());
    // Blue minus red, so a neutral grey gives 0 and a bluish tint a positive number: red 0.85 with
    // blue 0.95 gives 0.10. It says something only for an accent with more blue than red, so with
    // any other accent the comparison is passed over.
    const auto lean = [&](const QColor &c) { return c.blueF() - c.redF(); };
    if (accent.blueF() > accent.redF())
        QVERIFY(lean(bottom) > lean(top));
    f.shoot(QStringLiteral("gradient-wide"));
}

void TestWindow::rowsOfControlsShareOneHeight() {
    WindowFixture f;
    ContentView *view = f.open();
    // The rectangles are mapped into the window's coordinates, because controls in one visual row
    // may have different parents and their own y() values could not be compared.
    const auto rowOf = [&](const QStringList &names) {
        QList<QRect> rects;
        for (const QString &name : names) {
            QWidget *w = f.find(name);
            if (!w)
                qWarning("no %s", qPrintable(name));
            // A control that is not found gives a null rectangle of height 0, which does not match
            // a real one beside it; the warning above says which name it was.
            rects.append(w ? QRect(w->mapTo(view, QPoint()), w->size()) : QRect());
        }
        return rects;
    };
    const QList<QStringList> rows = {
        {QStringLiteral("kindVideoButton"), QStringLiteral("kindAudioButton"),
         QStringLiteral("qualityPicker"), QStringLiteral("chooseFolderButton")},
        {QStringLiteral("openFolderButton"), QStringLiteral("downloadButton")},
    };
    for (const QStringList &names : rows) {
        const QList<QRect> rects = rowOf(names);
        for (const QRect &r : rects) {
            // Comparing each with the first is enough to make all of a row equal. The top is
            // checked too, as equal heights alone would allow a control to sit lower than its
            // neighbours.
            QVERIFY2(r.height() == rects.first().height() && r.top() == rects.first().top(),
                     qPrintable(names.join(u' ') + QStringLiteral(": %1 vs %2 high at %3 vs %4")
                                                       .arg(r.height())
                                                       .arg(rects.first().height())
                                                       .arg(r.top())
                                                       .arg(rects.first().top())));
        }
    }
    // The loop only shows that the heights within a row agree; these two lines tie the rows to the
    // theme's values.
    QCOMPARE(f.find("downloadButton")->height(), Theme::largeControlHeight);
    QCOMPARE(f.find("chooseFolderButton")->height(), Theme::controlHeight);
    // No style sheet where the palette and the style serve.
    for (QWidget *w : view->findChildren<QWidget *>())
        QVERIFY2(w->styleSheet().isEmpty(), qPrintable(w->objectName()));
    QVERIFY(qApp->styleSheet().isEmpty());
}

void TestWindow::symbolStandsBeforeItsLabel() {
    WindowFixture f;
    f.open();
    for (const char *name : {"updateButton", "analyzeButton", "chooseFolderButton"}) {
        auto *button = f.find<ActionButton>(QLatin1String(name));
        // Enabled so that the ink is the ordinary text colour; with no link in the field the
        // analysis button may be disabled.
        button->setEnabled(true);
        QCoreApplication::processEvents();
        const QImage image = imageOf(button);
        const qreal dpr = image.devicePixelRatio();
        const QColor ink = buttonInk(button);
        // Columns with ink along the button's middle band: the symbol, a gap, then the label.
        const QRect band(0, int(button->height() * 0.25 * dpr), image.width(),
                         int(button->height() * 0.5 * dpr));
        // Searched only inside the symbol's own box, so that the label cannot be taken for part of
        // the symbol.
        const QRect symbol = inkBounds(
            image, QRect(button->symbolRect().topLeft() * dpr, button->symbolRect().size() * dpr),
            ink);
        // Goes right from the symbol one device pixel column at a time and stops at the first with
        // ink. Each column is a box of its own to inkBounds(), which takes its ground from the
        // pixel at the top of the band. It stays -1 if no label is found.
        int textStart = -1;
        for (int x = symbol.right() + 1; x < image.width() && textStart < 0; ++x)
            if (!inkBounds(image, QRect(x, band.top(), 1, band.height()), ink).isEmpty())
                textStart = x;
        QVERIFY2(!symbol.isEmpty() && textStart > 0, name);
        // The clear columns between the last of the symbol and the first of the label, back in
        // logical pixels. At ×2, a symbol ending at column 39 and a label starting at 52 give (52
        // - 39 - 1) / 2 = 6.
        const qreal gap = (textStart - symbol.right() - 1) / dpr;
        // The design gap (less a device pixel of rounding), plus at most the icon's and the
        // glyph's own margins.
        QVERIFY2(gap >= Theme::symbolGap - 1 / dpr && gap <= Theme::symbolGap + 4,
                 qPrintable(QStringLiteral("%1: %2 px").arg(QLatin1String(name)).arg(gap)));
    }
}

void TestWindow::busyButtonsKeepTheirWidth_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("Actualizar") << "updateButton";
    QTest::newRow("Analizar audio") << "analyzeButton";
}

void TestWindow::busyButtonsKeepTheirWidth() {
    QFETCH(QString, button);
    WindowFixture f;
    f.open();
    f.view->form()->setUrlText(QStringLiteral("https://example.com/v"));
    auto *b = f.find<ActionButton>(button);
    // The pill's position is recorded along with the button's geometry, so that a shift in the
    // layout around the button is noticed as well.
    QWidget *pill = f.find("ffmpegPill");
    QCoreApplication::processEvents();
    const QRect before = b->geometry();
    const QPoint pillBefore = pill->pos();
    // The busy state is set straight on the manager, without pressing anything, so it lasts for
    // the whole test and no run can end it while the button is measured.
    if (button == QLatin1String("updateButton"))
        Access::setUpdating(f.manager(), true);
    else
        Access::setAnalyzing(f.manager(), true);
    // Not polled: the button has to follow the manager's state within the call.
    QVERIFY(b->isBusy());
    QVERIFY(!b->isEnabled());
    QCoreApplication::processEvents();
    QCOMPARE(b->geometry(), before);
    QCOMPARE(pill->pos(), pillBefore);

    // The spinner keeps full contrast on the disabled button.
    const QImage image = imageOf(b);
    const qreal dpr = image.devicePixelRatio();
    // A point 3 px inside the left edge at half height, clear of symbol and label, stands for the
    // button's background.
    const QColor face = image.pixelColor(QPoint(3, b->height() / 2) * dpr);
    const QRect box(b->symbolRect().topLeft() * dpr, b->symbolRect().size() * dpr);
    // The strongest pixel decides, because the softened edges of the spinner are fainter than its
    // strokes and would pull an average down.
    double strongest = 1;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            strongest = qMax(strongest, Theme::contrast(image.pixelColor(x, y), face));
    QVERIFY2(strongest >= 4.5, qPrintable(QString::number(strongest)));
    f.shoot(QStringLiteral("busy-") + button, f.find("header"));
}

void TestWindow::disabledDownloadSymbolShows() {
    WindowFixture f;
    f.open();
    auto *download = f.find<ActionButton>("downloadButton");
    // The field is empty at the start, which is what disables the button; no link may be set in
    // this test.
    QVERIFY(!download->isEnabled());
    const QImage image = imageOf(download);
    const qreal dpr = image.devicePixelRatio();
    const QColor ink = buttonInk(download);
    const QRect box(download->symbolRect().topLeft() * dpr, download->symbolRect().size() * dpr);
    // Drawn in the disabled label's colour, as strongly as the label.
    const QRect bounds = inkBounds(image, box, ink);
    QVERIFY(!bounds.isEmpty());
    // At least half the box wide, so that a few stray pixels near the ink colour do not pass for a
    // symbol.
    QVERIFY(bounds.width() >= box.width() / 2);
}

void TestWindow::logBoxOwnsItsScrollBar() {
    WindowFixture f;
    f.open();
    auto *log = f.find<LogPanel>("logPanel");
    log->setOpen(true);
    // More lines than the box can show, so that the scroll bar is needed and appears.
    for (int i = 0; i < 80; ++i)
        f.manager().appendLog(QStringLiteral("línea %1\n").arg(i));
    QPlainTextEdit *text = log->textView();
    // Null if the text view still had an ordinary QScrollBar, which the check below reports before
    // the bar is used.
    auto *bar = qobject_cast<BoxScrollBar *>(text->verticalScrollBar());
    QVERIFY(bar);
    QTRY_VERIFY(bar->isVisible());
    QWidget *box = text->parentWidget();
    QCoreApplication::processEvents();
    // The box's rounded corners stay clear: nothing is drawn outside its rounded shape.
    QImage image(box->size() * 2, QImage::Format_ARGB32_Premultiplied);
    // Always drawn at ×2, whatever scale the suite runs at; the image was made twice the box's
    // size to match.
    image.setDevicePixelRatio(2);
    // The corner test depends on starting from alpha 0: any pixel still at 0 afterwards was not
    // painted.
    image.fill(Qt::transparent);
    // With DrawChildren alone the window's background is not painted first. Had it been, the
    // corners would be opaque even with nothing of the box in them.
    box->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The two right-hand corners, where the scroll bar runs along the edge and could spill out of
    // the curve.
    for (const QPoint corner :
         {QPoint(image.width() - 1, 0), QPoint(image.width() - 1, image.height() - 1)})
        QVERIFY2(qAlpha(image.pixel(corner)) == 0,
                 qPrintable(QStringLiteral("corner %1,%2").arg(corner.x()).arg(corner.y())));
    // The handle is drawn in the box's own light text colour, away from the corners.
    const QRectF handle = bar->handleRect();
    QVERIFY(!handle.isEmpty());
    // The handle keeps one corner radius away from either end of the bar, with half a pixel
    // allowed for rounding.
    QVERIFY(handle.top() >= Theme::Radius::logBox - 0.5);
    QVERIFY(handle.bottom() <= bar->height() - Theme::Radius::logBox + 0.5);
    QVERIFY(qobject_cast<BoxScrollBar *>(f.find<QPlainTextEdit>("urlEditor")->verticalScrollBar()));
    f.shoot(QStringLiteral("log-box"), box);
}

void TestWindow::logComesIntoViewWhenOpened() {
    WindowFixture f;
    ContentView *view = f.open();
    // A short queue above it: the log's title is at the foot of the smallest window.
    f.engine.setScenario(QStringLiteral("[download]\nexit 0\n"));
    f.manager().enqueue(QStringLiteral("http://127.0.0.1:9/v/a\nhttp://127.0.0.1:9/v/b"), {});
    // Both runs are over before anything is measured, so that no row changes or scrolls the page
    // during the test.
    QTRY_VERIFY_WITH_TIMEOUT(!f.manager().isRunning() && f.find("queueCard")->isVisible(), timeout);
    view->resize(view->minimumSize());
    auto *area = f.find<QScrollArea>("scrollArea");
    // The page takes the whole height of the window, which also shows that the resize has reached
    // the layout.
    QTRY_COMPARE(area->viewport()->height(), view->minimumSize().height());
    QCOMPARE(area->verticalScrollBar()->value(), 0);
    f.find<QToolButton>("logToggle")->click();
    QWidget *box = f.find<QPlainTextEdit>("logText")->parentWidget();
    // The box is deep inside the page, so its rectangle is mapped to the viewport first;
    // contains() then asks for all of it, not just an edge.
    const auto inView = [&] {
        const QRect r(box->mapTo(area->viewport(), QPoint()), box->size());
        return area->viewport()->rect().contains(r);
    };
    QTRY_VERIFY(inView());
    // Proves that scrolling was needed; if the box had fitted from the start, the check above
    // would pass without testing anything.
    QVERIFY(area->verticalScrollBar()->value() > 0);
    f.shoot(QStringLiteral("log-opened-minimum"));
}

namespace {
// Whether the row lies wholly inside what the page shows.
bool rowInView(QScrollArea *area, QueueList *list, int row) {
    // Two steps of coordinates: visualRect() is relative to the list's viewport and is then mapped
    // to the page's. A row that does not exist has an empty rectangle and counts as not in view.
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    const QRect inPage(list->viewport()->mapTo(area->viewport(), rect.topLeft()), rect.size());
    return !rect.isEmpty() && area->viewport()->rect().contains(inPage);
}
} // namespace

void TestWindow::longQueueGrowsWithinThePage() {
    WindowFixture f;
    // The first run holds at `wait`, so the queue keeps its 200 rows while the page is measured.
    f.engine.setScenario(QStringLiteral("[download]\nwait\n"));
    ContentView *view = f.open();
    QStringList links;
    for (int i = 0; i < 200; ++i)
        links.append(QStringLiteral("http://127.0.0.1:9/v/video%1").arg(i));
    f.manager().enqueue(links.join(u'\n'), {});
    QueueList *list = nullptr;
    QTRY_VERIFY((list = f.find<QueueList>("queueList")) && list->isVisible());
    auto *area = f.find<QScrollArea>("scrollArea");
    QScrollBar *page = area->verticalScrollBar();
    for (const QSize size : {QSize(900, 760), view->minimumSize()}) {
        view->resize(size);
        QTRY_COMPARE(area->viewport()->height(), size.height());
        // One scroll bar: the list is as tall as its rows, and only the page scrolls.
        QTRY_COMPARE(list->height(), list->sizeHint().height());
        // Makes sure the case is a real one: the list has to be taller than the page for the
        // scrolling below to mean anything.
        QVERIFY(list->height() > area->viewport()->height());
        // A maximum of 0 means the list has nothing to scroll by itself, even though it still owns
        // a scroll bar.
        QCOMPARE(list->verticalScrollBar()->maximum(), 0);
        QVERIFY(page->maximum() > 0);
        // The last row and the log below it are reached by scrolling the page.
        page->setValue(page->maximum());
        QCoreApplication::processEvents();
        // The rows count from 0, so 199 is the last of the 200.
        QVERIFY(rowInView(area, list, 199));
        QWidget *toggle = f.find("logToggle");
        QVERIFY(area->viewport()->rect().contains(
            QRect(toggle->mapTo(area->viewport(), QPoint()), toggle->size())));
        f.shoot(QStringLiteral("queue-200-") +
                (size == QSize(900, 760) ? QStringLiteral("default") : QStringLiteral("minimum")));
    }
    f.manager().cancelCurrent();
}

void TestWindow::newAndStartedRowsComeIntoView() {
    WindowFixture f;
    f.engine.setScenario(QStringLiteral("[download]\nwait\n"));
    ContentView *view = f.open();
    view->resize(view->minimumSize());
    QStringList links;
    for (int i = 0; i < 20; ++i)
        links.append(QStringLiteral("http://127.0.0.1:9/v/video%1").arg(i));
    f.manager().enqueue(links.join(u'\n'), {});
    QueueList *list = nullptr;
    QTRY_VERIFY((list = f.find<QueueList>("queueList")) && list->isVisible());
    auto *area = f.find<QScrollArea>("scrollArea");
    // The row that started is shown, though twenty were queued after it.
    QTRY_COMPARE_WITH_TIMEOUT(f.manager().items().at(0).state, DownloadState::downloading, timeout);
    // Polled, because the page may scroll only after the row's state has changed.
    QTRY_VERIFY(rowInView(area, list, 0));

    // A row queued while the page shows the top is brought into view.
    area->verticalScrollBar()->setValue(0);
    f.manager().enqueue(QStringLiteral("http://127.0.0.1:9/v/nuevo"), {});
    // The first twenty rows have the indexes 0 to 19, so the new one is 20.
    QTRY_VERIFY(rowInView(area, list, 20));
    f.manager().cancelCurrent();
}

void TestWindow::tabFollowsReadingOrderWithRings() {
    WindowFixture f;
    ContentView *view = f.open();
    const QString file = f.tp.path("downloads") + QStringLiteral("/uno.mp4");
    // The first item ends with a file and so gets a reveal button; the second fails. With both
    // over, there is something to clear and nothing to cancel, which settles which queue buttons
    // Tab can stop at.
    f.engine.setScenario(QStringLiteral("[download #1]\nout __PELORIN_FILE__%1\nexit 0\n"
                                        "[download]\nexit 1\n")
                             .arg(file));
    f.manager().enqueue(QStringLiteral("http://127.0.0.1:9/v/a\nhttp://127.0.0.1:9/v/b"), {});
    // The analysis and the download accept the focus only when enabled, and that takes a link.
    view->form()->setUrlText(QStringLiteral("https://example.com/v"));
    QueueList *list = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((list = f.find<QueueList>("queueList")) && !f.manager().isRunning(),
                             timeout);
    QTRY_VERIFY(list->revealButton(0));
    view->resize(900, 1100);
    QCoreApplication::processEvents();

    // From the start of the window, as a newcomer pressing Tab would go: one step back from the
    // editor, which has the focus at start.
    QCOMPARE(QApplication::focusWidget(), f.find("urlEditor"));
    // This should land on updateButton, the first name in the expected order.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QStringList order;
    QStringList ringless;
    QStringList nameless;
    QWidget *previous = nullptr;
    QImage previousFocused;
    // A round has thirteen stops; the limit of 30 only ends the walk if no name ever repeats.
    for (int step = 0; step < 30; ++step) {
        QWidget *now = QApplication::focusWidget();
        QVERIFY(now);
        // Judged one step late: the grab kept while the control had the focus is compared with one
        // taken now that it has lost it. Equal images mean that nothing marked the focus.
        if (previous) {
            // The control just left looks different from when it had the focus.
            if (imageOf(previous) == previousFocused)
                ringless.append(previous->objectName());
        }
        // A repeated name means the round is complete. Reveal buttons are exempt because several
        // rows can each have one under the same name. A stop without a name does not end the walk
        // either; it enters the order as an empty string and fails the comparison at the end.
        if (order.contains(now->objectName()) && !now->objectName().isEmpty() &&
            now->objectName() != QLatin1String("revealButton"))
            break;
        order.append(now->objectName());
        // Every stop says what it is.
        QAccessibleInterface *stop = QAccessible::queryAccessibleInterface(now);
        if (!stop || stop->text(QAccessible::Name).isEmpty())
            nameless.append(now->objectName() + u' ' + now->metaObject()->className());
        previous = now;
        // Has to be taken before the Tab below, while the control still shows its focus.
        previousFocused = imageOf(now);
        if (QStringList{"kindVideoButton", "downloadButton", "queueList", "revealButton"}.contains(
                now->objectName()))
            f.shoot(QStringLiteral("focus-") + now->objectName(), now->parentWidget());
        QTest::keyClick(now, Qt::Key_Tab);
    }
    // Of the two kind buttons only kindVideoButton is a stop. There is a single revealButton,
    // since one item has a file, and cancelCurrentButton is absent because nothing is running.
    const QStringList expected = {
        "updateButton",   "urlEditor",           "analyzeButton",  "kindVideoButton",
        "qualityPicker",  "chooseFolderButton",  "advancedToggle", "openFolderButton",
        "downloadButton", "clearFinishedButton", "queueList",      "revealButton",
        "logToggle"};
    // One round and back to the start: no stop on the page's filler or anything else unnamed.
    QCOMPARE(order, expected);
    QVERIFY2(ringless.isEmpty(), qPrintable(ringless.join(u' ')));
    QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(u", ")));
}

void TestWindow::windowIsAFrameNamedPelorin() {
    WindowFixture f;
    ContentView *view = f.open();
    // The interface belongs to Qt's accessibility cache, so the test must not delete it.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(view);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::Window);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Pelorin"));
}

// A screen reader asks for the count of an object's children and then for each of them; a
// scroll bar that hides in between must not leave it asking past the end.
void TestWindow::scrollAreaChildrenHoldWhileItsScrollBarComesAndGoes() {
    WindowFixture f;
    f.open();
    auto *area = f.find<QScrollArea>("scrollArea");
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(area);
    QVERIFY(iface);
    // The count is taken with the bar forced on, when there is most to count; hiding it afterwards
    // is the step that could make the number fall.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QCoreApplication::processEvents();
    const int counted = iface->childCount();
    QVERIFY(counted > 0);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QCoreApplication::processEvents();
    // The number has to hold, since a reader that counted earlier will go on to ask for every
    // index up to it.
    QCOMPARE(iface->childCount(), counted);
    for (int i = 0; i < counted; ++i) {
        QAccessibleInterface *child = iface->child(i);
        QVERIFY(child && child->isValid());
        // The way back must agree too: a child that reports another index would lead a reader to
        // the wrong place.
        QCOMPARE(iface->indexOfChild(child), i);
    }
}

void TestWindow::qtTextsInSpanish() {
    WindowFixture f;
    f.open();
    // The editor's own menu.
    std::unique_ptr<QMenu> menu(f.find<QPlainTextEdit>("urlEditor")->createStandardContextMenu());
    QStringList actions;
    // Mnemonic marks and shortcuts are cut off so that only the wording is compared:
    // "&Copiar\tCtrl+C" becomes "Copiar".
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            actions.append(action->text().remove(u'&').section(u'\t', 0, 0));
    QVERIFY2(actions.contains(QStringLiteral("Deshacer")) &&
                 actions.contains(QStringLiteral("Copiar")) &&
                 actions.contains(QStringLiteral("Pegar")),
             qPrintable(actions.join(u' ')));
    // The folder chooser, as the window builds it (non-native).
    QFileDialog dialog(f.view.get(), QStringLiteral("Elegí la carpeta de destino"),
                       f.tp.path("home"));
    dialog.setFileMode(QFileDialog::Directory);
    QStringList buttons;
    // The dialog is never shown; its texts are read from the child widgets it creates.
    for (QAbstractButton *button : dialog.findChildren<QAbstractButton *>())
        buttons.append(button->text());
    QVERIFY2(buttons.contains(QStringLiteral("Cancelar")), qPrintable(buttons.join(u' ')));
    QStringList labels;
    for (QLabel *label : dialog.findChildren<QLabel *>())
        labels.append(label->text());
    QVERIFY2(!labels.contains(QStringLiteral("Look in:")), qPrintable(labels.join(u' ')));
}

void TestWindow::enterPressesTheFocusedButton_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    // Return on the main keyboard and Enter on the keypad are different keys in Qt, so a button
    // that handles one need not handle the other, and each gets its rows.
    for (const char *name : {"downloadButton", "chooseFolderButton", "openFolderButton",
                             "advancedToggle", "logToggle", "updateButton"})
        QTest::addRow("%s, Return", name) << QString::fromLatin1(name) << int(Qt::Key_Return);
    for (const char *name : {"downloadButton", "advancedToggle"})
        QTest::addRow("%s, keypad Enter", name) << QString::fromLatin1(name) << int(Qt::Key_Enter);
}

void TestWindow::enterPressesTheFocusedButton() {
    QFETCH(QString, button);
    QFETCH(int, key);
    WindowFixture f;
    ContentView *view = f.open();
    // Stands in for the folder dialog and answers as if it had been cancelled. A real dialog
    // opened by chooseFolderButton would wait for a person.
    view->setFolderChooser([](const QString &) { return std::optional<QString>(); });
    auto *target = f.find<QAbstractButton>(button);
    QVERIFY(target);
    // A disabled button cannot take the focus, and the download button is disabled while the field
    // is empty.
    target->setEnabled(true);
    target->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(target->hasFocus());
    QSignalSpy clicked(target, &QAbstractButton::clicked);
    // A real keypad Enter arrives with this modifier, so the test sends it the same way.
    const Qt::KeyboardModifiers modifiers =
        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(target, Qt::Key(key), modifiers);
    QTRY_COMPARE(clicked.count(), 1);
}

// The link field keeps Enter for its own lines.
void TestWindow::enterInTheLinkFieldStartsALine() {
    WindowFixture f;
    ContentView *view = f.open();
    auto *editor = f.find<QPlainTextEdit>(QStringLiteral("urlEditor"));
    editor->setFocus();
    QTRY_VERIFY(editor->hasFocus());
    QTest::keyClicks(editor, QStringLiteral("a"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, QStringLiteral("b"));
    QCOMPARE(view->form()->urlText(), QStringLiteral("a\nb"));
    // Enter must not have queued anything: the text is changed and the queue stays empty.
    QCOMPARE(f.manager().queueModel()->rowCount(), 0);
}

void TestWindow::mnemonicReachesItsControl_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("pressed"); // a button is pressed; a field only takes the focus
    QTest::addColumn<QString>("setUp");
    QTest::newRow("Alt+E, links") << int(Qt::Key_E) << "urlEditor" << false << "";
    QTest::newRow("Alt+Z, analyse") << int(Qt::Key_Z) << "analyzeButton" << true << "";
    QTest::newRow("Alt+T, kind") << int(Qt::Key_T) << "kindVideoButton" << false << "";
    QTest::newRow("Alt+C, quality") << int(Qt::Key_C) << "qualityPicker" << false << "";
    // This field and the cookies one need a step first, named in the last column: choosing audio,
    // or opening the advanced options. The other rows work on the window as it opens.
    QTest::newRow("Alt+F, audio format")
        << int(Qt::Key_F) << "audioFormatPicker" << false << "audio";
    QTest::newRow("Alt+N, destination") << int(Qt::Key_N) << "chooseFolderButton" << true << "";
    QTest::newRow("Alt+O, advanced options") << int(Qt::Key_O) << "advancedToggle" << true << "";
    QTest::newRow("Alt+K, cookies") << int(Qt::Key_K) << "cookiesPicker" << false << "advanced";
    QTest::newRow("Alt+B, open folder") << int(Qt::Key_B) << "openFolderButton" << true << "";
    QTest::newRow("Alt+D, download") << int(Qt::Key_D) << "downloadButton" << true << "";
    QTest::newRow("Alt+I, technical detail") << int(Qt::Key_I) << "logToggle" << true << "";
    QTest::newRow("Alt+U, update") << int(Qt::Key_U) << "updateButton" << true << "";
}

// Each main action and each field's label has its own Alt letter; none is shared, and the
// texts read without their marks.
void TestWindow::mnemonicReachesItsControl() {
    QFETCH(int, key);
    QFETCH(QString, target);
    QFETCH(bool, pressed);
    QFETCH(QString, setUp);
    WindowFixture f;
    ContentView *view = f.open();
    // Alt+N presses the folder button for real, so the chooser is replaced here too and no dialog
    // opens.
    view->setFolderChooser([](const QString &) { return std::optional<QString>(); });
    // Only what is enabled answers: a link in the field enables the download and the analysis.
    view->form()->setUrlText(QStringLiteral("http://127.0.0.1:9/v/a"));
    if (setUp == QLatin1String("audio"))
        f.find<QPushButton>("kindAudioButton")->click();
    if (setUp == QLatin1String("advanced"))
        f.find<QAbstractButton>("advancedToggle")->click();
    auto *widget = f.find<QWidget>(target);
    QVERIFY(widget);
    QTRY_VERIFY(f.find<QWidget>("urlEditor")->hasFocus());
    // The editor already has the focus, so without moving it away the check for Alt+E would pass
    // even if the key did nothing.
    if (target == QLatin1String("urlEditor"))
        f.find<QWidget>("analyzeButton")->setFocus();
    // Stays null when the target is not a button, so a row may set `pressed` only for a button.
    std::unique_ptr<QSignalSpy> clicked;
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        // The download and the analysis are not started here; only the press is counted.
        button->disconnect(view);
        // Each disconnect() removes the button's connections to one receiver. The spy is created
        // afterwards and is not affected, so it still counts the press.
        button->disconnect(view->form());
        button->disconnect(&f.manager());
        clicked = std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked);
    }
    // Sent to the window and not to the target, because the point is that the key finds its
    // control from wherever the focus is.
    QTest::keyClick(view, Qt::Key(key), Qt::AltModifier);
    if (pressed)
        QTRY_COMPARE(clicked->count(), 1);
    else
        QTRY_COMPARE(QApplication::focusWidget(), widget);
    // The names carry no mark.
    for (const QWidget *w : view->findChildren<QWidget *>())
        QVERIFY2(!w->accessibleName().contains(u'&'), qPrintable(w->accessibleName()));
}

void TestWindow::windowHasItsIcon() {
    WindowFixture f;
    ContentView *view = f.open();
    QVERIFY(!view->windowIcon().isNull());
    // An icon can be non-null and still have no picture to give, so one is asked for.
    QVERIFY(!view->windowIcon().pixmap(QSize(48, 48)).isNull());
}

// The links are set monospaced, and stay so when the widget's font changes; the placeholder, a
// sentence, keeps the body font.
void TestWindow::linksAreMonospaced() {
    // The narrowest and the widest letters advance equally only in a monospaced font.
    const auto monospaced = [](const QFont &font) {
        const QFontMetricsF metrics(font);
        return metrics.horizontalAdvance(u'i') == metrics.horizontalAdvance(u'W');
    };
    WindowFixture f;
    f.open();
    auto *editor = qobject_cast<UrlEditor *>(f.find("urlEditor"));
    QVERIFY(editor);
    QTRY_VERIFY(monospaced(editor->linkFont()));
    // The body font has to fail the same test, which also shows that the test can tell the two
    // apart.
    QVERIFY(!monospaced(editor->font()));

    QFont larger = editor->font();
    // QFontInfo gives the size really in use; QFont::pixelSize() returns -1 for a font set in
    // points. A font shown at 13 px becomes 17.
    larger.setPixelSize(QFontInfo(larger).pixelSize() + 4);
    editor->setFont(larger);
    // Not polled: the link font has to follow within setFont().
    QVERIFY(monospaced(editor->linkFont()));
}

PELORIN_WINDOW_TEST_MAIN(TestWindow)
#include "tst_window.moc"
