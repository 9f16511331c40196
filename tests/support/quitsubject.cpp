// pelorin-quit-subject: a program that runs the engine through a manager, downloading one link
// as MP3 or updating the engine, and ends as the program does when asked to from outside
// (SIGTERM: the quitting stop, then exit). It prints the engine's process id once the run has
// started, so a suite can end it and look for what outlives it.
//   pelorin-quit-subject download LINK FOLDER SEARCH DATA
//   pelorin-quit-subject update RESOURCES SEARCH DATA

#include "manager/downloadmanager.h"
#include "managertestaccess.h"
#include "platform/terminationsignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <cstdio>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool update = args.value(1) == u"update";
    if (update)
        args.insert(2, QString());
    if (args.size() != 6)
        return 64;
    const QString link = args.at(2);
    const QString folder = args.at(3);
    const QString search = args.at(4);
    const QString data = args.at(5);

    Platform platform;
    platform.environment = QProcessEnvironment::systemEnvironment();
    platform.environment.insert(QStringLiteral("PATH"), search);
    platform.searchFolders = {search};
    platform.environmentFolders = Platform::fixedEnvironmentFolders();
    if (update)
        platform.resourceFolder = folder;
    platform.dataFolder = data;
    platform.downloadsFolder = folder;
    platform.homeFolder = data;
    platform.settings.emplace(data + QStringLiteral("/Pelorin.conf"));
    DownloadManager manager(platform);

    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &manager, [&manager] {
        QObject::connect(&manager, &DownloadManager::runningEnginesEnded, qApp,
                         &QCoreApplication::quit, Qt::QueuedConnection);
        manager.stopForQuit();
        if (!manager.hasRunningEngines())
            QCoreApplication::quit();
    });

    if (update) {
        manager.updateEngine();
    } else {
        DownloadOptions options;
        options.outputFolder = QUrl::fromLocalFile(folder);
        options.kind = DownloadKind::audio;
        options.audioFormat = AudioFormat::mp3;
        manager.enqueue(link, options);
    }
    EngineRun *run = update ? DownloadManagerTestAccess::updateProcess(manager)
                            : DownloadManagerTestAccess::process(manager);
    if (!run)
        return 70;
    std::printf("%lld\n", static_cast<long long>(run->processId()));
    std::fflush(stdout);
    return app.exec();
}
