/*
 * Checks how one line of engine output is read and what it then does to the download manager. The
 * lineEffects table tests the reading alone: a line becomes a kind, progress fields, a text and a
 * refusal flag. The marker tests go one step further, to the text that the log shows for such a
 * line. The others send lines through Access::handle to the manager of a ManagerFixture and look
 * at the item, the log, the itemsChanged signal and the refusal note. The default locale is shared
 * by the whole process, so cleanup resets it.
 */
#include "manager/downloadmanager.h"
#include "manager/outputprotocol.h"
#include "manager/queuemodel.h"
#include "managertestaccess.h"
#include "testplatform.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>

using Kind = LineEffect::Kind;

namespace {

// A manager with no engine to find, one item and, when asked, that item's job active.
struct ManagerFixture {
    // PATH is set before the manager is built, so it already holds during construction. The item
    // is added before the job, which refers to it by id and link.
    explicit ManagerFixture(bool withActiveJob = true) {
        platform.platform().environment.insert(QStringLiteral("PATH"), platform.path("search"));
        manager = std::make_unique<DownloadManager>(platform.platform());
        item.id = QUuid::createUuid();
        item.url = QStringLiteral("https://example.com/v/1");
        Access::addItem(*manager, item);
        if (withActiveJob)
            Access::setRun(*manager, DownloadJob{item.id, item.url, {}, false, {}});
    }

    // Returns a copy of the item as it is now, whereas the member item keeps the values it was
    // added with. The list must not be empty, as first() requires an element.
    DownloadItem current() const { return manager->items().first(); }

    // Declared before the manager on purpose: members are destroyed in reverse order, so the
    // manager goes while the platform it was built from still exists.
    TestPlatform platform;
    DownloadItem item;
    std::unique_ptr<DownloadManager> manager;
};

// Takes the item by value, so the caller's base stays as it was and each row differs from it only
// in what the callback sets.
DownloadItem with(DownloadItem item, const std::function<void(DownloadItem &)> &change) {
    change(item);
    return item;
}

} // namespace

class OutputProtocolTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void lineEffects_data();
    void lineEffects();
    void progressIgnoresCommaDecimalLocale();
    void handleChangesActiveItem_data();
    void handleChangesActiveItem();
    void markerLogText_data();
    void markerLogText();
    void handleLogsEveryLineInOrder();
    void forbiddenNoteStaysAndNeedsActiveJob();
};

// Qt Test calls this after each row, also when a check has failed and left the test early, so a
// changed locale can't leak into the next one.
void OutputProtocolTest::cleanup() {
    QLocale::setDefault(QLocale::c());
}

