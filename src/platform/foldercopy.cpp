/*
 * Both public functions share one walk over the tree, copyInto, and differ in where they point it.
 * copyFolder gives it a new sibling of the target and renames that sibling once the walk succeeds.
 * copyMissingFiles gives it the real target, so files finished before a failure stay and a later
 * call skips them. An empty result means success; otherwise it is a message for the user.
 */
#include "platform/foldercopy.h"

#include "platform/filecopy.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cstdio>

namespace {

// Copies what `target` lacks of `source`; into a new folder that is all of it.
std::optional<QString> copyInto(const QString &source, const QString &target) {
    // mkpath also succeeds on a folder that is already there, which copyMissingFiles relies on.
    if (!QDir().mkpath(target))
        return QStringLiteral("No se pudo crear la carpeta «%1».").arg(target);
    const QDir from(source);
    QDirIterator entries(source,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry = entries.nextFileInfo();
        // With source "/a" and target "/t", the entry "/a/b/c.txt" goes to "/t/b/c.txt".
        const QString to = target + u'/' + from.relativeFilePath(entry.filePath());
        // isDir follows links, so without the isSymLink test a link to a folder would become an
        // empty folder here: the iterator does not descend into links.
        if (entry.isDir() && !entry.isSymLink()) {
            if (!QDir().mkpath(to))
                return QStringLiteral("No se pudo crear la carpeta «%1».").arg(to);
        } else if (entry.isFile() && !QFileInfo::exists(to)) {
            // A file is copied under a name of its own, so a half-copied one is never taken.
            const QFileInfo target(to);
            // "c.txt" is written as ".c.txt.partial" in the same folder, which keeps the rename
            // within one file system. The name is the same on each run, so the next line clears
            // what an interrupted copy left.
            const QString partial = target.absolutePath() + QStringLiteral("/.") +
                                    target.fileName() + QStringLiteral(".partial");
            QFile::remove(partial);
            if (std::optional<QString> error = copyFile(entry.filePath(), partial))
                return error;
            if (std::rename(QFile::encodeName(partial).constData(),
                            QFile::encodeName(to).constData()) != 0) {
                QFile::remove(partial);
                return QStringLiteral("No se pudo crear «%1».").arg(to);
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> copyFolder(const QString &source, const QString &target) {
    if (!QFileInfo(source).isDir())
        return QStringLiteral("No existe la carpeta «%1».").arg(source);
    const QFileInfo info(target);
    const QString partial = info.absolutePath() + QStringLiteral("/.") + info.fileName() + u'.' +
                            QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".partial");
    std::optional<QString> error = copyInto(source, partial);
    if (!error && std::rename(QFile::encodeName(partial).constData(),
                              QFile::encodeName(target).constData()) != 0)
        error = QStringLiteral("No se pudo crear la carpeta «%1».").arg(target);
    // Reached with an error from either the walk or the rename; both can leave a partial tree
    // behind.
    if (error)
        QDir(partial).removeRecursively();
    return error;
}

std::optional<QString> copyMissingFiles(const QString &source, const QString &target) {
    if (!QFileInfo(source).isDir())
        return QStringLiteral("No existe la carpeta «%1».").arg(source);
    return copyInto(source, target);
}
