#pragma once

#include "models/downloadjob.h"

#include <QStringList>

// The engine's file-name template, appended to the destination folder.
inline constexpr char16_t outputTemplate[] = u"%(title)s [%(id)s].%(ext)s";

// The exact argument list of one download run; the link is always last.
QStringList downloadArguments(const DownloadJob &job);

// The folder as an engine output template: every '%' doubled so it stays literal.
QString outputPathTemplate(const QString &folderPath);
