// The queue card over a real manager whose engine is the fake one: rows through every state,
// the list actions, the reveal button, separators, accessibility and the height of the list.

#include "fakeengine.h"
#include "manager/downloadmanager.h"
#include "manager/queuemodel.h"
#include "processes.h"
#include "testplatform.h"
#include "ui/controls/card.h"
#include "ui/controls/mnemonic.h"
#include "ui/queue/queuecard.h"
#include "ui/queue/revealbutton.h"
#include "ui/theme/theme.h"
#include "ui/window/contentview.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyleHints>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <limits>
#include <memory>

namespace {

// Upper bound in milliseconds for the waits on an engine run. A wait ends as soon as its condition
// holds, so the full 20 seconds pass only when a condition is never met.
constexpr int wait = 20000;
constexpr int defaultCardWidth = 852; // a 900 px window less its insets
constexpr int minimumCardWidth = 712; // the 760 px minimum window less its insets

QString link(int n) {
    return QStringLiteral("http://127.0.0.1:9/v/video%1").arg(n);
}

// A manager over the fake engine, and its queue card inside a card inside a scroll area, as the
// window holds it.
struct CardFixture {
    // The platform is completed before the manager is built on it: the search path, the installed
    // engine and the scenario are in place when the constructor sees them. The scenario has to be
    // known here, since the tests enqueue right after construction.
    explicit CardFixture(const QString &scenario) {
        tp.platform().environment.insert(QStringLiteral("PATH"), tp.path("search"));
        FakeEngine::install(tp.path("search"));
        fake.setScenario(scenario);
        fake.apply(tp.platform());
        manager = std::make_unique<DownloadManager>(tp.platform());

        area = std::make_unique<QScrollArea>();
        // The content takes the width of the area, so a test changes the card's width by resizing
        // the area. With both scroll bars off, no bar takes a share of it: an area of 712 px gives
        // a card of 712 px, which screenshots() waits for.
        area->setWidgetResizable(true);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setFrameShape(QFrame::NoFrame);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        // Parents own these widgets: the content owns the frame, and the area takes the content in
        // setWidget(). The raw pointers kept in the fixture are therefore valid until the area is
        // reset.
        frame = new Card(content);
        card = new QueueCard(manager.get(), frame);
        frame->contentLayout()->addWidget(card);
        column->addWidget(frame);
        // The stretch takes the spare height of the 900 px area, so the card is not pulled taller
        // than its rows need.
        column->addStretch(1);
        area->setWidget(content);
        area->resize(defaultCardWidth, 900);
        area->show();
        (void)QTest::qWaitForWindowExposed(area.get());
    }

    ~CardFixture() {
        // The widgets go first because the card was given a plain pointer to the manager. In the
        // other order it would outlive what it points to.
        area.reset();
        // Without its manager no further job starts; the engine still running ends here.
        manager.reset();
        fake.endRuns();
    }

    // Links are numbered from 1 and rows from 0, so in a fresh queue row 0 holds link(1) and row 2
    // holds link(3). The manager gets them as one text with a link per line.
    void enqueue(int count) {
        QStringList links;
        for (int i = 1; i <= count; ++i)
            links.append(link(i));
        DownloadOptions options;
        options.outputFolder = QUrl::fromLocalFile(tp.path("downloads"));
        manager->enqueue(links.join(u'\n'), options);
    }

    QueueList *list() const { return card->list(); }
    // A widget as painted, unpremultiplied.
    static QImage imageOf(QWidget *widget) {
        // DrawChildren without DrawWindowBackground leaves the window background out, so untouched
        // pixels stay fully transparent and alpha alone tells whether something was painted.
        // Converting back to plain ARGB32 undoes the premultiplication: red 200 at alpha 128 is
        // stored as about 100 and read again as about 200.
        QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image.convertToFormat(QImage::Format_ARGB32);
    }
    // Looks the button up by its object name. The result is null when the card has no push button
    // of that name, so tests check it before relying on it.
    QPushButton *button(const char *name) const {
        return card->findChild<QPushButton *>(QLatin1String(name));
    }
    // Returns a copy. It does not follow the queue, so a wait must call item() again on each try,
    // as the QTRY macros do with their expression. The row has to exist, because at() asserts its
    // range.
    DownloadItem item(int row) const { return manager->items().at(row); }
    QModelIndex index(int row) const { return list()->model()->index(row, 0); }
    // The list as painted, unpremultiplied so a pixel's colour is the pen's whatever its cover.
    QImage image() const {
        // The window lays the list out at its new height on the next pass of the event loop.
        (void)QTest::qWaitFor([this] { return list()->height() == list()->sizeHint().height(); },
                              wait);
        // Handles what the new height has posted, so the image below is taken from a settled
        // layout. This also means that queue changes can arrive while a test asks for an image.
        QCoreApplication::processEvents();
        QImage image(list()->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        list()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image.convertToFormat(QImage::Format_ARGB32);
    }

    // The order of these members matters: the fake engine's home is a path inside the test
    // platform, so the platform has to be constructed before it and destroyed after it.
    TestPlatform tp;
    FakeEngine fake{tp.path("home")};
    std::unique_ptr<DownloadManager> manager;
    std::unique_ptr<QScrollArea> area;
    // Neither pointer owns its widget; both widgets belong to the tree under the area and die with
    // it.
    Card *frame = nullptr;
    QueueCard *card = nullptr;
};

// Whether what is painted in `rect` is drawn in `colour`: every well-covered pixel has its hue,
// and the strongest one reaches its opacity without going past it.
bool paintedIn(const QImage &image, const QRect &rect, const QColor &colour, QString *why) {
    // A null rectangle is not contained in any other, so a part that the row does not have fails
    // here instead of passing because there were no pixels to object to.
    if (!image.rect().contains(rect)) {
        *why = QStringLiteral("the part lies outside the painted list");
        return false;
    }
    // Taken over the whole rectangle, faint pixels included. It stays 0 when nothing was painted,
    // which the check after the loops turns into a failure.
    int strongest = 0;
    const int expectedAlpha = colour.alpha();
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            strongest = qMax(strongest, pixel.alpha());
            // Soft edges are left out of the colour check. At alpha 10 a premultiplied channel has
            // just the levels 0 to 10, so the colour recovered from it is too coarse to compare.
            if (pixel.alpha() < 80)
                continue;
            // The sum of the three channel differences, with alpha left out. Differences of 10, 12
            // and 8 add up to 30 and pass as rounding; 20, 15 and 10 add up to 45 and count as
            // another colour.
            const int distance = qAbs(pixel.red() - colour.red()) +
                                 qAbs(pixel.green() - colour.green()) +
                                 qAbs(pixel.blue() - colour.blue());
            if (distance > 40) {
                *why = QStringLiteral("pixel %1,%2 is %3, not %4")
                           .arg(x)
                           .arg(y)
                           .arg(pixel.name(QColor::HexArgb), colour.name(QColor::HexArgb));
                return false;
            }
        }
    }
    // For a colour of alpha 153 the strongest pixel must lie between 76 and 157. The lower bound
    // leaves room for thin strokes that never cover a pixel fully, and the upper one catches
    // opaque paint where a translucent colour was due. For an opaque colour the upper bound, 259,
    // cannot be reached.
    if (strongest > expectedAlpha + 4 || strongest < expectedAlpha / 2) {
        *why = QStringLiteral("strongest alpha %1 for a colour of alpha %2")
                   .arg(strongest)
                   .arg(expectedAlpha);
        return false;
    }
    return true;
}

