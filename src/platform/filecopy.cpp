/*
 * Copies a regular file through raw descriptors: the kernel moves the bytes where it can, and a
 * read-and-write loop takes over from the offset already reached where it cannot. The helpers
 * return false with the cause still in errno, so nothing may disturb errno before the error text
 * is made.
 */
#include "platform/filecopy.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError() {
    return qt_error_string(errno);
}

// The read-and-write way, for file systems and kernels without copy_file_range.
bool copyByReading(int in, int out, off_t from) {
    // Both descriptors are set to the bytes already copied, so the loop neither repeats nor skips
    // any.
    if (::lseek(in, from, SEEK_SET) < 0 || ::lseek(out, from, SEEK_SET) < 0)
        return false;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof(buffer));
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write may take less than it was given: of 65536 bytes read, 40000 written leaves 25536
        // for the next round.
        for (ssize_t written = 0; written < got;) {
            const ssize_t n = ::write(out, buffer + written, size_t(got - written));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            written += n;
        }
    }
}

bool copyContents(int in, int out, off_t size) {
    off_t done = 0;
    while (done < size) {
        // Null offsets make the call use and advance both descriptors' own positions, so each
        // round continues where the last stopped.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(size - done), 0);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0) // the source ended early: it shrank meanwhile
            return true;
        // These errors mean the call cannot serve this pair of files; others, such as a full disk,
        // end the copy.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)
            return copyByReading(in, out, done);
        return false;
    }
    return true;
}

} // namespace

std::optional<QString> copyFile(const QString &source, const QString &target) {
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return systemError();
    struct stat info {};
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        const QString error = S_ISDIR(info.st_mode) ? qt_error_string(EISDIR) : systemError();
        ::close(in);
        return error;
    }
    const QByteArray targetName = QFile::encodeName(target);
    // O_EXCL refuses an existing target, so the unlink further down only removes a file created
    // here.
    const int out = ::open(targetName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                           info.st_mode & 0777);
    if (out < 0) {
        const QString error = systemError();
        ::close(in);
        return error;
    }
    const bool copied = copyContents(in, out, info.st_size);
    // The text is taken before the closes, which may overwrite errno.
    const QString error = copied ? QString() : systemError();
    // Some file systems report a failed write only on close, so its result decides success too.
    const bool closed = ::close(out) == 0;
    ::close(in);
    if (!copied || !closed) {
        ::unlink(targetName.constData());
        return copied ? systemError() : error;
    }
    return std::nullopt;
}
