/*
 * Checks how the engine's command line for analysing a link is built and how its printed output is
 * turned into a result, an error text or a log entry. The checks call the functions of the
 * analysis namespace directly with literal text and compare what they return, so no process is
 * started here. Rows pair an input with its expected answer, and the method without the _data
 * suffix runs once for each row. The shared constants hold the markers and the Spanish texts word
 * for word, so a change to either in the program has to be made here too.
 */
#include "manager/analysis.h"
#include "platform/desktopconventions.h"

#include <QTest>

namespace {

using Text = std::optional<QString>;
using Result = std::optional<MediaAnalysis>;

const QString pageLink = QStringLiteral("https://www.youtube.com/watch?v=abc123");
// Handed to analysis::outcome as the browser advice. The macOS wording is asked for by name, so
// the expected session text does not depend on the system running the suite.
const QString macAdvice = DesktopConventions::of(DesktopSystem::macOS).browserAdvice;
const QString sessionText = QStringLiteral(
    "YouTube necesita una sesión. Elegí Safari o Chrome en Opciones avanzadas y volvé a analizar.");
// Expected for a non-zero exit whose output mentions neither signing in nor cookies, including an
// exit with no output.
const QString connectionText =
    QStringLiteral("No se pudo analizar el enlace. Revisá la conexión o el detalle técnico.");
const QString noTitleText =
    QStringLiteral("YouTube respondió, pero no informó los datos del audio.");

// The part of the command line that is the same with and without cookies. The lists are compared
// element by element, so order counts: an option and its value, such as -f and ba/b, must stay
// next to each other.
QStringList fixedArguments() {
    return {"--ignore-config",
            "--no-update",
            "--simulate",
            "--no-playlist",
            "--no-color",
            "-f",
            "ba/b",
            "--print",
            "__PELORIN_ANALYSIS_TITLE__%(title)+j",
            "--print",
            "__PELORIN_ANALYSIS_ABR__%(abr)s",
            "--print",
            "__PELORIN_ANALYSIS_CODEC__%(acodec)s",
            "--print",
            "__PELORIN_ANALYSIS_EXT__%(ext)s"};
}

// A complete run, one marker per line. It is used twice in the outcome rows: with exit code 0 it
// gives a result, with exit code 1 it must not.
const QString fullOutput = QStringLiteral("__PELORIN_ANALYSIS_TITLE__Canción de prueba\n"
                                          "__PELORIN_ANALYSIS_ABR__129.478\n"
                                          "__PELORIN_ANALYSIS_CODEC__mp4a.40.2\n"
                                          "__PELORIN_ANALYSIS_EXT__m4a\n");

} // namespace

// Qt Test runs the private slots as tests and calls the slot of the same name ending in _data
// first to fill its table. A new test therefore has to be declared in this section, and its data
// slot must keep the matching name.
class AnalysisParseTest : public QObject {
    Q_OBJECT
private slots:
    void arguments_data();
    void arguments();
    void value_data();
    void value();
    void outcome_data();
    void outcome();
    void logEntry();
};

// The tail is what follows the fixed arguments: the cookie option and browser name when there is
// one, and the link last.
void AnalysisParseTest::arguments_data() {
    QTest::addColumn<BrowserCookies>("cookies");
    QTest::addColumn<QStringList>("tail");

    QTest::newRow("no cookies") << BrowserCookies::none << QStringList{pageLink};
    QTest::newRow("safari") << BrowserCookies::safari
                            << QStringList{"--cookies-from-browser", "safari", pageLink};
    QTest::newRow("edge") << BrowserCookies::edge
                          << QStringList{"--cookies-from-browser", "edge", pageLink};
}

void AnalysisParseTest::arguments() {
    QFETCH(BrowserCookies, cookies);
    QFETCH(QStringList, tail);
    const QStringList list = analysis::arguments(pageLink, cookies);
    QCOMPARE(list, fixedArguments() + tail);
    // Counts the list independently of the helper: 7 leading arguments, 4 pairs of --print and
    // template, and the link make 16; the cookie option and its browser add 2, making 18.
    QCOMPARE(list.size(), cookies == BrowserCookies::none ? 16 : 18);
}

