#pragma once

// A manager whose only engine and ffmpeg are linked from the platform's search folder, for the
// suites that run the real engine against the local media server: Debian's installed engine, or
// the engine file PELORIN_TEST_ENGINE names (the build's packed current engine, in the suites'
// second registration). Every engine run sees the platform's private HOME, and no proxy the
// machine names.

#include "manager/downloadmanager.h"
#include "manager/queuemodel.h"
#include "testmedia.h"
#include "testplatform.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <memory>

namespace realengine {

// Real engine runs are Python processes and merges run ffmpeg; the machine may be busy.
inline constexpr int runTimeoutMs = 180000;

inline QString chosenEngine() {
    const QString named = qEnvironmentVariable("PELORIN_TEST_ENGINE");
    return named.isEmpty() ? QStringLiteral("/usr/bin/yt-dlp") : named;
}

inline const QString enginePath = chosenEngine();

// What the chosen engine answers to --version: its release date, YYYY.MM.DD.
inline QString engineVersion() {
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(enginePath, {QStringLiteral("--version")});
    if (!process.waitForFinished(runTimeoutMs))
        process.kill();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

inline bool isInstalled() {
    return QFileInfo(enginePath).isExecutable() &&
           QFileInfo(TestMedia::ffmpegPath()).isExecutable();
}

// Loopback requests must not go through a proxy the machine may name.
inline void dropProxies(QProcessEnvironment &environment) {
    for (const char *name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy"}) {
        environment.remove(QString::fromLatin1(name));
        environment.remove(QString::fromLatin1(name).toUpper());
    }
}

inline QString describe(const DownloadItem &item) {
    return QStringLiteral("state %1, title \"%2\", error \"%3\", file \"%4\"")
        .arg(downloadState::label(item.state), item.title.left(200),
             item.errorMessage.value_or(QString()), item.outputPath.value_or(QString()));
}

} // namespace realengine

struct RealEngineFixture {
    // With `recordArguments`, the engine is a script that writes its arguments (one a line,
    // then "--") to a file before running the real engine with them.
    explicit RealEngineFixture(bool recordArguments = false) {
        const QString search = platform.path("search");
        if (recordArguments) {
            argumentsFile = platform.path("home") + "/arguments.txt";
            platform.writeScript(
                "search", "yt-dlp",
                QStringLiteral("printf '%s\\n' \"$@\" -- >> '%1'\nexec '%2' \"$@\"")
                    .arg(argumentsFile, realengine::enginePath));
        } else {
            QFile::link(realengine::enginePath, search + "/yt-dlp");
        }
        QFile::link(TestMedia::ffmpegPath(), search + "/ffmpeg");
        realengine::dropProxies(platform.platform().environment);
        manager = std::make_unique<DownloadManager>(platform.platform());
    }

    ~RealEngineFixture() {
        // No engine may outlive the case and write into a folder that is going away.
        for (int i = 0; i < 600 && manager->isRunning(); ++i) {
            manager->cancelCurrent();
            QTest::qWait(50);
        }
        (void)QTest::qWaitFor([this] { return !manager->isAnalyzing(); }, realengine::runTimeoutMs);
    }

    DownloadOptions options(const QString &folder) const {
        DownloadOptions o;
        o.outputFolder = QUrl::fromLocalFile(folder);
        return o;
    }

    bool waitUntilIdle() {
        return QTest::qWaitFor([this] { return !manager->isRunning(); }, realengine::runTimeoutMs);
    }

    bool analyze(const QString &url) {
        manager->analyze(url, BrowserCookies::none);
        return QTest::qWaitFor([this] { return !manager->isAnalyzing(); },
                               realengine::runTimeoutMs);
    }

    const DownloadItem &item(int row) const { return manager->queueModel()->item(row); }

    // One argument list per download run, in run order (with `recordArguments`).
    QList<QStringList> recordedRuns() const {
        QFile file(argumentsFile);
        QList<QStringList> runs;
        if (!file.open(QIODevice::ReadOnly))
            return runs;
        QStringList current;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            if (line == QLatin1String("--")) {
                // The version query at start-up runs the same engine.
                if (current != QStringList{QStringLiteral("--version")})
                    runs.append(current);
                current.clear();
            } else {
                current.append(line);
            }
        }
        return runs;
    }

    TestPlatform platform;
    QString argumentsFile;
    std::unique_ptr<DownloadManager> manager;
};
