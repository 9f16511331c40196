#include "manager/downloadmanager.h"

// STUB: tool discovery, to be written.
std::optional<QString> DownloadManager::findExecutable(const QString &) const {
    return std::nullopt;
}
QProcessEnvironment DownloadManager::processEnvironment() const {
    return m_platform.environment;
}
void DownloadManager::refreshTools() {}
