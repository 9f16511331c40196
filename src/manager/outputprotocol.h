#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringView>
#include <optional>

// The grammar of the engine's download output: marker lines the command line asks for, the
// engine's own post-processor tags and its refusal texts.
namespace OutputProtocol {
inline constexpr QLatin1StringView progressMarker{"__PELORIN_PROGRESS__"};
inline constexpr QLatin1StringView titleMarker{"__PELORIN_TITLE__"};
inline constexpr QLatin1StringView fileMarker{"__PELORIN_FILE__"};
inline constexpr QLatin1StringView postMarker{"__PELORIN_POST__"};
} // namespace OutputProtocol

// At most this many code units of a page's title are kept: enough for any real title, and a
// page cannot make the program carry megabytes of it.
inline constexpr qsizetype titleLengthLimit = 4000;

// What one output line does to the active item. The progress texts are views into the line.
struct LineEffect {
    enum class Kind { none, progress, title, file, post };

    // The line reports that the site refused the download with HTTP 403.
    bool forbidden = false;
    Kind kind = Kind::none;
    // progress: fraction 0..1, speed and time left as printed.
    double fraction = 0;
    QStringView speed;
    QStringView eta;
    // title or file: the payload, decoded when the engine printed it as a JSON string, else
    // trimmed as it stands; a title is cut to titleLengthLimit.
    QString text;
};

// Marker lines are judged by their start; only the file marker may follow post-processing
// markers in one line, since the engine prints those without a line break.
LineEffect lineEffect(QStringView line);

// A line the command line asked the engine for, which no person reads as it stands.
bool isMarkerLine(QStringView line);

// What the log shows for a marker line's effect, line feed included: the title or the file in
// a short form, nothing for progress and post-processing.
QString markerLogText(const LineEffect &effect);

// A partial line that already means post-processing: the engine prints that marker without a
// line break, and the rest of the line may come much later.
bool startsPostProcessing(QStringView pendingLine);

// The text of a JSON string literal (surrounding spaces allowed), at most `maxLength` code units
// of it; none when `text` is not exactly one JSON string.
std::optional<QString> jsonString(QStringView text, qsizetype maxLength = -1);

// The percentage field of a progress payload as a fraction 0..1; 0 when it is not a number.
double progressFraction(QStringView percentage);
