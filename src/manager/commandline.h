#pragma once

#include "models/downloadjob.h"

#include <QStringList>

// The engine's file-name template, appended to the destination folder: the title limited in
// bytes, then " [id].ext" whole.
QString fileNameTemplate();

// The --trim-filenames value for a destination folder, which the engine counts in.
QString trimFilenamesValue(const QString &folderPath);

// The exact argument list of one download run; the link is always last.
QStringList downloadArguments(const DownloadJob &job);

// The folder as an engine output template: every '%' doubled so it stays literal.
QString outputPathTemplate(const QString &folderPath);
