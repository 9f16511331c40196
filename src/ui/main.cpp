#include "ui/contentview.h"

#include <QApplication>

// PelorinApp: one application, one main window.
int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Pelorin"));
    QApplication::setApplicationName(QStringLiteral("Pelorin"));
    QApplication::setApplicationDisplayName(QStringLiteral("Pelorin"));

    ContentView window(Platform::system());
    window.show();
    return app.exec();
}
