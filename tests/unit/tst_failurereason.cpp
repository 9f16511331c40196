/*
 * Checks how the output lines of a failed run, or an errno, become a reason and a message for the
 * user. Most rows feed literal engine output to failure::reason() and expect one reason or none,
 * and several mix lines to fix which cause wins. The other tests cover errno values, a file saved
 * although SponsorBlock failed, the choice of lines worth keeping, and the replacement of control
 * characters by visibleText(). Each test takes its rows from the function of the same name ending
 * in _data, and no state passes between rows.
 */
#include "manager/failurereason.h"
#include "manager/visibletext.h"

#include <QTest>
#include <cerrno>

using failure::Reason;

// Makes the optional known to Qt's meta-type system, through which addColumn and QFETCH store and
// check values. It has to stand at namespace scope, before its first use.
Q_DECLARE_METATYPE(std::optional<Reason>)

class FailureReasonTest : public QObject {
    Q_OBJECT
private slots:
    void runLines_data();
    void runLines();
    void errnos_data();
    void errnos();
    void savedFileWithSponsorBlockDown_data();
    void savedFileWithSponsorBlockDown();
    void reasonLinesArePicked_data();
    void reasonLinesArePicked();
    void controlCharacters_data();
    void controlCharacters();
};

// Inside a row, adjacent string literals without a comma join into one line of output; a comma
// starts the next line. A lost comma would silently merge two lines.
void FailureReasonTest::runLines_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<std::optional<Reason>>("reason");
    // Taking the reason as an optional lets rows pass a bare Reason or std::nullopt. Streaming a
    // bare Reason straight into the row would not match the column's type and would stop the run.
    const auto row = [](const char *name, QStringList lines, std::optional<Reason> reason) {
        QTest::newRow(name) << lines << reason;
    };

    // Texts of Debian 12's engine (2023.03.04) and of a current one.
    row("disk full while downloading",
        {"ERROR: unable to write data: [Errno 28] No space left on device"}, Reason::noSpace);
    row("disk full while converting",
        {"ERROR: Postprocessing: Error opening output files: No space left on device"},
        Reason::noSpace);
    row("read-only folder",
        {"ERROR: unable to open for writing: [Errno 13] Permission denied: '/x/.pelorin-1/a.part'"},
        Reason::permissionDenied);
    row("read-only file system",
        {"ERROR: unable to open for writing: [Errno 30] Read-only file system: '/m/a.part'"},
        Reason::permissionDenied);
    row("folder deleted meanwhile",
        {"ERROR: unable to open for writing: [Errno 2] No such file or directory: '/x/a.part'"},
        Reason::folderMissing);
    // A path component that is a file counts as a missing folder, like errno 2 in the row above.
    row("folder is a file",
        {"ERROR: unable to create directory [Errno 20] Not a directory: '/x/file/.pelorin-1'"},
        Reason::folderMissing);
    row("404 page, old engine",
        {"ERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found (caused by "
         "<HTTPError 404: 'Not Found'>); please report this issue"},
        Reason::notFound);
    row("404 page, current engine",
        {"ERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found (caused by "
         "<HTTPError 404: Not Found>)"},
        Reason::notFound);
    row("410 on the file", {"ERROR: unable to download video data: HTTP Error 410: Gone"},
        Reason::notFound);
    row("500", {"ERROR: unable to download video data: HTTP Error 500: Internal Server Error"},
        Reason::serverError);
    row("503 page",
        {"ERROR: [generic] Unable to download webpage: HTTP Error 503: Service Unavailable"},
        Reason::serverError);
    // Three lines: the long first one is two joined literals. Status 302 has its own reason, apart
    // from the 4xx and 5xx rows above.
    row("redirect loop, old engine",
        {"ERROR: [generic] Unable to download webpage: HTTP Error 302: The HTTP server returned a "
         "redirect error that would lead to an infinite loop.",
         "The last 30x error message was:", "Found"},
        Reason::tooManyRedirects);
    row("redirect loop, current engine",
        {"ERROR: [generic] Unable to download webpage: HTTP Error 302: Found (redirect loop "
         "detected) (caused by <HTTPError 302: Found>)"},
        Reason::tooManyRedirects);
    row("body cut short, old engine",
        {"[download] Got error: 1024 bytes read, 4096 more expected. Retrying (1/10)...",
         "ERROR: Did not get any data blocks"},
        Reason::connectionLost);
    row("body cut short, current engine", {"ERROR: Downloaded 1024 bytes, expected 4096 bytes"},
        Reason::connectionLost);
    row("stalled server", {"ERROR: unable to download video data: The read operation timed out"},
        Reason::connectionLost);
    row("connection reset",
        {"ERROR: unable to download video data: [Errno 104] Connection reset "
         "by peer"},
        Reason::connectionLost);
    row("nobody listening",
        {"ERROR: [generic] Unable to download webpage: <urlopen error [Errno 111] Connection "
         "refused> (caused by URLError(ConnectionRefusedError(111, 'Connection refused')))"},
        Reason::connectionRefused);
    // The error is the one that gives formatUnavailable when it stands alone, further down. The
    // warning names the cause behind it, so the warning wins.
    row("no JavaScript runtime, then no formats",
        {"WARNING: [youtube] No supported JavaScript runtime could be found. Only deno is enabled "
         "by default; to use another runtime add --js-runtimes RUNTIME[:PATH] to your command",
         "ERROR: [youtube] abc: Requested format is not available. Use --list-formats for a list "
         "of available formats"},
        Reason::noJavaScriptRuntime);
    // This warning also mentions a supported JavaScript runtime, yet the reason is the failed
    // challenge. A match on those words alone would confuse it with the row above.
    row("n challenge failed",
        {"WARNING: [youtube] abc: n challenge solving failed: Some formats may be missing. Ensure "
         "you have a supported JavaScript runtime",
         "ERROR: [youtube] abc: No video formats found!; please report this issue"},
        Reason::challengeFailed);
    row("signature solving failed",
        {"WARNING: [youtube] abc: Signature solving failed: Some formats may be missing.",
         "ERROR: [youtube] abc: Requested format is not available."},
        Reason::challengeFailed);
    // The warning decides here too, although the error line carries an HTTP status of its own.
    row("old engine's nsig failure",
        {"WARNING: [youtube] abc: nsig extraction failed: You may experience throttling for some "
         "formats",
         "ERROR: unable to download video data: HTTP Error 403: Forbidden"},
        Reason::challengeFailed);
    row("only images",
        {"ERROR: [youtube] abc: Only images are available for download. Use --list-formats to see "
         "them"},
        Reason::formatUnavailable);
    // The counterpart of the rows with warnings: with no better cause in the output, the format
    // itself is the reason.
    row("requested format alone",
        {"ERROR: [youtube] abc: Requested format is not available. Use --list-formats for a list "
         "of available formats"},
        Reason::formatUnavailable);
    // The first line is the traceback's quoted source, with placeholders still in it; the second
    // is the actual exception, which has no ERROR: prefix.
    row("cookie database missing, old engine's traceback",
        {"    raise FileNotFoundError(f'could not find {browser_name} cookies database in "
         "\"{search_root}\"')",
         "FileNotFoundError: could not find chrome cookies database in \"/home/ana/.config/"
         "google-chrome\""},
        Reason::cookiesNotFound);
    row("cookie database missing, current engine",
        {"ERROR: could not find firefox cookies database in /home/ana/.mozilla/firefox"},
        Reason::cookiesNotFound);
    row("cookie database not copied",
        {"ERROR: Could not copy Chrome cookie database. See the "
         "issue for more info"},
        Reason::cookiesNotFound);
    // Contains "Connection refused", which gives connectionRefused for the page itself. The
    // SponsorBlock wording has to take precedence, or the user would be told that the site
    // refused.
    row("SponsorBlock unreachable",
        {"ERROR: Preprocessing: Unable to communicate with SponsorBlock API: <urlopen error "
         "[Errno 111] Connection refused>. Retrying (3/3)..."},
        Reason::sponsorBlockUnreachable);
    // The SponsorBlock line comes first and still loses: reasons are ranked, not taken in the
    // order of the lines.
    row("a download failure beats SponsorBlock's",
        {"ERROR: Preprocessing: Unable to communicate with SponsorBlock API: timed out",
         "ERROR: unable to download video data: HTTP Error 404: Not Found"},
        Reason::notFound);
    row("unsupported link", {"ERROR: Unsupported URL: http://127.0.0.1:8080/"},
        Reason::unsupportedLink);
    row("unavailable", {"ERROR: [youtube] abc: Video unavailable"}, Reason::unavailable);
    row("removed", {"ERROR: [youtube] abc: This video has been removed by the uploader"},
        Reason::unavailable);
    // "Sign in" also appears in the age-restricted row below, so those two words cannot tell the
    // two reasons apart.
    row("private",
        {"ERROR: [youtube] abc: Private video. Sign in if you've been granted access to this "
         "video"},
        Reason::privateVideo);
    row("age-restricted",
        {"ERROR: [youtube] abc: Sign in to confirm your age. This video may be inappropriate for "
         "some users."},
        Reason::ageRestricted);
    row("geo-blocked, YouTube",
        {"ERROR: [youtube] abc: The uploader has not made this video available in your country"},
        Reason::geoBlocked);
    row("geo-blocked, engine's own words",
        {"ERROR: [vimeo] 1: This video is not available from your location due to geo "
         "restriction"},
        Reason::geoBlocked);
    // Both lines match a known reason. The country block wins because solving the challenge would
    // not lift it.
    row("a geo warning beats the challenge warning",
        {"WARNING: [youtube] abc: n challenge solving failed: Some formats may be missing.",
         "ERROR: [youtube] abc: The uploader has not made this video available in your country"},
        Reason::geoBlocked);
    // Here the winning line is the last one, while in the SponsorBlock warning rows the order
    // differs; only the rank of the cause matters.
    row("a local cause beats what the site said",
        {"ERROR: [youtube] abc: Requested format is not available.",
         "ERROR: unable to write data: [Errno 28] No space left on device"},
        Reason::noSpace);
    // The same 404 gives notFound in an ERROR line. In a subtitle warning it must not, since the
    // video itself may be fine, and the error that follows is unknown.
    row("a 404 warning of a subtitle alone says nothing",
        {"WARNING: Unable to download video subtitles for 'es': HTTP Error 404: Not Found",
         "ERROR: something new"},
        std::nullopt);
    row("unknown error", {"ERROR: something the table does not know"}, std::nullopt);
    row("no lines", {}, std::nullopt);
}

