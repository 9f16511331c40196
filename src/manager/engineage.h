#pragma once

#include <QDate>
#include <QString>
#include <optional>

// The numbers of a text of the engine's version form, "YYYY.MM.DD" with ".build" after it for a
// nightly, read without a regular expression (the one that did cost every window the matcher's
// 400 kB); none for any other text. The numbers need not name a real day.
struct EngineVersionForm {
    int year = 0;
    int month = 0;
    int day = 0;
};
std::optional<EngineVersionForm> engineVersionForm(QStringView text);

// The engine's version is its release date.
std::optional<QDate> engineReleaseDate(const std::optional<QString> &version);

// Days since the engine's release; none when the version is not a date.
std::optional<qint64> engineAgeDays(const std::optional<QString> &version, QDate today);

// An engine older than this many days is likely to fail on YouTube.
inline constexpr qint64 staleEngineDays = 60;

// Whether the engine is older than staleEngineDays.
bool isEngineStale(const std::optional<QString> &version, QDate today);

// The engine pill's tooltip for a stale engine; none for a current one.
std::optional<QString> staleEngineAdvice(const std::optional<QString> &version, QDate today);

// Whether the link is YouTube's (youtube.com and its subdomains, youtu.be,
// youtube-nocookie.com).
bool isYouTubeLink(const QString &url);

// The error message of a failed download, with a sentence about the engine's age added when the
// link is YouTube's and the engine is stale.
std::optional<QString> withEngineAgeNote(const std::optional<QString> &message, const QString &url,
                                         const std::optional<QString> &version, QDate today);
