#pragma once

// The decisions of an audio analysis run: what the engine is asked, and what its whole output
// means once it has ended.

#include "models/mediaanalysis.h"
#include "models/vocabulary.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace analysis {

// Each print template starts its line with one of these, so the fields can be told from
// whatever else the engine writes on the same channel.
inline constexpr char16_t titleMarker[] = u"__PELORIN_ANALYSIS_TITLE__";
inline constexpr char16_t bitrateMarker[] = u"__PELORIN_ANALYSIS_ABR__";
inline constexpr char16_t codecMarker[] = u"__PELORIN_ANALYSIS_CODEC__";
inline constexpr char16_t extensionMarker[] = u"__PELORIN_ANALYSIS_EXT__";

// The exact argument list of a simulated run for `url`; the link is always last.
QStringList arguments(const QString &url, BrowserCookies browserCookies);

// The rest of the first line holding `after`, trimmed; absent when no line holds it. A marker
// with nothing after it gives empty text.
std::optional<QString> value(const QString &output, QStringView after);

// What one finished run amounts to: a result, or an error text and whether the output belongs
// in the technical log.
struct Outcome {
    std::optional<MediaAnalysis> analysis;
    std::optional<QString> error;
    bool logsOutput = false;

    bool operator==(const Outcome &) const = default;
};

// `browserAdvice` names two browsers whose cookies the engine can read here.
Outcome outcome(const QString &output, int exitCode, const QString &browserAdvice);

// The log entry of a failed run.
QString logEntry(const QString &output);

} // namespace analysis
