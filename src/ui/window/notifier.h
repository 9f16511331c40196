#pragma once

// Desktop notifications (org.freedesktop.Notifications) for downloads that end while the window
// is in the background: what ended until the window is active again is summed up in one
// notification, replaced as more ends; clicking it brings the window forward.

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

// What ended while the window was in the background.
struct EndedBatch {
    int completed = 0;
    int failed = 0;
    QString lastTitle;

    int total() const { return completed + failed; }
};

class Notifier : public QObject {
    Q_OBJECT
public:
    // Watches `model` on behalf of `window`, which is also its parent.
    Notifier(QueueModel *model, QWidget *window);

    // What the desktop is told about an item in this state; absent for states that are not an
    // end worth telling (cancelling is the user's own doing).
    static std::optional<Notification> notificationFor(const DownloadItem &item);
    // The one notification for a batch: a single end as notificationFor() tells it, several as
    // their counts with the last title.
    static Notification notificationFor(const EndedBatch &batch);
    // "3 descargas completadas", "2 completadas, 1 con error".
    static QString countsText(int completed, int failed);

    // True while `window` or one of its dialogs is the active window.
    static bool isWindowActive(const QWidget *window);

    static constexpr const char *service = "org.freedesktop.Notifications";
    static constexpr const char *path = "/org/freedesktop/Notifications";
    static constexpr const char *interface = "org.freedesktop.Notifications";

signals:
    // The server took a notification (new or replacing) and gave it this id.
    void shown(uint id);
    // The window was raised for a click on a notification.
    void raised();

private slots:
    void onActionInvoked(uint id, const QString &action);
    void onClosed(uint id, uint reason);

private:
    void onStateChanged(const QUuid &id, DownloadState from, DownloadState to);
    // The window is in front again: the next end starts a new notification.
    void startNewBatch();
    void flush();
    bool ensureBus();
    void raiseWindow();

    QueueModel *m_model;
    QPointer<QWidget> m_window;
    EndedBatch m_batch;
    // The batch's notification on screen, 0 before the server named it.
    uint m_current = 0;
    // One call at a time, so each one knows the id it replaces.
    bool m_inFlight = false;
    bool m_flushQueued = false;
    bool m_dirty = false;
    EndedBatch m_sent;
    quint64 m_generation = 0;
    // Ids of our notifications still on screen.
    QSet<uint> m_open;
    // The session bus is reached on the first notification, never before the first frame.
    enum class Bus { untried, ready, missing } m_bus = Bus::untried;
};
