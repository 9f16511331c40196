// Start-up of the real program against a small empty Qt window: time from the process start to
// the first frame on a private X server, and the resident memory two seconds after it.
//
// Pelorin runs from an install layout of its own (bin/pelorin beside share/pelorin/yt-dlp_macos,
// the engine being Debian's yt-dlp) with a home of its own: a first start makes the managed
// engine copy and asks its version as for a new user; a returning start finds both done.
#include "firstframe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int idleMs = 2000;
const QString engine = QStringLiteral("/usr/bin/yt-dlp");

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

enum class Home { fresh, returning };

void report(benchmark::State &state, const FrameRun &run) {
    state.SetIterationTime(run.firstFrameSeconds);
    state.counters["idle_rss_bytes"] = run.idleResidentBytes;
    state.counters["peak_rss_bytes"] = run.peakResidentBytes;
}

void start(benchmark::State &state, const QString &program, Home home, bool limit) {
    PrivateDisplay *d = display(state);
    if (!d)
        return;
    // A returning user's home has seen one start already.
    std::unique_ptr<ScratchHome> kept;
    if (home == Home::returning) {
        kept = std::make_unique<ScratchHome>();
        const FrameRun first = d->run(program, kept->environment(*d), idleMs);
        if (!first.error.isEmpty()) {
            state.SkipWithError(first.error.toUtf8().constData());
            return;
        }
    }
    for (auto _ : state) {
        ScratchHome fresh;
        const ScratchHome &used = kept ? *kept : fresh;
        const FrameRun run = d->run(program, used.environment(*d), idleMs);
        if (!run.error.isEmpty()) {
            state.SkipWithError(run.error.toUtf8().constData());
            return;
        }
        report(state, run);
    }
    if (!limit) {
        state.counters["max_ratio"] = 1.5;
        state.counters["idle_rss_max_ratio"] = 1.3;
    }
}

void emptyWindow(benchmark::State &state) {
    start(state, QStringLiteral(PELORIN_BENCH_EMPTY_WINDOW), Home::fresh, true);
}

void pelorin(benchmark::State &state, Home home) {
    if (!layout().ok()) {
        state.SkipWithError("could not lay out bin/pelorin and share/pelorin");
        return;
    }
    start(state, layout().program(), home, false);
}

// Each iteration is one whole program start; the repetitions give the spread.
const int registered = [] {
    for (benchmark::internal::Benchmark *b :
         {benchmark::RegisterBenchmark("startup/reference", emptyWindow),
          benchmark::RegisterBenchmark("startup/pelorin_first_start", pelorin, Home::fresh),
          benchmark::RegisterBenchmark("startup/pelorin_returning", pelorin, Home::returning)})
        b->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    return 0;
}();

} // namespace

BENCHMARK_MAIN();
