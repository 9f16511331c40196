/*
 * Reads the engine's version as a date and judges its age. Each step feeds the next: text to
 * numbers, numbers to a valid date, date to days, days against staleEngineDays. A step that fails
 * yields none and the later ones pass it on, so an unreadable version or an invalid today never
 * makes the engine stale.
 */
#include "manager/engineage.h"

#include "manager/digits.h"
#include "manager/downloadmanager.h"

#include <QUrl>

namespace {

// The number of exactly `width` digits at `at`, moving past it; none when they are not there.
std::optional<int> digitsAt(QStringView text, qsizetype &at, qsizetype width) {
    // Builds the number digit by digit: "2025" gives 2, 20, 202, 2025. On failure `at` stays where
    // reading stopped, so a caller must give up rather than try another form from there.
    int value = 0;
    for (qsizetype end = at + width; at < end; ++at) {
        if (at >= text.size() || !isAsciiDigit(text[at]))
            return std::nullopt;
        value = value * 10 + (text[at].unicode() - u'0');
    }
    return value;
}

bool dotAt(QStringView text, qsizetype &at) {
    if (at >= text.size() || text[at] != u'.')
        return false;
    ++at;
    return true;
}

} // namespace

// Widths are exact: "2025.1.02" is refused, while "2025.13.40" passes here and is turned down
// later as a date.
std::optional<EngineVersionForm> engineVersionForm(QStringView text) {
    qsizetype at = 0;
    const std::optional<int> year = digitsAt(text, at, 4);
    if (!year || !dotAt(text, at))
        return std::nullopt;
    const std::optional<int> month = digitsAt(text, at, 2);
    if (!month || !dotAt(text, at))
        return std::nullopt;
    const std::optional<int> day = digitsAt(text, at, 2);
    if (!day)
        return std::nullopt;
    // A nightly's build: one digit or more, and nothing after them.
    if (at < text.size()) {
        // dotAt() moves `at` past the dot before the other two tests use it. "2025.01.02.123"
        // passes; "2025.01.02." has no digit left and "2025.01.02.1a" stops short of the end.
        if (!dotAt(text, at) || at == text.size() || digitsEnd(text, at) != text.size())
            return std::nullopt;
    }
    return EngineVersionForm{*year, *month, *day};
}

std::optional<QDate> engineReleaseDate(const std::optional<QString> &version) {
    if (!version)
        return std::nullopt;
    const std::optional<EngineVersionForm> form = engineVersionForm(version->trimmed());
    if (!form)
        return std::nullopt;
    const QDate date(form->year, form->month, form->day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<qint64> engineAgeDays(const std::optional<QString> &version, QDate today) {
    const std::optional<QDate> released = engineReleaseDate(version);
    if (!released || !today.isValid())
        return std::nullopt;
    // Negative when the release lies after today, which isEngineStale() treats as not stale.
    return released->daysTo(today);
}

bool isEngineStale(const std::optional<QString> &version, QDate today) {
    const std::optional<qint64> age = engineAgeDays(version, today);
    // Strictly more: at 60 days the engine is still current, at 61 it is stale.
    return age && *age > staleEngineDays;
}

std::optional<QString> staleEngineAdvice(const std::optional<QString> &version, QDate today) {
    if (!isEngineStale(version, today))
        return std::nullopt;
    // A stale engine has an age, so the dereference below holds.
    return QStringLiteral("Este motor salió hace %1 días y YouTube cambia seguido: presioná "
                          "«Actualizar» para traer el actual.")
        .arg(*engineAgeDays(version, today));
}

bool isYouTubeLink(const QString &url) {
    // A link without a scheme has no host for QUrl, so "youtube.com/x" is not recognized.
    const QString host = QUrl(url.trimmed()).host().toLower();
    for (const QLatin1StringView domain :
         {QLatin1StringView("youtube.com"), QLatin1StringView("youtu.be"),
          QLatin1StringView("youtube-nocookie.com")}) {
        if (host == domain || host.endsWith(u'.' + domain))
            return true;
    }
    return false;
}

std::optional<QString> withEngineAgeNote(const std::optional<QString> &message, const QString &url,
                                         const std::optional<QString> &version, QDate today) {
    if (!message || !isYouTubeLink(url) || !isEngineStale(version, today))
        return message;
    return *message + QStringLiteral(" El motor salió hace %1 días: presioná «Actualizar» y "
                                     "volvé a intentar.")
                          .arg(*engineAgeDays(version, today));
}

std::optional<QString> DownloadManager::staleEngineAdvice() const {
    // The leading :: is needed: inside the class the member's own name hides the free function.
    return ::staleEngineAdvice(m_engineVersion, today());
}
