// Desktop notifications for downloads that end in the background, against a notification server
// of our own on a private session bus started for this suite. Run with the environment variable
// PELORIN_NOTIFIER_NO_BUS=1 it points the session bus at a socket that does not exist instead.

#include "privatebus.h"
#include "ui/form/downloadform.h"
#include "ui/window/notifier.h"
#include "windowfixture.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// Milliseconds, the upper bound of a single QTRY wait. Those macros poll and go on as soon as
// their condition holds, so only a wait that fails takes the full 20 seconds.
constexpr int timeout = 20000;
// main() opens the bus connection under this name and server() looks it up again, so both must use
// this same string.
const QString serverConnection = QStringLiteral("fake-notification-server");

// What the notification server was asked to show.
struct Shown {
    // The id the caller sent, kept apart from the id the server answered. 0 means the caller asked
    // for a new notification, so a test can tell a request to replace from one to start afresh.
    uint replaces = 0;
    uint id = 0;
    QString appName;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
};

// org.freedesktop.Notifications as far as the program uses it.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // A log with one entry per Notify call, replaced notifications included, so its size counts
    // calls and not what is visible. onScreen() folds it down to the visible ones.
    QList<Shown> shown;

public slots:
    // A known id is replaced in place, as servers do.
    uint Notify(const QString &appName, uint replaces, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int) {
        // The first call, with replaces 0, gets 41 and moves m_next to 42. A second call with
        // replaces 41 gets 41 back and m_next stays at 42. An id that is not below m_next gets a
        // new number instead of the one asked for.
        const bool known = replaces != 0 && replaces < m_next;
        const uint id = known ? replaces : m_next++;
        shown.append({replaces, id, appName, icon, summary, body, actions, hints});
        return id;
    }
    // What is on screen: the latest of each id, in order of first appearance.
    QList<Shown> onScreen() const {
        QList<Shown> result;
        for (const Shown &s : shown) {
            // The search goes by id. A hit is overwritten where it stands, so calls answered with
            // 41, 41 and 42 give two entries, the first holding the texts of the second call.
            const auto at = std::find_if(result.begin(), result.end(),
                                         [&s](const Shown &r) { return r.id == s.id; });
            if (at == result.end())
                result.append(s);
            else
                *at = s;
        }
        return result;
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    // Accepts the call and emits nothing. A test that needs NotificationClosed sends it itself
    // through emitSignal().
    void CloseNotification(uint) {}

private:
    // Counts on through the whole suite, as init() clears the log but not this. Tests therefore
    // compare against ids they were given and not against fixed numbers. Starting above 0 keeps
    // every id apart from the 0 that asks for a new notification.
    uint m_next = 41;
};

// Attaches to the connection main() opened and does not open one. If that name is not open the
// result is a disconnected object, which init() checks for.
QDBusConnection server() {
    return QDBusConnection(serverConnection);
}

// Sends the signal from the server's own connection, the one that owns the service name. The
// result says only that the message was queued for sending, so callers still have to wait for its
// effect.
bool emitSignal(const QString &name, const QVariantList &arguments) {
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(Notifier::path),
                                                     QLatin1String(Notifier::interface), name);
    signal.setArguments(arguments);
    return server().send(signal);
}

// Only the presence of the variable counts. A value of 0, or an empty one, selects the mode
// without a bus as well.
bool noBus() {
    return qEnvironmentVariableIsSet("PELORIN_NOTIFIER_NO_BUS");
}

} // namespace

// init() and cleanup() run around each data row, so each row gets a new window, while the fake
// server is a member and lives as long as the suite. With a bus every test but withoutBus() runs;
// without one only withoutBus() and the tests of plain texts do, and the others skip themselves.
class NotifierTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void notificationTexts_data();
    void notificationTexts();
    void endInBackground_data();
    void endInBackground();
    void silentWhileActive();
    void countsText_data();
    void countsText();
    void batchTexts_data();
    void batchTexts();
    void burstInBackground_data();
    void burstInBackground();
    void frontAgainStartsAnew_data();
    void frontAgainStartsAnew();
    void clickRaisesWindow();
    void withoutServer();
    void withoutBus();

