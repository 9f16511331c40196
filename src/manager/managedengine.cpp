#include "manager/downloadmanager.h"

// STUB: managed engine copy and version, to be written.
std::optional<QString> DownloadManager::prepareManagedEngine() {
    return std::nullopt;
}
void DownloadManager::readEngineVersion(bool) {}
QString DownloadManager::engineDisplayName() const {
    return QStringLiteral("yt-dlp interno");
}