// A macro and not a function, because QVERIFY2 returns from the function it stands in: here that
// ends the test itself and reports the line of the caller. The do-while makes it a single
// statement and keeps `why` local, so it can be used several times in one test.
#define QVERIFY_PAINTED(image, rect, colour)                                                       \
    do {                                                                                           \
        QString why;                                                                               \
        QVERIFY2(paintedIn(image, rect, colour, &why), qPrintable(why));                           \
    } while (false)

// Rows of a one-pixel column with something painted: the separators, when the column lies left
// of every icon.
int paintedRuns(const QImage &image, int x) {
    // Counts the changes from unpainted to painted on the way down. Alphas of 0, 9, 9, 0, 9 give
    // 2, so a line two pixels thick counts once, and a run that reaches the last row is counted as
    // well.
    int runs = 0;
    bool inside = false;
    for (int y = 0; y < image.height(); ++y) {
        const bool painted = image.pixelColor(x, y).alpha() > 0;
        if (painted && !inside)
            ++runs;
        inside = painted;
    }
    return runs;
}

// One row in each state, with texts long enough to be cut or wrapped; the first of seven items
// is the running one.
void showEveryState(DownloadManager &manager) {
    // Finds the item's id by its row and changes it through the manager, so the change reaches the
    // list as an engine's would. The queue needs at least seven items, as rows 0 to 6 are
    // addressed.
    const auto set = [&manager](int row, const std::function<void(DownloadItem &)> &change) {
        manager.updateItem(manager.items().at(row).id, change);
    };
    set(0, [](DownloadItem &i) {
        i.title =
            QStringLiteral("Concierto completo en vivo desde el estadio, edición remasterizada "
                           "con todos los bises y el documental del detrás de escena");
        // Shown as 42%, since percentages are truncated. The state is left alone, because this row
        // is already downloading.
        i.progress = 0.423;
        i.speed = QStringLiteral("2.45MiB/s");
        i.eta = QStringLiteral("01:12");
    });
    set(1, [](DownloadItem &i) {
        i.title = QStringLiteral("Entrevista [parte 2]");
        i.state = DownloadState::processing;
        i.progress = 0.98;
        i.speed = QStringLiteral("3.10MiB/s");
        i.eta = QStringLiteral("NA");
    });
    set(2, [](DownloadItem &i) {
        i.title = QStringLiteral("Tutorial de guitarra");
        i.state = DownloadState::completed;
        i.progress = 1;
        // A completed row keeps space for the reveal button only when it has an output path, so
        // this is the row that shows one.
        i.outputPath = QStringLiteral("/tmp/Tutorial de guitarra [xyz].mp4");
    });
    set(3, [](DownloadItem &i) {
        i.state = DownloadState::failed;
        i.errorMessage = QStringLiteral("YouTube rechazó la descarga (403). Probá seleccionar las "
                                        "cookies de Firefox o Chrome en Opciones avanzadas.");
    });
    set(4, [](DownloadItem &i) {
        i.state = DownloadState::failed;
        i.errorMessage = QStringLiteral("yt-dlp finalizó con código 1. Revisá el detalle "
                                        "técnico. ")
                             .repeated(6);
    });
    set(5, [](DownloadItem &i) { i.state = DownloadState::cancelled; });
    set(6, [](DownloadItem &i) {
        // Two hundred letters with no space among them give the row a link that cannot be wrapped
        // between words.
        i.url += QStringLiteral("?list=PL") + QString(200, u'x');
        i.title = QStringLiteral("127.0.0.1 / video7");
    });
}

// The steps a row is announced at while a real run goes on: a change of announcedStep is when
// the list tells assistive technology the row's value and name (Qt 6.4 passes events to its
// update hook only while a platform bridge is active, so the wiring is checked over AT-SPI).
struct AnnouncedSteps {
    // The percentage and the accessible name as they stood when the step changed, taken then
    // because the item goes on changing.
    struct Step {
        int value;
        QString name;
    };

    explicit AnnouncedSteps(QAbstractItemModel *rows) {
        // The guard is the context of the connection, which therefore ends with this object: the
        // lambda holds `this` and must not be called after it is gone. Only changes of data are
        // followed, not insertions, so the first step comes with the first change after a row is
        // there.
        QObject::connect(rows, &QAbstractItemModel::dataChanged, &guard,
                         [this, rows](const QModelIndex &from, const QModelIndex &to) {
                             // One signal may cover several rows, both ends included.
                             for (int row = from.row(); row <= to.row(); ++row)
                                 seen(rows->index(row, 0));
                         });
    }
    // Records a row when its step differs from the last one seen. There is one last step for the
    // whole model, so this fits a queue of a single item; two rows changing in turn would each
    // look like a new step.
    void seen(const QModelIndex &index) {
        const auto item = index.data(QueueModel::ItemRole).value<DownloadItem>();
        const int step = announcedStep(item);
        if (step == last)
            return;
        last = step;
        // The value is cut to a whole number as the row shows it, so progress of 0.63 is recorded
        // as 63.
        steps.append({int(rowDisplay::percentage(item.progress)),
                      index.data(Qt::AccessibleTextRole).toString()});
    }

    QObject guard;
    // Starts below zero so that a first step of 0 counts as a change too.
    int last = -1;
    QList<Step> steps;
};

// The folder comes from the build as a string literal, which QStringLiteral needs. mkpath()
// creates missing parents and accepts a folder that is already there; if it cannot be made, saving
// the image fails in the test.
QString screenshotFolder() {
    const QString folder = QStringLiteral(PELORIN_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    return folder;
}

} // namespace