private:
    void startDownload(const QString &scenario);
    // Another window takes the focus, so ours is in the background.
    void deactivate();

    std::unique_ptr<WindowFixture> f;
    // Has to stay alive for as long as the test wants our window in the background. A second
    // deactivate() puts a new widget in its place.
    std::unique_ptr<QWidget> other;
    FakeNotificationServer notifications;
    // Set only once both the object and the name are registered, so cleanup() knows whether there
    // is something to undo.
    bool registered = false;
};

// The service is up before the window is built, so it is there from the window's first moment.
// Without a bus the whole block is left out and registered stays false.
void NotifierTest::init() {
    if (!noBus()) {
        QDBusConnection bus = server();
        QVERIFY(bus.isConnected());
        // The slots of the fake server are not marked scriptable, so ExportAllSlots is what makes
        // them callable over the bus.
        QVERIFY(bus.registerObject(QLatin1String(Notifier::path), &notifications,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QLatin1String(Notifier::service)));
        registered = true;
    }
    // The log outlives the window of the previous row. Without this, checks such as a size of 1
    // would count earlier notifications too.
    notifications.shown.clear();
    f = std::make_unique<WindowFixture>();
    f->open();
}

// Waits for the queue to go idle first, so that no download ends while the window is being torn
// down or during the next row. f is null if init() stopped before building the window. The window
// goes before the service does, so the program does not see its server vanish.
void NotifierTest::cleanup() {
    if (f)
        QTRY_VERIFY_WITH_TIMEOUT(!f->manager().isRunning(), timeout);
    f.reset();
    other.reset();
    if (registered) {
        server().unregisterService(QLatin1String(Notifier::service));
        server().unregisterObject(QLatin1String(Notifier::path));
        registered = false;
    }
}

// The scenario has to be set before enqueue(), since the download may start at once. The address
// is only a label for the queue: what the download prints and how it ends come from the scenario.
void NotifierTest::startDownload(const QString &scenario) {
    QVERIFY(f->engine.setScenario(QStringLiteral("[download]\n") + scenario));
    DownloadOptions options;
    options.outputFolder = QUrl::fromLocalFile(f->tp.path("downloads"));
    f->manager().enqueue(QStringLiteral("http://127.0.0.1:9/v/clip"), options);
}

// Activation is handled by the window system and arrives later, hence the wait. The last check
// asks the Notifier's own test of activity, because that is the answer the tests depend on, not
// merely that the other widget has the focus.
void NotifierTest::deactivate() {
    other = std::make_unique<QWidget>();
    other->resize(200, 100);
    other->show();
    QApplication::setActiveWindow(other.get());
    QVERIFY(QTest::qWaitForWindowActive(other.get()));
    QVERIFY(!Notifier::isWindowActive(f->view.get()));
}

// The column "told" says whether a state yields a notification at all. In the rows where it is
// false the body and category are never compared.
void NotifierTest::notificationTexts_data() {
    QTest::addColumn<DownloadState>("state");
    QTest::addColumn<bool>("told");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("category");
    using S = DownloadState;
    QTest::newRow("waiting") << S::waiting << false << ""
                             << "";
    QTest::newRow("downloading") << S::downloading << false << ""
                                 << "";
    QTest::newRow("processing") << S::processing << false << ""
                                << "";
    QTest::newRow("completed") << S::completed << true << "Completado"
                               << "transfer.complete";
    QTest::newRow("failed") << S::failed << true << "Error"
                            << "transfer.error";
    QTest::newRow("cancelled by the user") << S::cancelled << false << ""
                                           << "";
}