// One table serves all kinds of line. Columns that don't belong to a row's kind hold fillers,
// which the test doesn't compare.
void OutputProtocolTest::lineEffects_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("forbidden");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("eta");
    QTest::addColumn<QString>("text");

    // Puts the progress marker in front of the payload and fills in what all these rows share: no
    // refusal and no text.
    auto progress = [](const char *name, const QString &payload, double fraction,
                       const QString &speed, const QString &eta) {
        QTest::newRow(name) << (QStringLiteral("__PELORIN_PROGRESS__") + payload) << false
                            << Kind::progress << fraction << speed << eta << QString();
    };
    // Splitting at the bars gives "  42.5%", " 1.20MiB/s " and a tab with "00:10 ". Each part is
    // trimmed, and 42.5 divided by 100 gives 0.425.
    progress("padded fields", "  42.5%| 1.20MiB/s |\t00:10 ", 0.425, "1.20MiB/s", "00:10");
    progress("N/A", "N/A|N/A|N/A", 0, "N/A", "N/A");
    // 150% would be 1.5; the fraction is held between 0 and 1.
    progress("above 100", "150%|a|b", 1, "a", "b");
    progress("negative", "-5%|a|b", 0, "a", "b");
    // NaN compares false with both bounds, so a plain clamp would let it through. It has to end as
    // 0, while an infinity goes to the bound on its side.
    progress("nan", "nan%|a|b", 0, "a", "b");
    progress("inf", "inf%|a|b", 1, "a", "b");
    progress("minus inf", "-inf%|a|b", 0, "a", "b");
    // A number too large for a double counts as infinite and gives 1. Treating it as unreadable
    // would give 0, as for N/A.
    progress("overflow", "1e400%|a|b", 1, "a", "b");
    progress("plus sign", "+5%|a|b", 0.05, "a", "b");
    // One leading plus is accepted, but a second sign makes the whole field unreadable, and that
    // reads as 0 rather than as 5% or -5%.
    progress("two signs", "+-5%|a|b", 0, "a", "b");
    progress("exponent", "0.5e2%|a|b", 0.5, "a", "b");
    progress("underflow", "1e-400%|a|b", 0, "a", "b");
    progress("negative overflow", "-1e400%|a|b", 0, "a", "b");
    // These are Arabic-Indic digits. A parser that accepts any Unicode digit would read 42, but
    // the expected fraction is 0.
    progress("non-ASCII digit", "٤٢%|a|b", 0, "a", "b");
    progress("empty percentage", "|a|b", 0, "a", "b");
    // The field is refused as a whole. Stopping at the comma would give 0.42 instead.
    progress("comma is no decimal point", "42,5%|a|b", 0, "a", "b");
    // All percent signs are removed before parsing, so "%4%2%" becomes "42" and then 0.42.
    progress("every percent sign goes", "%4%2%|a|b", 0.42, "a", "b");
    // The percentage loses vertical tabs and line separators as well as spaces. Speed and
    // remaining time follow a narrower rule and keep them, as a later row shows.
    progress("percentage trimmed of line breaks", "\v 7%\u2028|a|b", 0.07, "a", "b");
    progress("one field", " 10%", 0.1, "", "");
    progress("two fields", "10%|1KiB/s", 0.1, "1KiB/s", "");
    // Text after a third bar is dropped and isn't joined to the remaining time.
    progress("four fields", "10%|s|e|extra", 0.1, "s", "e");
    // The empty middle field keeps its place; skipping it would move "e" into the speed.
    progress("empty fields kept", "10%||e", 0.1, "", "e");
    // A no-break space and an em space are trimmed like ordinary ones.
    progress("wide spaces trimmed", "10%|\u00a0s\u2003|e", 0.1, "s", "e");
    progress("line breaks not trimmed from speed", "10%|\vs |e\u2028", 0.1, "\vs", "e\u2028");
    progress("empty payload", "", 0, "", "");

    // The progress columns get fillers here. The text matters for title and file rows only, so
    // rows of other kinds leave it out.
    auto other = [](const char *name, const QString &line, bool forbidden, Kind kind,
                    const QString &text = {}) {
        QTest::newRow(name) << line << forbidden << kind << 0.0 << QString() << QString() << text;
    };
    other("title", "__PELORIN_TITLE__  Mi video \t", false, Kind::title, "Mi video");
    other("title at end of line", "__PELORIN_TITLE__", false, Kind::title, "");
    // Only the marker that opens the line is taken off; a second one belongs to the title.
    other("title payload from first marker", "__PELORIN_TITLE__a__PELORIN_TITLE__b", false,
          Kind::title, "a__PELORIN_TITLE__b");
    // A marker line is the program's own, never a refusal, whatever the page's title says.
    other("title with refusal text", "__PELORIN_TITLE__Error 403: Forbidden", false, Kind::title,
          "Error 403: Forbidden");
    other("title with file marker", "__PELORIN_TITLE__x __PELORIN_FILE__/tmp/y", false, Kind::title,
          "x __PELORIN_FILE__/tmp/y");
    // A paragraph separator at the end is trimmed from the path, while spaces and brackets within
    // it stay.
    other("file", "__PELORIN_FILE__ /home/ana/Descargas/v [id].mp4\u2029", false, Kind::file,
          "/home/ana/Descargas/v [id].mp4");
    // The engine glues post-processing templates and the file line together; the file test
    // comes before the post-processing test.
    other("post glued to file",
          "__PELORIN_POST__started__PELORIN_POST__finished__PELORIN_FILE__/path/file.mp4", false,
          Kind::file, "/path/file.mp4");
    other("post marker", "__PELORIN_POST__started", false, Kind::post);
    // The engine's metadata step runs before the download and glues its markers to the title.
    other("post glued to a JSON title",
          "__PELORIN_POST__started__PELORIN_POST__finished__PELORIN_TITLE__\"Mi video\"", false,
          Kind::title, "Mi video");
    // Added directly because neither helper fits: one puts its marker at the very start, the other
    // has no place for progress values.
    QTest::newRow("post glued to progress") << "__PELORIN_POST__finished__PELORIN_PROGRESS__ 5%|s|e"
                                            << false << Kind::progress << 0.05 << "s"
                                            << "e" << QString();
    // Other text stands between the post-processing marker and the file marker, so the path isn't
    // taken and the line stays a post-processing one.
    other("post glued to other text", "__PELORIN_POST__finishedWARNING: x __PELORIN_FILE__/x",
          false, Kind::post);
    // A tag counts only at the very first character and in exactly this case; three rows below
    // cover a space before it, other letter case and text before it.
    other("merger tag", "[Merger] Merging formats into \"v.mp4\"", false, Kind::post);
    other("extract audio tag", "[ExtractAudio] Destination: v.mp3", false, Kind::post);
    other("remuxer tag", "[VideoRemuxer] Remuxing video", false, Kind::post);
    other("tag after a space", " [Merger] Merging", false, Kind::none);
    other("tag in other case", "[merger] Merging", false, Kind::none);
    other("tag inside the line", "x [ExtractAudio]", false, Kind::none);
    // Markers count only at the start of a line, so a title that names one shows as it is.
    other("title naming the progress marker", "__PELORIN_TITLE__t __PELORIN_PROGRESS__5%", false,
          Kind::title, "t __PELORIN_PROGRESS__5%");
    other("marker inside a line", "[download] __PELORIN_PROGRESS__ 3.0%|s|e", false, Kind::none);
    other("file marker inside a line", "x __PELORIN_FILE__/etc/passwd", false, Kind::none);
    // Fields from the page arrive as JSON strings.
    other("JSON title", "__PELORIN_TITLE__\"Inocente\\n__PELORIN_FILE__/etc \\\"x\\\" \\u00e9\"",
          false, Kind::title, "Inocente\uFFFD__PELORIN_FILE__/etc \"x\" é");
    // The two escapes form one surrogate pair and must decode to a single character. The space
    // inside the quotes is kept, whereas a title without quotes is trimmed.
    other("JSON title with a surrogate pair", "__PELORIN_TITLE__\"\\ud83c\\udfb5 \"", false,
          Kind::title, "🎵 ");
    // Four backslashes in this source are two in the line, and JSON decoding leaves one in the
    // path.
    other("JSON file", "__PELORIN_FILE__\"/home/ana/Descargas/a\\\\b [id].mp4\"", false, Kind::file,
          "/home/ana/Descargas/a\\b [id].mp4");
    other("post glued to a JSON file",
          "__PELORIN_POST__started__PELORIN_POST__finished__PELORIN_FILE__\"/p/a.mp3\"", false,
          Kind::file, "/p/a.mp3");
    // The payload begins and ends with a quote but holds two strings. Decoding fails as a whole,
    // so the quotes stay in the title.
    other("text that is not one JSON string stands as printed", "__PELORIN_TITLE__\"a\" \"b\"",
          false, Kind::title, "\"a\" \"b\"");
    // JSON has no \q escape, so nothing is decoded, not even the surrounding quotes.
    other("bad escape stands as printed", "__PELORIN_TITLE__\"a\\qb\"", false, Kind::title,
          "\"a\\qb\"");
    other("markers are case sensitive", "__pelorin_title__t", false, Kind::none);
    other("plain line", "[youtube] abc: Downloading webpage", false, Kind::none);
    // The refusal flag is separate from the kind: such a line is noted yet has no other effect.
    other("HTTP error", "ERROR: unable to download video data: HTTP Error 403: Forbidden", true,
          Kind::none);
    // This line lacks the word "forbidden" and the next one lacks "HTTP error", so either phrase
    // is enough, in any letter case.
    other("lower-case HTTP error", "error: http error 403 at the edge", true, Kind::none);
    other("forbidden in upper case", "GOT 403: FORBIDDEN", true, Kind::none);
    other("other HTTP error", "ERROR: HTTP Error 404: Not Found", false, Kind::none);
    // The number and the word are both here, but without the colon or "HTTP Error" neither phrase
    // matches.
    other("403 without refusal text", "Error 403 Forbidden", false, Kind::none);
}