void FailureReasonTest::runLines() {
    QFETCH(QStringList, lines);
    QFETCH(std::optional<Reason>, reason);
    QCOMPARE(failure::reason(lines), reason);
    const std::optional<QString> message = failure::failureMessage(lines);
    // A message exists exactly when a reason does; unknown output gives nullopt rather than a
    // general text.
    QCOMPARE(message.has_value(), reason.has_value());
    if (reason) {
        QCOMPARE(*message, failure::message(*reason));
        QVERIFY(!message->isEmpty());
        QVERIFY(message->endsWith(u'.'));
    }
}

void FailureReasonTest::errnos_data() {
    QTest::addColumn<int>("error");
    QTest::addColumn<std::optional<Reason>>("reason");
    // The names are used because the numbers differ between platforms, EDQUOT for one. The
    // optional is spelled out since the value must have exactly the column's type.
    QTest::newRow("ENOSPC") << ENOSPC << std::optional(Reason::noSpace);
    QTest::newRow("EDQUOT") << EDQUOT << std::optional(Reason::noSpace);
    QTest::newRow("EACCES") << EACCES << std::optional(Reason::permissionDenied);
    QTest::newRow("EROFS") << EROFS << std::optional(Reason::permissionDenied);
    QTest::newRow("ENOENT") << ENOENT << std::optional(Reason::folderMissing);
    QTest::newRow("ENOTDIR") << ENOTDIR << std::optional(Reason::folderMissing);
    // An errno outside the table, which sends errnos() into its else branch.
    QTest::newRow("EIO") << EIO << std::optional<Reason>();
}