void NotifierTest::notificationTexts() {
    QFETCH(DownloadState, state);
    QFETCH(bool, told);
    QFETCH(QString, body);
    QFETCH(QString, category);
    DownloadItem item;
    // The ampersand and angle brackets must reach the summary unchanged. The error message is set
    // to show that it stays out of the body, which for a failed item is just "Error".
    item.title = QStringLiteral("Un título & <algo>");
    item.state = state;
    item.errorMessage = QStringLiteral("no se pudo");
    const std::optional<Notification> n = Notifier::notificationFor(item);
    QCOMPARE(n.has_value(), told);
    if (!n)
        return;
    QCOMPARE(n->summary, item.title);
    QCOMPARE(n->body, body);
    // Actions are a flat list of pairs, a key followed by its label, so an odd length would be
    // malformed. value(0) gives an empty string on an empty list, which fails the comparison below
    // instead of asserting.
    QVERIFY(n->actions.size() % 2 == 0);
    QCOMPARE(n->actions.value(0), QStringLiteral("default"));
    QCOMPARE(n->hints.value(QStringLiteral("category")).toString(), category);
    QCOMPARE(n->hints.value(QStringLiteral("desktop-entry")).toString(),
             QStringLiteral("io.github.pelorin.Pelorin"));
}

void NotifierTest::endInBackground_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<DownloadState>("state");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");
    QTest::newRow("completed") << "out __PELORIN_TITLE__Concierto en vivo\nexit 0"
                               << DownloadState::completed << "Concierto en vivo"
                               << "Completado";
    QTest::newRow("failed") << "out __PELORIN_TITLE__Concierto en vivo\nerr ERROR: nope\nexit 2"
                            << DownloadState::failed << "Concierto en vivo"
                            << "Error";
}

void NotifierTest::endInBackground() {
    if (noBus())
        QSKIP("needs the private bus");
    QFETCH(QString, scenario);
    QFETCH(DownloadState, state);
    QFETCH(QString, summary);
    QFETCH(QString, body);
    auto *notifier = f->view->findChild<Notifier *>();
    QVERIFY(notifier);
    // The spy must exist before the download starts, or an early emission would be missed. It
    // records the program's signal, while notifications.shown records what the server received.
    QSignalSpy shown(notifier, &Notifier::shown);

    deactivate();
    startDownload(scenario);
    // The first evaluation happens at once, so at(0) relies on enqueue() having added the item by
    // the time it returned.
    QTRY_COMPARE_WITH_TIMEOUT(f->manager().items().at(0).state, state, timeout);
    QTRY_COMPARE_WITH_TIMEOUT(notifications.shown.size(), 1, timeout);
    // A copy, because the second notification appends to the list and a reference into it could be
    // left dangling.
    const Shown n = notifications.shown.at(0);
    QCOMPARE(n.appName, QStringLiteral("Pelorin"));
    QCOMPARE(n.summary, summary);
    QCOMPARE(n.body, body);
    QCOMPARE(n.actions.value(0), QStringLiteral("default"));
    QCOMPARE(n.hints.value(QStringLiteral("desktop-entry")).toString(),
             QStringLiteral("io.github.pelorin.Pelorin"));
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, timeout);

    // Later changes of the ended item (none is expected, but the queue may touch it) and the
    // end of the run say nothing more; a second end while still in the background replaces
    // the notification with the sum of both.
    startDownload(QStringLiteral("out __PELORIN_TITLE__Segundo\nexit 0"));
    QTRY_COMPARE_WITH_TIMEOUT(notifications.shown.size(), 2, timeout);
    const Shown second = notifications.shown.at(1);
    QCOMPARE(second.replaces, n.id);
    // The second download completes in both rows. After a completed first one the counts are 2 and
    // 0, "2 descargas completadas"; after a failed one they are 1 and 1, "1 completada, 1 con
    // error". The body carries the title of the latest end.
    QCOMPARE(second.summary, Notifier::countsText(state == DownloadState::completed ? 2 : 1,
                                                  state == DownloadState::failed ? 1 : 0));
    QCOMPARE(second.body, QStringLiteral("Segundo"));
    QCOMPARE(notifications.onScreen().size(), 1);
}

