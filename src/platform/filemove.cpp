#include "platform/filemove.h"

#include <QFile>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int renameWithoutReplacing(const QString &source, const QString &target) {
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a link is refused when the name is taken.
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    if (::unlink(from.constData()) != 0) {
        const int error = errno;
        ::unlink(to.constData());
        return error;
    }
    return 0;
}

int makePrivateFolder(const QString &path) {
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) == 0)
        return 0;
    const int error = errno;
    struct stat info {};
    if (error == EEXIST && ::lstat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode))
        return 0;
    return error;
}

std::optional<QString> moveAside(const QString &file, const QDateTime &when) {
    const QString dated =
        file + QStringLiteral(".damaged-") + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // Beyond this many taken names something else is wrong.
    constexpr int attemptLimit = 100;
    for (int attempt = 1; attempt <= attemptLimit; ++attempt) {
        const QString target = attempt == 1 ? dated : dated + QStringLiteral(" (%1)").arg(attempt);
        const int error = renameWithoutReplacing(file, target);
        if (error == EEXIST)
            continue;
        if (error != 0)
            return std::nullopt;
        // A log left beside a new file would be read into it: it goes with the old one.
        for (const char *companion : {"-wal", "-shm"}) {
            const QString from = file + QLatin1StringView(companion);
            if (QFile::exists(from) &&
                renameWithoutReplacing(from, target + QLatin1StringView(companion)) != 0)
                QFile::remove(from);
        }
        return target;
    }
    return std::nullopt;
}
