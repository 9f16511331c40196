#include "platform/singleinstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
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
    // Closing removes the socket file, so the next start listens without a stale one in its way.
    if (m_server)
        m_server->close();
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
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (socket.waitForConnected(int(answerTime.count()))) {
        lock.unlock();
        return handOver(socket, arguments) ? Role::handedOver : Role::alone;
    }
    QLocalServer::removeServer(socketPath());
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath())) {
        delete server;
        return Role::alone;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection())
            serve(socket);
    });
    return Role::first;
}

bool SingleInstance::handOver(QLocalSocket &socket, const QStringList &arguments) const {
    socket.write(messageOf(arguments));
    if (!socket.waitForBytesWritten(int(answerTime.count())))
        return false;
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (!socket.waitForReadyRead(int(answerTime.count())))
            return false;
        answer += socket.readAll();
    }
    socket.disconnectFromServer();
    return answer == acknowledgement;
}

void SingleInstance::serve(QLocalSocket *socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine()) {
            // A peer that never ends its line is not one of ours.
            if (socket->bytesAvailable() > maxMessageSize)
                socket->abort();
            return;
        }
        const QByteArray line = socket->readLine(maxMessageSize);
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (!document.isArray()) {
            socket->abort();
            return;
        }
        socket->write(acknowledgement);
        socket->flush();
        socket->disconnectFromServer();
        QStringList arguments;
        for (const QJsonValue &value : document.array())
            arguments.append(value.toString());
        emit received(arguments);
    });
}