void NotifierTest::silentWhileActive() {
    if (noBus())
        QSKIP("needs the private bus");
    QVERIFY(Notifier::isWindowActive(f->view.get()));
    startDownload(QStringLiteral("out __PELORIN_TITLE__Primero\nexit 0"));
    QTRY_COMPARE_WITH_TIMEOUT(f->manager().items().at(0).state, DownloadState::completed, timeout);
    // The run has to be over before the window loses the focus, otherwise the first end could
    // still be handled in the background and rightly be announced.
    QTRY_VERIFY_WITH_TIMEOUT(!f->manager().isRunning(), timeout);

    // Calls reach the server in order, so a notification for the first item would come first.
    deactivate();
    startDownload(QStringLiteral("out __PELORIN_TITLE__Segundo\nexit 0"));
    QTRY_COMPARE_WITH_TIMEOUT(notifications.shown.size(), 1, timeout);
    QCOMPARE(notifications.shown.at(0).summary, QStringLiteral("Segundo"));
}

// With one kind of end the text names the noun, in the singular for 1. With both kinds the noun is
// dropped and only "completada" changes with its number, since "con error" reads the same for 1
// and 3.
void NotifierTest::countsText_data() {
    QTest::addColumn<int>("completed");
    QTest::addColumn<int>("failed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one completed") << 1 << 0 << "1 descarga completada";
    QTest::newRow("three completed") << 3 << 0 << "3 descargas completadas";
    QTest::newRow("one failed") << 0 << 1 << "1 descarga con error";
    QTest::newRow("two failed") << 0 << 2 << "2 descargas con error";
    QTest::newRow("two and one") << 2 << 1 << "2 completadas, 1 con error";
    QTest::newRow("one and one") << 1 << 1 << "1 completada, 1 con error";
    QTest::newRow("one and three") << 1 << 3 << "1 completada, 3 con error";
}

void NotifierTest::countsText() {
    QFETCH(int, completed);
    QFETCH(int, failed);
    QFETCH(QString, expected);
    QCOMPARE(Notifier::countsText(completed, failed), expected);
}

// A batch of one reads like its item, with the title as summary and the state as body. From two on
// the counts become the summary and the last title moves to the body. A single failure is enough
// for the error category, as in the row with 2 completed and 1 failed.
void NotifierTest::batchTexts_data() {
    QTest::addColumn<int>("completed");
    QTest::addColumn<int>("failed");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("category");
    QTest::newRow("one completed: as the item") << 1 << 0 << "Último"
                                                << "Completado"
                                                << "transfer.complete";
    QTest::newRow("one failed: as the item") << 0 << 1 << "Último"
                                             << "Error"
                                             << "transfer.error";
    QTest::newRow("several completed") << 3 << 0 << "3 descargas completadas"
                                       << "Último"
                                       << "transfer.complete";
    QTest::newRow("some failed") << 2 << 1 << "2 completadas, 1 con error"
                                 << "Último"
                                 << "transfer.error";
}

void NotifierTest::batchTexts() {
    QFETCH(int, completed);
    QFETCH(int, failed);
    QFETCH(QString, summary);
    QFETCH(QString, body);
    QFETCH(QString, category);
    const Notification n =
        Notifier::notificationFor(EndedBatch{completed, failed, QStringLiteral("Último")});
    QCOMPARE(n.summary, summary);
    QCOMPARE(n.body, body);
    QCOMPARE(n.actions.value(0), QStringLiteral("default"));
    QCOMPARE(n.hints.value(QStringLiteral("category")).toString(), category);
    QCOMPARE(n.hints.value(QStringLiteral("desktop-entry")).toString(),
             QStringLiteral("io.github.pelorin.Pelorin"));
}

