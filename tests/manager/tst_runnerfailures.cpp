// A failed run's message from the engine's texts, with the fake engine.

#include "enginefixture.h"
#include "manager/failurereason.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QUrl>

// Expected messages are taken from failure::message(), so these tests pin down which reason is
// picked, not its wording.
class RunnerFailures : public QObject {
    Q_OBJECT
private slots:
    void messageFromTheEngineText_data();
    void messageFromTheEngineText();
    void nulInATitleNeverCutsIt();
    void missingDestinationIsMade();
};

void RunnerFailures::messageFromTheEngineText_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<DownloadState>("state");
    QTest::addColumn<failure::Reason>("reason");
    using R = failure::Reason;
    // Keeps the values in column order and turns the literals into QString; QTest requires the
    // types to match the columns.
    const auto row = [](const char *name, const QString &steps, DownloadState state, R reason) {
        QTest::newRow(name) << steps << state << reason;
    };
    row("disk full", "err ERROR: unable to write data: [Errno 28] No space left on device\nexit 1",
        DownloadState::failed, R::noSpace);
    row("404", "err ERROR: unable to download video data: HTTP Error 404: Not Found\nexit 1",
        DownloadState::failed, R::notFound);
    // The warning names the cause and the later error only its consequence, so the reason must
    // come from the warning.
    row("no JavaScript runtime",
        "err WARNING: [youtube] No supported JavaScript runtime could be found.\n"
        "err ERROR: [youtube] abc: Requested format is not available.\nexit 1",
        DownloadState::failed, R::noJavaScriptRuntime);
    // The text also invites the user to sign in, but the private video must decide the reason.
    row("private",
        "err ERROR: [youtube] abc: Private video. Sign in if you've been granted\nexit 1",
        DownloadState::failed, R::privateVideo);
    // The file marker shows that the download was saved, so exit code 1 still ends as completed,
    // and the item carries the message as a notice.
    row("SponsorBlock down, file saved",
        "err ERROR: Preprocessing: Unable to communicate with SponsorBlock API: timed out\n"
        "out __PELORIN_FILE__\"/tmp/guardado [g].mp4\"\nexit 1",
        DownloadState::completed, R::sponsorBlockUnreachable);
}

void RunnerFailures::messageFromTheEngineText() {
    QFETCH(QString, steps);
    QFETCH(DownloadState, state);
    QFETCH(failure::Reason, reason);
    EngineFixture f(QStringLiteral("[download]\n") + steps + u'\n');
    f.build();
    f.enqueue({"uno"});
    QVERIFY(waitUntilIdle(*f.manager));
    const std::optional<DownloadItem> item = f.item("uno");
    QVERIFY(item);
    QCOMPARE(item->state, state);
    // Compared for completed items too: an error message doesn't imply a failed state.
    QCOMPARE(item->errorMessage, failure::message(reason));
    // The working folder is gone either way.
    QCOMPARE(QDir(f.tp.path("downloads"))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{});
}

// A new account may have no Downloads folder yet: the first download makes it, as the engine
// itself did before each download had a working folder of its own.
void RunnerFailures::missingDestinationIsMade() {
    EngineFixture f(QStringLiteral("[download]\nexit 0\n"));
    f.build();
    // Nothing creates this subfolder beforehand; the space in its name also has to survive the
    // trip through the URL.
    const QString destination = f.tp.path("downloads") + QStringLiteral("/Descargas nuevas");
    DownloadOptions options = f.options();
    options.outputFolder = QUrl::fromLocalFile(destination);
    f.manager->enqueue(testLink(QStringLiteral("uno")), options);
    QVERIFY(waitUntilIdle(*f.manager));
    const std::optional<DownloadItem> item = f.item("uno");
    QVERIFY(item);
    QCOMPARE(item->state, DownloadState::completed);
    QVERIFY(QFileInfo(destination).isDir());
}

// The title arrives with escaped NUL, escape and bell characters. A raw NUL could end the text
// early, and a raw escape could start a terminal sequence.
void RunnerFailures::nulInATitleNeverCutsIt() {
    EngineFixture f(QStringLiteral(R"([download]
out __PELORIN_TITLE__"a\\u0000b\\u001b[1m\\u0007"
exit 0
)"));
    f.build();
    f.enqueue({"nul"});
    QVERIFY(waitUntilIdle(*f.manager));
    const QString shown(QChar::ReplacementCharacter);
    // Each control character becomes one U+FFFD and its neighbours stay: "[1m" remains as plain
    // text once its escape character is replaced.
    const QString title =
        QStringLiteral("a") + shown + QStringLiteral("b") + shown + QStringLiteral("[1m") + shown;
    QCOMPARE(f.item("nul")->title, title);
    // The log is checked apart from the title, since the cleaned text must be what reaches both.
    QVERIFY(!f.manager->logText().contains(QChar(0)));
    QVERIFY(!f.manager->logText().contains(QChar(0x1b)));
}

QTEST_GUILESS_MAIN(RunnerFailures)
#include "tst_runnerfailures.moc"
