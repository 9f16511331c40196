/*
 * Keeps one constant table for each option vocabulary and answers texts, keys and engine values
 * from it. The public overloads pick the table and hand over to shared templates, which find the
 * row through rowOf(). The arrays behind allCases() come from the same tables, so row order is the
 * order the form offers, and the header's fromKey() and fromDisplayText() search exactly these
 * cases.
 */
#include "models/vocabulary.h"

#include <array>

namespace {

// One row a case: its stored key, its display text, the engine's value for it and, for a quality,
// the height. A key is what the settings keep, so it never changes once released; the text may.
template <typename E> struct Row {
    E value;
    const char *key;
    const char *text;
    const char *argument = nullptr; // none: the engine is told nothing for this case
    int height = 0;                 // 0: no limit
};

// Searches by value, so a table need not follow its enumeration's order. A value with no row gets
// the first one, which means a table must never be empty. The reference points into the table
// itself and stays valid while that does.
template <typename E, std::size_t N>
const Row<E> &rowOf(const std::array<Row<E>, N> &table, E value) {
    for (const auto &row : table) {
        if (row.value == value)
            return row;
    }
    return table.front();
}

// The values lie apart inside the rows, while a span needs them side by side, hence the copy.
template <typename E, std::size_t N> std::array<E, N> casesOf(const std::array<Row<E>, N> &table) {
    std::array<E, N> cases{};
    for (std::size_t i = 0; i < N; ++i)
        cases[i] = table[i].value;
    return cases;
}

// The count must match the rows. Too many rows do not compile, but too high a count leaves zeroed
// rows at the end, with a null key and text and the first enumerator's value.
constexpr std::array<Row<DownloadKind>, 2> kindTable{{
    {DownloadKind::video, "video", "Video"},
    {DownloadKind::audio, "audio", "Audio"},
}};

// Height comes after argument in Row, so each limited quality spells out a null argument to reach
// it. `best` leaves both at their defaults.
constexpr std::array<Row<VideoQuality>, 7> qualityTable{{
    {VideoQuality::best, "best", "Mejor disponible"},
    {VideoQuality::p2160, "2160p", "4K (2160p)", nullptr, 2160},
    {VideoQuality::p1440, "1440p", "1440p", nullptr, 1440},
    {VideoQuality::p1080, "1080p", "1080p", nullptr, 1080},
    {VideoQuality::p720, "720p", "720p", nullptr, 720},
    {VideoQuality::p480, "480p", "480p", nullptr, 480},
    {VideoQuality::p360, "360p", "360p", nullptr, 360},
}};

// The engine's value for `original` is "best", not its key.
constexpr std::array<Row<AudioFormat>, 4> formatTable{{
    {AudioFormat::original, "original", "Original", "best"},
    {AudioFormat::mp3, "mp3", "MP3", "mp3"},
    {AudioFormat::m4a, "m4a", "M4A", "m4a"},
    {AudioFormat::opus, "opus", "Opus", "opus"},
}};

// For the bit rates the key and the engine's value differ in the case of the K: "320k" is stored,
// "320K" goes to the engine.
constexpr std::array<Row<AudioQuality>, 6> audioQualityTable{{
    {AudioQuality::best, "best", "Máxima (VBR)", "0"},
    {AudioQuality::kbps320, "320k", "320 kbps", "320K"},
    {AudioQuality::kbps256, "256k", "256 kbps", "256K"},
    {AudioQuality::kbps192, "192k", "192 kbps", "192K"},
    {AudioQuality::kbps128, "128k", "128 kbps", "128K"},
    {AudioQuality::kbps96, "96k", "96 kbps", "96K"},
}};

// `none` has no argument, and that null is what later reads as an absent option.
constexpr std::array<Row<BrowserCookies>, 6> cookiesTable{{
    {BrowserCookies::none, "none", "No usar cookies"},
    {BrowserCookies::safari, "safari", "Safari", "safari"},
    {BrowserCookies::chrome, "chrome", "Chrome", "chrome"},
    {BrowserCookies::firefox, "firefox", "Firefox", "firefox"},
    {BrowserCookies::brave, "brave", "Brave", "brave"},
    {BrowserCookies::edge, "edge", "Edge", "edge"},
}};

// allCases() hands out spans over these arrays, so they must outlive every caller. They are filled
// by a function that is not constexpr, so a static initialiser in another file must not count on
// them being ready.
const auto kindCases = casesOf(kindTable);
const auto qualityCases = casesOf(qualityTable);
const auto formatCases = casesOf(formatTable);
const auto audioQualityCases = casesOf(audioQualityTable);
const auto cookiesCases = casesOf(cookiesTable);

// The texts hold accented letters, as in "Máxima (VBR)", so they are decoded as UTF-8; the keys
// are plain ASCII.
template <typename E, std::size_t N> QString textOf(const std::array<Row<E>, N> &table, E value) {
    return QString::fromUtf8(rowOf(table, value).text);
}

template <typename E, std::size_t N> QString keyOf(const std::array<Row<E>, N> &table, E value) {
    return QString::fromLatin1(rowOf(table, value).key);
}

template <typename E, std::size_t N>
std::optional<QString> argumentOf(const std::array<Row<E>, N> &table, E value) {
    const char *argument = rowOf(table, value).argument;
    // The null test comes first because fromLatin1 turns a null pointer into a null string, which
    // would then count as a present argument.
    return argument ? std::optional<QString>(QString::fromLatin1(argument)) : std::nullopt;
}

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

QString key(DownloadKind value) {
    return keyOf(kindTable, value);
}
QString key(VideoQuality value) {
    return keyOf(qualityTable, value);
}
QString key(AudioFormat value) {
    return keyOf(formatTable, value);
}
QString key(AudioQuality value) {
    return keyOf(audioQualityTable, value);
}
QString key(BrowserCookies value) {
    return keyOf(cookiesTable, value);
}

bool isOriginal(AudioFormat value) {
    return value == AudioFormat::original;
}

namespace engineOption {

std::optional<int> height(VideoQuality value) {
    const int limit = rowOf(qualityTable, value).height;
    // p720 gives 720; `best` has height 0 and gives nullopt, so no limit is set.
    return limit > 0 ? std::optional<int>(limit) : std::nullopt;
}

QString argument(AudioFormat value) {
    // Each format row has an argument, so the empty fallback only satisfies the return type.
    return argumentOf(formatTable, value).value_or(QString());
}

QString argument(AudioQuality value) {
    return argumentOf(audioQualityTable, value).value_or(QString());
}

// Stays optional, unlike the two above, so a caller can tell `none` from a browser.
std::optional<QString> argument(BrowserCookies value) {
    return argumentOf(cookiesTable, value);
}

} // namespace engineOption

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
