#include "platform/singleinstance.h"

#include "platform/unixsocket.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace {

// One line each way: the arguments as a compact JSON array (which holds no raw line feed), then
// the running start's acknowledgement.
constexpr char acknowledgement[] = "ok\n";
constexpr qint64 maxMessageSize = 1024 * 1024;

QByteArray messageOf(const QStringList &arguments) {
    return QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) +
           '\n';
}

// Held while a start decides its role. The system lets go of it when the process ends, so the
// lock of a start that died is never in the way. (The toolkit's lock file writes itself to disk
// first: a millisecond or more before the window when the runtime folder is on a disk.)
class DecisionLock {
public:
    DecisionLock(const QString &path, std::chrono::milliseconds wait)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        const QDeadlineTimer deadline(wait);
        while (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired())
                unlock();
            else
                QThread::msleep(10);
        }
    }
    ~DecisionLock() { unlock(); }
    Q_DISABLE_COPY_MOVE(DecisionLock)

    bool isLocked() const { return m_fd >= 0; }
    void unlock() {
        if (m_fd >= 0)
            ::close(std::exchange(m_fd, -1));
    }

private:
    int m_fd;
};

} // namespace

SingleInstance::SingleInstance(QString folder, QString name, QObject *parent)
    : QObject(parent), m_folder(std::move(folder)), m_name(std::move(name)) {}

SingleInstance::~SingleInstance() {
    // The socket file goes with it, so the next start listens without a stale one in its way.
    if (m_listening >= 0) {
        delete m_listener;
        UnixSocket::close(m_listening);
        QFile::remove(socketPath());
    }
}

QString SingleInstance::socketPath() const {
    return QDir(m_folder).filePath(m_name + QStringLiteral(".socket"));
}

SingleInstance::Role SingleInstance::claim(const QStringList &arguments) {
    if (m_folder.isEmpty() || !QDir(m_folder).exists())
        return Role::alone;
    DecisionLock lock(QDir(m_folder).filePath(m_name + QStringLiteral(".lock")), answerTime);
    if (!lock.isLocked())
        return Role::alone;

    // Someone listens: hand over. A socket file nobody answers on is a crashed start's.
    if (const int peer = UnixSocket::connectTo(socketPath()); peer >= 0) {
        lock.unlock();
        const bool handed = handOver(peer, arguments);
        UnixSocket::close(peer);
        return handed ? Role::handedOver : Role::alone;
    }
    QFile::remove(socketPath());
    m_listening = UnixSocket::listenAt(socketPath());
    if (m_listening < 0)
        return Role::alone;
    m_listener = new QSocketNotifier(m_listening, QSocketNotifier::Read, this);
    connect(m_listener, &QSocketNotifier::activated, this, &SingleInstance::acceptPeers);
    return Role::first;
}

bool SingleInstance::handOver(int socket, const QStringList &arguments) const {
    const QDeadlineTimer deadline(answerTime);
    if (!UnixSocket::writeAll(socket, messageOf(arguments), deadline))
        return false;
    return UnixSocket::readLine(socket, deadline, maxMessageSize) == QByteArray(acknowledgement);
}

void SingleInstance::acceptPeers() {
    for (int peer = UnixSocket::accept(m_listening); peer >= 0;
         peer = UnixSocket::accept(m_listening))
        serve(peer);
}

void SingleInstance::serve(int socket) {
    // Each peer is read as its bytes come, the window's events going on meanwhile.
    auto *notifier = new QSocketNotifier(socket, QSocketNotifier::Read, this);
    auto buffer = std::make_shared<QByteArray>();
    const auto end = [notifier, socket] {
        notifier->setEnabled(false);
        notifier->deleteLater();
        UnixSocket::close(socket);
    };
    connect(notifier, &QSocketNotifier::activated, this, [this, socket, buffer, end] {
        const bool open = UnixSocket::readAvailable(socket, *buffer);
        const qsizetype lineEnd = buffer->indexOf('\n');
        if (lineEnd < 0) {
            // A peer that never ends its line is not one of ours.
            if (!open || buffer->size() > maxMessageSize)
                end();
            return;
        }
        const QByteArray line = buffer->left(qMin(lineEnd + 1, maxMessageSize));
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (!document.isArray()) {
            end();
            return;
        }
        UnixSocket::writeAll(socket, acknowledgement, QDeadlineTimer(answerTime));
        end();
        QStringList arguments;
        for (const QJsonValue &value : document.array())
            arguments.append(value.toString());
        emit received(arguments);
    });
}
