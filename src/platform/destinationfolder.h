#pragma once

#include <QString>
#include <optional>

// Whether a stored destination can be used as it is: an absolute path without control
// characters, with nothing but a folder in its place. A folder that is gone still counts: the
// engine makes it again, or its failure says why.
bool isDestinationFolderPath(const QString &path);

// The destination the window starts with.
struct StartFolder {
    QString path;
    // A folder was stored but could not be used, so the default stands in for it.
    bool storedRejected = false;
};

// The stored folder when there is a usable one, else the Downloads folder, else home.
StartFolder startFolder(const std::optional<QString> &stored, const QString &downloadsFolder,
                        const QString &homeFolder);
