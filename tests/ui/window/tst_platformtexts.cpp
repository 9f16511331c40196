// The window where macOS and Linux differ, each form chosen through the platform's desktop
// conventions: the cookie browsers offered, the browsers the 403 row and the sign-in analysis
// advise, the reveal tooltip; and a start failure described in Spanish in the row and the log.

#include "ui/form/downloadform.h"
#include "ui/queue/queuecard.h"
#include "ui/queue/revealbutton.h"
#include "windowfixture.h"

#include <QComboBox>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>

namespace {

// Milliseconds, for the waits that depend on a run of the engine. The other waits keep Qt Test's
// shorter default.
constexpr int timeout = 30000;
const QString pageLink = QStringLiteral("http://127.0.0.1:9/v/clip");

// Default options apart from the folder, which lies under the fixture's own path so that downloads
// stay out of the user's folders.
DownloadOptions optionsIn(const WindowFixture &f) {
    DownloadOptions options;
    options.outputFolder = QUrl::fromLocalFile(f.tp.path("downloads"));
    return options;
}

} // namespace

// Runs the window against a scripted engine, with the desktop conventions set by the test instead
// of taken from the machine, so both platforms' texts are checked on either one. Each test opens a
// window through openFor, drives it through the form or the manager, waits for the manager's state
// to change and then checks that the widgets show the same text. The manager is checked first, so
// a failure tells a wrong message from one that was not displayed. Expected texts are written out
// in full in Spanish, so a change of wording has to be made here too.
class TestPlatformTexts : public QObject {
    Q_OBJECT
private slots:
    void cookiePicker_data();
    void cookiePicker();
    void forbiddenRow_data();
    void forbiddenRow();
    void signInAnalysis_data();
    void signInAnalysis();
    void revealToolTip_data();
    void revealToolTip();
    void launchFailure();

private:
    // A window whose platform speaks for `system`.
    std::unique_ptr<WindowFixture> openFor(DesktopSystem system, const QString &scenario);
};

// The conventions and the scenario are set before open(), so the window is built with them already
// in place. The caller owns the fixture, and with it the window, and must keep it for as long as
// it uses any widget found in it.
std::unique_ptr<WindowFixture> TestPlatformTexts::openFor(DesktopSystem system,
                                                          const QString &scenario) {
    auto f = std::make_unique<WindowFixture>();
    f->tp.platform().desktop = DesktopConventions::of(system);
    f->engine.setScenario(scenario);
    f->open();
    return f;
}

void TestPlatformTexts::cookiePicker_data() {
    QTest::addColumn<DesktopSystem>("system");
    QTest::addColumn<QStringList>("entries");
    // Safari is offered on macOS alone, which shifts the entries after it: Chrome is at index 2
    // here and at index 1 on Linux.
    QTest::newRow("macOS") << DesktopSystem::macOS
                           << QStringList{"No usar cookies", "Safari", "Chrome",
                                          "Firefox",         "Brave",  "Edge"};
    QTest::newRow("Linux") << DesktopSystem::freedesktop
                           << QStringList{"No usar cookies", "Chrome", "Firefox", "Brave", "Edge"};
}

void TestPlatformTexts::cookiePicker() {
    QFETCH(DesktopSystem, system);
    QFETCH(QStringList, entries);
    const auto f = openFor(system, QString());
    f->find<QToolButton>("advancedToggle")->click();
    auto *picker = f->find<QComboBox>("cookiesPicker");
    QStringList shown;
    for (int i = 0; i < picker->count(); ++i)
        shown << picker->itemText(i);
    QCOMPARE(shown, entries);

    // Each entry chooses its own browser, whatever its place in the list.
    for (int i = 0; i < picker->count(); ++i) {
        // Guards against taking the index itself for the browser: index 1 must give Safari on
        // macOS but Chrome on Linux. The chosen option is turned back into its text and compared
        // with the entry.
        picker->setCurrentIndex(i);
        QCOMPARE(displayText(f->view->form()->options().browserCookies), entries.at(i));
    }
    if (system == DesktopSystem::freedesktop)
        f->shoot(QStringLiteral("cookies-linux"), f->find("advancedSection"));
}