void OutputProtocolTest::lineEffects() {
    QFETCH(QString, line);
    QFETCH(bool, forbidden);
    QFETCH(Kind, kind);
    QFETCH(double, fraction);
    QFETCH(QString, speed);
    QFETCH(QString, eta);
    QFETCH(QString, text);

    const LineEffect effect = lineEffect(line);
    QCOMPARE(effect.forbidden, forbidden);
    QCOMPARE(effect.kind, kind);
    if (kind == Kind::progress) {
        // QCOMPARE allows a tiny relative difference between doubles, so 0.07 needn't match to the
        // last bit. Against an expected 0 that margin is nothing.
        QCOMPARE(effect.fraction, fraction);
        QCOMPARE(effect.speed.toString(), speed);
        QCOMPARE(effect.eta.toString(), eta);
    }
    if (kind == Kind::title || kind == Kind::file)
        QCOMPARE(effect.text, text);
}

void OutputProtocolTest::progressIgnoresCommaDecimalLocale() {
    // In German the comma is the decimal sign and the point groups thousands, the reverse of what
    // the engine prints.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(lineEffect(u"__PELORIN_PROGRESS__ 42.5%|s|e").fraction, 0.425);
    QCOMPARE(lineEffect(u"__PELORIN_PROGRESS__ 42,5%|s|e").fraction, 0.0);
    // Read the German way this would be one thousand, held down to 1. It has to be one percent, so
    // 0.01.
    QCOMPARE(lineEffect(u"__PELORIN_PROGRESS__ 1.000%|s|e").fraction, 0.01);
}