void AnalysisParseTest::value_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("marker");
    // Text() means no marker was found, while Text(QString()) means the marker was there with
    // nothing after it. The outcome rows rely on this difference to tell an empty title from a
    // missing one.
    QTest::addColumn<Text>("expected");

    const QString title = QStringLiteral("__PELORIN_ANALYSIS_TITLE__");
    const QString codec = QStringLiteral("__PELORIN_ANALYSIS_CODEC__");

    QTest::newRow("first matching line wins") << title + "Uno\n" + title + "Dos\n"
                                              << title << Text("Uno");
    // Blanks go from both ends of the value, and the carriage return of a Windows line ending goes
    // with them: "  Tema  \t\r" becomes "Tema".
    QTest::newRow("trailing blanks and carriage return trimmed") << title + "  Tema  \t\r\n"
                                                                 << title << Text("Tema");
    QTest::newRow("leading blanks trimmed") << title + "   Tema\n" << title << Text("Tema");
    QTest::newRow("inner spaces kept") << title + "Mi  tema\n" << title << Text("Mi  tema");
    QTest::newRow("marker with nothing after is empty, not absent") << title + "\n"
                                                                    << title << Text(QString());
    QTest::newRow("marker with only blanks after is empty") << title + " \r\n"
                                                            << title << Text(QString());
    QTest::newRow("no line holds the marker")
        << QStringLiteral("[youtube] abc123: Downloading webpage\n") << codec << Text();
    QTest::newRow("empty output") << QString() << title << Text();
    // The marker may stand anywhere in a line; the text before it is dropped, so "prefix " does
    // not reach the value.
    QTest::newRow("marker not at line start") << QStringLiteral("prefix ") + codec + "opus\n"
                                              << codec << Text("opus");
    // The value starts after the first marker and runs to the end of the line, so a second marker
    // stays in it as plain text.
    QTest::newRow("first occurrence in the line") << codec + "a" + codec + "b\n"
                                                  << codec << Text("a" + codec + "b");
    QTest::newRow("last line without line feed") << "x\n" + codec + "opus" << codec << Text("opus");
    QTest::newRow("marker is case-sensitive")
        << QStringLiteral("__pelorin_analysis_codec__opus\n") << codec << Text();
    QTest::newRow("warning line between markers ignored")
        << title + "Tema\nWARNING: [youtube] something odd\n" + codec + "opus\n"
        << codec << Text("opus");
    QTest::newRow("carriage return alone does not split") << "progress\r" + codec + "opus\n"
                                                          << codec << Text("opus");
}

void AnalysisParseTest::value() {
    QFETCH(QString, output);
    QFETCH(QString, marker);
    QFETCH(Text, expected);
    QCOMPARE(analysis::value(output, marker), expected);
}

