// A start of the program reduced to its one-instance part: claims the folder given first with
// the remaining arguments and prints its role ("first", "handedOver" or "alone"); a first start
// then prints each later start's arguments as a JSON line and ends after PELORIN_SUBJECT_MS
// milliseconds (default 5000), or at once with PELORIN_SUBJECT_MS=0.

#include "platform/singleinstance.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty())
        return 2;
    const QString folder = arguments.takeFirst();
    SingleInstance instance(folder, QStringLiteral("subject"));
    const auto say = [](const QByteArray &line) {
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };
    switch (instance.claim(arguments)) {
    case SingleInstance::Role::handedOver:
        say("handedOver");
        return 0;
    case SingleInstance::Role::alone:
        say("alone");
        return 0;
    case SingleInstance::Role::first:
        say("first");
        break;
    }
    QObject::connect(&instance, &SingleInstance::received, [&say](const QStringList &handed) {
        say(QJsonDocument(QJsonArray::fromStringList(handed)).toJson(QJsonDocument::Compact));
    });
    bool ok = false;
    const int lifetime = qEnvironmentVariableIntValue("PELORIN_SUBJECT_MS", &ok);
    QTimer::singleShot(ok ? lifetime : 5000, &app, &QCoreApplication::quit);
    return app.exec();
}