// Qt Test runs these slots in the order they are declared, and a slot ending in _data supplies the
// rows for the test of the same name. Each test builds its own queue and engine, so none relies on
// items left by another.
class QueueCardTest : public QObject {
    Q_OBJECT
private slots:
    void rowFollowsEngineRun_data();
    void rowFollowsEngineRun();
    void waitingRowShowsLink();
    void processingSpinnerRepaintsOnlyItsIcon();
    void cancelShownOnlyWhileRunning();
    void doublePressCancelsOneItem();
    void clearFinishedEnablesAndRemovesOnlyFinished();
    void revealButtonShowsTheFile();
    void separatorsBetweenRowsOnly_data();
    void separatorsBetweenRowsOnly();
    void nonFiniteProgressPaints_data();
    void nonFiniteProgressPaints();
    void listHeightFollowsRows();
    void rowsAreAccessible();
    void rowsCarryProgressAndTrueFocus();
    void downloadAnnouncesAtSteps_data();
    void downloadAnnouncesAtSteps();
    void screenshots();
    void inTheWindowScrollsAndShoots();
};

// The values streamed into a row must follow the order and the types of these columns. A trailing
// "wait" in a scenario holds the engine where it is, so the state can be examined for as long as
// the test needs.
void QueueCardTest::rowFollowsEngineRun_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<DownloadState>("state");
    QTest::addColumn<QString>("percentage"); // empty: no bar
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("remaining");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("reveal");
    using S = DownloadState;
    // 99.9% must not be rounded up to 100% while the download still runs. The speed is put into
    // Spanish form on the way: "1.00MiB/s" becomes "1,00 MiB/s", with a comma and a space.
    QTest::newRow("downloading 0.999 shows 99")
        << "out __PELORIN_PROGRESS__ 99.9%|1.00MiB/s|00:05\nwait" << false << S::downloading
        << "99%"
        << "1,00 MiB/s"
        << "Faltan 00:05"
        << "" << false;
    // An absent speed and an eta of "NA" both lead to empty texts, and 12.5% is cut to 12%.
    QTest::newRow("downloading without speed, eta NA")
        << "out __PELORIN_PROGRESS__ 12.5%||NA\nwait" << false << S::downloading << "12%"
        << ""
        << ""
        << "" << false;
    // The merger line moves the item from downloading to processing. Its percentage becomes 98%
    // although the last progress line said 50.0%, and speed and remaining time are no longer
    // shown.
    QTest::newRow("processing shows its percentage alone, at 98")
        << "out __PELORIN_PROGRESS__ 50.0%|2.00MiB/s|00:10\nout [Merger] Merging formats\nwait"
        << false << S::processing << "98%"
        << ""
        << ""
        << "" << false;
    QTest::newRow("completed with a file")
        << "out __PELORIN_PROGRESS__ 100%|3.00MiB/s|00:00\nout __PELORIN_FILE__/tmp/x/v.mp4\nexit 0"
        << false << S::completed << ""
        << ""
        << ""
        << "" << true;
    QTest::newRow("completed without a file") << "exit 0" << false << S::completed << ""
                                              << ""
                                              << ""
                                              << "" << false;
    // The engine names a file before it fails, and still no reveal button is expected: the path
    // alone is not enough, the item has to be completed.
    QTest::newRow("failed shows the error")
        << "out __PELORIN_FILE__/tmp/x/v.mp4\nerr ERROR: nope\nexit 2" << false << S::failed << ""
        << ""
        << ""
        << "yt-dlp finalizó con código 2. Revisá el detalle técnico." << false;
    // The 40% already reached leaves no bar behind; a cancelled row goes back to its link.
    QTest::newRow("cancelled shows the link")
        << "out __PELORIN_PROGRESS__ 40.0%|1.00MiB/s|00:30\nwait" << true << S::cancelled << ""
        << ""
        << ""
        << "" << false;
}

