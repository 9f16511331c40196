#pragma once

#include <QString>
#include <optional>

// Copies the folder `source` with everything in it to `target`, which must not exist: into a
// hidden sibling first, then renamed, so an interrupted copy never passes for a whole one. The
// error text on failure; nothing is left at `target` then.
std::optional<QString> copyFolder(const QString &source, const QString &target);

// Copies into the existing folder `target` every file of `source` that `target` lacks, each
// under its own name only once whole; files already there are left as they are. The error text
// of the first failure.
std::optional<QString> copyMissingFiles(const QString &source, const QString &target);
