/*
 * Recognises a link that stands for a list, builds the engine arguments that read it and turns the
 * result into queue rows. A download run prints the marker of detectionPrint, isListLine spots it,
 * a second run with listingArguments prints a JSON line per entry for parseListingLine, and
 * entriesToQueue makes the rows. Nothing is kept between calls; the caller collects the entries in
 * printed order, which matters because an entry without an index is numbered by its position.
 */
#include "manager/playlist.h"

#include "manager/downloadmanager.h"
#include "manager/outputprotocol.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringBuilder>
#include <QUrl>
#include <QUuid>

namespace playlist {

namespace {

// An entry whose url is the list's own link counts as having no page: queued without a place, that
// link could be detected as a list again.
bool isOwnPage(const QString &url, const QString &listLink) {
    if (url.isEmpty() || url == listLink)
        return false;
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    // Some extractors report a bare id as the entry's url: no page to ask.
    return parsed.isValid() && (scheme == u"http" || scheme == u"https") &&
           !parsed.host().isEmpty();
}

QString stringField(const QJsonObject &object, QLatin1StringView key) {
    return object.value(key).toString().left(titleLengthLimit);
}

} // namespace

// In the engine's template the text after & stands in for a field that has a value and the text
// after | for one that has none, so the index itself is never printed.
QString detectionPrint() {
    // pre_process comes before the formats are chosen: the run stops before it downloads.
    return QStringLiteral("pre_process:%(playlist_index&") % listMarker % QStringLiteral("|)s");
}

bool isListLine(QStringView line) {
    return line.trimmed() == listMarker;
}

QStringList listingArguments(const DownloadJob &job) {
    // The field names in the --print template are the keys parseListingLine looks up, so both must
    // change together.
    QStringList args{
        QStringLiteral("--ignore-config"),
        QStringLiteral("--no-update"),
        QStringLiteral("--no-color"),
        // Entries that have a page of their own are listed, not opened; --print keeps the run
        // from downloading the others.
        QStringLiteral("--flat-playlist"),
        QStringLiteral("--no-playlist"),
        QStringLiteral("--print"),
        QStringLiteral("pre_process:") % entryMarker %
            QStringLiteral("%(.{url,title,playlist_index,playlist_title,playlist})j"),
    };
    if (const auto browser = engineOption::argument(job.options.browserCookies))
        args << QStringLiteral("--cookies-from-browser") << *browser;
    if (job.forceIPv4)
        args << QStringLiteral("--force-ipv4");
    args << job.url;
    return args;
}

std::optional<Entry> parseListingLine(QStringView line) {
    const QStringView trimmed = line.trimmed();
    if (!trimmed.startsWith(entryMarker))
        return std::nullopt;
    // A marker followed by broken JSON, or by anything but an object, gives no entry.
    const QJsonDocument document =
        QJsonDocument::fromJson(trimmed.mid(entryMarker.size()).toUtf8());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    Entry entry;
    entry.url = object.value(QLatin1StringView("url")).toString();
    entry.title = stringField(object, QLatin1StringView("title")).simplified();
    const QJsonValue index = object.value(QLatin1StringView("playlist_index"));
    // The range test comes before toInt, so a number too large for an int is left out;
    // entriesToQueue then uses the entry's position.
    if (index.isDouble() && index.toDouble() >= 1 && index.toDouble() <= 1e9)
        entry.index = index.toInt();
    entry.playlistTitle = stringField(object, QLatin1StringView("playlist_title"));
    if (entry.playlistTitle.isEmpty())
        entry.playlistTitle = stringField(object, QLatin1StringView("playlist"));
    return entry;
}

QString folderName(const QString &playlistTitle, int maxBytes) {
    QString name;
    name.reserve(playlistTitle.size());
    for (const QChar c : playlistTitle) {
        // The folder separator would make two folders; line breaks and controls read badly.
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            name += u' ';
        else
            name += c;
    }
    name = name.simplified();
    // A leading dot hides the folder, and "." and ".." are not new folders.
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    name = name.trimmed();
    // The limit counts UTF-8 bytes but chop counts UTF-16 units, so the size is measured again
    // after each cut. At a limit of 120, 41 characters of three bytes each (123) lose one and end
    // at exactly 120.
    while (name.toUtf8().size() > maxBytes) {
        const bool pair = name.size() >= 2 && name.at(name.size() - 1).isLowSurrogate();
        name.chop(pair ? 2 : 1);
    }
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("Lista") : name;
}

QList<QueueEntry> entriesToQueue(const DownloadJob &listJob, const QList<Entry> &entries) {
    QList<QueueEntry> rows;
    rows.reserve(entries.size());
    // The first entry alone names the folder that all rows share; an empty list or title leads to
    // "Lista".
    const QString playlistTitle = entries.isEmpty() ? QString() : entries.first().playlistTitle;
    DownloadOptions options = listJob.options;
    options.outputFolder = QUrl::fromLocalFile(
        QDir(listJob.options.outputFolder.toLocalFile()).filePath(folderName(playlistTitle)));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry &entry = entries.at(i);
        DownloadJob job{QUuid::createUuid(), listJob.url, options, listJob.forceIPv4, {}};
        // An entry with its own page gets no place, so its run may be detected as a list in turn.
        // Otherwise the job keeps the list's link plus a place: the third entry without an index
        // has i = 2 and gets 3.
        if (isOwnPage(entry.url, listJob.url))
            job.url = entry.url;
        else
            job.playlistItem = entry.index.value_or(int(i) + 1);
        DownloadItem item;
        item.id = job.id;
        item.url = job.url;
        item.title =
            entry.title.isEmpty() ? DownloadManager::shortDisplayURL(job.url) : entry.title;
        rows.append({item, job});
    }
    return rows;
}

QString readingTitle(const QString &shortLink, const QString &playlistTitle, int count) {
    const QString name = playlistTitle.isEmpty() ? shortLink : playlistTitle;
    return name % QStringLiteral(" · ") % QString::number(count) %
           (count == 1 ? QStringLiteral(" entrada") : QStringLiteral(" entradas"));
}

} // namespace playlist
