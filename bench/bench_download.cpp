// What the manager adds to a download: the same DASH clip of the local media server fetched by
// Debian's yt-dlp alone, started with the manager's exact argument list and environment, and
// through a DownloadManager to a completed item. The two runs alternate, pair by pair, with the
// order flipped each pair; the benchmarks report the pairs' figures one repetition each.
// Beside it, the time from enqueue to the engine's process being started.
#include "manager/commandline.h"
#include "manager/downloadmanager.h"
#include "mediaserver.h"
#include "runbenchmarks.h"
#include "testplatform.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

// Bounds each call of waitFor on its own, not a whole run: runThroughManager waits twice and so
// can take up to six minutes.
constexpr int runTimeoutMs = 180000;
const QString engine = QStringLiteral("/usr/bin/yt-dlp");
const QString ffmpeg = QStringLiteral("/usr/bin/ffmpeg");

// Loopback requests must not go through a proxy the machine may name.
void dropProxies(QProcessEnvironment &environment) {
    // Programs read these variables in lower or upper case, so both spellings go.
    for (const char *name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy"}) {
        environment.remove(QString::fromLatin1(name));
        environment.remove(QString::fromLatin1(name).toUpper());
    }
}

// Runs the event loop until `done` holds, re-checking whenever `signal` of `sender` fires.
template <typename Object, typename Signal>
bool waitFor(Object *sender, Signal signal, const std::function<bool()> &done,
             int timeoutMs = runTimeoutMs) {
    // The condition may hold before the connection below exists. Without this check no further
    // signal might come, and the loop would sit until the timeout.
    if (done())
        return true;
    QEventLoop loop;
    // The loop is the context object, so the connection ends with it and the captured references
    // are not used after the return.
    QObject::connect(sender, signal, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Asked once more because the loop also ends on the timeout. `done` therefore runs several
    // times per wait and has to tolerate that.
    return done();
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// A manager whose engine (found in its search folder) is `program`.
struct ManagerFixture {
    // Only prepares the platform. The manager is built later, in start(), so a caller can still
    // add environment variables in between, as enqueueToStart does.
    explicit ManagerFixture(const QString &program) {
        QFile::link(program, platform.path("search") + QStringLiteral("/yt-dlp"));
        QFile::link(ffmpeg, platform.path("search") + QStringLiteral("/ffmpeg"));
        dropProxies(platform.platform().environment);
    }

    // Builds the manager and waits out its start-up version query, which is not measured.
    bool start() {
        manager = std::make_unique<DownloadManager>(platform.platform());
        return waitFor(manager.get(), &DownloadManager::engineVersionChanged,
                       [this] { return manager->engineVersion().has_value(); });
    }

    DownloadOptions options(const QString &folder) const {
        DownloadOptions o;
        o.outputFolder = QUrl::fromLocalFile(folder);
        return o;
    }

    // Declared before the manager, so it is destroyed after it.
    TestPlatform platform;
    std::unique_ptr<DownloadManager> manager;
};

// Holds one server and one manager for all repetitions, and a queue of figures per side. A
// benchmark that asks for five figures in a row measures five pairs, and the other side then finds
// its five already waiting. A failure stays in m_error for good, so callers check error() before
// next().
class DownloadPairs {
public:
    DownloadPairs() : m_fixture(engine) {
        if (!m_server.start()) {
            m_error = QStringLiteral("media server: ") + m_server.error();
        } else if (!m_fixture.start()) {
            m_error = QStringLiteral("the manager found no engine version");
        } else {
            // Warms the page cache and Python's imports for both.
            runPair();
            // Only the warm-up's figures are dropped. m_pairs stays at 1, so the first pair that
            // counts runs the manager first.
            m_engineAlone.clear();
            m_manager.clear();
        }
    }

    QString error() const { return m_error; }

    // The next figure of one side, measuring a new pair when that side has none left.
    std::optional<double> next(bool throughManager) {
        std::deque<double> &figures = throughManager ? m_manager : m_engineAlone;
        // A successful pair adds a figure to both queues, so front() below has one to return.
        if (figures.empty() && !runPair())
            return std::nullopt;
        const double figure = figures.front();
        figures.pop_front();
        return figure;
    }

private:
    QString clipUrl() {
        // The number rises with each run of either side (clip-1.mpd, clip-2.mpd and so on), so no
        // two runs ask for the same URL.
        return m_server.url(QStringLiteral("/dash/clip-%1.mpd").arg(++m_runs)).toString();
    }

    bool runPair() {
        // Pair 0 gives false, so the engine alone goes first; pair 1 gives true and the manager
        // goes first. Neither side keeps the advantage of running second.
        const bool managerFirst = m_pairs++ % 2 == 1;
        for (bool throughManager : {managerFirst, !managerFirst}) {
            const std::optional<double> figure =
                throughManager ? runThroughManager() : runEngineAlone();
            if (!figure)
                return false;
            (throughManager ? m_manager : m_engineAlone).push_back(*figure);
        }
        return true;
    }

    std::optional<double> runEngineAlone() {
        // Declared before the process, so the folder is removed only after the process object is
        // gone. Each run starts with an empty one.
        QTemporaryDir folder;
        DownloadJob job;
        job.id = QUuid::createUuid();
        job.url = clipUrl();
        job.options = m_fixture.options(folder.path());
        DownloadManager &manager = *m_fixture.manager;

        QProcess process;
        process.setProgram(manager.ytDlpPath().value_or(engine));
        process.setArguments(downloadArguments(job));
        process.setProcessEnvironment(manager.processEnvironment());
        process.setProcessChannelMode(QProcess::MergedChannels);
        // Output is thrown away as it arrives, as QProcess would otherwise buffer all of it. With
        // the channels merged, this covers standard error too.
        QObject::connect(&process, &QProcess::readyRead, &process,
                         [&process] { process.readAll(); });
        bool ended = false;
        Clock::time_point end;
        // Must be connected before waitFor connects to the same signal. Qt calls slots in
        // connection order, so `ended` is already true when waitFor's check runs; the other way
        // round the check would miss the only signal.
        QObject::connect(&process, &QProcess::finished, &process, [&] {
            end = Clock::now();
            ended = true;
        });
        // Taken before start(), so creating the process counts, as it does on the manager's side.
        const Clock::time_point begin = Clock::now();
        process.start();
        if (!waitFor(&process, &QProcess::finished, [&] { return ended; }) ||
            process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            m_error = QStringLiteral("the engine alone failed: ") + process.errorString();
            return std::nullopt;
        }
        return seconds(end - begin);
    }

    std::optional<double> runThroughManager() {
        QTemporaryDir folder;
        DownloadManager &manager = *m_fixture.manager;
        const QString url = clipUrl();
        // The default value, the clock's epoch, means that no end has been seen yet.
        Clock::time_point end;
        const auto finished = [&] {
            if (manager.items().isEmpty() || !isFinished(manager.items().constLast().state))
                return false;
            // waitFor calls this again after the loop ends, so only the first sighting sets the
            // time.
            if (end == Clock::time_point())
                end = Clock::now();
            return true;
        };
        const Clock::time_point begin = Clock::now();
        manager.enqueue(url, m_fixture.options(folder.path()));
        const bool ended = waitFor(&manager, &DownloadManager::itemsChanged, finished);
        // A finished item need not be a completed one, so the state is checked separately.
        const bool completed =
            ended && manager.items().constLast().state == DownloadState::completed;
        if (!completed) {
            m_error = QStringLiteral("the manager's download did not complete: ") +
                      (ended ? manager.items().constLast().errorMessage.value_or(QString())
                             : QStringLiteral("timed out"));
            return std::nullopt;
        }
        // The item can finish before the manager is idle. This wait comes after `end` was taken
        // and is not in the figure; it keeps the next run from overlapping this one.
        waitFor(&manager, &DownloadManager::isRunningChanged, [&] { return !manager.isRunning(); });
        // Empties the list, so that the last item seen by the next run's check is its own.
        manager.clearFinished();
        return seconds(end - begin);
    }

    // Declared before the fixture, so the server outlives the manager that downloads from it.
    MediaServer m_server;
    ManagerFixture m_fixture;
    QString m_error;
    int m_pairs = 0;
    int m_runs = 0;
    std::deque<double> m_engineAlone;
    std::deque<double> m_manager;
};

// Shared by both download benchmarks and built on first use, so a selection without them starts no
// server.
std::unique_ptr<DownloadPairs> pairs;

void download(benchmark::State &state, bool throughManager) {
    if (!pairs)
        pairs = std::make_unique<DownloadPairs>();
    for (auto _ : state) {
        const std::optional<double> figure =
            pairs->error().isEmpty() ? pairs->next(throughManager) : std::nullopt;
        if (!figure) {
            state.SkipWithError(pairs->error().toUtf8().constData());
            return;
        }
        // The figure is set by hand because it may have been measured earlier, while the other
        // side's benchmark was running.
        state.SetIterationTime(*figure);
    }
    if (throughManager)
        state.counters["max_ratio"] = 1.05;
}

// The engine is a probe that writes the clock when it starts and ends at once.
void enqueueToStart(benchmark::State &state) {
    ManagerFixture fixture(QStringLiteral(PELORIN_BENCH_ENGINE_PROBE));
    const QString probeFile = fixture.platform.path("home") + QStringLiteral("/started");
    // Has to precede fixture.start(), which builds the manager and already runs the probe for its
    // version.
    fixture.platform.platform().environment.insert(QStringLiteral("PELORIN_BENCH_PROBE_FILE"),
                                                   probeFile);
    if (!fixture.start()) {
        state.SkipWithError("the manager found no engine version");
        return;
    }
    DownloadManager &manager = *fixture.manager;
    const DownloadOptions options = fixture.options(fixture.platform.path("downloads"));
    for (auto _ : state) {
        // Removes the file of an earlier start, so a probe that never ran shows as a failed open
        // and not as an old time.
        QFile::remove(probeFile);
        // The steady clock on Linux counts from the same point in all processes, so this value can
        // be subtracted from the one the probe writes.
        const auto begin =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
                .count();
        manager.enqueue(QStringLiteral("http://127.0.0.1:9/clip.mp4"), options);
        waitFor(&manager, &DownloadManager::isRunningChanged, [&] { return !manager.isRunning(); });
        QFile file(probeFile);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("the engine was not started");
            return;
        }
        const qint64 started = file.readAll().trimmed().toLongLong();
        // Both values are nanoseconds: a difference of 5,000,000 is reported as 0.005 seconds. The
        // probe's own end is not included.
        state.SetIterationTime(static_cast<double>(started - begin) / 1e9);
        manager.clearFinished();
    }
    state.counters["max_ms"] = 10;
}

// Initialized before main() runs, so the benchmarks are registered by the time runBenchmarks is
// called. The downloads use one iteration, hence one figure per repetition; the short start test
// reports the mean of 50.
const int registered = [] {
    benchmark::RegisterBenchmark("download/reference", download, false)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("download/pelorin", download, true)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("download_start/pelorin", enqueueToStart)
        ->UseManualTime()
        ->Iterations(50)
        ->Unit(benchmark::kMillisecond);
    return 0;
}();

} // namespace

int main(int argc, char **argv) {
    // Has to exist before any benchmark runs, as the event loops and processes depend on it.
    QCoreApplication app(argc, argv);
    const int result = runBenchmarks(argc, argv);
    // The server's thread and the manager go while the application still exists.
    pairs.reset();
    return result;
}