void FailureReasonTest::errnos() {
    QFETCH(int, error);
    QFETCH(std::optional<Reason>, reason);
    QCOMPARE(failure::reasonOfErrno(error), reason);
    if (reason) {
        // For a known errno, preparing and moving share the reason's own text.
        QCOMPARE(failure::preparationFailureMessage(error), failure::message(*reason));
        QCOMPARE(failure::moveFailureMessage(error), failure::message(*reason));
    } else {
        // An unknown errno still gets a message, unlike unknown output lines. Only the pointer to
        // the technical detail is checked, so the two texts may differ in the rest.
        QVERIFY(failure::preparationFailureMessage(error).contains(u"detalle técnico"));
        QVERIFY(failure::moveFailureMessage(error).contains(u"detalle técnico"));
    }
}

void FailureReasonTest::savedFileWithSponsorBlockDown_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("reportedFile");
    QTest::addColumn<bool>("fileSaved");
    const QStringList sponsor{
        "ERROR: Preprocessing: Unable to communicate with SponsorBlock API: HTTP Error 500"};
    // Both conditions are needed: a reported file and SponsorBlock as the reason. Each of the next
    // two rows removes one of them.
    QTest::newRow("file reported: completed with the note") << sponsor << true << true;
    QTest::newRow("no file: a failure") << sponsor << false << false;
    QTest::newRow("another reason with a file: a failure")
        << QStringList{"ERROR: unable to write data: [Errno 28] No space left on device"} << true
        << false;
}

