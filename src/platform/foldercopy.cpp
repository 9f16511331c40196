#include "platform/foldercopy.h"

#include "platform/filecopy.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cstdio>

namespace {

std::optional<QString> copyInto(const QString &source, const QString &target) {
    if (!QDir().mkpath(target))
        return QStringLiteral("No se pudo crear la carpeta «%1».").arg(target);
    const QDir from(source);
    QDirIterator entries(source,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry = entries.nextFileInfo();
        const QString to = target + u'/' + from.relativeFilePath(entry.filePath());
        if (entry.isDir() && !entry.isSymLink()) {
            if (!QDir().mkpath(to))
                return QStringLiteral("No se pudo crear la carpeta «%1».").arg(to);
        } else if (entry.isFile()) {
            if (std::optional<QString> error = copyFile(entry.filePath(), to))
                return error;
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
    if (error)
        QDir(partial).removeRecursively();
    return error;
}