void TestPlatformTexts::forbiddenRow_data() {
    QTest::addColumn<DesktopSystem>("system");
    QTest::addColumn<QString>("message");
    QTest::newRow("macOS") << DesktopSystem::macOS
                           << "YouTube rechazó la descarga (403). Probá seleccionar las cookies de "
                              "Safari o Chrome en Opciones avanzadas.";
    QTest::newRow("Linux") << DesktopSystem::freedesktop
                           << "YouTube rechazó la descarga (403). Probá seleccionar las cookies de "
                              "Firefox o Chrome en Opciones avanzadas.";
}

// Refused on the first run and on its retry over IPv4.
void TestPlatformTexts::forbiddenRow() {
    QFETCH(DesktopSystem, system);
    QFETCH(QString, message);
    // The script gives the title, prints the 403 error and exits with 1. It does the same on every
    // run, so the retry fails as well and the item ends as failed.
    const auto f = openFor(system, QStringLiteral("[download]\nout __PELORIN_TITLE__Clip\n"
                                                  "err ERROR: unable to download video data: "
                                                  "HTTP Error 403: Forbidden\nexit 1\n"));
    f->manager().enqueue(pageLink, optionsIn(*f));
    // The item is read straight after enqueue, so enqueue must add it before returning; at(0) on
    // an empty list would stop the test.
    QTRY_COMPARE_WITH_TIMEOUT(f->manager().items().at(0).state, DownloadState::failed, timeout);
    // Exactly two runs: one would mean no retry, and a third that the retry repeats itself.
    QCOMPARE(f->engine.runs("download").size(), 2);
    QCOMPARE(f->manager().items().at(0).errorMessage, std::optional(message));
    auto *list = f->find<QueueList>("queueList");
    QVERIFY(list);
    // The row is painted from the model, not made of labels, so its text is read through the role
    // that screen readers use.
    QVERIFY(list->model()->index(0, 0).data(Qt::AccessibleTextRole).toString().contains(message));
    if (system == DesktopSystem::freedesktop)
        f->shoot(QStringLiteral("forbidden-row-linux"), f->find("queueCard"));
}

void TestPlatformTexts::signInAnalysis_data() {
    QTest::addColumn<DesktopSystem>("system");
    QTest::addColumn<QString>("message");
    QTest::newRow("macOS") << DesktopSystem::macOS
                           << "YouTube necesita una sesión. Elegí Safari o Chrome en Opciones "
                              "avanzadas y volvé a analizar.";
    QTest::newRow("Linux") << DesktopSystem::freedesktop
                           << "YouTube necesita una sesión. Elegí Firefox o Chrome en Opciones "
                              "avanzadas y volvé a analizar.";
}