void FailureReasonTest::savedFileWithSponsorBlockDown() {
    QFETCH(QStringList, lines);
    QFETCH(bool, reportedFile);
    QFETCH(bool, fileSaved);
    const failure::Explained explained = failure::explain(lines, reportedFile);
    QCOMPARE(explained.fileSaved, fileSaved);
    // The message does not depend on fileSaved: a completed download keeps the SponsorBlock text
    // as its note.
    QCOMPARE(explained.message, failure::failureMessage(lines));
}

void FailureReasonTest::reasonLinesArePicked_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("picked");
    QTest::newRow("error") << "ERROR: x" << true;
    QTest::newRow("warning") << "WARNING: x" << true;
    // Accepted without an ERROR: prefix, because an old engine can end in a bare Python exception.
    QTest::newRow("old engine's traceback end") << "FileNotFoundError: could not find" << true;
    QTest::newRow("progress marker") << "__PELORIN_PROGRESS__ 5%|1MiB/s|00:01" << false;
    QTest::newRow("engine's own tag") << "[download] Destination: x" << false;
    // One leading space is enough to reject the line: the prefix must be at the very start.
    QTest::newRow("error not at the start") << " ERROR: x" << false;
}

void FailureReasonTest::reasonLinesArePicked() {
    QFETCH(QString, line);
    QFETCH(bool, picked);
    QCOMPARE(failure::isReasonLine(line), picked);
}

void FailureReasonTest::controlCharacters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("keepLineFeeds");
    QTest::addColumn<QString>("shown");
    // Stands for each replaced character one by one, so the text keeps its length.
    const QString r(QChar::ReplacementCharacter);
    QTest::newRow("plain") << "Mi video" << false << "Mi video";
    // Joined from pieces because a NUL inside a literal would end the string when it is converted.
    QTest::newRow("NUL does not cut") << QString("a") + QChar(0) + "b" << false << "a" + r + "b";
    // Only the ESC character is replaced; the rest of the colour sequence stays as ordinary text.
    QTest::newRow("ESC and BEL") << "\x1b[31mrojo\a" << false << r + "[31mrojo" + r;
    QTest::newRow("tab stays") << "a\tb" << false << "a\tb";
    QTest::newRow("line feed in a title") << "a\nb" << false << "a" + r + "b";
    // Keeping line feeds does not extend to the carriage return, which is still replaced.
    QTest::newRow("line feed in a whole output") << "a\nb\r" << true << "a\nb" + r;
    // Covers 0x7f and values inside the C1 range up to its last one, 0x9f. They are given as QChar
    // because such single bytes are not valid UTF-8 in a literal.
    QTest::newRow("DEL and C1") << QString("a") + QChar(0x7f) + QChar(0x85) + QChar(0x9f) + "b"
                                << false << "a" + r + r + r + "b";
    // 0xa0 is the first value after the range, so an upper limit one too high would fail here.
    QTest::newRow("just past C1 stays")
        << QString("a") + QChar(0xa0) + "é" << false << QString("a") + QChar(0xa0) + "é";
}

void FailureReasonTest::controlCharacters() {
    QFETCH(QString, text);
    QFETCH(bool, keepLineFeeds);
    QFETCH(QString, shown);
    QCOMPARE(visibleText(text, keepLineFeeds), shown);
}

QTEST_APPLESS_MAIN(FailureReasonTest)
#include "tst_failurereason.moc"
