#include "ui/contentview.h"
#include "ui/qttranslations.h"
#include "ui/selfcheck.h"

#include <QApplication>

// PelorinApp: one application, one main window.
int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Pelorin"));
    QApplication::setApplicationName(QStringLiteral("Pelorin"));
    QApplication::setApplicationDisplayName(QStringLiteral("Pelorin"));
    // Lets Wayland desktops match the window to its launcher entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.pelorin.Pelorin"));
    installQtTranslations();

    ContentView window(Platform::system());
    installSelfCheck(&window, *window.manager());
    window.show();
    return app.exec();
}