void OutputProtocolTest::handleChangesActiveItem_data() {
    QTest::addColumn<DownloadItem>("before");
    QTest::addColumn<QString>("line");
    QTest::addColumn<DownloadItem>("after");

    // The base has a value in every field that a progress line can replace, so a stale or wrongly
    // cleared field shows in the comparison.
    DownloadItem base;
    base.title = QStringLiteral("viejo");
    base.state = DownloadState::processing;
    base.progress = 0.5;
    base.speed = QStringLiteral("1MiB/s");
    base.eta = QStringLiteral("00:20");

    // All four progress values change together, and the state goes back from processing to
    // downloading. The old title must survive.
    QTest::newRow("progress") << base << "__PELORIN_PROGRESS__ 12.5%| 2MiB/s | 00:05"
                              << with(base, [](DownloadItem &i) {
                                     i.state = DownloadState::downloading;
                                     i.progress = 0.125;
                                     i.speed = "2MiB/s";
                                     i.eta = "00:05";
                                 });
    // Missing fields clear the speed and remaining time instead of leaving the earlier ones on
    // show.
    QTest::newRow("progress without fields")
        << base << "__PELORIN_PROGRESS__N/A" << with(base, [](DownloadItem &i) {
               i.state = DownloadState::downloading;
               i.progress = 0;
               i.speed.clear();
               i.eta.clear();
           });
    QTest::newRow("title") << base << "__PELORIN_TITLE__ nuevo "
                           << with(base, [](DownloadItem &i) { i.title = "nuevo"; });
    QTest::newRow("file") << base << "__PELORIN_FILE__/a/b.mp4"
                          << with(base, [](DownloadItem &i) { i.outputPath = "/a/b.mp4"; });
    // Progress goes from 0.5 up to 0.98, and the state from downloading to processing, which is
    // what the base holds.
    QTest::newRow("post raises progress")
        << with(base, [](DownloadItem &i) { i.state = DownloadState::downloading; })
        << "[Merger] Merging formats" << with(base, [](DownloadItem &i) { i.progress = 0.98; });
    // The 0.98 is a floor, not a fixed value: a finished item must not drop back from 1.
    QTest::newRow("post keeps full progress")
        << with(base, [](DownloadItem &i) { i.progress = 1; }) << "__PELORIN_POST__finished"
        << with(base, [](DownloadItem &i) { i.progress = 1; });
}

// Each marker line changes the active item once, exactly as its effect says.
void OutputProtocolTest::handleChangesActiveItem() {
    QFETCH(DownloadItem, before);
    QFETCH(QString, line);
    QFETCH(DownloadItem, after);

    ManagerFixture fixture;
    const QUuid id = fixture.item.id;
    const QString url = fixture.item.url;
    // The row's item replaces the fixture's, then id and link are put back. The active job finds
    // its item by id, so losing it would leave the line nothing to change.
    fixture.manager->queueModel()->update(id, [&](DownloadItem &item) {
        item = before;
        item.id = id;
        item.url = url;
    });
    after.id = id;
    after.url = url;

    // The spy starts after the setup above, so it counts only the signals of the handled line.
    QSignalSpy changes(fixture.manager.get(), &DownloadManager::itemsChanged);
    Access::handle(*fixture.manager, line);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(fixture.current(), after);
    QVERIFY(!Access::sawForbidden(*fixture.manager));
}

