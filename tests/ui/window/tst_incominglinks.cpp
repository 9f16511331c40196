// Links from anywhere: a drop of links or text on any part of the window queues what it holds
// with the form's options, text without a link goes into the field, the field's own drop still
// inserts; Ctrl+V outside a text field pastes into the field; a command line queues its links
// once the first frame is out and ignores the rest.

#include "manager/queuemodel.h"
#include "ui/form/downloadform.h"
#include "ui/window/incominglinks.h"
#include "windowfixture.h"

#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

using Source = IncomingLinks::Source;
using Arrival = IncomingLinks::Arrival;

// Brings links to the window by drop, paste and command line, and checks whether they land in the
// queue, in the link field or nowhere. The rules for sorting and reading the text are tested alone
// through static functions of IncomingLinks; the other cases each open a window from their own
// WindowFixture. dropOn() plays the toolkit's part in a drop, and queuedLinks() lists the model's
// rows from top to bottom, so comparing its result checks order and duplicates as well as
// presence.
QStringList queuedLinks(DownloadManager &manager) {
    QStringList links;
    const QueueModel *model = manager.queueModel();
    for (int row = 0; row < model->rowCount(); ++row)
        links.append(model->item(row).url);
    return links;
}

// Drags `mime` over `target` and drops it there, as the toolkit delivers a drop.
bool dropOn(QWidget *target, QMimeData *mime) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWidget *receiver = target;
    // Few widgets take drops themselves, so the nearest ancestor that does receives the events, as
    // in a real drag. If there is none, the drop has failed.
    while (receiver && !receiver->acceptDrops())
        receiver = receiver->parentWidget();
    if (!receiver)
        return false;
    // mapTo() needs the receiver to be the target itself or one of its ancestors, which the climb
    // above guarantees.
    const QPointF local = target->mapTo(receiver, at);
    QDragEnterEvent enter(local.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(receiver, &enter);
    // A widget that refuses the drag on entering never gets the drop, so the second event must not
    // be sent to it.
    if (!enter.isAccepted())
        return false;
    // The event only points to the data; the caller still owns it and frees it after the drop.
    QDropEvent drop(local, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(receiver, &drop);
    return drop.isAccepted();
}

} // namespace

// The first two pairs of slots need no window. The rest create the fixture on the stack, so its
// window goes when the case ends, whether it passes or fails.
class TestIncomingLinks : public QObject {
    Q_OBJECT
private slots:
    void arrivalOf_data();
    void arrivalOf();
    void droppedText_data();
    void droppedText();
    void dropAnywhereQueues_data();
    void dropAnywhereQueues();
    void dropOfPlainTextGoesIntoTheField();
    void pasteOutsideATextFieldFillsTheField();
    void commandLineQueuesAfterTheFirstFrame();
};

void TestIncomingLinks::arrivalOf_data() {
    QTest::addColumn<QString>("text");
    // Both enums travel through the table as int and are cast back in the test, which spares
    // registering them as metatypes.
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("arrival");
    // The names and texts are plain literals, and the texts are read as UTF-8 because one of them
    // has an accented letter.
    const auto row = [](const char *name, const char *text, Source source, Arrival arrival) {
        QTest::newRow(name) << QString::fromUtf8(text) << int(source) << int(arrival);
    };
    row("drop: a link", "https://example.com/v", Source::drop, Arrival::queue);
    row("drop: text around links", "mirá https://example.com/v y http://a.b/c", Source::drop,
        Arrival::queue);
    // Text without a link is kept when dropped, since the user may want to edit it, but the same
    // kind of text from a command line is ignored, as the last row shows.
    row("drop: text without a link", "hola", Source::drop, Arrival::intoField);
    // Blank text would add nothing but empty lines to the field, so it is not even passed on
    // there.
    row("drop: blanks", " \n\t", Source::drop, Arrival::ignore);
    row("command line: links", "https://example.com/a\nhttps://example.com/b", Source::commandLine,
        Arrival::queue);
    row("command line: nothing", "", Source::commandLine, Arrival::ignore);
    row("command line: an option or a file", "--version\n/home/u/file.txt", Source::commandLine,
        Arrival::ignore);
}

