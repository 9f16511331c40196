#include "platform/singleinstance.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace {

// One line each way: the arguments as a compact JSON array (which holds no raw line feed), then
// the running start's acknowledgement.
constexpr char acknowledgement[] = "ok\n";
constexpr qint64 maxMessageSize = 1024 * 1024;

QByteArray messageOf(const QStringList &arguments) {
    return QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) +
           '\n';
}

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
    // A lock left by a start that died is stale as soon as its process is gone.
    QLockFile lock(QDir(m_folder).filePath(m_name + QStringLiteral(".lock")));
    if (!lock.tryLock(int(answerTime.count())))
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
