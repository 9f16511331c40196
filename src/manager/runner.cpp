#include "manager/downloadmanager.h"

// STUB: job runner, to be written.
void DownloadManager::startNextJob() {
    setIsRunning(false);
}
void DownloadManager::consume(const QByteArray &) {}
void DownloadManager::flushOutputBuffer() {}
void DownloadManager::failLaunch(const DownloadJob &, const QString &) {}
