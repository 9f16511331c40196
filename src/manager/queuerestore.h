#pragma once

#include "manager/queueentry.h"
#include "manager/queuestore.h"

#include <QString>

// How the kept queue comes back at start.
namespace queuerestore {

// "<dataFolder>/Pelorin/queue.sqlite"; empty when the system names no data folder.
QString storePath(const QString &dataFolder);

// The row as the window shows it again: a row cut off while it downloaded or was processed
// waits again with its run; a waiting one keeps its run; a completed row whose file is gone
// says so and offers no file. `fileExists` is asked only of completed rows that name a file.
QueueEntry entry(const StoredRow &row, bool fileExists);

// The detail line of a completed row whose file is gone.
QString missingFileText();

// The one alert when the file could not be read and went aside to `asidePath`.
QString damagedAlert(const QString &asidePath);
// The one alert when nothing can be kept in `folder`.
QString inMemoryAlert(const QString &folder);

} // namespace queuerestore
