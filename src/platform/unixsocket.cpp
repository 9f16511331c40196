/*
 * Wraps the POSIX socket calls for a stream socket named by a path, reporting failure as -1, false
 * or an empty optional. A server takes a descriptor from listenAt() and passes it to accept(),
 * while a client starts with connectTo(). Reads and writes ask for non-blocking behaviour on each
 * call and wait in ready() when nothing moves, so the caller's deadline holds even on the blocking
 * descriptor that connectTo() returns. Descriptors belong to the caller once returned.
 */
#include "platform/unixsocket.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace UnixSocket {

namespace {

// The name must be shorter than sun_path, so that the zeroed structure still ends it with a null
// byte: with a 108-byte field, 107 bytes pass and 108 do not.
std::optional<sockaddr_un> addressOf(const QString &path) {
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (encoded.isEmpty() || size_t(encoded.size()) >= sizeof(address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    return address;
}

// Waits until `fd` can be read (or written), or the deadline passes.
bool ready(int fd, short events, const QDeadlineTimer &deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        // Computed anew on each pass, so a wait interrupted by a signal resumes with the time
        // left. A deadline that never expires gives -1, which poll() takes as no limit.
        const qint64 left = deadline.remainingTime();
        const int result = ::poll(&p, 1, left < 0 ? -1 : int(qMin<qint64>(left, 1 << 30)));
        if (result > 0)
            return true;
        if (result == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

int connectTo(const QString &path) {
    const std::optional<sockaddr_un> address = addressOf(path);
    if (!address)
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr *>(&*address), sizeof(*address));
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int listenAt(const QString &path) {
    // Made in a folder only this user can enter, then moved into place: no other user can
    // reach it in between, and nobody sees a socket that does not listen yet.
    QTemporaryDir staging(QFileInfo(path).absolutePath() + QStringLiteral("/.socket-XXXXXX"));
    const QString staged = staging.filePath(QStringLiteral("s"));
    const std::optional<sockaddr_un> address = addressOf(staged);
    // Both names are checked, since the staged one and the final one differ in length and clients
    // must be able to address the latter.
    if (!staging.isValid() || !address || !addressOf(path))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    const QByteArray stagedName = QFile::encodeName(staged);
    // The order matters: permissions and listening are settled under the staged name, and only
    // then does rename() publish the socket. The staging folder lies beside the target, which
    // keeps the rename within one directory tree.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&*address), sizeof(*address)) != 0 ||
        ::chmod(stagedName.constData(), S_IRWXU) != 0 || ::listen(fd, 16) != 0 ||
        ::rename(stagedName.constData(), QFile::encodeName(path).constData()) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int accept(int listening) {
    int fd;
    do {
        fd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool writeAll(int fd, const QByteArray &data, const QDeadlineTimer &deadline) {
    qsizetype written = 0;
    while (written < data.size()) {
        // MSG_NOSIGNAL makes a vanished peer an EPIPE error here instead of a SIGPIPE that would
        // end the process.
        const ssize_t n = ::send(fd, data.constData() + written, size_t(data.size() - written),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            written += n;
        } else if (n < 0 && errno != EINTR) {
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || !ready(fd, POLLOUT, deadline))
                return false;
        }
    }
    return true;
}

std::optional<QByteArray> readLine(int fd, const QDeadlineTimer &deadline, qsizetype limit) {
    QByteArray line;
    char chunk[4096];
    while (!line.contains('\n')) {
        // Tested only before another read: with a limit of 100, 100 bytes without a line feed
        // still allow one more chunk, 101 do not.
        if (line.size() > limit)
            return std::nullopt;
        const ssize_t n = ::recv(fd, chunk, sizeof(chunk), MSG_DONTWAIT);
        if (n > 0) {
            line.append(chunk, n);
        } else if (n == 0) {
            return std::nullopt;
        } else if (errno != EINTR) {
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || !ready(fd, POLLIN, deadline))
                return std::nullopt;
        }
    }
    // A chunk may run past the line feed; those extra bytes are dropped and cannot be read again.
    return line.left(line.indexOf('\n') + 1);
}

// Bytes that came before the peer's end are already in `into` when this returns false, so the
// caller should look at them either way.
bool readAvailable(int fd, QByteArray &into) {
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof(chunk), MSG_DONTWAIT);
        if (n > 0)
            into.append(chunk, n);
        else if (n == 0)
            return false;
        else if (errno != EINTR)
            return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

void close(int fd) {
    if (fd >= 0)
        ::close(fd);
}

} // namespace UnixSocket
