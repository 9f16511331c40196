// The built program in a real X window under Xvfb, driven as a person would: type a link into
// the editor, press Ctrl+Return, and check what the engine was asked to do and the file that
// arrives. The engine is the fake one, placed as the program's own resource.

#include "fakeengine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString typedLink = QStringLiteral("https://example.com/watch?v=desk1");

// Runs a helper to its end; its standard output, trimmed.
QString run(const QString &program, const QStringList &args, const QProcessEnvironment &environment,
            int timeoutMs = 30000, bool *ok = nullptr) {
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

} // namespace

class TestDesktop : public QObject {
    Q_OBJECT
private slots:
    void typeAndDownload();
};

void TestDesktop::typeAndDownload() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        QSKIP("Xvfb is not installed");
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    const QString import = QStandardPaths::findExecutable(QStringLiteral("import"));
    QVERIFY2(!xdotool.isEmpty(), "xdotool is missing (scripts/install-deps.sh installs it)");

    // The install layout: bin/pelorin with share/pelorin/yt-dlp_macos beside it.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const auto at = [&](const QString &relative) { return root.filePath(relative); };
    for (const char *folder :
         {"bin", "share/pelorin", "home/Descargas", "config", "data", "cache", "runtime"})
        QVERIFY(QDir().mkpath(at(QString::fromLatin1(folder))));
    QFile::setPermissions(at("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString program = at("bin/pelorin");
    QVERIFY(QFile::copy(QStringLiteral(PELORIN_EXECUTABLE), program));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!FakeEngine::install(at("share/pelorin"), QStringLiteral("yt-dlp_macos")).isEmpty());
    {
        QFile dirs(at("config/user-dirs.dirs"));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DOWNLOAD_DIR=\"$HOME/Descargas\"\n");
    }

    const QString arrived = at("home/Descargas/video-de-prueba.mp4");
    FakeEngine engine(root.path());
    QVERIFY(engine.setScenario(QStringLiteral("[download]\n"
                                              "out __PELORIN_TITLE__Video de prueba\n"
                                              "out __PELORIN_PROGRESS__ 50.0%|1.00MiB/s|00:01\n"
                                              "sleep 300\n"
                                              "write ") +
                               arrived +
                               QStringLiteral(" contenido\n"
                                              "out __PELORIN_FILE__") +
                               arrived + QStringLiteral("\nexit 0\n")));

    // A display of its own: Xvfb picks a free number and tells it on the descriptor.
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(xvfb,
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"), QStringLiteral("1200x900x24"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp")});
    QVERIFY(server.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine() || server.state() != QProcess::Running, 20000);
    const QString display = u':' + QString::fromLatin1(server.readLine()).trimmed();
    QVERIFY2(display.size() > 1, "Xvfb named no display");
    const auto stopServer = qScopeGuard([&] {
        server.terminate();
        if (!server.waitForFinished(5000))
            server.kill(), server.waitForFinished(2000);
    });

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    env.remove(QStringLiteral("XAUTHORITY"));
    env.insert(QStringLiteral("HOME"), at("home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), at("config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), at("data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), at("cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), at("runtime"));
    Platform forEngine;
    forEngine.environment = env;
    engine.apply(forEngine);
    env = forEngine.environment;

    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(program, {});
    QVERIFY(app.waitForStarted(10000));
    const auto stopApp = qScopeGuard([&] {
        app.terminate();
        if (!app.waitForFinished(10000))
            app.kill(), app.waitForFinished(2000);
    });

    bool ok = false;
    const QString window =
        run(xdotool, {"search", "--sync", "--onlyvisible", "--name", "^Pelorin$"}, env, 60000, &ok)
            .section(u'\n', 0, 0);
    QVERIFY2(ok && !window.isEmpty(), "the window did not appear");

    // Mapped is not yet drawn; give a slow (sanitized) build time to paint before typing.
    QTest::qWait(1500);
    // No window manager: focus follows the pointer, and a click puts the caret in the editor.
    run(xdotool, {"mousemove", "--window", window, "300", "190"}, env);
    run(xdotool, {"click", "1"}, env);
    run(xdotool, {"type", "--delay", "15", typedLink}, env);
    if (!import.isEmpty()) {
        const QString folder = QStringLiteral(PELORIN_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        run(import, {"-window", "root", folder + "/desktop-typed.png"}, env);
    }
    run(xdotool, {"key", "ctrl+Return"}, env);

    QTRY_VERIFY_WITH_TIMEOUT(!engine.runs(QStringLiteral("download")).isEmpty(), 60000);
    const QStringList expected{
        "--ignore-config",
        "--newline",
        "--no-color",
        "--progress",
        "--progress-template",
        "download:__PELORIN_PROGRESS__%(progress._percent_str)s|%(progress._speed_str)s|%("
        "progress._eta_str)s",
        "--progress-template",
        "postprocess:__PELORIN_POST__%(progress.status)s",
        "--print",
        "before_dl:__PELORIN_TITLE__%(title)s",
        "--print",
        "after_move:__PELORIN_FILE__%(filepath)s",
        "--trim-filenames",
        "180",
        "-o",
        at("home/Descargas") + "/%(title)s [%(id)s].%(ext)s",
        "-f",
        "bv*[height<=?1080]+ba/b[height<=?1080]",
        "--merge-output-format",
        "mp4",
        "--remux-video",
        "mp4",
        "--embed-metadata",
        "--embed-thumbnail",
        typedLink,
    };
    const QList<FakeRun> downloads = engine.runs(QStringLiteral("download"));
    QCOMPARE(downloads.size(), 1);
    QCOMPARE(downloads.first().arguments, expected);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(arrived), 30000);

    if (!import.isEmpty()) {
        QTest::qWait(500); // let the finished row paint before the picture
        const QString folder = QStringLiteral(PELORIN_SCREENSHOT_DIR);
        run(import, {"-window", "root", folder + "/desktop-done.png"}, env);
    }
    QCOMPARE(app.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_desktop.moc"
