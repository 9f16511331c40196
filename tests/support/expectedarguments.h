#pragma once

// The fixed head of every download's argument list, written out by hand so suites compare the
// engine's real arguments with the exact list rather than with the code that builds it.

#include <QStringList>
#include <QUuid>

// The file-name part of the output template: the title limited to 166 bytes, then the id and
// the extension whole.
inline const QString expectedNameTemplate = QStringLiteral("%(title).166B [%(id)s].%(ext)s");

// The hidden folder where the runs of item `id` work, inside the folder the user chose.
inline QString expectedWorkFolder(const QString &folder, const QUuid &id) {
    return (folder.endsWith(u'/') ? folder : folder + u'/') + QStringLiteral(".pelorin-") +
           id.toString(QUuid::WithoutBraces);
}

// `folder` the run's working folder; `outputPath` the folder as a template plus the name part.
inline QStringList expectedHead(const QString &folder, const QString &outputPath) {
    return {"--ignore-config", "--no-update", "--newline", "--no-color", "--progress",
            "--progress-template",
            "download:__PELORIN_PROGRESS__%(progress._percent_str)s|%(progress._speed_str)s|%("
            "progress._eta_str)s",
            "--progress-template", "postprocess:__PELORIN_POST__%(progress.status)s", "--print",
            "before_dl:__PELORIN_TITLE__%(title)+j", "--print",
            "after_move:__PELORIN_FILE__%(filepath)+j", "--trim-filenames",
            // The engine trims the whole path: the folder, its slash and 180 characters.
            QString::number(folder.size() + 181), "-o", outputPath, "--no-playlist", "--print",
            "pre_process:%(playlist_index&__PELORIN_LIST__|)s"};
}

// For a folder without characters that the output template escapes.
inline QStringList expectedHead(const QString &folder) {
    return expectedHead(folder, folder + u'/' + expectedNameTemplate);
}

// What "--embed-metadata" brings with it: the page's title and description cut to what one
// argument to ffmpeg holds.
inline QStringList expectedMetadataArguments() {
    return {"--embed-metadata", "--replace-in-metadata", "title,description", "(?s)^(.{30000}).+",
            "\\1"};
}
