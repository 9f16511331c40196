#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>

class QSocketNotifier;

// One running window per user: the first start listens on a socket in the runtime folder; a later
// start hands its command line to it and ends. The choice between the two is made under a lock
// file beside the socket, so two starts at the same moment cannot both listen or both hand over
// to nobody.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        // Nobody was listening: this start listens now and hears later starts.
        first,
        // A running start took the arguments: this one ends.
        handedOver,
        // No runtime folder, no lock or a running start that did not answer: this start runs on
        // its own, as if there were no other.
        alone,
    };

    // `folder` holds the socket and its lock, both named after `name`.
    SingleInstance(QString folder, QString name, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Decides this start's role, handing `arguments` over when another start is running.
    Role claim(const QStringList &arguments);

    // How long a start waits for the lock and for the running start's answer.
    std::chrono::milliseconds answerTime = std::chrono::seconds(10);

signals:
    // A later start's arguments, once each.
    void received(const QStringList &arguments);

private:
    QString socketPath() const;
    // Sent over the connected socket and acknowledged.
    bool handOver(int socket, const QStringList &arguments) const;
    void acceptPeers();
    void serve(int socket);

    QString m_folder;
    QString m_name;
    // The socket this start listens on once it is the first, and what watches it.
    int m_listening = -1;
    QSocketNotifier *m_listener = nullptr;
};