void AnalysisParseTest::outcome_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<Result>("result");
    QTest::addColumn<Text>("error");
    QTest::addColumn<bool>("logsOutput");

    // Builds the expected result from UTF-8 literals, since titles such as "Canción de prueba" are
    // not plain ASCII. A bitrate of std::nullopt stands for one that could not be read.
    const auto media = [](const char *title, const char *codec, const char *container,
                          std::optional<double> bitrate) {
        return Result(MediaAnalysis{QString::fromUtf8(title), QString::fromUtf8(codec),
                                    QString::fromUtf8(container), bitrate});
    };

    QTest::newRow("all four fields")
        << fullOutput << 0 << media("Canción de prueba", "mp4a.40.2", "m4a", 129.478) << Text()
        << false;
    QTest::newRow("warning between markers")
        << QStringLiteral("__PELORIN_ANALYSIS_TITLE__Tema\n"
                          "WARNING: [youtube] nsig extraction failed\n"
                          "__PELORIN_ANALYSIS_ABR__160\n"
                          "__PELORIN_ANALYSIS_CODEC__opus\n"
                          "__PELORIN_ANALYSIS_EXT__webm\n")
        << 0 << media("Tema", "opus", "webm", 160.0) << Text() << false;
    // NA is treated differently by field: as a bitrate it is not a number and becomes absent, as a
    // codec it is kept as the text "NA".
    QTest::newRow("NA bitrate is absent")
        << QStringLiteral("__PELORIN_ANALYSIS_TITLE__Tema\n__PELORIN_ANALYSIS_ABR__NA\n"
                          "__PELORIN_ANALYSIS_CODEC__NA\n__PELORIN_ANALYSIS_EXT__mp4\n")
        << 0 << media("Tema", "NA", "mp4", std::nullopt) << Text() << false;
    // Codec and container have no marker here, which shows their fallbacks: "NA" for the codec and
    // an empty string for the container.
    QTest::newRow("empty bitrate is absent")
        << QStringLiteral("__PELORIN_ANALYSIS_TITLE__Tema\n__PELORIN_ANALYSIS_ABR__\n") << 0
        << media("Tema", "NA", "", std::nullopt) << Text() << false;
    // The whole value is rejected; "129,5" must not be read as 129.
    QTest::newRow("comma is not a decimal point")
        << QStringLiteral("__PELORIN_ANALYSIS_TITLE__Tema\n__PELORIN_ANALYSIS_ABR__129,5\n") << 0
        << media("Tema", "NA", "", std::nullopt) << Text() << false;
    QTest::newRow("only a title: codec NA, container empty")
        << QStringLiteral("__PELORIN_ANALYSIS_TITLE__Tema\r\n") << 0
        << media("Tema", "NA", "", std::nullopt) << Text() << false;
    // The presence of the title marker decides whether there is a result, not the length of the
    // title.
    QTest::newRow("empty title still a result")
        << QStringLiteral("__PELORIN_ANALYSIS_TITLE__\n__PELORIN_ANALYSIS_ABR__96\n") << 0
        << media("", "NA", "", 96.0) << Text() << false;
    // Exit code 0 alone is not success: without the title marker the other fields are discarded
    // and an error is given, but the output is not marked for the log.
    QTest::newRow("exit 0 without title")
        << QStringLiteral("__PELORIN_ANALYSIS_ABR__96\n__PELORIN_ANALYSIS_CODEC__opus\n") << 0
        << Result() << Text(noTitleText) << false;
    QTest::newRow("exit 0 with empty output")
        << QString() << 0 << Result() << Text(noTitleText) << false;
    QTest::newRow("sign in as the engine writes it")
        << QStringLiteral("ERROR: [youtube] abc: Sign in to confirm you’re not a bot\n") << 1
        << Result() << Text(sessionText) << true;
    QTest::newRow("sign in in capitals") << QStringLiteral("ERROR: SIGN IN REQUIRED\n") << 1
                                         << Result() << Text(sessionText) << true;
    QTest::newRow("sign in in lower case")
        << QStringLiteral("error: please sign in\n") << 1 << Result() << Text(sessionText) << true;
    // The word cookies leads to the session text just as signing in does, whatever the case of the
    // letters, and with an exit code other than 1.
    QTest::newRow("cookies in mixed case") << QStringLiteral("ERROR: use --Cookies-From-Browser\n")
                                           << 2 << Result() << Text(sessionText) << true;
    QTest::newRow("other failure")
        << QStringLiteral("ERROR: Unable to download webpage: Connection refused\n") << 1
        << Result() << Text(connectionText) << true;
    // The exit code is judged before the markers, so a full set of fields does not rescue a failed
    // run.
    QTest::newRow("failure with markers printed is still a failure")
        << fullOutput << 1 << Result() << Text(connectionText) << true;
    // Even with nothing printed, a failed run is marked for the log.
    QTest::newRow("killed by a signal")
        << QString() << 9 << Result() << Text(connectionText) << true;
    QTest::newRow("negative exit code")
        << QString() << -1 << Result() << Text(connectionText) << true;
}

void AnalysisParseTest::outcome() {
    QFETCH(QString, output);
    QFETCH(int, exitCode);
    QFETCH(Result, result);
    QFETCH(Text, error);
    QFETCH(bool, logsOutput);
    const analysis::Outcome outcome = analysis::outcome(output, exitCode, macAdvice);
    QCOMPARE(outcome.analysis, result);
    QCOMPARE(outcome.error, error);
    QCOMPARE(outcome.logsOutput, logsOutput);
}

// The output is put between a heading and a closing line feed without being trimmed. "ERROR: x\n"
// keeps its own line feed and so ends in two; empty output leaves just the heading and the closing
// one.
void AnalysisParseTest::logEntry() {
    QCOMPARE(analysis::logEntry(QStringLiteral("ERROR: x\n")),
             QStringLiteral("\nAnálisis:\nERROR: x\n\n"));
    QCOMPARE(analysis::logEntry(QString()), QStringLiteral("\nAnálisis:\n\n"));
}

// Needs only a core application, as no widget is created. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(AnalysisParseTest)
#include "tst_analysisparse.moc"