void TestIncomingLinks::arrivalOf() {
    QFETCH(QString, text);
    QFETCH(int, source);
    QFETCH(int, arrival);
    QCOMPARE(int(IncomingLinks::arrivalOf(text, Source(source))), arrival);
}

void TestIncomingLinks::droppedText_data() {
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Carries both formats at once: the list of links wins and the accompanying text must not
    // appear in the result.
    QTest::newRow("links: one a line")
        << QList<QUrl>{QUrl("https://example.com/a"), QUrl("https://example.com/b")}
        << QStringLiteral("ignored")
        << QStringLiteral("https://example.com/a\nhttps://example.com/b");
    // Plain text comes back whole, with the words around the link; picking the links out is a
    // later step.
    QTest::newRow("text only") << QList<QUrl>{} << QStringLiteral("https://example.com/c hola")
                               << QStringLiteral("https://example.com/c hola");
}

void TestIncomingLinks::droppedText() {
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QMimeData mime;
    // An empty list is not set at all, so the second row offers text as its only format.
    if (!urls.isEmpty())
        mime.setUrls(urls);
    mime.setText(text);
    QCOMPARE(IncomingLinks::droppedText(mime), expected);
}

void TestIncomingLinks::dropAnywhereQueues_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("asUriList");
    // Five places times two formats make ten rows. They range from a button to the bare column, so
    // no part of the window may swallow a drop.
    for (const char *target : {"header", "downloadButton", "logPanel", "notice", "column"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, text/uri-list").arg(target)))
            << QString::fromLatin1(target) << true;
        QTest::newRow(qPrintable(QStringLiteral("%1, text/plain").arg(target)))
            << QString::fromLatin1(target) << false;
    }
}

void TestIncomingLinks::dropAnywhereQueues() {
    QFETCH(QString, target);
    QFETCH(bool, asUriList);
    WindowFixture f;
    f.engine.setScenario(QStringLiteral("[download]\nwait\n"));
    f.open();
    // Choosing audio moves the form away from its default, so the engine's arguments can show
    // whether its options were used.
    f.find<QPushButton>("kindAudioButton")->click();
    f.view->form()->setUrlText(QStringLiteral("a medio escribir"));

    auto *mime = new QMimeData;
    const QStringList links{"https://example.com/watch?v=d1", "https://example.com/watch?v=d2"};
    if (asUriList)
        mime->setUrls({QUrl(links[0]), QUrl(links[1])});
    else
        mime->setText(links.join(QStringLiteral(" y ")));
    QWidget *on = f.find(target);
    QVERIFY(on);
    QVERIFY(dropOn(on, mime));
    delete mime;

    // Compared without a retry: the links must be in the queue by the time the drop has been
    // delivered.
    QCOMPARE(queuedLinks(f.manager()), links);
    // Queued with the form's options; what the user was typing is left alone.
    QTRY_VERIFY_WITH_TIMEOUT(!f.engine.runs(QStringLiteral("download")).isEmpty(), 20000);
    // -x is yt-dlp's option for extracting audio, so its presence shows that the choice made in
    // the form reached the download.
    QVERIFY(f.engine.runs(QStringLiteral("download")).first().arguments.contains("-x"));
    QCOMPARE(f.view->form()->urlText(), QStringLiteral("a medio escribir"));
}

