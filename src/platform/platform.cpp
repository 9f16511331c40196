/*
 * Fills a Platform from the inherited environment, the program's own location and the user's
 * standard folders. Fields that system() does not set, such as the clocks and the engine's answer
 * time, keep the defaults of their declaration.
 */
#include "platform/platform.h"

#include "platform/systemworkspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

QStringList Platform::fixedSearchFolders() {
    return {QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin"),
            QStringLiteral("/usr/bin"), QStringLiteral("/bin")};
}

QStringList Platform::fixedEnvironmentFolders() {
    return fixedSearchFolders() + QStringList{QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")};
}

Platform Platform::system() {
    Platform platform;
    platform.environment = QProcessEnvironment::systemEnvironment();
    platform.searchFolders = fixedSearchFolders();
    platform.environmentFolders = fixedEnvironmentFolders();
    // A program in "/opt/x/bin" gets "/opt/x/share/pelorin". cleanPath resolves the ".." in the
    // text alone, so the folder need not exist.
    platform.resourceFolder = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                              QStringLiteral("/../share/pelorin"));
    platform.libFolder =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/pelorin"));
    // The generic locations carry no organisation or application name, unlike their
    // application-specific counterparts.
    platform.cacheFolder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    platform.denoFolders = {QStringLiteral("/usr/local/bin")};
    platform.dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QStringList downloads =
        QStandardPaths::standardLocations(QStandardPaths::DownloadLocation);
    // first() must not be called on an empty list, hence the test.
    platform.downloadsFolder = downloads.isEmpty() ? QString() : downloads.first();
    platform.homeFolder = QDir::homePath();
    platform.runtimeFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    platform.settings = Settings::system();
    platform.workspace = std::make_shared<SystemWorkspace>();
    return platform;
}
