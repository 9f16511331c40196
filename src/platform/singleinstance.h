#pragma once

#include <QByteArray>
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
    // Sent over the connected socket `fd` and acknowledged.
    bool handOver(int fd, const QStringList &arguments) const;
    bool listen();
    void accept();
    // Reads what a later start sent on `fd`; the connection ends once its line is answered.
    void serve(int fd);

    QString m_folder;
    QString m_name;
    // The listening socket, or -1.
    int m_server = -1;
    QSocketNotifier *m_accepting = nullptr;
};
