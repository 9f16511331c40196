#include "manager/commandline.h"

#include "manager/downloadmanager.h"
#include "manager/outputprotocol.h"
#include "manager/playlist.h"
#include "manager/workfolder.h"

#include <QStringBuilder>

namespace {

using namespace OutputProtocol;

// Linux and macOS allow 255 bytes for one file name.
constexpr int nameByteLimit = 255;
// The name part of the path keeps this many characters under --trim-filenames.
constexpr int nameCharacterLimit = 180;
// Characters of a metadata field that fit in one argument (128 KiB) at four bytes each.
constexpr int metadataFieldLimit = 30000;

} // namespace

QString fileNameTemplate() {
    // The title gets what " [id].ext" and the engine's temporary suffixes (".f137.webm.part",
    // ".temp.mp4") leave of the name's 180 characters and 255 bytes, with room for an id of
    // YouTube's 11 characters, and it is limited in bytes, which are never fewer than its
    // characters: the trim then never reaches the id.
    constexpr int idRoom = 11;
    constexpr int idPart = 2 + idRoom + 1; // " [" id "]"
    constexpr int suffixRoom = 5 + 5 + 5;  // ".f137" ".webm" ".part"
    constexpr int titleBytes =
        std::min(nameCharacterLimit - idPart, nameByteLimit - idPart - suffixRoom);
    return QStringLiteral("%(title).") % QString::number(titleBytes) %
           QStringLiteral("B [%(id)s].%(ext)s");
}

QString trimFilenamesValue(const QString &folderPath) {
    // The engine trims the whole path, folder included: the folder and its slash come first.
    return QString::number(folderPath.size() + 1 + nameCharacterLimit);
}

QString outputPathTemplate(const QString &folderPath) {
    QString folder = folderPath;
    folder.replace(u'%', QStringLiteral("%%"));
    // The engine expands $NAME in its output path; a missing field with "$" as its default
    // prints a literal dollar sign.
    folder.replace(u'$', QStringLiteral("%(pelorin|$)s"));
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + fileNameTemplate();
}

QStringList downloadArguments(const DownloadJob &job) {
    const DownloadOptions &options = job.options;
    // The engine works in the item's own folder; the manager moves the finished file out.
    const QString folder = workfolder::path(options.outputFolder.toLocalFile(), job.id);
    // Fields that come from the page are printed as JSON ("+j": non-ASCII kept as it is), which
    // cannot hold a line break, so no title can write a marker line of its own.
    QStringList args{
        QStringLiteral("--ignore-config"),
        // The engine's own warning about its age would only reach the log; the header says it.
        QStringLiteral("--no-update"),
        QStringLiteral("--newline"),
        QStringLiteral("--no-color"),
        QStringLiteral("--progress"),
        QStringLiteral("--progress-template"),
        QStringLiteral("download:") % progressMarker %
            QStringLiteral("%(progress._percent_str)s|%(progress._speed_str)s|"
                           "%(progress._eta_str)s"),
        QStringLiteral("--progress-template"),
        QStringLiteral("postprocess:") % postMarker % QStringLiteral("%(progress.status)s"),
        QStringLiteral("--print"),
        QStringLiteral("before_dl:") % titleMarker % QStringLiteral("%(title)+j"),
        QStringLiteral("--print"),
        QStringLiteral("after_move:") % fileMarker % QStringLiteral("%(filepath)+j"),
        QStringLiteral("--trim-filenames"),
        trimFilenamesValue(folder),
        QStringLiteral("-o"),
        outputPathTemplate(folder),
        // A video link inside a playlist or mix gets that video; a playlist link still gets
        // the playlist.
        QStringLiteral("--no-playlist"),
        // A link the engine reads as a list says so before its first entry is opened.
        QStringLiteral("--print"),
        playlist::detectionPrint(),
    };

    if (options.kind == DownloadKind::audio) {
        args << QStringLiteral("-f") << QStringLiteral("ba/b") << QStringLiteral("-x")
             << QStringLiteral("--audio-format") << engineOption::argument(options.audioFormat);
        if (!isOriginal(options.audioFormat))
            args << QStringLiteral("--audio-quality")
                 << engineOption::argument(options.audioQuality);
    } else {
        args << QStringLiteral("-f");
        if (const auto cap = engineOption::height(options.quality)) {
            // "<=?" also accepts formats whose height is unknown, such as a direct file link.
            const QString h = QString::number(*cap);
            args << QStringLiteral("bv*[height<=?%1]+ba/b[height<=?%1]").arg(h);
        } else {
            args << QStringLiteral("bv*+ba/b");
        }
        args << QStringLiteral("--merge-output-format") << QStringLiteral("mp4")
             << QStringLiteral("--remux-video") << QStringLiteral("mp4");
        if (options.downloadSubtitles) {
            args << QStringLiteral("--write-subs") << QStringLiteral("--write-auto-subs")
                 << QStringLiteral("--sub-langs") << QStringLiteral("es.*,es,en.*,en")
                 << QStringLiteral("--embed-subs");
        }
    }

    if (options.embedMetadata) {
        // The engine hands each field to ffmpeg as one argument, and Linux refuses an argument
        // beyond 128 KiB: a page's title or description is cut to what always fits.
        args << QStringLiteral("--embed-metadata") << QStringLiteral("--replace-in-metadata")
             << QStringLiteral("title,description")
             << QStringLiteral("(?s)^(.{%1}).+").arg(metadataFieldLimit) << QStringLiteral("\\1");
    }
    if (options.embedThumbnail)
        args << QStringLiteral("--embed-thumbnail");
    if (const auto browser = engineOption::argument(options.browserCookies))
        args << QStringLiteral("--cookies-from-browser") << *browser;
    if (options.removeSponsors) {
        args << QStringLiteral("--sponsorblock-remove")
             << QStringLiteral("sponsor,selfpromo,interaction,intro,outro,music_offtopic");
    }
    if (job.forceIPv4)
        args << QStringLiteral("--force-ipv4");
    if (job.playlistItem)
        args << QStringLiteral("--playlist-items") << QString::number(*job.playlistItem);
    args << job.url;
    return args;
}

QStringList DownloadManager::arguments(const DownloadJob &job) const {
    return engineRunOptions() + downloadArguments(job);
}
