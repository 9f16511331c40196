#include "platform/systemworkspace.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QTimer>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

// One way of opening: tries, then says whether it worked.
using Step = std::function<void(Workspace::Opened)>;

void runChain(QList<Step> steps, Workspace::Opened done) {
    if (steps.isEmpty()) {
        if (done)
            done(false);
        return;
    }
    const Step first = steps.takeFirst();
    first([steps = std::move(steps), done = std::move(done)](bool opened) mutable {
        if (opened) {
            if (done)
                done(true);
        } else {
            runChain(std::move(steps), std::move(done));
        }
    });
}

// Each step answers on the event loop, never inside the call that started it.
void answerLater(Workspace::Opened next, bool opened) {
    QTimer::singleShot(0, [next = std::move(next), opened] { next(opened); });
}

void callDBus(const QDBusMessage &call, Workspace::Opened next) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [next = std::move(next)](QDBusPendingCallWatcher *self) {
                         self->deleteLater();
                         next(!self->isError());
                     });
}

// The program with one argument; it worked if it ended with 0. One that is still running after
// a few seconds has shown something (some openers wait for the application they start).
Step runProgram(const QString &program, const QStringList &arguments) {
    return [program, arguments](Workspace::Opened next) {
        auto *process = new QProcess;
        process->setStandardInputFile(QProcess::nullDevice());
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        auto answered = std::make_shared<bool>(false);
        auto answer = [answered, next](bool opened) {
            if (!std::exchange(*answered, true))
                next(opened);
        };
        QObject::connect(process, &QProcess::errorOccurred, process,
                         [process, answer](QProcess::ProcessError error) {
                             if (error != QProcess::FailedToStart)
                                 return;
                             answer(false);
                             process->deleteLater();
                         });
        QObject::connect(process, &QProcess::finished, process,
                         [process, answer](int code, QProcess::ExitStatus status) {
                             answer(status == QProcess::NormalExit && code == 0);
                             process->deleteLater();
                         });
        QTimer::singleShot(5000, process, [answer] { answer(true); });
        process->start(program, arguments);
    };
}

#ifndef Q_OS_MACOS
const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");

// FileManager1's ShowItems or ShowFolders; skipped when no file manager owns or can start it.
Step fileManager(const QString &method, const QString &path) {
    return [method, path](Workspace::Opened next) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QDBusConnectionInterface *names = bus.isConnected() ? bus.interface() : nullptr;
        const bool present =
            names && (names->isServiceRegistered(fileManagerService).value() ||
                      names->activatableServiceNames().value().contains(fileManagerService));
        if (!present) {
            answerLater(std::move(next), false);
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            fileManagerService, QStringLiteral("/org/freedesktop/FileManager1"), fileManagerService,
            method);
        call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
        callDBus(call, std::move(next));
    };
}

// The portal's OpenURI with a descriptor of the file: OpenDirectory shows the folder that holds
// it, OpenFile opens it (a folder opens in the file manager). The portal takes the request once
// it answers without an error; what it cannot open it tells the user itself.
Step portal(const QString &method, const QString &path) {
    return [method, path](Workspace::Opened next) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
        if (fd < 0) {
            answerLater(std::move(next), false);
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.portal.Desktop"),
            QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.OpenURI"), method);
        // The descriptor is duplicated into the message.
        call << QString() << QVariant::fromValue(QDBusUnixFileDescriptor(fd)) << QVariantMap();
        ::close(fd);
        callDBus(call, std::move(next));
    };
}
#endif

} // namespace

SystemWorkspace::SystemWorkspace(QString opener) : m_opener(std::move(opener)) {}

QString SystemWorkspace::defaultOpener() {
#ifdef Q_OS_MACOS
    return QStringLiteral("open");
#else
    return QStringLiteral("xdg-open");
#endif
}

void SystemWorkspace::showFileSelected(const QString &path, Opened done) {
#ifdef Q_OS_MACOS
    runChain({runProgram(m_opener, {QStringLiteral("-R"), path})}, std::move(done));
#else
    runChain({fileManager(QStringLiteral("ShowItems"), path),
              runProgram(m_opener, {QFileInfo(path).absolutePath()}),
              portal(QStringLiteral("OpenDirectory"), path)},
             std::move(done));
#endif
}

void SystemWorkspace::openFolder(const QUrl &folder, Opened done) {
    if (!folder.isLocalFile()) {
        runChain({runProgram(m_opener, {folder.toString()})}, std::move(done));
        return;
    }
    const QString path = folder.toLocalFile();
#ifdef Q_OS_MACOS
    runChain({runProgram(m_opener, {path})}, std::move(done));
#else
    runChain({fileManager(QStringLiteral("ShowFolders"), path), runProgram(m_opener, {path}),
              portal(QStringLiteral("OpenFile"), path)},
             std::move(done));
#endif
}

void SystemWorkspace::openFile(const QString &path, Opened done) {
#ifdef Q_OS_MACOS
    runChain({runProgram(m_opener, {path})}, std::move(done));
#else
    runChain({runProgram(m_opener, {path}), portal(QStringLiteral("OpenFile"), path)},
             std::move(done));
#endif
}
