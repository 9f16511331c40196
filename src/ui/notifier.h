#pragma once

// Desktop notifications (org.freedesktop.Notifications) for downloads that end while the window
// is in the background; clicking one brings the window forward.

#include "models/downloaditem.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <QVariantMap>
#include <optional>

class QueueModel;
class QWidget;

// The texts and hints of one notification.
struct Notification {
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
};

class Notifier : public QObject {
    Q_OBJECT
public:
    // Watches `model` on behalf of `window`, which is also its parent.
    Notifier(QueueModel *model, QWidget *window);

    // What the desktop is told about an item in this state; absent for states that are not an
    // end worth telling (cancelling is the user's own doing).
    static std::optional<Notification> notificationFor(const DownloadItem &item);

    // True while `window` or one of its dialogs is the active window.
    static bool isWindowActive(const QWidget *window);

    static constexpr const char *service = "org.freedesktop.Notifications";
    static constexpr const char *path = "/org/freedesktop/Notifications";
    static constexpr const char *interface = "org.freedesktop.Notifications";

signals:
    // The server took a notification and gave it this id.
    void shown(uint id);
    // The window was raised for a click on a notification.
    void raised();

private slots:
    void onActionInvoked(uint id, const QString &action);
    void onClosed(uint id, uint reason);

private:
    void track(int first, int last, bool tell);
    void rebuild();
    void send(const Notification &notification);
    bool ensureBus();
    void raiseWindow();

    QueueModel *m_model;
    QPointer<QWidget> m_window;
    // Items seen in an ending state, so a repeated change of one tells the desktop only once.
    QSet<QUuid> m_ended;
    // Ids of our notifications still on screen.
    QSet<uint> m_open;
    // The session bus is reached on the first notification, never before the first frame.
    enum class Bus { untried, ready, missing } m_bus = Bus::untried;
};
