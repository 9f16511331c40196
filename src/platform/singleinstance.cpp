#include "platform/singleinstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// A Unix socket of the system's own, watched by the event loop: Qt's local socket would bring
// Qt Network and the Kerberos and proxy libraries it loads, some 1.8 MB of every idle window.

namespace {

// One line each way: the arguments as a compact JSON array (which holds no raw line feed), then
// the running start's acknowledgement.
constexpr char acknowledgement[] = "ok\n";
constexpr qint64 maxMessageSize = 1024 * 1024;

QByteArray messageOf(const QStringList &arguments) {
    return QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) +
           '\n';
}

// The socket's address; false when the path is too long for one.
bool addressOf(const QString &path, sockaddr_un &address) {
    const QByteArray native = QFile::encodeName(path);
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (native.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, native.constData(), std::size_t(native.size()));
    return true;
}

// Waits until `fd` can be read or written, until `deadline`.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline) {
    pollfd watched{fd, events, 0};
    for (;;) {
        const int ready = ::poll(&watched, 1, int(deadline.remainingTime()));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

bool writeAll(int fd, const QByteArray &data, const QDeadlineTimer &deadline) {
    qsizetype sent = 0;
    while (sent < data.size()) {
        const ssize_t n =
            ::send(fd, data.constData() + sent, std::size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, POLLOUT, deadline))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

void closeSocket(int fd) {
    while (::close(fd) < 0 && errno == EINTR) {
    }
}

} // namespace

SingleInstance::SingleInstance(QString folder, QString name, QObject *parent)
    : QObject(parent), m_folder(std::move(folder)), m_name(std::move(name)) {}

SingleInstance::~SingleInstance() {
    // The socket file goes with the listener, so the next start listens without a stale one in
    // its way.
    if (m_server >= 0) {
        delete m_accepting;
        closeSocket(m_server);
        QFile::remove(socketPath());
    }
}

QString SingleInstance::socketPath() const {
    return QDir(m_folder).filePath(m_name + QStringLiteral(".socket"));
}

SingleInstance::Role SingleInstance::claim(const QStringList &arguments) {
    if (m_folder.isEmpty() || !QDir(m_folder).exists())
        return Role::alone;
    sockaddr_un address;
    if (!addressOf(socketPath(), address))
        return Role::alone;
    // A lock left by a start that died is stale as soon as its process is gone.
    QLockFile lock(QDir(m_folder).filePath(m_name + QStringLiteral(".lock")));
    if (!lock.tryLock(int(answerTime.count())))
        return Role::alone;

    // Someone listens: hand over. A socket file nobody answers on is a crashed start's.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Role::alone;
    int connected;
    do {
        connected = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    } while (connected < 0 && errno == EINTR);
    if (connected == 0) {
        lock.unlock();
        const bool handed = handOver(fd, arguments);
        closeSocket(fd);
        return handed ? Role::handedOver : Role::alone;
    }
    closeSocket(fd);
    return listen() ? Role::first : Role::alone;
}

bool SingleInstance::listen() {
    sockaddr_un address;
    addressOf(socketPath(), address);
    QFile::remove(socketPath());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // Only this user may hand links over.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) < 0 ||
        ::chmod(address.sun_path, S_IRUSR | S_IWUSR) < 0 || ::listen(fd, SOMAXCONN) < 0) {
        closeSocket(fd);
        return false;
    }
    m_server = fd;
    m_accepting = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_accepting, &QSocketNotifier::activated, this, &SingleInstance::accept);
    return true;
}

bool SingleInstance::handOver(int fd, const QStringList &arguments) const {
    const QDeadlineTimer deadline(answerTime);
    if (!writeAll(fd, messageOf(arguments), deadline))
        return false;
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (!waitFor(fd, POLLIN, deadline))
            return false;
        char buffer[64];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        answer.append(buffer, n);
    }
    return answer == acknowledgement;
}

void SingleInstance::accept() {
    for (;;) {
        const int fd = ::accept4(m_server, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        serve(fd);
    }
}

void SingleInstance::serve(int fd) {
    auto *reading = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    // The connection lasts as long as its notifier, also when this listener goes first; closed
    // only then, its number is not handed to a new one while the old notifier is still there.
    connect(reading, &QObject::destroyed, [fd] { closeSocket(fd); });
    auto line = std::make_shared<QByteArray>();
    const auto end = [reading] {
        reading->setEnabled(false);
        reading->deleteLater();
    };
    connect(reading, &QSocketNotifier::activated, this, [this, fd, line, end] {
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // A peer that goes before its line ends, or never ends it, is not one of ours.
        if (n <= 0 || line->size() + n > maxMessageSize)
            return end();
        line->append(buffer, n);
        const qsizetype feed = line->indexOf('\n');
        if (feed < 0)
            return;
        const QJsonDocument document = QJsonDocument::fromJson(line->first(feed));
        if (!document.isArray())
            return end();
        // A few bytes into an empty socket: sent at once, or the later start hears no answer.
        ::send(fd, acknowledgement, sizeof acknowledgement - 1, MSG_NOSIGNAL);
        end();
        QStringList arguments;
        for (const QJsonValue &value : document.array())
            arguments.append(value.toString());
        emit received(arguments);
    });
}
