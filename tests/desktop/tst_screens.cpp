// The built program on small and scaled screens under Xvfb, with a desktop panel taking the top
// of each (the work area on the root window, as a desktop sets it), read over AT-SPI: the first
// window lies inside the work area; every control of the form, reached by Tab, is scrolled into
// the page's view; after twenty links are queued the row that downloads is in view, and so is a
// row queued while it runs. A window left filling the work area comes back inside it.

#include "atspi.h"
#include "desktopsession.h"
#include "fakeengine.h"

#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTest>

namespace {

constexpr int timeoutMs = 60000;

// Where xdotool says the window is, in the screen's pixels.
QRect windowGeometry(const DesktopSession &session, const QString &window) {
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    QMap<QString, int> values;
    const QString shell =
        runTool(xdotool, {"getwindowgeometry", "--shell", window}, session.environment);
    for (const QString &line : shell.split(u'\n'))
        values.insert(line.section(u'=', 0, 0), line.section(u'=', 1).toInt());
    return {values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT")};
}

// Sets the work area on the root window as a desktop with a panel does, in the screen's pixels.
bool setWorkArea(const DesktopSession &session, QRect area) {
    bool set = false;
    runTool(QStandardPaths::findExecutable(QStringLiteral("xprop")),
            {"-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA",
             QStringLiteral("%1, %2, %3, %4")
                 .arg(area.x())
                 .arg(area.y())
                 .arg(area.width())
                 .arg(area.height())},
            session.environment, 30000, &set);
    return set;
}

QString text(QRect r) {
    return QStringLiteral("(%1,%2 %3×%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The program's window, its page and what is focused, read over AT-SPI.
class Window {
public:
    explicit Window(const AtSpi &atspi) : m_atspi(atspi) {}

    bool find() {
        const AtSpi::Node app = m_atspi.application(QStringLiteral("Pelorin"));
        for (const AtSpi::Node &child :
             app.isNull() ? QList<AtSpi::Node>{} : m_atspi.children(app)) {
            if (m_atspi.role(child) == QLatin1String("frame"))
                frame = child;
        }
        return !frame.isNull() && !named(QStringLiteral("Descargar")).isNull();
    }

    QList<AtSpi::Node> all() const { return m_atspi.descendants(frame); }

    AtSpi::Node named(const QString &name, const QString &role = {}) const {
        for (const AtSpi::Node &node : all()) {
            if (m_atspi.name(node) == name && (role.isEmpty() || m_atspi.role(node) == role))
                return node;
        }
        return {};
    }

    // The nodes from the frame down to `target`, empty when it is not in the window.
    QList<AtSpi::Node> pathTo(const AtSpi::Node &target) const { return pathFrom(frame, target); }

    // The focused control; a list's row only while no other control holds the focus.
    AtSpi::Node focused() const {
        AtSpi::Node control, row;
        for (const AtSpi::Node &node : all()) {
            if (m_atspi.has(node, AtSpi::focused) && m_atspi.has(node, AtSpi::focusable))
                (m_atspi.role(node) == QLatin1String("list item") ? row : control) = node;
        }
        return control.isNull() ? row : control;
    }

    // What must be in view while `stop` holds the focus: the stop, or a list's focused row.
    AtSpi::Node seenPart(const AtSpi::Node &stop) const {
        if (m_atspi.role(stop) != QLatin1String("list"))
            return stop;
        for (const AtSpi::Node &row : m_atspi.children(stop)) {
            if (m_atspi.has(row, AtSpi::focused))
                return row;
        }
        return {};
    }

    AtSpi::Node frame;

private:
    QList<AtSpi::Node> pathFrom(const AtSpi::Node &from, const AtSpi::Node &target) const {
        if (from == target)
            return {from};
        for (const AtSpi::Node &child : m_atspi.children(from)) {
            const QList<AtSpi::Node> below = pathFrom(child, target);
            if (!below.isEmpty())
                return QList<AtSpi::Node>{from} + below;
        }
        return {};
    }

    const AtSpi &m_atspi;
};

const QSet<QString> controlRoles{"push button", "toggle button", "check box",   "radio button",
                                 "combo box",   "text",          "spin button", "slider"};

} // namespace

class TestScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fitsTheScreen_data();
    void fitsTheScreen();
    void leftLargeComesBackInside_data();
    void leftLargeComesBackInside();
};

void TestScreens::initTestCase() {
    for (const char *tool : {"Xvfb", "xdotool", "xprop", "dbus-daemon"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    }
    if (!QFileInfo::exists(QStringLiteral("/usr/libexec/at-spi-bus-launcher")) &&
        !QFileInfo::exists(QStringLiteral("/usr/lib/at-spi2-core/at-spi-bus-launcher")))
        QSKIP("at-spi2-core is not installed");
}

void TestScreens::fitsTheScreen_data() {
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QString>("scale");
    // The panel's band at the top, in the screen's pixels.
    QTest::addColumn<QRect>("workArea");
    QTest::newRow("1366×768 at 1") << QSize(1366, 768) << "1" << QRect(0, 27, 1366, 741);
    QTest::newRow("1920×1080 at 1.5") << QSize(1920, 1080) << "1.5" << QRect(0, 48, 1920, 1032);
    QTest::newRow("1920×1080 at 2") << QSize(1920, 1080) << "2" << QRect(0, 64, 1920, 1016);
}

void TestScreens::fitsTheScreen() {
    QFETCH(QSize, screen);
    QFETCH(QString, scale);
    QFETCH(QRect, workArea);
    const QString tag = QStringLiteral("screens-%1x%2-%3")
                            .arg(screen.width())
                            .arg(screen.height())
                            .arg(QString(scale).replace(u'.', u'_'));
    DesktopSession session;
    QVERIFY2(session.prepare(), qPrintable(session.failure));
    QVERIFY(!FakeEngine::install(session.resources(), QStringLiteral("yt-dlp_macos")).isEmpty());
    FakeEngine engine(session.at("."));
    QVERIFY(engine.setScenario(QStringLiteral("[download]\n"
                                              "out __PELORIN_TITLE__Video largo\n"
                                              "out __PELORIN_PROGRESS__ 10.0%|1.00MiB/s|00:09\n"
                                              "wait\n")));
    QVERIFY2(session.startDisplay(screen), qPrintable(session.failure));
    QVERIFY(setWorkArea(session, workArea));

    // A session bus of this screen's own; asking it for the accessibility bus starts that bus
    // before the program looks for it.
    QProcess bus;
    bus.setProcessEnvironment(session.environment);
    bus.start(QStringLiteral("dbus-daemon"),
              {"--session", "--nofork", "--nosyslog", "--print-address=1"});
    QVERIFY(bus.waitForStarted(10000));
    const auto stopBus = qScopeGuard([&bus] { stopProcess(bus); });
    for (int i = 0; i < 100 && !bus.canReadLine(); ++i)
        bus.waitForReadyRead(100);
    const QString address = QString::fromLatin1(bus.readLine()).trimmed();
    QVERIFY(!address.isEmpty());
    AtSpi atspi;
    QVERIFY(atspi.connect(address));

    Platform forEngine;
    forEngine.environment = session.environment;
    engine.apply(forEngine);
    session.environment = forEngine.environment;
    session.environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    session.environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    session.environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"),
                               QStringLiteral("1"));
    session.environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    QVERIFY2(session.startProgram(), qPrintable(session.failure));
    const QString windowId = session.findWindow();
    QVERIFY2(!windowId.isEmpty(), qPrintable(session.failure));
    Window window(atspi);
    QTRY_VERIFY_WITH_TIMEOUT(window.find(), timeoutMs);

    // The first window, frame and all, inside the work area.
    const QRect placed = windowGeometry(session, windowId);
    session.screenshot(tag + "-start");
    QVERIFY2(workArea.contains(placed), qPrintable(QStringLiteral("the window %1 is not inside "
                                                                  "the work area %2")
                                                       .arg(text(placed), text(workArea))));

    // The work area in the units AT-SPI places things in (the program's own pixels, on this Qt).
    const QRect frame = atspi.extents(window.frame);
    QVERIFY(frame.width() > 0);
    const double factor = double(placed.width()) / frame.width();
    const QRect area(qRound(workArea.x() / factor), qRound(workArea.y() / factor),
                     int(workArea.width() / factor), int(workArea.height() / factor));

    // Twenty links in the field, so the download button is there to reach.
    const AtSpi::Node editor = window.named(QStringLiteral("Enlaces"), QStringLiteral("text"));
    QVERIFY(!editor.isNull());
    QStringList links;
    for (int i = 1; i <= 20; ++i)
        links
            << QStringLiteral("https://example.com/watch?v=pantalla%1").arg(i, 2, 10, QChar(u'0'));
    QVERIFY(atspi.insertText(editor, links.join(u'\n')));

    // The page's viewport: the scroll area's part that holds the column, cut to the work area.
    const QList<AtSpi::Node> toEditor = window.pathTo(editor);
    QVERIFY(toEditor.size() > 3);
    const auto shown = [&] { return atspi.extents(toEditor.at(2)) & area; };

    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    const auto key = [&](const QString &keys) {
        runTool(xdotool, {"key", "--clearmodifiers", keys}, session.environment);
    };
    runTool(xdotool, {"windowfocus", "--sync", windowId}, session.environment);
    QVERIFY(atspi.grabFocus(editor));
    QTRY_VERIFY_WITH_TIMEOUT(window.focused() == editor, timeoutMs);

    // Presses Tab: the control that takes the focus, once what must be seen of it is in the
    // page's view; null with the reason in `why` when the focus stays or is out of view.
    QString why;
    const auto tab = [&]() -> AtSpi::Node {
        const AtSpi::Node before = window.focused();
        key(QStringLiteral("Tab"));
        AtSpi::Node now;
        if (!QTest::qWaitFor(
                [&] {
                    now = window.focused();
                    return !now.isNull() && now != before;
                },
                timeoutMs)) {
            why = QStringLiteral("the focus stayed on ") + atspi.name(before);
            return {};
        }
        const AtSpi::Node seen = window.seenPart(now);
        if (!QTest::qWaitFor(
                [&] { return !seen.isNull() && shown().contains(atspi.extents(seen)); },
                timeoutMs)) {
            why = QStringLiteral("the %1 %2 %3 is out of the page's view %4")
                      .arg(atspi.role(now), atspi.name(now), text(atspi.extents(seen)),
                           text(shown()));
            return {};
        }
        return now;
    };

    // Tab from the editor to the download button, opening the advanced options on the way.
    QList<AtSpi::Node> stops{editor};
    bool advancedOpened = false;
    AtSpi::Node download;
    for (int step = 0; step < 40 && download.isNull(); ++step) {
        const AtSpi::Node now = tab();
        QVERIFY2(!now.isNull(), qPrintable(why));
        stops << now;
        const QString name = atspi.name(now);
        if (name == QLatin1String("Opciones avanzadas") && !advancedOpened) {
            key(QStringLiteral("space"));
            QTRY_VERIFY_WITH_TIMEOUT(atspi.has(now, AtSpi::expanded), timeoutMs);
            advancedOpened = true;
        }
        if (name == QLatin1String("Descargar") && atspi.role(now) == QLatin1String("push button"))
            download = now;
    }
    QVERIFY2(!download.isNull(), "Tab never reached the download button");
    QVERIFY(advancedOpened);
    session.screenshot(tag + "-form");

    // Every control of the form was a stop (of the two kinds, the chosen one).
    const QList<AtSpi::Node> toDownload = window.pathTo(download);
    AtSpi::Node form;
    for (int i = 0; i < qMin(toEditor.size(), toDownload.size()) && toEditor[i] == toDownload[i];
         ++i)
        form = toEditor[i];
    QList<AtSpi::Node> controls;
    for (const AtSpi::Node &node : atspi.descendants(form)) {
        const QString role = atspi.role(node);
        if (controlRoles.contains(role) && atspi.has(node, AtSpi::focusable) &&
            atspi.has(node, AtSpi::sensitive) && atspi.has(node, AtSpi::showing) &&
            (role != QLatin1String("radio button") || atspi.has(node, AtSpi::checked)))
            controls << node;
    }
    QVERIFY(controls.contains(editor) && controls.contains(download));
    for (const AtSpi::Node &control : controls) {
        QVERIFY2(stops.contains(control),
                 qPrintable(QStringLiteral("Tab never reached the %1 %2")
                                .arg(atspi.role(control), atspi.name(control))));
    }

    // Queued: the row that downloads comes into view.
    key(QStringLiteral("space"));
    const auto rowNamed = [&](const QString &part) {
        for (const AtSpi::Node &node : window.all()) {
            if (atspi.role(node) == QLatin1String("list item") && atspi.name(node).contains(part))
                return node;
        }
        return AtSpi::Node{};
    };
    // The row whose name holds `part` appears and comes into the page's view.
    const auto rowComesIntoView = [&](const QString &part, const char *what) {
        AtSpi::Node row;
        QTRY_VERIFY_WITH_TIMEOUT(!(row = rowNamed(part)).isNull(), timeoutMs);
        QTRY_VERIFY2_WITH_TIMEOUT(
            shown().contains(atspi.extents(row)),
            qPrintable(QStringLiteral("the %1 row %2 is out of the page's "
                                      "view %3")
                           .arg(QLatin1String(what), text(atspi.extents(row)), text(shown()))),
            timeoutMs);
    };
    rowComesIntoView(QStringLiteral(", Descargando"), "running");
    if (QTest::currentTestFailed())
        return;
    session.screenshot(tag + "-running");

    // A link queued while it runs: its new row comes into view.
    QVERIFY(atspi.grabFocus(editor));
    QTRY_VERIFY_WITH_TIMEOUT(window.focused() == editor, timeoutMs);
    QVERIFY(atspi.insertText(editor, QStringLiteral("https://example.com/watch?v=nueva")));
    key(QStringLiteral("ctrl+Return"));
    rowComesIntoView(QStringLiteral("v=nueva"), "queued");
    if (QTest::currentTestFailed())
        return;
    session.screenshot(tag + "-queued");

    // With the queue there, Tab goes round the whole window back to the editor, each stop in
    // view, the list's current row among them.
    QStringList round;
    for (int step = 0; step < 60; ++step) {
        const AtSpi::Node now = tab();
        QVERIFY2(!now.isNull(), qPrintable(why + QStringLiteral(", after ") + round.join(", ")));
        if (now == editor)
            break;
        round << atspi.role(now) + u' ' + atspi.name(now);
        if (atspi.role(now) == QLatin1String("list"))
            session.screenshot(tag + "-list");
    }
    QVERIFY2(window.focused() == editor, qPrintable(round.join(", ")));
    QVERIFY2(round.contains(QStringLiteral("list Descargas")), qPrintable(round.join(", ")));
    QCOMPARE(engine.runs(QStringLiteral("download")).size(), 1);
    QVERIFY(session.programIsRunning());
}

void TestScreens::leftLargeComesBackInside_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("1 to 2") << QStringLiteral("1") << QStringLiteral("2");
    QTest::newRow("1.25 to 1.5") << QStringLiteral("1.25") << QStringLiteral("1.5");
    QTest::newRow("1 to 1, pushed down for a title bar")
        << QStringLiteral("1") << QStringLiteral("1");
}

// A window left as large as the work area opens inside it again: when the screen's scale has
// grown since, and when the toolkit moves it down to show a title bar.
void TestScreens::leftLargeComesBackInside() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    const QRect workArea(0, 64, 1920, 1016);
    DesktopSession session;
    QVERIFY2(session.prepare(), qPrintable(session.failure));
    QVERIFY(!FakeEngine::install(session.resources(), QStringLiteral("yt-dlp_macos")).isEmpty());
    QVERIFY2(session.startDisplay(QSize(1920, 1080)), qPrintable(session.failure));
    QVERIFY(setWorkArea(session, workArea));
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));

    session.environment.insert(QStringLiteral("QT_SCALE_FACTOR"), before);
    QVERIFY2(session.startProgram(), qPrintable(session.failure));
    QString window = session.findWindow();
    QVERIFY2(!window.isEmpty(), qPrintable(session.failure));
    const QRect left = workArea;
    runTool(xdotool, {"windowmove", window, QString::number(left.x()), QString::number(left.y())},
            session.environment);
    runTool(xdotool,
            {"windowsize", window, QString::number(left.width()), QString::number(left.height())},
            session.environment);
    QTRY_COMPARE_WITH_TIMEOUT(windowGeometry(session, window), left, timeoutMs);
    // Ended from outside, it closes as the user would and keeps its place.
    session.stopProgram();

    session.environment.insert(QStringLiteral("QT_SCALE_FACTOR"), after);
    QVERIFY2(session.startProgram(), qPrintable(session.failure));
    window = session.findWindow();
    QVERIFY2(!window.isEmpty(), qPrintable(session.failure));
    const QRect placed = windowGeometry(session, window);
    session.screenshot("screens-left-large-" + QString(after).replace(u'.', u'_'));
    QVERIFY2(workArea.contains(placed), qPrintable(QStringLiteral("the window %1 is not inside "
                                                                  "the work area %2")
                                                       .arg(text(placed), text(workArea))));
}

QTEST_GUILESS_MAIN(TestScreens)
#include "tst_screens.moc"
