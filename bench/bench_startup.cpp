// Start-up of the real program against a small empty Qt window: time from the process start to
// the first frame on a private X server, and the resident memory two seconds after it.
//
// Pelorin runs from an install layout of its own (bin/pelorin beside share/pelorin/yt-dlp_macos,
// the engine being the build's packed engine, or Debian's yt-dlp in a build without one) with a
// home of its own: a first start makes the managed engine copy and asks its version as for a
// new user; a returning start finds both done, and one of them a queue of 10,000 finished rows.
#include "finishedrows.h"
#include "firstframe.h"
#include "manager/queuemodel.h"
#include "manager/queuerestore.h"
#include "manager/queuestore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace {

constexpr int idleMs = 2000;
// A start moves by a tenth from one to the next on a shared machine; six a repetition keep the
// median of five repetitions from moving by as much as the differences measured.
constexpr int startsPerRepetition = 6;
const QString engine = QStringLiteral(PELORIN_BENCH_ENGINE);

PrivateDisplay *display(benchmark::State &state) {
    static std::unique_ptr<PrivateDisplay> shared = [] {
        auto d = std::make_unique<PrivateDisplay>();
        d->start();
        return d;
    }();
    if (!shared->error().isEmpty()) {
        state.SkipWithError(shared->error().toUtf8().constData());
        return nullptr;
    }
    return shared.get();
}

// bin/pelorin and share/pelorin/yt-dlp_macos in a folder of their own; the program finds its
// resources beside its real path, so it is copied, not linked.
class InstallLayout {
public:
    InstallLayout() {
        QDir root(m_root.path());
        root.mkpath(QStringLiteral("bin"));
        root.mkpath(QStringLiteral("share/pelorin"));
        const QString resource = root.filePath(QStringLiteral("share/pelorin/yt-dlp_macos"));
        m_ok =
            QFile::copy(QStringLiteral(PELORIN_BENCH_PROGRAM), program()) &&
            QFile::copy(engine, resource) &&
            QFile::setPermissions(resource, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadOther | QFile::ExeOther);
    }
    bool ok() const { return m_ok; }
    QString program() const { return m_root.filePath(QStringLiteral("bin/pelorin")); }

private:
    QTemporaryDir m_root;
    bool m_ok = false;
};

const InstallLayout &layout() {
    static const InstallLayout installed;
    return installed;
}

enum class Home { fresh, returning, returningWithStoredRows };

// Finished rows added to the queue a start left in `home`, stored as the program stores them.
bool storeFinishedRows(const ScratchHome &home, int count) {
    // Qt's SQL drivers load only under an application.
    int argc = 1;
    char name[] = "bench_startup";
    char *argv[] = {name, nullptr};
    std::optional<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app.emplace(argc, argv);
    QueueStore store(queuerestore::storePath(home.path() + QStringLiteral("/.local/share")));
    if (store.open().opening != QueueStore::Opening::opened)
        return false;
    bool written = true;
    store.writeFailed = [&written](const QString &) { written = false; };
    QueueModel model;
    model.setJournal(&store);
    model.append(finishedRows(count, home.path() + QStringLiteral("/Descargas")));
    return written;
}
enum class Screen { xvfb, offscreen };

// Without an X server the program has to tell when it has painted, which Pelorin does only
// when its main() installs the self-check.
bool reportsFirstFrame(const QString &program) {
    QFile file(program);
    return file.open(QIODevice::ReadOnly) &&
           file.readAll().contains("PELORIN_EXIT_AFTER_FIRST_FRAME");
}

void start(benchmark::State &state, const QString &program, Screen screen, Home home, bool limit) {
    PrivateDisplay *d = nullptr;
    if (screen == Screen::xvfb && !(d = display(state)))
        return;
    if (screen == Screen::offscreen && !reportsFirstFrame(program)) {
        state.SkipWithError("the program has no first-frame report (installSelfCheck)");
        return;
    }
    const auto once = [&](const ScratchHome &home, int idle) {
        return d ? d->run(program, home.environment(d), idle)
                 : reportedFirstFrame(program, home.environment(nullptr));
    };
    // A returning user's home has seen one start already; it is kept across repetitions.
    static std::map<std::tuple<QString, Screen, Home>, std::unique_ptr<ScratchHome>> returningHomes;
    ScratchHome *kept = nullptr;
    if (home != Home::fresh) {
        std::unique_ptr<ScratchHome> &prepared = returningHomes[{program, screen, home}];
        if (!prepared) {
            auto fresh = std::make_unique<ScratchHome>();
            const FrameRun first = once(*fresh, -1);
            if (!first.error.isEmpty()) {
                state.SkipWithError(first.error.toUtf8().constData());
                return;
            }
            if (home == Home::returningWithStoredRows && !storeFinishedRows(*fresh, 10'000)) {
                state.SkipWithError("could not store the finished rows");
                return;
            }
            prepared = std::move(fresh);
        }
        kept = prepared.get();
    }
    // Memory is read on the first start of a repetition only: the idle wait is long.
    bool first = true;
    for (auto _ : state) {
        ScratchHome fresh;
        const FrameRun run = once(kept ? *kept : fresh, first ? idleMs : -1);
        if (!run.error.isEmpty()) {
            state.SkipWithError(run.error.toUtf8().constData());
            return;
        }
        state.SetIterationTime(run.firstFrameSeconds);
        if (d && std::exchange(first, false)) {
            state.counters["idle_rss_bytes"] = run.idleResidentBytes;
            state.counters["peak_rss_bytes"] = run.peakResidentBytes;
        }
    }
    if (!limit) {
        // On an X server the reference's own X round trips are a larger part of its start.
        state.counters["max_ratio"] = d ? 1.25 : 1.5;
        // A queue of 10,000 rows holds them in memory: only the first frame is compared there.
        if (d && home != Home::returningWithStoredRows)
            state.counters["idle_rss_max_ratio"] = 1.1;
    }
}

void emptyWindow(benchmark::State &state, Screen screen) {
    start(state, QStringLiteral(PELORIN_BENCH_EMPTY_WINDOW), screen, Home::fresh, true);
}

void pelorin(benchmark::State &state, Screen screen, Home home) {
    if (!layout().ok()) {
        state.SkipWithError("could not lay out bin/pelorin and share/pelorin");
        return;
    }
    start(state, layout().program(), screen, home, false);
}

// Each iteration is one whole program start; a repetition's figure is the mean of its starts,
// the repetitions give the spread.
const int registered = [] {
    for (const auto &[group, screen] :
         {std::pair{"startup", Screen::xvfb}, std::pair{"startup_offscreen", Screen::offscreen}}) {
        const std::string name(group);
        for (benchmark::internal::Benchmark *b :
             {benchmark::RegisterBenchmark((name + "/reference").c_str(), emptyWindow, screen),
              benchmark::RegisterBenchmark((name + "/pelorin_first_start").c_str(), pelorin, screen,
                                           Home::fresh),
              benchmark::RegisterBenchmark((name + "/pelorin_returning").c_str(), pelorin, screen,
                                           Home::returning),
              benchmark::RegisterBenchmark((name + "/pelorin_returning_10k_rows").c_str(), pelorin,
                                           screen, Home::returningWithStoredRows)})
            b->UseManualTime()->Iterations(startsPerRepetition)->Unit(benchmark::kMillisecond);
    }
    return 0;
}();

} // namespace

BENCHMARK_MAIN();
