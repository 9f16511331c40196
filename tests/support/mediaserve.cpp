// Serves the test media on 127.0.0.1 until stopped, for trying the engine by hand or from a
// desktop test: prints the base address on its first line.
#include "mediaserver.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    MediaServer server;
    if (!server.start()) {
        QTextStream(stderr) << server.error() << '\n';
        return 1;
    }
    QTextStream(stdout) << server.url(QStringLiteral("/")).toString() << Qt::endl;
    return app.exec();
}
