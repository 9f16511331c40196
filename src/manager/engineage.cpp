#include "manager/engineage.h"

#include "manager/downloadmanager.h"

#include <QRegularExpression>
#include <QUrl>

std::optional<QDate> engineReleaseDate(const std::optional<QString> &version) {
    if (!version)
        return std::nullopt;
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})\\.(\\d{2})\\.(\\d{2})(?:\\.\\d+)?$"));
    const QRegularExpressionMatch match = pattern.match(version->trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(),
                     match.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<qint64> engineAgeDays(const std::optional<QString> &version, QDate today) {
    const std::optional<QDate> released = engineReleaseDate(version);
    if (!released || !today.isValid())
        return std::nullopt;
    return released->daysTo(today);
}

bool isEngineStale(const std::optional<QString> &version, QDate today) {
    const std::optional<qint64> age = engineAgeDays(version, today);
    return age && *age > staleEngineDays;
}

std::optional<QString> staleEngineAdvice(const std::optional<QString> &version, QDate today) {
    if (!isEngineStale(version, today))
        return std::nullopt;
    return QStringLiteral("Este motor salió hace %1 días y YouTube cambia seguido: presioná "
                          "«Actualizar» para traer el actual.")
        .arg(*engineAgeDays(version, today));
}

bool isYouTubeLink(const QString &url) {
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
    return ::staleEngineAdvice(m_engineVersion, today());
}
