#pragma once

// A session bus of a suite's own: a private dbus-daemon with no activatable services, so nothing
// on the machine is started on the suite's behalf. Chosen before Qt reads the environment.

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

class PrivateBus {
public:
    // 0 when the bus runs and DBUS_SESSION_BUS_ADDRESS names it; 77 when dbus-daemon is missing
    // (the suite is skipped); 1 when it would not start.
    int start() {
        QFile config(m_dir.filePath("bus.conf"));
        if (!config.open(QIODevice::WriteOnly))
            return 1;
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                     "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:dir=" +
                     m_dir.path().toUtf8() +
                     "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                     "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        config.close();
        const QByteArray command = "dbus-daemon --fork --print-address=1 --print-pid=1 "
                                   "--config-file=" +
                                   config.fileName().toUtf8() + " 2>/dev/null";
        FILE *out = ::popen(command.constData(), "r");
        char line[512] = {};
        QByteArray address;
        if (out && std::fgets(line, sizeof line, out))
            address = QByteArray(line).trimmed();
        if (out && std::fgets(line, sizeof line, out))
            m_daemon = pid_t(QByteArray(line).trimmed().toLong());
        const int status = out ? ::pclose(out) : -1;
        if (address.isEmpty() || m_daemon <= 0) {
            // The shell answers 127 for a command it cannot find.
            const bool missing = WIFEXITED(status) && WEXITSTATUS(status) == 127;
            std::fprintf(stderr, "%s\n", missing ? "dbus-daemon is missing" : "no private bus");
            return missing ? 77 : 1;
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        return 0;
    }

    // A session bus address where no bus listens.
    void pointNowhere() {
        qputenv("DBUS_SESSION_BUS_ADDRESS",
                QByteArray("unix:path=") + m_dir.filePath("none").toUtf8());
    }

    ~PrivateBus() {
        if (m_daemon > 0 && ::kill(m_daemon, SIGTERM) == 0) {
            // Not our child: wait for it to go before its folder is removed.
            for (int i = 0; i < 500 && ::kill(m_daemon, 0) == 0; ++i)
                ::usleep(10000);
        }
    }

private:
    QTemporaryDir m_dir;
    pid_t m_daemon = 0;
};
