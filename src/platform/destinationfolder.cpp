/*
 * Picks the folder the window starts with, testing the stored path before falling back to a
 * default.
 */
#include "platform/destinationfolder.h"

#include <QDir>
#include <QFileInfo>

bool isDestinationFolderPath(const QString &path) {
    if (!QDir::isAbsolutePath(path))
        return false;
    for (const QChar c : path) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    const QFileInfo info(path);
    return !info.exists() || info.isDir();
}

StartFolder startFolder(const std::optional<QString> &stored, const QString &downloadsFolder,
                        const QString &homeFolder) {
    // With nothing stored the default is used as well, but storedRejected stays false; only a
    // stored path that fails the test sets it.
    if (stored && isDestinationFolderPath(*stored))
        return {*stored, false};
    // Not written back: only a confirmed choice is remembered.
    return {downloadsFolder.isEmpty() ? homeFolder : downloadsFolder, stored.has_value()};
}
