// pelorin-quit-subject: a program that downloads one link as MP3 with the real engine and ends
// as the program does when asked to from outside (SIGTERM: the quitting stop, then exit). It
// prints the engine's process id once the run has started, so a suite can end it and look for
// what outlives it.
//   pelorin-quit-subject LINK FOLDER SEARCH DATA

#include "manager/downloadmanager.h"
#include "managertestaccess.h"
#include "platform/terminationsignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <cstdio>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 64;

    Platform platform;
    platform.environment = QProcessEnvironment::systemEnvironment();
    platform.environment.insert(QStringLiteral("PATH"), args.at(3));
    platform.searchFolders = {args.at(3)};
    platform.environmentFolders = Platform::fixedEnvironmentFolders();
    platform.dataFolder = args.at(4);
    platform.downloadsFolder = args.at(2);
    platform.homeFolder = args.at(4);
    platform.settings = std::make_shared<QSettings>(args.at(4) + QStringLiteral("/Pelorin.conf"),
                                                    QSettings::IniFormat);
    DownloadManager manager(platform);

    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &manager, [&manager] {
        QObject::connect(&manager, &DownloadManager::runningEnginesEnded, qApp,
                         &QCoreApplication::quit, Qt::QueuedConnection);
        manager.stopForQuit();
        if (!manager.hasRunningEngines())
            QCoreApplication::quit();
    });

    DownloadOptions options;
    options.outputFolder = QUrl::fromLocalFile(args.at(2));
    options.kind = DownloadKind::audio;
    options.audioFormat = AudioFormat::mp3;
    manager.enqueue(args.at(1), options);
    EngineRun *run = DownloadManagerTestAccess::process(manager);
    if (!run)
        return 70;
    std::printf("%lld\n", static_cast<long long>(run->processId()));
    std::fflush(stdout);
    return app.exec();
}