void TestPlatformTexts::signInAnalysis() {
    QFETCH(DesktopSystem, system);
    QFETCH(QString, message);
    // Only the analysis step is scripted here. The error carries a typographic apostrophe, and has
    // to be recognised as a sign-in request in that form.
    const auto f = openFor(system, QStringLiteral("[simulate]\nerr ERROR: [youtube] clip: Sign in "
                                                  "to confirm you’re not a bot\nexit 1\n"));
    f->view->form()->setUrlText(pageLink);
    f->find<QPushButton>("analyzeButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(f->manager().analysisError(), std::optional(message), timeout);
    auto *text = f->find<QLabel>("analysisErrorText");
    // The label follows the manager's error and may be updated a little later, hence a second
    // wait.
    QTRY_COMPARE(text->text(), message);
    QVERIFY(text->isVisible());
    if (system == DesktopSystem::freedesktop)
        f->shoot(QStringLiteral("sign-in-linux"), f->find("downloadCard"));
}

void TestPlatformTexts::revealToolTip_data() {
    QTest::addColumn<DesktopSystem>("system");
    QTest::addColumn<QString>("tip");
    QTest::newRow("macOS") << DesktopSystem::macOS << "Mostrar en Finder";
    QTest::newRow("Linux") << DesktopSystem::freedesktop << "Mostrar en la carpeta";
}

void TestPlatformTexts::revealToolTip() {
    QFETCH(DesktopSystem, system);
    QFETCH(QString, tip);
    // Opened with an empty scenario because the real one names a file under the fixture's path,
    // which is known only once the fixture exists.
    const auto f = openFor(system, QString());
    // The space and the brackets are deliberate test material: the path must come through the
    // engine's output whole.
    const QString file = f->tp.path("downloads") + QStringLiteral("/Clip [abc].mp4");
    // Has to be in place before the link is queued. The script reports the file's path, creates
    // the file and exits with 0, so the finished item has something to reveal.
    QVERIFY(f->engine.setScenario(QStringLiteral("[download]\nout __PELORIN_TITLE__Clip\n"
                                                 "out __PELORIN_FILE__") +
                                  file + QStringLiteral("\ntouch ") + file +
                                  QStringLiteral("\nexit 0\n")));
    f->manager().enqueue(pageLink, optionsIn(*f));
    QTRY_COMPARE_WITH_TIMEOUT(f->manager().items().at(0).state, DownloadState::completed, timeout);
    QCOMPARE(f->manager().items().at(0).outputPath, std::optional(file));
    auto *list = f->find<QueueList>("queueList");
    // Lets pending events run first, so the list has taken in the finished row before its geometry
    // is asked for.
    QCoreApplication::processEvents();
    QVERIFY(!list->rowGeometry(0).reveal.isNull());
    // The row's reveal button, a control of its own, says it in its tooltip and its name.
    RevealButton *button = nullptr;
    // The assignment sits inside the macro so that it is repeated at each try, until the list has
    // made the button.
    QTRY_VERIFY((button = list->revealButton(0)) != nullptr);
    const QPoint centre = button->rect().center();
    // A help event carries the point twice, in the button's coordinates and in the screen's.
    // Sending it directly asks for the tooltip without moving a pointer or waiting for the hover
    // delay.
    QHelpEvent onButton(QEvent::ToolTip, centre, button->mapToGlobal(centre));
    QCoreApplication::sendEvent(button, &onButton);
    QTRY_COMPARE(QToolTip::text(), tip);
    // Its name also says which row it shows, so nine of them read apart.
    QCOMPARE(button->accessibleName(),
             tip + QStringLiteral(": ") + f->manager().items().at(0).title);
    // The tooltip is shared by the whole application, so it is hidden before the next row runs.
    QToolTip::hideText();
}

void TestPlatformTexts::launchFailure() {
    const auto f = openFor(DesktopSystem::freedesktop, QString());
    // Confirms that the engine was found, since the optional is dereferenced just below.
    QVERIFY(f->manager().ytDlpPath());
    // Found at start-up; by the time the link runs, the copy has lost its execute bits.
    QFile engine(*f->manager().ytDlpPath());
    // Reading and writing stay allowed, so the file is still there and only starting it fails.
    QVERIFY(engine.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    const QString description =
        QStringLiteral("Permiso denegado: el archivo no tiene permiso de ejecución.");

    f->manager().enqueue(pageLink, optionsIn(*f));
    QTRY_COMPARE_WITH_TIMEOUT(f->manager().items().at(0).state, DownloadState::failed, timeout);
    QCOMPARE(f->manager().items().at(0).errorMessage, std::optional(description));
    auto *list = f->find<QueueList>("queueList");
    QVERIFY(
        list->model()->index(0, 0).data(Qt::AccessibleTextRole).toString().contains(description));
    // The newline is part of what is looked for: the description must end its line in the log,
    // with nothing after it.
    const QString logLine = QStringLiteral("No se pudo iniciar yt-dlp: ") + description + u'\n';
    QVERIFY(f->manager().logText().contains(logLine));
    f->find<QToolButton>("logToggle")->click();
    auto *log = f->find<QPlainTextEdit>("logText");
    // Compared without the final newline, so the match does not depend on how the text field ends
    // its last line.
    QTRY_VERIFY(log->toPlainText().contains(logLine.trimmed()));
    f->shoot(QStringLiteral("launch-failure-linux"));

    // The analysis line says the same after its own prefix.
    f->view->form()->setUrlText(pageLink);
    f->find<QPushButton>("analyzeButton")->click();
    // The same engine file is started for the analysis, so the description is identical and only
    // the prefix differs from the log's.
    QTRY_COMPARE_WITH_TIMEOUT(
        f->manager().analysisError(),
        std::optional(QStringLiteral("No se pudo analizar el enlace: ") + description), timeout);
    // The error can be dereferenced here because the wait above has already found it set.
    QTRY_COMPARE(f->find<QLabel>("analysisErrorText")->text(), *f->manager().analysisError());
}

PELORIN_WINDOW_TEST_MAIN(TestPlatformTexts)
#include "tst_platformtexts.moc"
