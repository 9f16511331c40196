#pragma once

// The built program as installed (bin/pelorin with share/pelorin/ beside it) in a home, data and
// config of its own, on a private X server. Define PELORIN_EXECUTABLE and PELORIN_SCREENSHOT_DIR.
//
//   DesktopSession session;
//   session.prepare();                            // folders, the program, user-dirs.dirs
//   FakeEngine::install(session.resources(), "yt-dlp_macos");
//   session.startDisplay(QSize(1366, 768));       // Xvfb; `environment` is the program's
//   session.startProgram();  session.findWindow();
//   session.screenshot("name");                   // <build>/screenshots/name.png

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>

#if !defined(PELORIN_EXECUTABLE) || !defined(PELORIN_SCREENSHOT_DIR)
#error "Define PELORIN_EXECUTABLE and PELORIN_SCREENSHOT_DIR for the suite"
#endif

// Runs a helper to its end; its standard output, trimmed.
inline QString runTool(const QString &program, const QStringList &args,
                       const QProcessEnvironment &environment, int timeoutMs = 30000,
                       bool *ok = nullptr) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, args);
    const bool finished = process.waitForFinished(timeoutMs);
    if (ok)
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!finished)
        process.kill(), process.waitForFinished(2000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

inline void stopProcess(QProcess &process) {
    process.terminate();
    if (!process.waitForFinished(10000))
        process.kill(), process.waitForFinished(2000);
}

class DesktopSession {
public:
    QString at(const QString &relative) const { return m_root.filePath(relative); }
    QString downloads() const { return at("home/Descargas"); }
    QString resources() const { return at("share/pelorin"); }

    // Lays out the folders and the program; false with a reason in `failure`.
    bool prepare() {
        if (!m_root.isValid())
            return fail("no temporary folder");
        for (const char *folder :
             {"bin", "share/pelorin", "home/Descargas", "config", "data", "cache", "runtime"}) {
            if (!QDir().mkpath(at(QString::fromLatin1(folder))))
                return fail("cannot make the folders");
        }
        QFile::setPermissions(at("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_program = at("bin/pelorin");
        if (!QFile::copy(QStringLiteral(PELORIN_EXECUTABLE), m_program))
            return fail("cannot copy the program");
        QFile::setPermissions(m_program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile dirs(at("config/user-dirs.dirs"));
        if (!dirs.open(QIODevice::WriteOnly))
            return fail("cannot write user-dirs.dirs");
        dirs.write("XDG_DOWNLOAD_DIR=\"$HOME/Descargas\"\n");
        return true;
    }

    // Starts Xvfb with a screen of `size` on a free display and builds the program's
    // environment. The server keeps what was set on its root window when a client leaves
    // (-noreset), so a property set by a helper is still there for the program.
    bool startDisplay(QSize size = QSize(1200, 900)) {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"),
                              QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                              QStringLiteral("-noreset"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp")});
        if (!m_server.waitForStarted(10000))
            return fail("Xvfb did not start");
        for (int i = 0; i < 200 && !m_server.canReadLine() && m_server.state() == QProcess::Running;
             ++i)
            m_server.waitForReadyRead(100);
        const QString display = u':' + QString::fromLatin1(m_server.readLine()).trimmed();
        if (display.size() < 2)
            return fail("Xvfb named no display");

        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        for (const char *name : {"QT_QPA_PLATFORMTHEME", "XAUTHORITY", "WAYLAND_DISPLAY",
                                 "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("HOME"), at("home"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), at("config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), at("data"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), at("cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), at("runtime"));
        return true;
    }

    bool startProgram(const QStringList &arguments = {}) {
        m_app.setProcessEnvironment(environment);
        m_app.setProcessChannelMode(QProcess::ForwardedChannels);
        m_app.start(m_program, arguments);
        return m_app.waitForStarted(10000) || fail("the program did not start");
    }

    // The program's window once it is mapped, as xdotool names it; empty with a reason in
    // `failure` when it does not appear.
    QString findWindow() {
        const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (xdotool.isEmpty())
            return fail("xdotool is missing (scripts/install-deps.sh installs it)"), QString();
        bool ok = false;
        const QString window =
            runTool(xdotool, {"search", "--sync", "--onlyvisible", "--name", "^Pelorin$"},
                    environment, 60000, &ok)
                .section(u'\n', 0, 0);
        if (!ok || window.isEmpty())
            fail("the window did not appear");
        return ok ? window : QString();
    }

    // The whole screen as <build>/screenshots/<name>.png, when ImageMagick is there.
    void screenshot(const QString &name) const {
        const QString import = QStandardPaths::findExecutable(QStringLiteral("import"));
        if (import.isEmpty())
            return;
        const QString folder = QStringLiteral(PELORIN_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        runTool(import, {"-window", "root", folder + u'/' + name + ".png"}, environment);
    }

    bool programIsRunning() const { return m_app.state() == QProcess::Running; }
    qint64 programId() const { return m_app.processId(); }
    void stopProgram() {
        if (m_app.state() != QProcess::NotRunning)
            stopProcess(m_app);
    }

    ~DesktopSession() {
        stopProgram();
        if (m_server.state() != QProcess::NotRunning)
            stopProcess(m_server);
    }

    QProcessEnvironment environment;
    QString failure;

private:
    bool fail(const char *why) {
        failure = QString::fromLatin1(why);
        return false;
    }

    QTemporaryDir m_root;
    QString m_program;
    QProcess m_server;
    QProcess m_app;
};
