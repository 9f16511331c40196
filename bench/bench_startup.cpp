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
#include <deque>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace {

constexpr int idleMs = 2000;
// A start moves by a tenth from one to the next on a shared machine; six a repetition keep the
// median of five repetitions from moving by as much as the differences measured.
constexpr int startsPerRepetition = 6;
const QString engine = QStringLiteral(PELORIN_BENCH_ENGINE);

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

// What one figure starts: the empty window, or Pelorin with one kind of home.
enum class Variant { reference, firstStart, returning, returningWithStoredRows };
constexpr Variant variants[] = {Variant::reference, Variant::firstStart, Variant::returning,
                                Variant::returningWithStoredRows};

QString programOf(Variant variant) {
    return variant == Variant::reference ? QStringLiteral(PELORIN_BENCH_EMPTY_WINDOW)
                                         : layout().program();
}

// The starts of one screen, made in rounds: a round starts every variant once, in an order
// turned by one each round, so that all of a screen's figures come from the same minutes. On a
// shared machine a start can take a quarter less or more from one minute to the next; timed
// one benchmark after another, the reference and Pelorin would be measured in different ones.
class Rounds {
public:
    explicit Rounds(Screen screen) : m_screen(screen) {}

    QString error() const { return m_error; }

    // The next start time of `variant`, measuring a new round when it has none left.
    std::optional<double> next(Variant variant) {
        std::deque<double> &figures = m_figures[variant];
        if (figures.empty() && !runRound())
            return std::nullopt;
        const double figure = figures.front();
        figures.pop_front();
        return figure;
    }

    // One more start of `variant`, untimed, that sits idle before its memory is read.
    std::optional<FrameRun> idleStart(Variant variant) { return once(variant, idleMs); }

private:
    bool runRound() {
        const int first = m_rounds++ % int(std::size(variants));
        for (int i = 0; i < int(std::size(variants)); ++i) {
            const Variant variant = variants[(first + i) % int(std::size(variants))];
            const std::optional<FrameRun> run = once(variant, -1);
            if (!run)
                return false;
            m_figures[variant].push_back(run->firstFrameSeconds);
        }
        return true;
    }

    std::optional<FrameRun> once(Variant variant, int idle) {
        PrivateDisplay *d = nullptr;
        if (m_screen == Screen::xvfb && !(d = display()))
            return std::nullopt;
        const QString program = programOf(variant);
        if (m_screen == Screen::offscreen && !reportsFirstFrame(program)) {
            m_error = QStringLiteral("the program has no first-frame report (installSelfCheck)");
            return std::nullopt;
        }
        ScratchHome fresh;
        const ScratchHome *home = &fresh;
        if (variant == Variant::returning || variant == Variant::returningWithStoredRows) {
            if (!(home = returningHome(variant, d)))
                return std::nullopt;
        }
        FrameRun run = start(program, *home, d, idle);
        if (!run.error.isEmpty()) {
            m_error = run.error;
            return std::nullopt;
        }
        return run;
    }

    // Read once a program: the answer holds for the whole run.
    bool reportsFirstFrame(const QString &program) {
        auto it = m_reports.find(program);
        if (it == m_reports.end())
            it = m_reports.emplace(program, ::reportsFirstFrame(program)).first;
        return it->second;
    }

    static FrameRun start(const QString &program, const ScratchHome &home, PrivateDisplay *d,
                          int idle) {
        return d ? d->run(program, home.environment(d), idle)
                 : reportedFirstFrame(program, home.environment(nullptr));
    }

    PrivateDisplay *display() {
        static std::unique_ptr<PrivateDisplay> shared = [] {
            auto d = std::make_unique<PrivateDisplay>();
            d->start();
            return d;
        }();
        if (!shared->error().isEmpty()) {
            m_error = shared->error();
            return nullptr;
        }
        return shared.get();
    }

    // A returning user's home has seen one start already; it is kept across rounds.
    const ScratchHome *returningHome(Variant variant, PrivateDisplay *d) {
        std::unique_ptr<ScratchHome> &prepared = m_homes[variant];
        if (!prepared) {
            auto fresh = std::make_unique<ScratchHome>();
            const FrameRun first = start(layout().program(), *fresh, d, -1);
            if (!first.error.isEmpty()) {
                m_error = first.error;
                return nullptr;
            }
            if (variant == Variant::returningWithStoredRows && !storeFinishedRows(*fresh, 10'000)) {
                m_error = QStringLiteral("could not store the finished rows");
                return nullptr;
            }
            prepared = std::move(fresh);
        }
        return prepared.get();
    }

    Screen m_screen;
    QString m_error;
    int m_rounds = 0;
    std::map<Variant, std::deque<double>> m_figures;
    std::map<Variant, std::unique_ptr<ScratchHome>> m_homes;
    std::map<QString, bool> m_reports;
};

Rounds &roundsOf(Screen screen) {
    static Rounds xvfb(Screen::xvfb);
    static Rounds offscreen(Screen::offscreen);
    return screen == Screen::xvfb ? xvfb : offscreen;
}

void start(benchmark::State &state, Variant variant, Screen screen) {
    if (variant != Variant::reference && !layout().ok()) {
        state.SkipWithError("could not lay out bin/pelorin and share/pelorin");
        return;
    }
    Rounds &rounds = roundsOf(screen);
    // Memory is read once a repetition, from a start of its own: the idle wait is long.
    bool first = true;
    for (auto _ : state) {
        if (screen == Screen::xvfb && std::exchange(first, false)) {
            const std::optional<FrameRun> idle = rounds.idleStart(variant);
            if (!idle) {
                state.SkipWithError(rounds.error().toUtf8().constData());
                return;
            }
            state.counters["idle_rss_bytes"] = idle->idleResidentBytes;
            state.counters["peak_rss_bytes"] = idle->peakResidentBytes;
        }
        const std::optional<double> figure = rounds.next(variant);
        if (!figure) {
            state.SkipWithError(rounds.error().toUtf8().constData());
            return;
        }
        state.SetIterationTime(*figure);
    }
    if (variant != Variant::reference) {
        // On an X server the reference's own X round trips are a larger part of its start.
        state.counters["max_ratio"] = screen == Screen::xvfb ? 1.25 : 1.5;
        // A queue of 10,000 rows holds them in memory: only the first frame is compared there.
        if (screen == Screen::xvfb && variant != Variant::returningWithStoredRows)
            state.counters["idle_rss_max_ratio"] = 1.1;
    }
}

// Each iteration is one whole program start; a repetition's figure is the mean of its starts,
// the repetitions give the spread.
const int registered = [] {
    for (const auto &[group, screen] :
         {std::pair{"startup", Screen::xvfb}, std::pair{"startup_offscreen", Screen::offscreen}}) {
        const std::string name(group);
        for (const auto &[role, variant] :
             {std::pair{"reference", Variant::reference},
              std::pair{"pelorin_first_start", Variant::firstStart},
              std::pair{"pelorin_returning", Variant::returning},
              std::pair{"pelorin_returning_10k_rows", Variant::returningWithStoredRows}})
            benchmark::RegisterBenchmark((name + "/" + role).c_str(), start, variant, screen)
                ->UseManualTime()
                ->Iterations(startsPerRepetition)
                ->Unit(benchmark::kMillisecond);
    }
    return 0;
}();

} // namespace

BENCHMARK_MAIN();
