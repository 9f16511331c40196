#include "manager/commandline.h"

#include "manager/downloadmanager.h"

QString outputPathTemplate(const QString &folderPath) {
    QString folder = folderPath;
    folder.replace(u'%', QStringLiteral("%%"));
    // The engine expands $NAME in its output path; a missing field with "$" as its default
    // prints a literal dollar sign.
    folder.replace(u'$', QStringLiteral("%(pelorin|$)s"));
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + QString::fromUtf16(outputTemplate);
}

QStringList downloadArguments(const DownloadJob &job) {
    const DownloadOptions &options = job.options;
    QStringList args{
        QStringLiteral("--ignore-config"),
        QStringLiteral("--newline"),
        QStringLiteral("--no-color"),
        QStringLiteral("--progress"),
        QStringLiteral("--progress-template"),
        QStringLiteral("download:__PELORIN_PROGRESS__%(progress._percent_str)s|%(progress._speed_"
                       "str)s|%(progress._eta_str)s"),
        QStringLiteral("--progress-template"),
        QStringLiteral("postprocess:__PELORIN_POST__%(progress.status)s"),
        QStringLiteral("--print"),
        QStringLiteral("before_dl:__PELORIN_TITLE__%(title)s"),
        QStringLiteral("--print"),
        QStringLiteral("after_move:__PELORIN_FILE__%(filepath)s"),
        QStringLiteral("--trim-filenames"),
        QStringLiteral("180"),
        QStringLiteral("-o"),
        outputPathTemplate(options.outputFolder.toLocalFile()),
    };

    if (options.kind == DownloadKind::audio) {
        args << QStringLiteral("-f") << QStringLiteral("ba/b") << QStringLiteral("-x")
             << QStringLiteral("--audio-format") << argument(options.audioFormat);
        if (!isOriginal(options.audioFormat))
            args << QStringLiteral("--audio-quality") << argument(options.audioQuality);
    } else {
        args << QStringLiteral("-f");
        if (const auto cap = height(options.quality)) {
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

    if (options.embedMetadata)
        args << QStringLiteral("--embed-metadata");
    if (options.embedThumbnail)
        args << QStringLiteral("--embed-thumbnail");
    if (const auto browser = argument(options.browserCookies))
        args << QStringLiteral("--cookies-from-browser") << *browser;
    if (options.removeSponsors) {
        args << QStringLiteral("--sponsorblock-remove")
             << QStringLiteral("sponsor,selfpromo,interaction,intro,outro,music_offtopic");
    }
    if (job.forceIPv4)
        args << QStringLiteral("--force-ipv4");
    args << job.url;
    return args;
}

QStringList DownloadManager::arguments(const DownloadJob &job) const {
    return downloadArguments(job);
}
