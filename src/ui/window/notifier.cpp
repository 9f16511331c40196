/*
 * Sums up the downloads that end while the window is inactive in one desktop notification. State
 * changes from the queue model are counted into a batch, a queued flush sends it over the session
 * bus, and the id in the reply makes the next call replace the same notification. One Notify call
 * runs at a time: a flush that comes meanwhile only marks the batch dirty, and the reply handler
 * then flushes again. The window becoming active, or the current notification being closed, starts
 * a new batch; a click on a notification raises the window.
 */
#include "ui/window/notifier.h"

#include "manager/queuemodel.h"
#include "platform/appidentity.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMetaObject>
#include <QWidget>
#include <QWindow>

namespace {
const QString defaultAction = QStringLiteral("default");

// `anyFailed` chooses only the category hint; the texts come ready from the caller.
Notification withDefaults(QString summary, QString body, bool anyFailed) {
    Notification n;
    n.summary = std::move(summary);
    n.body = std::move(body);
    // Servers that show action buttons label the default one; a click anywhere invokes it.
    n.actions = {defaultAction, QStringLiteral("Mostrar")};
    n.hints.insert(QStringLiteral("desktop-entry"), QString(AppIdentity::desktopId));
    n.hints.insert(QStringLiteral("category"), anyFailed ? QStringLiteral("transfer.error")
                                                         : QStringLiteral("transfer.complete"));
    return n;
}
} // namespace

Notifier::Notifier(QueueModel *model, QWidget *window)
    : QObject(window), m_model(model), m_window(window) {
    connect(model, &QueueModel::stateChanged, this, &Notifier::onStateChanged);
    // Activation is settled once the event that caused it is done.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Focus may equally have moved to another program, so only a window that is active
                // by now ends the batch.
                if (isWindowActive(m_window))
                    startNewBatch();
            },
            Qt::QueuedConnection);
    });
}

std::optional<Notification> Notifier::notificationFor(const DownloadItem &item) {
    if (!stateInfo(item.state).notifies)
        return std::nullopt;
    return withDefaults(item.title, downloadState::label(item.state),
                        item.state == DownloadState::failed);
}

Notification Notifier::notificationFor(const EndedBatch &batch) {
    // A single end has its own title in lastTitle, and whichever counter is 1 gives the state
    // label. An empty batch is not meant to come here; flush() returns before that.
    if (batch.total() == 1)
        return withDefaults(
            batch.lastTitle,
            downloadState::label(batch.failed ? DownloadState::failed : DownloadState::completed),
            batch.failed > 0);
    return withDefaults(countsText(batch.completed, batch.failed), batch.lastTitle,
                        batch.failed > 0);
}

QString Notifier::countsText(int completed, int failed) {
    // Singular and plural are chosen by count: (0, 1) gives "1 descarga con error", (1, 2) gives
    // "1 completada, 2 con error".
    if (failed == 0)
        return completed == 1 ? QStringLiteral("1 descarga completada")
                              : QStringLiteral("%1 descargas completadas").arg(completed);
    if (completed == 0)
        return failed == 1 ? QStringLiteral("1 descarga con error")
                           : QStringLiteral("%1 descargas con error").arg(failed);
    return (completed == 1 ? QStringLiteral("1 completada")
                           : QStringLiteral("%1 completadas").arg(completed)) +
           QStringLiteral(", %1 con error").arg(failed);
}

// Climbs from the active window through the windows of its parents, so a dialog opened from
// another dialog still leads to `window`. With no active window in the application the loop does
// not run and the answer is false.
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

void Notifier::onStateChanged(const QUuid &id, DownloadState from, DownloadState to) {
    // Only the step into a notifying state counts; moving from one such state to another would
    // count the same download twice.
    if (!stateInfo(to).notifies || stateInfo(from).notifies)
        return;
    // The user sees this end in the window. Dropping the batch also keeps earlier ends out of the
    // next notification.
    if (isWindowActive(m_window)) {
        startNewBatch();
        return;
    }
    // A notifying state other than completed is counted as a failure.
    if (to == DownloadState::completed)
        ++m_batch.completed;
    else
        ++m_batch.failed;
    // An item no longer in the model still counts; the batch then keeps the title it had.
    const int row = m_model->rowOf(id);
    if (row >= 0)
        m_batch.lastTitle = m_model->item(row).title;
    // Ends within one turn of the event loop go out as one call.
    if (!m_flushQueued) {
        m_flushQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_flushQueued = false;
                flush();
            },
            Qt::QueuedConnection);
    }
}