// Runs are numbered from 1, so a failingRun of 0 matches none of them. "burst" is the summary
// expected after three ends, "next" the one after a fourth that completes.
void NotifierTest::burstInBackground_data() {
    QTest::addColumn<int>("failingRun");
    QTest::addColumn<QString>("burst");
    QTest::addColumn<QString>("next");
    QTest::newRow("all completed") << 0 << "3 descargas completadas"
                                   << "4 descargas completadas";
    QTest::newRow("one failed") << 2 << "2 completadas, 1 con error"
                                << "3 completadas, 1 con error";
}

// Three links pasted at once end one after the other with the window behind another: one
// notification on screen, its counts growing; the next end replaces it again.
void NotifierTest::burstInBackground() {
    if (noBus())
        QSKIP("needs the private bus");
    QFETCH(int, failingRun);
    QFETCH(QString, burst);
    QFETCH(QString, next);
    QString scenario;
    // Builds one numbered section for each run. With failingRun 2, run 2 announces "Dos" and exits
    // with 2, while runs 1 and 3 exit with 0, which gives "2 completadas, 1 con error".
    for (const auto &[run, title] : {std::pair{1, "Uno"}, {2, "Dos"}, {3, "Tres"}}) {
        scenario += QStringLiteral("[download #%1]\nout __PELORIN_TITLE__%2\n")
                        .arg(run)
                        .arg(QString::fromUtf8(title));
        scenario += run == failingRun ? QStringLiteral("err ERROR: nope\nexit 2\n")
                                      : QStringLiteral("exit 0\n");
    }
    // The section without a number serves the run that has none of its own, here the fourth.
    scenario += QStringLiteral("[download]\nout __PELORIN_TITLE__Cuatro\nexit 0\n");
    QVERIFY(f->engine.setScenario(scenario));
    DownloadOptions options;
    options.outputFolder = QUrl::fromLocalFile(f->tp.path("downloads"));

    deactivate();
    f->manager().enqueue(QStringLiteral("http://127.0.0.1:9/v/1\nhttp://127.0.0.1:9/v/2\n"
                                        "http://127.0.0.1:9/v/3"),
                         options);
    QTRY_VERIFY_WITH_TIMEOUT(!f->manager().isRunning(), timeout);
    // Only the latest text is awaited, and the number of calls it took is not compared. The last
    // body must be "Tres", as the links are worked through in order.
    QTRY_COMPARE_WITH_TIMEOUT(notifications.shown.last().summary, burst, timeout);
    QCOMPARE(notifications.shown.last().body, QStringLiteral("Tres"));
    QCOMPARE(notifications.onScreen().size(), 1);
    // Every call after the first must name the id of the first, so no end in the burst opens a
    // second notification.
    const uint id = notifications.shown.first().id;
    for (qsizetype i = 1; i < notifications.shown.size(); ++i)
        QCOMPARE(notifications.shown.at(i).replaces, id);

    // The queue had gone idle in between, yet the counts go on from the burst because the window
    // stayed in the background: 3 and 0 become 4 and 0, and 2 and 1 become 3 and 1.
    f->manager().enqueue(QStringLiteral("http://127.0.0.1:9/v/4"), options);
    QTRY_COMPARE_WITH_TIMEOUT(notifications.shown.last().summary, next, timeout);
    QCOMPARE(notifications.shown.last().body, QStringLiteral("Cuatro"));
    QCOMPARE(notifications.shown.last().replaces, id);
    QCOMPARE(notifications.onScreen().size(), 1);
}

void NotifierTest::frontAgainStartsAnew_data() {
    QTest::addColumn<bool>("dismissed");
    QTest::newRow("window in front again") << false;
    QTest::newRow("notification dismissed") << true;
}

