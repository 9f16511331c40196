/*
 * Tells the desktop over D-Bus when a download completes or fails while the window is not active,
 * and raises the window when the notification is clicked. Model signals lead to track, which uses
 * m_ended to see whether an item has only now ended. send passes the message to the session bus
 * without waiting, and the id in the reply goes into m_open. The server's later signals are
 * matched against m_open, since they can concern other programs' notifications.
 */
#include "ui/notifier.h"

#include "manager/queuemodel.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QWidget>

namespace {
const QString appId = QStringLiteral("io.github.pelorin.Pelorin");
const QString defaultAction = QStringLiteral("default");

bool isEnding(DownloadState state) {
    return state == DownloadState::completed || state == DownloadState::failed;
}
} // namespace

Notifier::Notifier(QueueModel *model, QWidget *window)
    : QObject(window), m_model(model), m_window(window) {
    // Rows that arrive already ended are recorded without a notification.
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { track(first, last, false); });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                track(topLeft.row(), bottomRight.row(), true);
            });
    // Removal, reset and reordering do not notify; m_ended is simply refilled from the items
    // present now, which also drops the ids of removed ones.
    connect(model, &QAbstractItemModel::rowsRemoved, this, &Notifier::rebuild);
    connect(model, &QAbstractItemModel::modelReset, this, &Notifier::rebuild);
    connect(model, &QAbstractItemModel::layoutChanged, this, &Notifier::rebuild);
    rebuild();
}

std::optional<Notification> Notifier::notificationFor(const DownloadItem &item) {
    if (!isEnding(item.state))
        return std::nullopt;
    Notification n;
    n.summary = item.title;
    n.body = label(item.state);
    // Servers that show action buttons label the default one; a click anywhere invokes it.
    n.actions = {defaultAction, QStringLiteral("Mostrar")};
    n.hints.insert(QStringLiteral("desktop-entry"), appId);
    n.hints.insert(QStringLiteral("category"), item.state == DownloadState::completed
                                                   ? QStringLiteral("transfer.complete")
                                                   : QStringLiteral("transfer.error"));
    return n;
}

// The walk goes from the active window to the window of its parent, and on until one has no
// parent. With no active window in this application the result is false.
bool Notifier::isWindowActive(const QWidget *window) {
    if (!window)
        return false;
    // A dialog of the window (the alert) counts as the window.
    for (const QWidget *w = QApplication::activeWindow(); w;
         w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        if (w == window)
            return true;
    }
    return false;
}

void Notifier::track(int first, int last, bool tell) {
    const QList<DownloadItem> &items = m_model->items();
    for (int row = qMax(0, first); row <= qMin(last, int(items.size()) - 1); ++row) {
        const DownloadItem &item = items.at(row);
        if (!isEnding(item.state)) {
            // An item that leaves its ending state is forgotten, so its next end is told again.
            m_ended.remove(item.id);
            continue;
        }
        if (m_ended.contains(item.id))
            continue;
        // Recorded before the window is checked: an end seen while the window was active is not
        // told later, when the same item changes again in the background.
        m_ended.insert(item.id);
        if (!tell || isWindowActive(m_window))
            continue;
        if (const std::optional<Notification> n = notificationFor(item))
            send(*n);
    }
}

void Notifier::rebuild() {
    m_ended.clear();
    for (const DownloadItem &item : m_model->items())
        if (isEnding(item.state))
            m_ended.insert(item.id);
}

// Tries the bus once and remembers the outcome; after a failed attempt, later calls return false
// without trying again.
bool Notifier::ensureBus() {
    if (m_bus == Bus::untried) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        m_bus = bus.isConnected() ? Bus::ready : Bus::missing;
        // Any sender: our ids tell which signals are ours, and no name lookup is needed.
        if (m_bus == Bus::ready) {
            // QDBusConnection::connect takes the string form of a slot, so a renamed slot or a
            // changed parameter type is not caught when compiling.
            bus.connect(QString(), QLatin1String(path), QLatin1String(interface),
                        QStringLiteral("ActionInvoked"), this,
                        SLOT(onActionInvoked(uint, QString)));
            bus.connect(QString(), QLatin1String(path), QLatin1String(interface),
                        QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));
        }
    }
    return m_bus == Bus::ready;
}

void Notifier::send(const Notification &n) {
    if (!ensureBus())
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(service), QLatin1String(path),
                                       QLatin1String(interface), QStringLiteral("Notify"));
    // The order and the exact types make up the D-Bus signature, hence the explicit casts. The 0
    // means that no earlier notification is replaced, and -1 leaves the display time to the
    // server.
    call << QStringLiteral("Pelorin") << uint(0) << appId << n.summary << n.body << n.actions
         << n.hints << int(-1);
    // Never start a notification server just for us, and never wait for one.
    call.setAutoStartService(false);
    const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call);
    // A child of this object, so it is destroyed with it if the reply has not come; otherwise the
    // handler deletes it.
    auto *watcher = new QDBusPendingCallWatcher(pending, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<uint> reply = *w;
        w->deleteLater();
        // No server, or one that refused: the download's end is still in the window.
        if (reply.isError())
            return;
        m_open.insert(reply.value());
        emit shown(reply.value());
    });
}

void Notifier::onActionInvoked(uint id, const QString &action) {
    if (!m_open.contains(id) || action != defaultAction)
        return;
    raiseWindow();
}

void Notifier::onClosed(uint id, uint) {
    m_open.remove(id);
}

void Notifier::raiseWindow() {
    if (!m_window)
        return;
    m_window->show();
    // Clears just the minimised flag, so a window that was maximised comes back maximised.
    m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    m_window->raise();
    m_window->activateWindow();
    emit raised();
}
