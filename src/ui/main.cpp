#include "platform/appidentity.h"
#include "ui/contentview.h"
#include "ui/qttranslations.h"
#include "ui/selfcheck.h"

#include <QApplication>

// PelorinApp: one application, one main window.
int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(AppIdentity::name);
    QApplication::setApplicationName(AppIdentity::name);
    QApplication::setApplicationDisplayName(AppIdentity::name);
    // Lets Wayland desktops match the window to its launcher entry and icon.
    QGuiApplication::setDesktopFileName(AppIdentity::desktopId);
    installQtTranslations();

    ContentView window(Platform::system());
    installSelfCheck(&window, *window.manager());
    window.show();
    return app.exec();
}