void QueueCardTest::rowFollowsEngineRun() {
    QFETCH(QString, scenario);
    QFETCH(bool, cancel);
    QFETCH(DownloadState, state);
    QFETCH(QString, percentage);
    QFETCH(QString, speed);
    QFETCH(QString, remaining);
    QFETCH(QString, error);
    QFETCH(bool, reveal);

    // The section header is added here, so the data rows hold only what a run does.
    CardFixture f(QStringLiteral("[download]\n") + scenario);
    f.enqueue(1);
    if (cancel) {
        // Waits for the first progress line, so that the run is cancelled in the middle and not
        // before it has reported anything.
        QTRY_VERIFY_WITH_TIMEOUT(f.item(0).progress > 0, wait);
        QPushButton *button = f.button("cancelCurrentButton");
        QVERIFY(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QTRY_COMPARE_WITH_TIMEOUT(f.item(0).state, state, wait);
    // A final state can be set before the engine has ended, so the manager is awaited too. The
    // states that last are the other way round: downloading can begin before the progress line is
    // read, so the percentage is what has to be awaited.
    if (state == DownloadState::completed || state == DownloadState::failed ||
        state == DownloadState::cancelled)
        QTRY_VERIFY_WITH_TIMEOUT(!f.manager->isRunning(), wait);
    else
        QTRY_COMPARE_WITH_TIMEOUT(detailTexts(f.item(0)).percentage, percentage, wait);

    const DownloadItem item = f.item(0);
    // The expected body follows from the columns: a percentage means the bar, otherwise an error
    // text means the error, and with neither the row shows its link.
    const bool progress = !percentage.isEmpty();
    QCOMPARE(rowBody(item),
             progress ? RowBody::progress : (error.isEmpty() ? RowBody::link : RowBody::error));
    if (progress) {
        const DetailTexts texts = detailTexts(item);
        QCOMPARE(texts.percentage, percentage);
        QCOMPARE(texts.speed, speed);
        QCOMPARE(texts.remaining, remaining);
    }
    if (!error.isEmpty())
        QCOMPARE(item.errorMessage.value_or(QString()), error);
    else
        QCOMPARE(item.errorMessage, std::nullopt);

    // What is painted where: icon and label in the state's colours, bar or text below.
    const RowGeometry g = f.list()->rowGeometry(0);
    const QImage image = f.image();
    const QPalette palette = f.list()->palette();
    const StateIcon icon = stateIcon(state, palette);
    QVERIFY_PAINTED(image, g.icon, icon.colour);
    QVERIFY_PAINTED(image, g.label, stateColor(state, palette));
    QCOMPARE(!g.bar.isNull(), progress);
    if (progress) {
        // Filled in the accent colour from the start, the track beyond the fraction.
        QVERIFY_PAINTED(image, QRect(g.bar.left() + 4, g.bar.center().y(), 4, 1),
                        Theme::accent(palette));
        QVERIFY_PAINTED(image, g.detail, Theme::secondaryText(palette));
    } else if (!error.isEmpty()) {
        QVERIFY_PAINTED(image, g.body, Theme::redText(palette));
        // The lines joined by single spaces give the full message again, so wrapping has neither
        // dropped a word nor cut the text short.
        QCOMPARE(g.errorLines.join(u' '), error);
    } else {
        QVERIFY_PAINTED(image, g.body, Theme::secondaryText(palette));
    }
    QCOMPARE(!g.reveal.isNull(), reveal);
    // The reveal button is a control of its own, placed over the space the row keeps for it.
    RevealButton *button = nullptr;
    if (reveal) {
        // The button does not have to be there as soon as the row is completed, so it is awaited
        // and not just read.
        QTRY_VERIFY((button = f.list()->revealButton(0)) != nullptr);
        // Where the row keeps it now: the list may still be settling its width.
        const auto kept = [&f] {
            // Called again on each try of the comparison below, so it follows a layout that is
            // still moving. The row's rectangle is in viewport coordinates and is mapped to the
            // card, where the button's geometry is compared.
            const QRect reveal = f.list()->rowGeometry(0).reveal;
            return QRect(f.list()->viewport()->mapTo(f.card, reveal.topLeft()), reveal.size());
        };
        QTRY_COMPARE(button->geometry(), kept());
        QVERIFY(button->isVisible());
        QVERIFY_PAINTED(f.imageOf(button), button->symbolRect(), Theme::accent(palette));
    } else {
        // Gives the list a chance to create a button before its absence is checked; without this
        // the check could pass merely because it came too early.
        QCoreApplication::processEvents();
        QVERIFY(!f.list()->revealButton(0));
    }
}

void QueueCardTest::waitingRowShowsLink() {
    // The first job waits without end and jobs run one at a time, so the second item stays in the
    // waiting state for the whole test.
    CardFixture f(QStringLiteral("[download]\nwait"));
    f.enqueue(2);
    QTRY_COMPARE_WITH_TIMEOUT(f.item(0).state, DownloadState::downloading, wait);
    QCOMPARE(f.item(1).state, DownloadState::waiting);
    const RowGeometry g = f.list()->rowGeometry(1);
    const QImage image = f.image();
    const QPalette palette = f.list()->palette();
    QVERIFY(g.bar.isNull());
    QVERIFY(g.reveal.isNull());
    QVERIFY_PAINTED(image, g.icon, Theme::secondaryText(palette));
    QVERIFY_PAINTED(image, g.label, Theme::secondaryText(palette));
    QVERIFY_PAINTED(image, g.body, Theme::secondaryText(palette));
}

void QueueCardTest::processingSpinnerRepaintsOnlyItsIcon() {
    // The section has no number and serves each of the three runs, so every item reaches
    // processing and stays there until it is cancelled.
    CardFixture f(QStringLiteral("[download]\nout [ExtractAudio] Destination: a.mp3\nwait\n"));
    f.enqueue(3);
    // No events have been handled since the items were added, so none of them can be processing
    // yet.
    QVERIFY(!f.list()->isAnimating());
    QTRY_COMPARE_WITH_TIMEOUT(f.item(0).state, DownloadState::processing, wait);
    QVERIFY(f.list()->isAnimating());
    // Lay out and repaint now what the change of state asked for.
    QCoreApplication::processEvents();
    // Carries out a layout that is still pending. Left for later, it would repaint far more than
    // the icon while the recorder is listening.
    f.list()->doItemsLayout();
    QCoreApplication::processEvents();

    // Record what the viewport repaints while nothing but the spinner changes.
    struct PaintRecorder : QObject {
        QList<QRect> rects;
        // Returning false lets the event go on to the viewport, which still paints itself; the
        // filter only takes notes.
        bool eventFilter(QObject *, QEvent *event) override {
            if (event->type() == QEvent::Paint)
                rects.append(static_cast<QPaintEvent *>(event)->rect());
            return false;
        }
    } recorder;
    f.list()->viewport()->installEventFilter(&recorder);
    // Three repaints show that the spinner keeps turning; a single one could be left over from the
    // change of state. Waiting here also runs the event loop that drives the animation.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.rects.size() >= 3, wait);
    f.list()->viewport()->removeEventFilter(&recorder);
    // Row geometry and paint rectangles are both in viewport coordinates, so they can be compared
    // directly.
    const QRect icon = f.list()->rowGeometry(0).icon;
    for (const QRect &rect : std::as_const(recorder.rects))
        QVERIFY2(icon.contains(rect), qPrintable(QStringLiteral("repainted %1,%2 %3x%4")
                                                     .arg(rect.x())
                                                     .arg(rect.y())
                                                     .arg(rect.width())
                                                     .arg(rect.height())));

    // Each cancellation lets the next item start and reach processing. The animation has to be
    // running for each of them and stop only when the last one is over.
    f.manager->cancelCurrent();
    QTRY_COMPARE_WITH_TIMEOUT(f.item(1).state, DownloadState::processing, wait);
    QVERIFY(f.list()->isAnimating());
    f.manager->cancelCurrent();
    QTRY_COMPARE_WITH_TIMEOUT(f.item(2).state, DownloadState::processing, wait);
    f.manager->cancelCurrent();
    QTRY_VERIFY_WITH_TIMEOUT(!f.manager->isRunning(), wait);
    QVERIFY(!f.list()->isAnimating());
}

void QueueCardTest::cancelShownOnlyWhileRunning() {
    // The first job ends by itself and the second one waits, which gives a change of job without
    // any click. That gap is where a button tied to the running item and not to the manager would
    // flicker.
    CardFixture f(QStringLiteral("[download #1]\nsleep 50\nexit 0\n[download #2]\nwait\n"));
    QPushButton *cancel = f.button("cancelCurrentButton");
    QVERIFY(cancel);
    // The button's text also carries the mark of its keyboard mnemonic, which is not part of the
    // label and is taken out before comparing.
    QCOMPARE(withoutMnemonic(cancel->text()), QStringLiteral("Cancelar actual"));
    QVERIFY(!cancel->isVisible());

    // Seen at every change of the queue: shown exactly while the manager runs, also between the
    // two jobs.
    QList<QPair<bool, bool>> seen;
    // Qt calls slots in the order they were connected. The card was built earlier, so whatever it
    // does on this signal has been done when the pair is recorded. The button as context ends the
    // connection together with it.
    QObject::connect(f.manager.get(), &DownloadManager::itemsChanged, cancel, [&] {
        seen.append({cancel->isVisible(), f.manager->isRunning()});
    });
    f.enqueue(2);
    // Checked without a wait: the button has to be there as soon as enqueue() returns.
    QVERIFY(cancel->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(f.item(0).state, DownloadState::completed, wait);
    QTRY_COMPARE_WITH_TIMEOUT(f.item(1).state, DownloadState::downloading, wait);
    QVERIFY(cancel->isVisible());

    QTest::mouseClick(cancel, Qt::LeftButton);
    // The item is cancelled when the click returns, while the engine may need longer to end; hence
    // the wait for the manager before the button is expected to be gone.
    QCOMPARE(f.item(1).state, DownloadState::cancelled);
    QTRY_VERIFY_WITH_TIMEOUT(!f.manager->isRunning(), wait);
    QVERIFY(!cancel->isVisible());
    // Without this, the loop below would pass on an empty list and prove nothing.
    QVERIFY(!seen.isEmpty());
    for (const auto &[visible, running] : std::as_const(seen))
        QCOMPARE(visible, running);
}

void QueueCardTest::clearFinishedEnablesAndRemovesOnlyFinished() {
    // The numbered section applies to the first run and the plain one to the others: one item
    // finishes, one runs and one waits.
    CardFixture f(QStringLiteral("[download #1]\nexit 0\n[download]\nwait\n"));
    QPushButton *clear = f.button("clearFinishedButton");
    QVERIFY(clear);
    QCOMPARE(withoutMnemonic(clear->text()), QStringLiteral("Limpiar finalizadas"));
    f.enqueue(3);
    // Downloading and waiting items only.
    QVERIFY(!clear->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(f.item(0).state, DownloadState::completed, wait);
    QTRY_COMPARE_WITH_TIMEOUT(f.item(1).state, DownloadState::downloading, wait);
    QVERIFY(clear->isEnabled());

    const int before = f.list()->sizeHint().height();
    QTest::mouseClick(clear, Qt::LeftButton);
    QCOMPARE(f.manager->items().size(), 2);
    // The remaining items move up and keep their order, so link(2), which was in row 1, is now in
    // row 0.
    QCOMPARE(f.item(0).url, link(2));
    QCOMPARE(f.item(1).url, link(3));
    QCOMPARE(f.list()->model()->rowCount(), 2);
    QVERIFY(f.list()->sizeHint().height() < before);
    QVERIFY(!clear->isEnabled());

    // Cancels link(2), the item now in row 0. That makes it a finished one at once, so the button
    // is enabled again with no wait for the engine to end.
    f.manager->cancelCurrent();
    QVERIFY(clear->isEnabled());
    QTest::mouseClick(clear, Qt::LeftButton);
    QCOMPARE(f.manager->items().size(), 1);
    QCOMPARE(f.item(0).url, link(3));
}

void QueueCardTest::revealButtonShowsTheFile() {
    // Accents, a space and brackets in the name check that the path goes from the engine's output
    // to the workspace unchanged.
    const QString file = QStringLiteral("/tmp/descargas/Vídeo [abc].mp4");
    CardFixture f(QStringLiteral("[download #1]\nout __PELORIN_FILE__%1\nexit 0\n"
                                 "[download #2]\nexit 1\n[download #3]\nexit 0\n")
                      .arg(file));
    f.enqueue(3);
    QTRY_VERIFY_WITH_TIMEOUT(!f.manager->isRunning(), wait);
    QCOMPARE(f.item(0).state, DownloadState::completed);
    QCOMPARE(f.item(1).state, DownloadState::failed);
    QCOMPARE(f.item(2).state, DownloadState::completed);
    QCoreApplication::processEvents();
    QWidget *viewport = f.list()->viewport();

    // Only the completed item with a file has the button.
    QVERIFY(!f.list()->rowGeometry(0).reveal.isNull());
    QVERIFY(f.list()->rowGeometry(1).reveal.isNull());
    QVERIFY(f.list()->rowGeometry(2).reveal.isNull());
    RevealButton *reveal = nullptr;
    QTRY_VERIFY((reveal = f.list()->revealButton(0)) != nullptr);
    QVERIFY(!f.list()->revealButton(1));
    QVERIFY(!f.list()->revealButton(2));
    const QPoint centre = reveal->rect().center();

    // Clicking the row elsewhere, or pressing on the button and letting go elsewhere, does not.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, f.list()->rowGeometry(0).title.center());
    QTest::mousePress(reveal, Qt::LeftButton, {}, centre);
    // Three button heights below the centre is well outside the button, so the press ends without
    // a click.
    QTest::mouseRelease(reveal, Qt::LeftButton, {}, centre + QPoint(0, 3 * reveal->height()));
    QTest::mouseClick(reveal, Qt::RightButton, {}, centre);
    // The test workspace records the files it is asked to show, so an empty list proves that none
    // of the three gestures counted as a press.
    QVERIFY(f.tp.workspace->shownFiles.isEmpty());

    // What lies over the row's reveal space is the button itself.
    const QPoint inCard = viewport->mapTo(f.card, f.list()->rowGeometry(0).reveal.center());
    // childAt() gives the innermost visible child at that point. Getting the button and not the
    // list's viewport shows that it lies on top and receives the mouse.
    QCOMPARE(f.card->childAt(inCard), reveal);
    QTest::mouseClick(reveal, Qt::LeftButton, {}, centre);
    QCOMPARE(f.tp.workspace->shownFiles, QStringList{file});

    // The keyboard presses it too, with Space and with Enter.
    reveal->setFocus(Qt::TabFocusReason);
    // Together with the mouse click above, these two keys make the three entries expected below.
    QTest::keyClick(reveal, Qt::Key_Space);
    QTest::keyClick(reveal, Qt::Key_Return);
    QCOMPARE(f.tp.workspace->shownFiles, (QStringList{file, file, file}));
    // The name adds the title to the tooltip, so that several such buttons can be told apart by
    // someone who cannot see their rows.
    QCOMPARE(reveal->accessibleName(), reveal->toolTip() + QStringLiteral(": ") + f.item(0).title);

    // The tooltip belongs to the button only.
    QHelpEvent onButton(QEvent::ToolTip, centre, reveal->mapToGlobal(centre));
    // Sent directly, which spares the test the delay of a real hover.
    QCoreApplication::sendEvent(reveal, &onButton);
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("Mostrar en la carpeta"));
    const QPoint elsewhere = f.list()->rowGeometry(0).title.center();
    QHelpEvent offButton(QEvent::ToolTip, elsewhere, viewport->mapToGlobal(elsewhere));
    QCoreApplication::sendEvent(viewport, &offButton);
    // A tooltip may take a moment to hide, so its empty text is awaited.
    QTRY_VERIFY(QToolTip::text().isEmpty());
}

void QueueCardTest::separatorsBetweenRowsOnly_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("separators");
    // A separator stands between two rows, so n rows have n - 1 of them: one row has none and
    // three rows have two.
    QTest::newRow("one item") << 1 << 0;
    QTest::newRow("three items") << 3 << 2;
}

void QueueCardTest::separatorsBetweenRowsOnly() {
    QFETCH(int, rows);
    QFETCH(int, separators);
    CardFixture f(QStringLiteral("[download]\nwait"));
    f.enqueue(rows);
    QTRY_COMPARE_WITH_TIMEOUT(f.item(0).state, DownloadState::downloading, wait);
    // Column 1 lies left of every icon, so only separators cross it.
    QCOMPARE(paintedRuns(f.image(), 1), separators);
    // The geometry has to agree with what was painted: the last row is the one without a
    // separator.
    for (int row = 0; row < rows; ++row)
        QCOMPARE(f.list()->rowGeometry(row).separator.isNull(), row == rows - 1);
}

void QueueCardTest::nonFiniteProgressPaints_data() {
    QTest::addColumn<double>("progress");
    QTest::addColumn<QString>("percentage");
    QTest::addColumn<bool>("filled");
    const double inf = std::numeric_limits<double>::infinity();
    // NaN counts as nothing done, and values beyond the range are held at its ends. This has to
    // happen before the conversion to a whole number, which C++ leaves undefined for NaN and for
    // anything as large as 1e300.
    QTest::newRow("NaN") << std::nan("") << "0%" << false;
    QTest::newRow("+inf") << inf << "100%" << true;
    QTest::newRow("-inf") << -inf << "0%" << false;
    QTest::newRow("1e300") << 1e300 << "100%" << true;
}

void QueueCardTest::nonFiniteProgressPaints() {
    QFETCH(double, progress);
    QFETCH(QString, percentage);
    QFETCH(bool, filled);
    CardFixture f(QStringLiteral("[download]\nwait"));
    f.enqueue(1);
    QTRY_COMPARE_WITH_TIMEOUT(f.item(0).state, DownloadState::downloading, wait);
    // Set on the item directly, because the point is how such a value is shown and not how it is
    // read from the engine. Processing is a state that shows the bar, so the value reaches the
    // painting code.
    f.manager->updateItem(f.item(0).id, [progress](DownloadItem &item) {
        item.progress = progress;
        item.state = DownloadState::processing;
    });
    QCOMPARE(detailTexts(f.item(0)).percentage, percentage);
    const QImage image = f.image();
    const RowGeometry g = f.list()->rowGeometry(0);
    // A pixel near the right end of the bar at half its height, clear of the outermost edge. It
    // has the accent colour only when the bar is filled to the end.
    const QColor end = image.pixelColor(g.bar.right() - 2, g.bar.center().y());
    // rgb() reports both colours as opaque, so this compares the hue and leaves out how strongly
    // the pixel is covered.
    QCOMPARE(end.rgb() == Theme::accent(f.list()->palette()).rgb(), filled);
    QCOMPARE(f.index(0).data(Qt::AccessibleTextRole).toString(), accessibleText(f.item(0)));
}

void QueueCardTest::listHeightFollowsRows() {
    CardFixture f(QStringLiteral("[download]\nwait"));
    f.enqueue(4);
    QTRY_COMPARE_WITH_TIMEOUT(f.item(0).state, DownloadState::downloading, wait);
    QueueList *list = f.list();
    const auto laidOut = [&] {
        QCoreApplication::processEvents();
        // bottom() is the last pixel inside the rectangle, hence the + 1: a last row that ends at
        // 239 needs a list 240 high. The list must have exactly that height, with no gap below the
        // last row and nothing of it cut off.
        const QRect last = list->visualRect(f.index(list->model()->rowCount() - 1));
        return list->sizeHint().height() == last.bottom() + 1 &&
               list->height() == list->sizeHint().height();
    };
    QTRY_VERIFY(laidOut());

    // A one-line error at full width wraps to two lines at the minimum width; a long one stays
    // at two lines.
    const QString medium = QStringLiteral("No se pudo escribir el archivo porque la carpeta de "
                                          "destino dejó de existir mientras se descargaba.");
    f.manager->updateItem(f.item(2).id, [&](DownloadItem &item) {
        item.state = DownloadState::failed;
        item.errorMessage = medium;
    });
    QTRY_VERIFY(laidOut());
    // Kept to compare with later: it has to grow when the error wraps, and come back exactly when
    // the width does.
    const int wide = list->height();
    QCOMPARE(list->rowGeometry(2).errorLines.size(), 1);
    f.area->resize(360, 900);
    // Awaited before the layout, because laidOut() is also true for the old width. The list is
    // narrower than the area around it, so being below 360 means the new size has arrived.
    QTRY_VERIFY(list->width() < 360);
    QTRY_VERIFY(laidOut());
    QCOMPARE(list->rowGeometry(2).errorLines.size(), 2);
    QVERIFY(list->height() > wide);
    f.area->resize(defaultCardWidth, 900);
    QTRY_VERIFY(laidOut() && list->height() == wide);

    // The rows below a row that changes height move with it.
    const int third = list->visualRect(f.index(3)).top();
    f.manager->updateItem(f.item(1).id, [](DownloadItem &item) {
        item.state = DownloadState::failed;
        // Five hundred characters, far more than two lines hold, so the limit of two lines is what
        // decides the height here.
        item.errorMessage = QStringLiteral("Uno. ").repeated(100);
    });
    QTRY_VERIFY(laidOut());
    QVERIFY(list->visualRect(f.index(3)).top() > third);
    QCOMPARE(list->rowGeometry(1).errorLines.size(), 2);
}

void QueueCardTest::rowsAreAccessible() {
    // The accessible name uses the same formatting as the row: 99.9% is read as 99%, "1MiB/s" as
    // "1 MiB/s" and an eta of "1" as "Faltan 1".
    CardFixture f(QStringLiteral("[download #1]\nout __PELORIN_PROGRESS__ 99.9%|1MiB/s|1\nwait"));
    f.enqueue(2);
    // Above 0.99 means the 99.9% line has been read, so the name already holds the percentage,
    // speed and remaining time.
    QTRY_VERIFY_WITH_TIMEOUT(f.item(0).progress > 0.99, wait);
    // Qt keeps the interface in a cache of its own, so the test must not delete it.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(f.list());
    QVERIFY(iface);
    QCOMPARE(iface->childCount(), 2);
    QStringList names;
    for (int i = 0; i < iface->childCount(); ++i)
        names.append(iface->child(i)->text(QAccessible::Name));
    // The waiting item has no progress to tell, so its link takes the place of the percentage,
    // speed and time.
    QCOMPARE(names,
             (QStringList{QStringLiteral("127.0.0.1 / video1, Descargando, 99%, 1 MiB/s, Faltan 1"),
                          QStringLiteral("127.0.0.1 / video2, En espera, ") + link(2)}));
}

void QueueCardTest::rowsCarryProgressAndTrueFocus() {
    CardFixture f(QStringLiteral("[download]\nout __PELORIN_PROGRESS__ 42.9%|1MiB/s|1\nwait"));
    f.enqueue(2);
    QTRY_VERIFY_WITH_TIMEOUT(f.item(0).progress > 0.4, wait);
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(f.list());
    QVERIFY(list && list->tableInterface());
    QCOMPARE(list->childCount(), 2);
    QAccessibleInterface *running = list->child(0);
    QAccessibleInterface *waiting = list->child(1);
    QCOMPARE(running->role(), QAccessible::ListItem);
    QCOMPARE(running->parent(), list);
    // Parent and index have to lead back to where child() came from, and the table view of the
    // list has to hand out the same object for the same row; otherwise assistive technology would
    // see two objects for one row.
    QCOMPARE(list->indexOfChild(waiting), 1);
    QCOMPARE(list->tableInterface()->cellAt(1, 0), waiting);
    // The value is the percentage the row paints, truncated, out of 100.
    QAccessibleValueInterface *value = running->valueInterface();
    QVERIFY(value);
    QCOMPARE(value->currentValue().toInt(), 42);
    QCOMPARE(value->minimumValue().toInt(), 0);
    QCOMPARE(value->maximumValue().toInt(), 100);
    QCOMPARE(waiting->valueInterface()->currentValue().toInt(), 0);

    // The current row is focused only while the list has the focus.
    f.area->activateWindow();
    // A widget reports focus only in the active window, so the focus checks below would fail
    // without this.
    QVERIFY(QTest::qWaitForWindowActive(f.area.get()));
    // Serves as another place for the focus. It can take it because a run is going on, and so the
    // button is visible.
    QPushButton *elsewhere = f.button("cancelCurrentButton");
    elsewhere->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(elsewhere->hasFocus());
    // Makes the row current without giving the list the focus, which is the case where a row must
    // not claim to be focused.
    f.list()->setCurrentIndex(f.index(1));
    QVERIFY(!running->state().focused && !waiting->state().focused);
    QVERIFY(waiting->state().focusable && waiting->state().selectable);
    f.list()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(f.list()->hasFocus());
    QVERIFY(waiting->state().focused);
    QVERIFY(!running->state().focused);
    QCOMPARE(list->focusChild(), waiting);
    elsewhere->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(!f.list()->hasFocus());
    QVERIFY(!waiting->state().focused);
    QVERIFY(!list->focusChild());

    // A row keeps its object while the rows before it leave; the next run starts it.
    f.manager->cancelCurrent();
    QTRY_COMPARE_WITH_TIMEOUT(f.item(0).state, DownloadState::cancelled, wait);
    f.manager->clearFinished();
    QTRY_COMPARE(list->childCount(), 1);
    // The same object has to stand for the item although its row has changed from 1 to 0. A screen
    // reader holding on to it would otherwise be left with a row that is gone.
    QCOMPARE(list->child(0), waiting);
    QCOMPARE(list->indexOfChild(waiting), 0);
}

void QueueCardTest::downloadAnnouncesAtSteps_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("state"); // what the last name says
    QTest::addColumn<int>("value");     // and the last value
    // Two hundred progress lines, the percentage every half point.
    QTest::newRow("completed") << "flood 200\nout __PELORIN_FILE__/tmp/x/v.mp4\nexit 0" << false
                               << "Completado" << 100;
    // Processing keeps the 100% already reached, whereas a download that stopped at 50% is raised
    // to 98% in rowFollowsEngineRun(): the value does not go down on entering this state.
    QTest::newRow("processing") << "flood 200\nout [Merger] Merging formats\nwait" << false
                                << "Procesando" << 100;
    QTest::newRow("failed") << "flood 100\nerr ERROR: nope\nexit 2" << false << "Error" << 100;
    // The value stays at the point where the run was cancelled, and there is a single progress
    // line to hear of.
    QTest::newRow("cancelled") << "out __PELORIN_PROGRESS__ 63.0%|1MiB/s|1\nwait" << true
                               << "Cancelado" << 63;
}

void QueueCardTest::downloadAnnouncesAtSteps() {
    QFETCH(QString, scenario);
    QFETCH(bool, cancel);
    QFETCH(QString, state);
    QFETCH(int, value);
    CardFixture f(QStringLiteral("[download]\n") + scenario);
    // Attached before anything is enqueued, so it hears the changes of the run from the first one
    // on.
    AnnouncedSteps announced(f.list()->model());
    f.enqueue(1);
    if (cancel) {
        QTRY_VERIFY_WITH_TIMEOUT(f.item(0).progress > 0.6, wait);
        f.manager->cancelCurrent();
    }
    // With the separators around it, the word can match only as a whole part of the name and not
    // as a piece of a title or a message.
    const QString label = QStringLiteral(", ") + state + QStringLiteral(", ");
    QTRY_VERIFY_WITH_TIMEOUT(accessibleText(f.item(0)).contains(label), wait);
    QCoreApplication::processEvents();

    // Hundreds of progress lines give at most eleven tenths and the states around them.
    const QList<AnnouncedSteps::Step> &steps = announced.steps;
    QVERIFY2(steps.size() >= 2 && steps.size() <= 14, qPrintable(QString::number(steps.size())));
    // A value that went down would tell the listener that the download had lost ground. Equal
    // neighbours are allowed, since a change of state alone is a step as well.
    for (qsizetype i = 1; i < steps.size(); ++i)
        QVERIFY(steps.at(i).value >= steps.at(i - 1).value);
    QCOMPARE(steps.constLast().value, value);
    QVERIFY2(steps.constLast().name.contains(label), qPrintable(steps.constLast().name));
    // The row's value is the one last told.
    QAccessibleInterface *row = QAccessible::queryAccessibleInterface(f.list())->child(0);
    QCOMPARE(row->valueInterface()->currentValue().toInt(), value);
    QCOMPARE(row->text(QAccessible::Name), steps.constLast().name);
    // Between the start and the end, the progress was told as it went up.
    if (!cancel) {
        // Without a value strictly between 0 and 100, the checks above would also accept a row
        // that announced just its start and its end. The cancelled run is left out, having a
        // single progress line.
        const bool midway = std::any_of(steps.cbegin(), steps.cend(), [](const auto &step) {
            return step.value > 0 && step.value < 100;
        });
        QVERIFY(midway);
    }
}

void QueueCardTest::screenshots() {
    CardFixture f(QStringLiteral("[download]\nwait"));
    // Seven items, because showEveryState() writes to rows 0 to 6.
    f.enqueue(7);
    QTRY_COMPARE_WITH_TIMEOUT(f.item(0).state, DownloadState::downloading, wait);
    showEveryState(*f.manager);
    const QString folder = screenshotFolder();
    for (int width : {defaultCardWidth, minimumCardWidth}) {
        f.area->resize(width, 1000);
        QTRY_COMPARE(f.frame->width(), width);
        QCoreApplication::processEvents();
        // A new width can rewrap the errors and so change the height. The picture has to wait
        // until the list has the height it asks for.
        QTRY_COMPARE(f.list()->height(), f.list()->sizeHint().height());
        // The card on the window's background, as it is seen.
        QPixmap shot(f.frame->size());
        // The frame is rendered without its window background, so the pixmap is filled with that
        // colour first.
        shot.fill(f.frame->palette().color(QPalette::Window));
        QPainter painter(&shot);
        f.frame->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        // The painter has to let go of the pixmap before it is saved.
        painter.end();
        QVERIFY(shot.save(folder + QStringLiteral("/queue-card-%1.png").arg(width)));

        // Nothing of a row spills out of it.
        for (int row = 0; row < 7; ++row) {
            const QRect rect = f.list()->visualRect(f.index(row));
            const RowGeometry g = f.list()->rowGeometry(row);
            // Parts that a state does not have are null and are passed over. The separator is not
            // among those checked.
            for (const QRect &part : {g.icon, g.title, g.label, g.bar, g.detail, g.body, g.reveal})
                QVERIFY(part.isNull() || (rect.contains(part) && part.right() < width));
        }
    }
}

void QueueCardTest::inTheWindowScrollsAndShoots() {
    TestPlatform tp;
    FakeEngine fake(tp.path("home"));
    tp.platform().environment.insert(QStringLiteral("PATH"), tp.path("search"));
    FakeEngine::install(tp.path("search"));
    fake.setScenario(QStringLiteral("[download]\nwait"));
    fake.apply(tp.platform());
    {
        // In a block of its own so that the window is destroyed before endRuns() below. The
        // platform is ready by now, as the window's manager works on it.
        ContentView view(tp.platform());
        view.resize(900, 760);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        DownloadManager &manager = *view.manager();
        QStringList links;
        for (int i = 1; i <= 7; ++i)
            links.append(link(i));
        DownloadOptions options;
        options.outputFolder = QUrl::fromLocalFile(tp.path("downloads"));
        manager.enqueue(links.join(u'\n'), options);
        QTRY_COMPARE_WITH_TIMEOUT(manager.items().at(0).state, DownloadState::downloading, wait);
        showEveryState(manager);
        // Both are found by object name, as the window gives no direct access to them here. A
        // renamed object makes the check below fail.
        auto *list = view.findChild<QueueList *>(QStringLiteral("queueList"));
        auto *area = view.findChild<QScrollArea *>(QStringLiteral("scrollArea"));
        QVERIFY(list && area);
        const QString folder = screenshotFolder();
        for (const auto &[name, size] :
             {std::pair{"default", QSize(900, 760)}, std::pair{"minimum", view.minimumSize()}}) {
            view.resize(size);
            // The wrapped texts settle the height of the list after the resize. Scrolling to it
            // any sooner would use the old extent.
            QTRY_COMPARE(list->height(), list->sizeHint().height());
            area->ensureWidgetVisible(list, 0, 0);
            QCoreApplication::processEvents();
            QVERIFY(view.grab().save(folder + QStringLiteral("/queue-window-%1.png").arg(name)));
        }

        // The wheel over the rows scrolls the window: the list has nothing to scroll.
        QScrollBar *bar = area->verticalScrollBar();
        // Starts in the middle so there is room to move down. The window has its minimum size from
        // the last turn of the loop, and the content must be taller than it for this to work.
        bar->setValue(bar->maximum() / 2);
        const int before = bar->value();
        QWidget *viewport = list->viewport();
        const QPoint inside = list->rowGeometry(0).title.center();
        // An angle of -120 is one notch of a common wheel, turned towards the user, which scrolls
        // down and raises the value of the bar.
        QWheelEvent wheel(inside, viewport->mapToGlobal(inside), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // As from the window system: only such wheel events travel up to the parents, and
        // sendEvent() would clear the mark.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(viewport, &wheel);
        QVERIFY(bar->value() > before);
        // The window moved and the list itself did not, so the rows stay fully laid out inside the
        // scroll area.
        QCOMPARE(list->verticalScrollBar()->value(), 0);
        // Cancels the running item while the window is still alive. The next one may start in its
        // place and is ended by endRuns().
        manager.cancelCurrent();
    }
    // The window is gone; the runs it left end here and hear of it.
    fake.endRuns();
}

// The cancel button acts on whatever runs at the moment, so the second half of a double click
// could hit the item that has just started. This checks that it is ignored within the double-click
// interval.
void QueueCardTest::doublePressCancelsOneItem() {
    CardFixture f(QStringLiteral("[download]\nonterm exit 0\nout ready\nwait\n"));
    QPushButton *cancel = f.button("cancelCurrentButton");
    QStyleHints *hints = QGuiApplication::styleHints();
    // The interval belongs to the whole application, so it is kept here and put back at the end
    // for the tests that follow.
    const int interval = hints->mouseDoubleClickInterval();
    // Long enough that the next item has started before the second half of the double click.
    hints->setMouseDoubleClickInterval(60000);
    f.enqueue(2);
    QTRY_COMPARE_WITH_TIMEOUT(f.item(0).state, DownloadState::downloading, wait);

    QTest::mouseClick(cancel, Qt::LeftButton);
    QCOMPARE(f.item(0).state, DownloadState::cancelled);
    QTRY_COMPARE_WITH_TIMEOUT(f.item(1).state, DownloadState::downloading, wait);
    QTest::mouseClick(cancel, Qt::LeftButton);
    // The click is delivered before this line, so the item still downloading means that the press
    // was dropped and not just late.
    QCOMPARE(f.item(1).state, DownloadState::downloading);

    // A press after the interval is a press of its own.
    hints->setMouseDoubleClickInterval(0);
    // With an interval of 0 the same click on the same item now counts, which shows that the time
    // between the presses is what held it back.
    QTest::mouseClick(cancel, Qt::LeftButton);
    QCOMPARE(f.item(1).state, DownloadState::cancelled);
    QTRY_VERIFY_WITH_TIMEOUT(!f.manager->isRunning(), wait);
    hints->setMouseDoubleClickInterval(interval);
}

// The application object has to exist before any widget does. Test mode points QStandardPaths to
// separate locations, away from the user's own settings and data. qExec() returns 0 when no test
// failed, and that becomes the exit code.
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QueueCardTest suite;
    return QTest::qExec(&suite, argc, argv);
}

#include "tst_queuecard.moc"
