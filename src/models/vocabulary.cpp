#include "models/vocabulary.h"

#include <array>

namespace {

template <typename E> struct Row {
    E value;
    const char *text;
};

template <typename E, std::size_t N> QString textOf(const std::array<Row<E>, N> &table, E value) {
    for (const auto &row : table) {
        if (row.value == value)
            return QString::fromUtf8(row.text);
    }
    return {};
}

template <typename E, std::size_t N> std::array<E, N> casesOf(const std::array<Row<E>, N> &table) {
    std::array<E, N> cases{};
    for (std::size_t i = 0; i < N; ++i)
        cases[i] = table[i].value;
    return cases;
}

constexpr std::array<Row<DownloadKind>, 2> kindTable{{
    {DownloadKind::video, "Video"},
    {DownloadKind::audio, "Audio"},
}};

constexpr std::array<Row<VideoQuality>, 7> qualityTable{{
    {VideoQuality::best, "Mejor disponible"},
    {VideoQuality::p2160, "4K (2160p)"},
    {VideoQuality::p1440, "1440p"},
    {VideoQuality::p1080, "1080p"},
    {VideoQuality::p720, "720p"},
    {VideoQuality::p480, "480p"},
    {VideoQuality::p360, "360p"},
}};

constexpr std::array<Row<AudioFormat>, 4> formatTable{{
    {AudioFormat::original, "Original"},
    {AudioFormat::mp3, "MP3"},
    {AudioFormat::m4a, "M4A"},
    {AudioFormat::opus, "Opus"},
}};

constexpr std::array<Row<AudioQuality>, 6> audioQualityTable{{
    {AudioQuality::best, "Máxima (VBR)"},
    {AudioQuality::kbps320, "320 kbps"},
    {AudioQuality::kbps256, "256 kbps"},
    {AudioQuality::kbps192, "192 kbps"},
    {AudioQuality::kbps128, "128 kbps"},
    {AudioQuality::kbps96, "96 kbps"},
}};

constexpr std::array<Row<BrowserCookies>, 6> cookiesTable{{
    {BrowserCookies::none, "No usar cookies"},
    {BrowserCookies::safari, "Safari"},
    {BrowserCookies::chrome, "Chrome"},
    {BrowserCookies::firefox, "Firefox"},
    {BrowserCookies::brave, "Brave"},
    {BrowserCookies::edge, "Edge"},
}};

const auto kindCases = casesOf(kindTable);
const auto qualityCases = casesOf(qualityTable);
const auto formatCases = casesOf(formatTable);
const auto audioQualityCases = casesOf(audioQualityTable);
const auto cookiesCases = casesOf(cookiesTable);

} // namespace

QString displayText(DownloadKind value) {
    return textOf(kindTable, value);
}
QString displayText(VideoQuality value) {
    return textOf(qualityTable, value);
}
QString displayText(AudioFormat value) {
    return textOf(formatTable, value);
}
QString displayText(AudioQuality value) {
    return textOf(audioQualityTable, value);
}
QString displayText(BrowserCookies value) {
    return textOf(cookiesTable, value);
}

std::optional<int> height(VideoQuality value) {
    switch (value) {
    case VideoQuality::best:
        return std::nullopt;
    case VideoQuality::p2160:
        return 2160;
    case VideoQuality::p1440:
        return 1440;
    case VideoQuality::p1080:
        return 1080;
    case VideoQuality::p720:
        return 720;
    case VideoQuality::p480:
        return 480;
    case VideoQuality::p360:
        return 360;
    }
    return std::nullopt;
}

QString argument(AudioFormat value) {
    return isOriginal(value) ? QStringLiteral("best") : displayText(value).toLower();
}

bool isOriginal(AudioFormat value) {
    return value == AudioFormat::original;
}

QString argument(AudioQuality value) {
    switch (value) {
    case AudioQuality::best:
        return QStringLiteral("0");
    case AudioQuality::kbps320:
        return QStringLiteral("320K");
    case AudioQuality::kbps256:
        return QStringLiteral("256K");
    case AudioQuality::kbps192:
        return QStringLiteral("192K");
    case AudioQuality::kbps128:
        return QStringLiteral("128K");
    case AudioQuality::kbps96:
        return QStringLiteral("96K");
    }
    return {};
}

std::optional<QString> argument(BrowserCookies value) {
    if (value == BrowserCookies::none)
        return std::nullopt;
    return displayText(value).toLower();
}

template <> std::span<const DownloadKind> allCases<DownloadKind>() {
    return kindCases;
}
template <> std::span<const VideoQuality> allCases<VideoQuality>() {
    return qualityCases;
}
template <> std::span<const AudioFormat> allCases<AudioFormat>() {
    return formatCases;
}
template <> std::span<const AudioQuality> allCases<AudioQuality>() {
    return audioQualityCases;
}
template <> std::span<const BrowserCookies> allCases<BrowserCookies>() {
    return cookiesCases;
}
