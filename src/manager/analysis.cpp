#include "manager/downloadmanager.h"

// STUB: audio analysis, to be written.
void DownloadManager::analyze(const QString &, BrowserCookies) {}
void DownloadManager::clearAnalysis() {}
void DownloadManager::finishAnalysis(const QString &, int) {}
