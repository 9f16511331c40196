#pragma once

#include <QLatin1StringView>
#include <QStringView>

// The grammar of the engine's download output: marker lines the command line asks for, the
// engine's own post-processor tags and its refusal texts.
namespace OutputProtocol {
inline constexpr QLatin1StringView progressMarker{"__PELORIN_PROGRESS__"};
inline constexpr QLatin1StringView titleMarker{"__PELORIN_TITLE__"};
inline constexpr QLatin1StringView fileMarker{"__PELORIN_FILE__"};
inline constexpr QLatin1StringView postMarker{"__PELORIN_POST__"};
} // namespace OutputProtocol

// What one output line does to the active item. The texts are views into the line.
struct LineEffect {
    enum class Kind { none, progress, title, file, post };

    // The line reports that the site refused the download with HTTP 403.
    bool forbidden = false;
    Kind kind = Kind::none;
    // progress: fraction 0..1, speed and time left as printed.
    double fraction = 0;
    QStringView speed;
    QStringView eta;
    // title or file: the trimmed payload.
    QStringView text;
};

LineEffect lineEffect(QStringView line);

// The percentage field of a progress payload as a fraction 0..1; 0 when it is not a number.
double progressFraction(QStringView percentage);
