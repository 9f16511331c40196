#include "platform/systemworkspace.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QProcess>

namespace {

const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");

void openWithDesktop(const QString &target) {
#ifdef Q_OS_MACOS
    QProcess::startDetached(QStringLiteral("open"), {target});
#else
    QProcess::startDetached(QStringLiteral("xdg-open"), {target});
#endif
}

} // namespace

void SystemWorkspace::showFileSelected(const QString &path) {
#ifdef Q_OS_MACOS
    QProcess::startDetached(QStringLiteral("open"), {QStringLiteral("-R"), path});
#else
    QDBusConnection bus = QDBusConnection::sessionBus();
    const bool hasFileManager =
        bus.isConnected() && bus.interface() &&
        (bus.interface()->isServiceRegistered(fileManagerService).value() ||
         bus.interface()->activatableServiceNames().value().contains(fileManagerService));
    if (hasFileManager) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            fileManagerService, QStringLiteral("/org/freedesktop/FileManager1"), fileManagerService,
            QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
        if (bus.send(call))
            return;
    }
    openWithDesktop(QFileInfo(path).absolutePath());
#endif
}

void SystemWorkspace::openFolder(const QUrl &folder) {
    openWithDesktop(folder.isLocalFile() ? folder.toLocalFile() : folder.toString());
}

void SystemWorkspace::openFile(const QString &path) {
    openWithDesktop(path);
}
