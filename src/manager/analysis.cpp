/*
 * Turns a link into a description of its audio by asking the engine for a simulated run and
 * reading the marked lines it prints. The manager's analyze() starts the run with the arguments
 * built here, and when the run ends its whole output and exit code go through finishAnalysis() to
 * outcome(), which decides without touching the manager. The manager then publishes the result or
 * the error, and logs the output if told to. m_isAnalyzing spans the run: while it is set, neither
 * a second analysis nor a clearing gets through.
 */
#include "manager/analysis.h"

#include "manager/downloadmanager.h"
#include "manager/failurereason.h"
#include "manager/launchfailure.h"
#include "manager/outputprotocol.h"
#include "manager/visibletext.h"

namespace analysis {

QStringList arguments(const QString &url, BrowserCookies browserCookies) {
    const auto print = [](const char16_t *marker, const char *field) {
        return QString::fromUtf16(marker) + QLatin1String(field);
    };
    // "ba/b" is the selector an audio download also uses, so the bitrate, codec and extension
    // printed here describe the format such a download would pick: the best audio-only one, or the
    // best combined one if there is none.
    QStringList list{QStringLiteral("--ignore-config"),
                     QStringLiteral("--no-update"),
                     QStringLiteral("--simulate"),
                     QStringLiteral("--no-playlist"),
                     QStringLiteral("--no-color"),
                     QStringLiteral("-f"),
                     QStringLiteral("ba/b"),
                     QStringLiteral("--print"),
                     print(titleMarker, "%(title)+j"),
                     QStringLiteral("--print"),
                     print(bitrateMarker, "%(abr)s"),
                     QStringLiteral("--print"),
                     print(codecMarker, "%(acodec)s"),
                     QStringLiteral("--print"),
                     print(extensionMarker, "%(ext)s")};
    if (const std::optional<QString> browser = engineOption::argument(browserCookies))
        list << QStringLiteral("--cookies-from-browser") << *browser;
    list << url;
    return list;
}

std::optional<QString> value(const QString &output, QStringView after) {
    // A "\r" before a line feed stays in the line; trimming takes it off.
    for (QStringView line : QStringView(output).tokenize(u'\n')) {
        // The marker may sit anywhere in the line, and what precedes it is dropped:
        // "x__PELORIN_ANALYSIS_ABR__129.5\r" gives "129.5".
        const qsizetype at = line.indexOf(after);
        if (at >= 0)
            return line.mid(at + after.size()).trimmed().toString();
    }
    return std::nullopt;
}

Outcome outcome(const QString &output, int exitCode, const QString &browserAdvice) {
    Outcome result;
    if (exitCode != 0) {
        result.logsOutput = true;
        // The chosen browser's cookies were the problem, not a missing session.
        const QStringList lines = output.split(u'\n');
        // Must come before the search for "cookies" below, which a message about a browser's
        // missing cookies could also match, sending the user to log in instead.
        if (failure::reason(lines) == failure::Reason::cookiesNotFound) {
            result.error = failure::message(failure::Reason::cookiesNotFound);
            return result;
        }
        const bool wantsSession = output.contains(u"Sign in", Qt::CaseInsensitive) ||
                                  output.contains(u"cookies", Qt::CaseInsensitive);
        result.error = wantsSession
                           ? QStringLiteral("YouTube necesita una sesión. Elegí ") + browserAdvice +
                                 QStringLiteral(" en Opciones avanzadas y volvé a analizar.")
                           : QStringLiteral("No se pudo analizar el enlace. Revisá la conexión o "
                                            "el detalle técnico.");
        result.logsOutput = true;
        return result;
    }

    std::optional<QString> title = value(output, titleMarker);
    // Printed as JSON, so a title cannot write the other markers' lines.
    if (title) {
        // When the text does not decode as JSON, the title stays as the engine printed it.
        if (std::optional<QString> decoded = jsonString(*title, titleLengthLimit))
            title = std::move(decoded);
        title = visibleText(*title);
    }
    // Only a missing marker line ends here; a marker followed by nothing still counts as a title.
    if (!title) {
        result.error = QStringLiteral("YouTube respondió, pero no informó los datos del audio.");
        return result;
    }
    std::optional<double> bitrate;
    // The engine prints "NA" for a field it does not know; that fails to convert, so the bitrate
    // stays absent rather than becoming 0.
    if (const std::optional<QString> text = value(output, bitrateMarker)) {
        bool ok = false;
        const double number = text->toDouble(&ok);
        if (ok)
            bitrate = number;
    }
    result.analysis =
        MediaAnalysis{*title, value(output, codecMarker).value_or(QStringLiteral("NA")),
                      value(output, extensionMarker).value_or(QString()), bitrate};
    return result;
}

QString logEntry(const QString &output) {
    return QStringLiteral("\nAnálisis:\n") + visibleText(output, true) + u'\n';
}

} // namespace analysis

// Everything here runs on the main thread: the run reports through Qt's event loop, so its
// output needs no lock. The output is read whole at the end, so a character whose bytes arrive
// in two reads comes out whole.

void DownloadManager::analyze(const QString &urlText, BrowserCookies browserCookies) {
    if (m_isAnalyzing)
        return;
    const QStringList urls = extractURLs(urlText);
    if (urls.isEmpty()) {
        setAlertMessage(QStringLiteral("Pegá una URL válida para analizar."));
        return;
    }
    // The engine path is tested only after these two calls, so the test sees whatever they leave
    // in it.
    prepareEngine();
    checkEngineCopy();
    if (!m_ytDlpPath) {
        setAlertMessage(QStringLiteral("No encontré yt-dlp."));
        return;
    }

    // Set before the run starts and cleared on both ways out of the handler below; a path that
    // left it set would block every later analysis.
    setIsAnalyzing(true);
    setAnalysis(std::nullopt);
    setAnalysisError(std::nullopt);

    EngineRun *run = newEngineRun(
        *m_ytDlpPath, engineRunOptions() + analysis::arguments(urls.first(), browserCookies),
        EngineRun::Output::whole);
    m_analysisProcess = run;
    // Connected before start(), so an early failure to start is not missed. Such a run has no
    // output to interpret and skips finishAnalysis().
    connect(run, &EngineRun::ended, this, [this](const EngineRunEnd &end) {
        m_analysisProcess = nullptr;
        if (end.kind == EngineRunEnd::Kind::failedToStart) {
            setIsAnalyzing(false);
            setAnalysisError(QStringLiteral("No se pudo analizar el enlace: ") +
                             launchFailureDescription(QProcess::FailedToStart, end.startErrno));
            return;
        }
        finishAnalysis(end.rest, end.code);
    });
    run->start();
}

void DownloadManager::finishAnalysis(const QString &output, int exitCode) {
    setIsAnalyzing(false);

    const analysis::Outcome result =
        analysis::outcome(output, exitCode, m_platform.desktop.browserAdvice);
    if (result.analysis)
        setAnalysis(result.analysis);
    if (result.error)
        setAnalysisError(result.error);
    if (result.logsOutput)
        appendLog(analysis::logEntry(output));
}

void DownloadManager::clearAnalysis() {
    if (m_isAnalyzing)
        return;
    setAnalysis(std::nullopt);
    setAnalysisError(std::nullopt);
}
