#pragma once

// The closed option vocabularies of a download: each case has a stable ASCII key (what is stored),
// one Spanish display text (what the form shows), and, where the engine needs one, the value put
// on its command line.

#include <QString>
#include <optional>
#include <span>

enum class DownloadKind { video, audio };
enum class VideoQuality { best, p2160, p1440, p1080, p720, p480, p360 };
enum class AudioFormat { original, mp3, m4a, opus };
enum class AudioQuality { best, kbps320, kbps256, kbps192, kbps128, kbps96 };
enum class BrowserCookies { none, safari, chrome, firefox, brave, edge };

QString displayText(DownloadKind value);
QString displayText(VideoQuality value);
QString displayText(AudioFormat value);
QString displayText(AudioQuality value);
QString displayText(BrowserCookies value);

// The key a case is stored under; it never changes, whatever its text becomes.
QString key(DownloadKind value);
QString key(VideoQuality value);
QString key(AudioFormat value);
QString key(AudioQuality value);
QString key(BrowserCookies value);

bool isOriginal(AudioFormat value);

// What the engine's command line says for a case.
namespace engineOption {
// The largest frame height allowed; absent for `best`.
std::optional<int> height(VideoQuality value);
QString argument(AudioFormat value);
QString argument(AudioQuality value);
// Absent for `none`.
std::optional<QString> argument(BrowserCookies value);
} // namespace engineOption

// Every case, in the order the form offers them.
template <typename E> std::span<const E> allCases();
template <> std::span<const DownloadKind> allCases<DownloadKind>();
template <> std::span<const VideoQuality> allCases<VideoQuality>();
template <> std::span<const AudioFormat> allCases<AudioFormat>();
template <> std::span<const AudioQuality> allCases<AudioQuality>();
template <> std::span<const BrowserCookies> allCases<BrowserCookies>();

// The case whose display text is exactly `text` (case-sensitive), if any.
template <typename E> std::optional<E> fromDisplayText(const QString &text) {
    for (E value : allCases<E>()) {
        if (displayText(value) == text)
            return value;
    }
    return std::nullopt;
}

// The case whose key is exactly `key` (case-sensitive), if any: a stored key that no case has
// reads as none.
template <typename E> std::optional<E> fromKey(const QString &key) {
    for (E value : allCases<E>()) {
        if (::key(value) == key)
            return value;
    }
    return std::nullopt;
}