// With m_current at 0 the next call opens a new notification, and the new generation marks a reply
// still under way as belonging to an old batch. m_inFlight stays, since that call is still
// running, and m_open stays, so that older notifications can still be clicked.
void Notifier::startNewBatch() {
    m_batch = {};
    m_current = 0;
    m_dirty = false;
    ++m_generation;
}

bool Notifier::ensureBus() {
    // Tried once: a missing bus stays missing for this object's life, and the signals are
    // connected a single time.
    if (m_bus == Bus::untried) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        m_bus = bus.isConnected() ? Bus::ready : Bus::missing;
        // Any sender: our ids tell which signals are ours, and no name lookup is needed.
        if (m_bus == Bus::ready) {
            bus.connect(QString(), QLatin1String(path), QLatin1String(interface),
                        QStringLiteral("ActionInvoked"), this,
                        SLOT(onActionInvoked(uint, QString)));
            bus.connect(QString(), QLatin1String(path), QLatin1String(interface),
                        QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));
        }
    }
    return m_bus == Bus::ready;
}

void Notifier::flush() {
    if (m_inFlight) {
        m_dirty = true;
        return;
    }
    // The batch can be empty here when the window became active between the end and this queued
    // call.
    if (m_batch.total() == 0 || !ensureBus())
        return;
    const Notification n = notificationFor(m_batch);
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(service), QLatin1String(path),
                                       QLatin1String(interface), QStringLiteral("Notify"));
    // The order is fixed by Notify: application name, id to replace (0 for none), icon, summary,
    // body, actions, hints, timeout. A timeout of -1 leaves the duration to the server.
    call << QString(AppIdentity::name) << m_current << QString(AppIdentity::desktopId) << n.summary
         << n.body << n.actions << n.hints << int(-1);
    // Never start a notification server just for us, and never wait for one.
    call.setAutoStartService(false);
    m_inFlight = true;
    // The batch can grow before the reply comes, so what this call told is kept apart.
    m_sent = m_batch;
    const quint64 generation = m_generation;
    const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call);
    auto *watcher = new QDBusPendingCallWatcher(pending, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher *w) {
                const QDBusPendingReply<uint> reply = *w;
                w->deleteLater();
                m_inFlight = false;
                const bool sameBatch = generation == m_generation;
                if (reply.isError()) {
                    // No server, or one that refused: the ends are still in the window, and a
                    // server that comes later hears only of what ends after.
                    if (sameBatch) {
                        // Takes off only what the failed call carried: with 2 completed sent and a
                        // third ended since, 1 is left for the next call.
                        m_batch.completed -= m_sent.completed;
                        m_batch.failed -= m_sent.failed;
                    }
                } else {
                    // A reply for an older batch must not become the id to replace, but its
                    // notification is on screen and stays clickable through m_open.
                    if (sameBatch)
                        m_current = reply.value();
                    m_open.insert(reply.value());
                    emit shown(reply.value());
                }
                if (m_dirty) {
                    m_dirty = false;
                    flush();
                }
            });
}

void Notifier::onActionInvoked(uint id, const QString &action) {
    // The signals arrive for notifications of other programs too, hence the check of the id.
    if (!m_open.contains(id) || action != defaultAction)
        return;
    raiseWindow();
}

void Notifier::onClosed(uint id, uint) {
    m_open.remove(id);
    // Dismissed: what ends next is news of its own.
    if (id == m_current)
        startNewBatch();
}

void Notifier::raiseWindow() {
    if (!m_window)
        return;
    m_window->show();
    // Clears only the minimized bit, so a maximized window comes back maximized.
    m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    m_window->raise();
    m_window->activateWindow();
    emit raised();
}
