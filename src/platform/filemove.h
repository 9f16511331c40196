#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// Renames `source` to `target` unless something is already at `target`: 0, or the errno
// (EEXIST when the name is taken). Atomic where the file system offers it (renameat2 with
// RENAME_NOREPLACE), else a hard link then the unlink of the source, which also never replaces.
int renameWithoutReplacing(const QString &source, const QString &target);

// Makes one folder whose parent exists, readable by its owner only: 0, or the errno. A folder
// already there counts as made.
int makePrivateFolder(const QString &path);

// Moves `file` and SQLite's companions of it ("-wal", "-shm") aside, beside it, under a name
// that carries `when`: "queue.sqlite" becomes "queue.sqlite.damaged-20240131-235959" (with " (2)"
// and on when that is taken). The new name of `file`, or none when it could not be moved.
std::optional<QString> moveAside(const QString &file, const QDateTime &when);
