#pragma once

#include <QString>
#include <optional>

// Copies `source` to a new file `target` (which must not exist) with the source's permissions,
// in the kernel where it can (copy_file_range), which is several times faster than
// QFile::copy's sendfile loop for the engine's megabytes. The error text on failure; a target
// left half-written is removed.
std::optional<QString> copyFile(const QString &source, const QString &target);