// Once the user has seen the window, or dismissed the notification, what ends next is a
// notification of its own.
void NotifierTest::frontAgainStartsAnew() {
    if (noBus())
        QSKIP("needs the private bus");
    QFETCH(bool, dismissed);
    auto *notifier = f->view->findChild<Notifier *>();
    QSignalSpy shown(notifier, &Notifier::shown);
    deactivate();
    startDownload(QStringLiteral("out __PELORIN_TITLE__Primero\nexit 0"));
    // Waits for the program's signal and not for the server's log, so the program has had the
    // reply and knows the id before the test closes that notification or brings the window to the
    // front.
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, timeout);
    const uint first = shown.at(0).at(0).toUInt();
    QTRY_VERIFY_WITH_TIMEOUT(!f->manager().isRunning(), timeout);

    if (dismissed) {
        // The signal carries the id and a reason, both unsigned. In the notification specification
        // 2 means dismissed by the user.
        QVERIFY(emitSignal(QStringLiteral("NotificationClosed"), {first, 2u}));
    } else {
        QApplication::setActiveWindow(f->view.get());
        QVERIFY(QTest::qWaitForWindowActive(f->view.get()));
        // Gives pending events a turn while our window is in front, so the activation is handled
        // before deactivate() takes the focus away again.
        QTest::qWait(0);
        deactivate();
    }
    startDownload(QStringLiteral("out __PELORIN_TITLE__Segundo\nexit 0"));
    QTRY_COMPARE_WITH_TIMEOUT(notifications.shown.size(), 2, timeout);
    const Shown second = notifications.shown.at(1);
    // A replaces of 0 shows the old id was forgotten, and the plain title as summary shows the
    // counts began again at one. Had they been kept, the text would be "2 descargas completadas".
    QCOMPARE(second.replaces, 0u);
    QVERIFY(second.id != first);
    QCOMPARE(second.summary, QStringLiteral("Segundo"));
    QCOMPARE(second.body, QStringLiteral("Completado"));
}

void NotifierTest::clickRaisesWindow() {
    if (noBus())
        QSKIP("needs the private bus");
    auto *notifier = f->view->findChild<Notifier *>();
    QSignalSpy shown(notifier, &Notifier::shown);
    QSignalSpy raised(notifier, &Notifier::raised);
    deactivate();
    // Minimized as well as inactive, so the click has to restore the window and activate it. Both
    // are checked below.
    f->view->showMinimized();
    startDownload(QStringLiteral("out __PELORIN_TITLE__Clip\nexit 0"));
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, timeout);
    const uint id = shown.at(0).at(0).toUInt();

    // Another program's notification, and another action of ours, raise nothing; signals
    // arrive in order, so by the time ours is handled these have been.
    QVERIFY(emitSignal(QStringLiteral("ActionInvoked"), {id + 100, QStringLiteral("default")}));
    QVERIFY(emitSignal(QStringLiteral("ActionInvoked"), {id, QStringLiteral("otra")}));
    QVERIFY(emitSignal(QStringLiteral("ActionInvoked"), {id, QStringLiteral("default")}));
    QTRY_COMPARE_WITH_TIMEOUT(raised.size(), 1, timeout);
    QTRY_VERIFY_WITH_TIMEOUT(Notifier::isWindowActive(f->view.get()), timeout);
    QVERIFY(!(f->view->windowState() & Qt::WindowMinimized));

    // Once the server says it closed, a late click on it is not ours any more.
    deactivate();
    QVERIFY(emitSignal(QStringLiteral("NotificationClosed"), {id, 2u}));
    QVERIFY(emitSignal(QStringLiteral("ActionInvoked"), {id, QStringLiteral("default")}));
    startDownload(QStringLiteral("out __PELORIN_TITLE__Otro\nexit 0"));
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 2, timeout);
    const uint second = shown.at(1).at(0).toUInt();
    QVERIFY(emitSignal(QStringLiteral("ActionInvoked"), {second, QStringLiteral("default")}));
    // The total is 2, one for the first click and one for this one. The late click on the closed
    // id must not add to it.
    QTRY_COMPARE_WITH_TIMEOUT(raised.size(), 2, timeout);
}

