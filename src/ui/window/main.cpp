#include "platform/appidentity.h"
#include "platform/singleinstance.h"
#include "platform/terminationsignals.h"
#include "ui/theme/fontpreload.h"
#include "ui/window/closeflow.h"
#include "ui/window/contentview.h"
#include "ui/window/qttranslations.h"
#include "ui/window/selfcheck.h"

#include <QApplication>

// PelorinApp: one application, one main window.
int main(int argc, char *argv[]) {
    FontPreload fonts;
    QApplication app(argc, argv);
    QApplication::setOrganizationName(AppIdentity::name);
    QApplication::setApplicationName(AppIdentity::name);
    QApplication::setApplicationDisplayName(AppIdentity::name);
    // Lets Wayland desktops match the window to its launcher entry and icon.
    QGuiApplication::setDesktopFileName(AppIdentity::desktopId);

    // A window already runs for this user: it gets this start's links and comes forward.
    const Platform platform = Platform::system();
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    SingleInstance instance(platform.runtimeFolder, AppIdentity::desktopId);
    if (instance.claim(arguments) == SingleInstance::Role::handedOver)
        return 0;

    installQtTranslations();
    fonts.wait();
    ContentView window(platform);
    installSelfCheck(&window, *window.manager());
    QObject::connect(&instance, &SingleInstance::received, &window,
                     [&window](const QStringList &handed) {
                         window.present();
                         window.receiveCommandLine(handed);
                     });
    window.receiveCommandLine(arguments);
    window.show();

    // Asked to end from outside: the same stop as "Cerrar igualmente", then the program ends.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &window, [&window] {
        QObject::connect(window.closeFlow(), &CloseFlow::readyToClose, qApp,
                         &QCoreApplication::quit, Qt::QueuedConnection);
        window.closeFlow()->closeWithoutAsking();
    });
    return app.exec();
}
