#include "manager/downloadmanager.h"

// STUB: engine output line protocol, to be written.
void DownloadManager::handle(const QString &line) {
    appendLog(line + u'\n');
}
