#pragma once

#include "manager/queueentry.h"
#include "models/downloadjob.h"

#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// Links the engine reads as a list: told by the download run's output, read with the engine's
// flat listing, and turned into one waiting row per entry.
namespace playlist {

// The line a download run prints before each entry of a list, and nothing else prints.
inline constexpr QLatin1StringView listMarker{"__PELORIN_LIST__"};
// The listing run's line for one entry, followed by the entry's fields as one JSON object.
inline constexpr QLatin1StringView entryMarker{"__PELORIN_ENTRY__"};

// The download run's --print value: the marker for an entry of a list, an empty line (which no
// one sees) for a link that is one video.
QString detectionPrint();
// The download run's line says the link is a list.
bool isListLine(QStringView line);

// The arguments of the listing run of a link, after the engine-wide options; the link last.
QStringList listingArguments(const DownloadJob &job);

// One entry as the flat listing reports it.
struct Entry {
    // The entry's own page; empty when it has none (a page's embedded videos).
    QString url;
    QString title;
    // 1-based place in the list.
    std::optional<int> index;
    QString playlistTitle;

    bool operator==(const Entry &) const = default;
};

// The entry a listing line reports; none for any other line.
std::optional<Entry> parseListingLine(QStringView line);

// The name of the subfolder of a list called `playlistTitle`: one file name that the engine's
// output template keeps as it is, at most `maxBytes` of UTF-8; "Lista" when nothing is left.
QString folderName(const QString &playlistTitle, int maxBytes = 120);

// The waiting rows that replace the row of `listJob`: each entry's own page, or the list's link
// with the entry's place, downloaded with the same options into the list's subfolder.
QList<QueueEntry> entriesToQueue(const DownloadJob &listJob, const QList<Entry> &entries);

// The reading row's title while `count` entries have been read.
QString readingTitle(const QString &shortLink, const QString &playlistTitle, int count);

} // namespace playlist