// The download itself must complete and the queue go idle although nobody receives the
// notification.
void NotifierTest::withoutServer() {
    if (noBus())
        QSKIP("needs the private bus");
    // The bus runs but nobody owns the name.
    QVERIFY(server().unregisterService(QLatin1String(Notifier::service)));
    auto *notifier = f->view->findChild<Notifier *>();
    QSignalSpy shown(notifier, &Notifier::shown);
    deactivate();
    startDownload(QStringLiteral("out __PELORIN_TITLE__Sin servidor\nexit 0"));
    QTRY_COMPARE_WITH_TIMEOUT(f->manager().items().at(0).state, DownloadState::completed, timeout);
    QTRY_VERIFY_WITH_TIMEOUT(!f->manager().isRunning(), timeout);

    // A server that comes later gets the next end, and only that one.
    QVERIFY(server().registerService(QLatin1String(Notifier::service)));
    startDownload(QStringLiteral("out __PELORIN_TITLE__Con servidor\nexit 0"));
    QTRY_COMPARE_WITH_TIMEOUT(notifications.shown.size(), 1, timeout);
    // The title alone, not a count of two: the end that found no server is not added to the next
    // one. The spy likewise ends at one emission, for the notification a server did accept.
    QCOMPARE(notifications.shown.at(0).summary, QStringLiteral("Con servidor"));
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, timeout);
}

// The skip is the reverse of the other tests', as this one needs the mode without a bus. It lets
// one download complete and one fail, since both kinds of end would normally be announced.
void NotifierTest::withoutBus() {
    if (!noBus())
        QSKIP("run with PELORIN_NOTIFIER_NO_BUS=1");
    auto *notifier = f->view->findChild<Notifier *>();
    QSignalSpy shown(notifier, &Notifier::shown);
    deactivate();
    startDownload(QStringLiteral("out __PELORIN_TITLE__Uno\nexit 0"));
    QTRY_COMPARE_WITH_TIMEOUT(f->manager().items().at(0).state, DownloadState::completed, timeout);
    startDownload(QStringLiteral("out __PELORIN_TITLE__Dos\nerr ERROR: nope\nexit 2"));
    QTRY_COMPARE_WITH_TIMEOUT(f->manager().items().at(1).state, DownloadState::failed, timeout);
    QTRY_VERIFY_WITH_TIMEOUT(!f->manager().isRunning(), timeout);
    QCOMPARE(shown.size(), 0);
    // The window still answers.
    f->view->form()->setUrlText(QStringLiteral("http://127.0.0.1:9/v/tres"));
    QVERIFY(f->view->form()->downloadButton()->isEnabled());
}

int main(int argc, char **argv) {
    // The bus is chosen before Qt reads the environment: a private daemon of our own, or none.
    PrivateBus bus;
    // start() returns 0 on success. Any other value becomes the exit code, and no test is run.
    if (noBus()) {
        bus.pointNowhere();
    } else if (const int failed = bus.start()) {
        return failed;
    }

    // The inner block destroys the suite and the application before the private bus goes, since
    // bus is declared outside it.
    int result = 0;
    {
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        QApplication app(argc, argv);
        QStandardPaths::setTestModeEnabled(true);
        // A separate connection for the fake server, so that it is a bus client of its own. It
        // needs the address in the environment, so it comes after the bus has been started.
        if (!noBus())
            QDBusConnection::connectToBus(QString::fromUtf8(qgetenv("DBUS_SESSION_BUS_ADDRESS")),
                                          serverConnection);
        NotifierTest suite;
        result = QTest::qExec(&suite, argc, argv);
        QDBusConnection::disconnectFromBus(serverConnection);
    }
    return result;
}

#include "tst_notifier.moc"