void TestIncomingLinks::dropOfPlainTextGoesIntoTheField() {
    WindowFixture f;
    f.open();
    f.view->form()->setUrlText(QStringLiteral("primera"));
    QMimeData mime;
    mime.setText(QStringLiteral("sin enlace"));
    QVERIFY(dropOn(f.find("header"), &mime));
    QCOMPARE(f.manager().queueModel()->rowCount(), 0);
    // The dropped text is added on a line of its own below what was already there, and the focus
    // moves to the field so that the user can go on editing.
    QCOMPARE(f.view->form()->urlText(), QStringLiteral("primera\nsin enlace"));
    QCOMPARE(QApplication::focusWidget(), f.find("urlEditor"));
    QVERIFY(!f.manager().alertMessage());

    // The field's own drop inserts as a text field does, and queues nothing.
    QMimeData link;
    link.setText(QStringLiteral("https://example.com/f"));
    auto *editor = f.find<QPlainTextEdit>("urlEditor");
    // A text editor takes its drops on the viewport, the child widget that shows the text, so that
    // is the target here.
    QVERIFY(dropOn(editor->viewport(), &link));
    QCOMPARE(f.manager().queueModel()->rowCount(), 0);
    // Only containment is checked, because the place of the insertion depends on where in the text
    // the drop falls.
    QVERIFY(f.view->form()->urlText().contains(QStringLiteral("https://example.com/f")));
}

void TestIncomingLinks::pasteOutsideATextFieldFillsTheField() {
    WindowFixture f;
    f.open();
    f.view->form()->setUrlText(QStringLiteral("https://example.com/ya"));
    QGuiApplication::clipboard()->setText(QStringLiteral("https://example.com/pegado"));
    QWidget *button = f.find("openFolderButton");
    button->setFocus();
    // The focus must have arrived on the button first; otherwise the key press would test a paste
    // inside the field.
    QTRY_COMPARE(QApplication::focusWidget(), button);
    QTest::keyClick(button, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), f.find("urlEditor"));
    // A paste follows the same rule as a drop of plain text, a new line below the old one, and a
    // link pasted this way is not queued.
    QCOMPARE(f.view->form()->urlText(),
             QStringLiteral("https://example.com/ya\nhttps://example.com/pegado"));
    QCOMPARE(f.manager().queueModel()->rowCount(), 0);

    // In the field, Ctrl+V is the field's own: one paste at the caret, no line added.
    auto *editor = f.find<QPlainTextEdit>("urlEditor");
    // Starting from an empty field makes the exact comparison meaningful: if the window handled
    // the key press as well, the link would appear twice.
    f.view->form()->setUrlText(QString());
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(f.view->form()->urlText(), QStringLiteral("https://example.com/pegado"));
}

void TestIncomingLinks::commandLineQueuesAfterTheFirstFrame() {
    WindowFixture f;
    f.engine.setScenario(QStringLiteral("[download]\nwait\n"));
    // The window is built by hand instead of with open(), because the command line has to arrive
    // before the window is shown.
    f.view = std::make_unique<ContentView>(f.tp.platform());
    f.view->receiveCommandLine({QStringLiteral("--una-opcion"),
                                QStringLiteral("https://example.com/watch?v=c1"),
                                QStringLiteral("https://example.com/watch?v=c2")});
    // Nothing is queued before the window has drawn.
    QCOMPARE(f.manager().queueModel()->rowCount(), 0);
    f.view->show();
    // Two rows from three arguments: the option in front is dropped without spoiling the links
    // that follow it.
    QTRY_COMPARE_WITH_TIMEOUT(f.manager().queueModel()->rowCount(), 2, 20000);
    QCOMPARE(queuedLinks(f.manager()),
             (QStringList{"https://example.com/watch?v=c1", "https://example.com/watch?v=c2"}));

    // Later command lines act at once; one without a link changes nothing and says nothing.
    f.view->receiveCommandLine({QStringLiteral("https://example.com/watch?v=c3")});
    // No retry this time: with the first frame already out, the link is queued before the call
    // returns.
    QCOMPARE(f.manager().queueModel()->rowCount(), 3);
    f.view->receiveCommandLine({});
    f.view->receiveCommandLine({QStringLiteral("archivo.txt")});
    QCOMPARE(f.manager().queueModel()->rowCount(), 3);
    QVERIFY(!f.manager().alertMessage());
}

PELORIN_WINDOW_TEST_MAIN(TestIncomingLinks)
#include "tst_incominglinks.moc"