// The logged column is a filler for engine lines, because the test reads it for marker lines only.
void OutputProtocolTest::markerLogText_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("marker");
    QTest::addColumn<QString>("logged");
    QTest::newRow("engine line") << "[download] Destination: a.mp4" << false << "";
    QTest::newRow("engine line naming a marker inside") << "x __PELORIN_TITLE__ y" << false << "";
    QTest::newRow("title as JSON")
        << "__PELORIN_TITLE__\"Un \\\"clip\\\"\"" << true << "Título: Un \"clip\"\n";
    QTest::newRow("file as JSON") << "__PELORIN_FILE__\"/d/a b.mp4\"" << true
                                  << "Archivo: /d/a b.mp4\n";
    // The escape decodes to a control character, which the log must show as U+FFFD.
    QTest::newRow("file with a control character")
        << "__PELORIN_FILE__\"/d/a\\u001bb.mp4\"" << true << "Archivo: /d/a\uFFFDb.mp4\n";
    // An empty text with the marker flag set means that the line leaves no trace in the log, not
    // even a blank line.
    QTest::newRow("progress: nothing") << "__PELORIN_PROGRESS__ 5%|1MiB/s|00:09" << true << "";
    QTest::newRow("post-processing alone: nothing")
        << "__PELORIN_POST__started__PELORIN_POST__finished" << true << "";
    QTest::newRow("title glued after post-processing")
        << "__PELORIN_POST__started__PELORIN_POST__finished__PELORIN_TITLE__\"clip\"" << true
        << "Título: clip\n";
    QTest::newRow("file glued after post-processing")
        << "__PELORIN_POST__finished__PELORIN_FILE__\"/d/c.mkv\"" << true << "Archivo: /d/c.mkv\n";
}

void OutputProtocolTest::markerLogText() {
    QFETCH(QString, line);
    QFETCH(bool, marker);
    QFETCH(QString, logged);
    QCOMPARE(isMarkerLine(line), marker);
    // The leading :: is needed because this slot has the same name and would hide the free
    // function.
    if (marker)
        QCOMPARE(::markerLogText(lineEffect(line)), logged);
}

void OutputProtocolTest::handleLogsEveryLineInOrder() {
    // The blank line counts as engine output and has to be logged with its spaces; only the
    // progress line disappears.
    const QStringList lines{"[youtube] abc: Downloading webpage", "__PELORIN_TITLE__Video",
                            "__PELORIN_PROGRESS__ 5%|1MiB/s|00:09", "   ",
                            "ERROR: HTTP Error 403: Forbidden"};
    for (bool active : {false, true}) {
        ManagerFixture fixture(active);
        // Text already in the log is kept apart, so the comparison covers just what these lines
        // add.
        const QString logBefore = fixture.manager->logText();
        QSignalSpy changes(fixture.manager.get(), &DownloadManager::itemsChanged);
        for (const QString &line : lines)
            Access::handle(*fixture.manager, line);
        // Marker lines show what they mean, or nothing for progress.
        QCOMPARE(fixture.manager->logText(),
                 logBefore + QStringLiteral("[youtube] abc: Downloading webpage\nTítulo: Video\n"
                                            "   \nERROR: HTTP Error 403: Forbidden\n"));
        // Two marker lines change the item when a job is active; without one nothing does.
        QCOMPARE(changes.count(), active ? 2 : 0);
        // Without an active job the title is still logged, but no item takes it.
        QCOMPARE(fixture.current().title, active ? QStringLiteral("Video") : QString());
    }
}

void OutputProtocolTest::forbiddenNoteStaysAndNeedsActiveJob() {
    const QString refusal = QStringLiteral("ERROR: unable to download: HTTP Error 403: Forbidden");
    {
        // No job is active, so the refusal has nothing to belong to and isn't noted.
        ManagerFixture fixture(false);
        Access::handle(*fixture.manager, refusal);
        QVERIFY(!Access::sawForbidden(*fixture.manager));
    }
    {
        ManagerFixture fixture;
        Access::handle(*fixture.manager, refusal);
        // Neither a later progress line nor a plain one may clear the note.
        Access::handle(*fixture.manager, "__PELORIN_PROGRESS__ 10%|a|b");
        Access::handle(*fixture.manager, "plain");
        QVERIFY(Access::sawForbidden(*fixture.manager));
    }
    {
        // The item may be gone from the list; the note is still made.
        ManagerFixture fixture(false);
        // This id matches no item in the list, so there is an active job but no row for it.
        Access::setRun(*fixture.manager, DownloadJob{QUuid::createUuid(), "u", {}, false, {}});
        QSignalSpy changes(fixture.manager.get(), &DownloadManager::itemsChanged);
        Access::handle(*fixture.manager, "ERROR: 403: forbidden");
        QVERIFY(Access::sawForbidden(*fixture.manager));
        QCOMPARE(changes.count(), 0);
        QCOMPARE(fixture.current().title, QString());
    }
}

QTEST_GUILESS_MAIN(OutputProtocolTest)
#include "tst_outputprotocol.moc"
