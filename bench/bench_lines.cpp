// A flood of engine output through the runner's own path (decoding, splitting and handle() on a
// manager whose active item is in the queue model, with the log and a model listener attached),
// against counting the lines of the same bytes with memchr. Reads come in pipe-sized chunks.
// Besides the time for the whole flood, the time of each handle() call is taken, and its
// percentiles are figures of their own.
#include "manager/downloadmanager.h"
#include "manager/linesplitter.h"
#include "manager/queuemodel.h"
#include "manager/utf8chunkdecoder.h"
#include "runbenchmarks.h"
#include "testplatform.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QList>
#include <QRandomGenerator>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

// Reaches into the manager the way an engine run does for every read of a job's output: the
// run's own decoder and splitter, then handle() for each line.
class DownloadManagerTestAccess {
public:
    static void addItems(DownloadManager &manager, const QList<DownloadItem> &items) {
        manager.m_queue->append(items);
    }
    static void setActiveJob(DownloadManager &manager, const DownloadJob &job) {
        manager.m_running.emplace().job = job;
    }
    // What an engine run does with one read, with a clock around each handle(); the lines'
    // times go to `latencies`.
    static void consumeTimed(DownloadManager &manager, Utf8ChunkDecoder &decoder,
                             LineSplitter &splitter, const QByteArray &bytes,
                             std::vector<std::uint32_t> &latencies) {
        const QString text = decoder.decode(bytes);
        for (const QString &line : splitter.push(text)) {
            const Clock::time_point begin = Clock::now();
            manager.handle(line);
            const Clock::time_point end = Clock::now();
            latencies.push_back(std::uint32_t(
                std::chrono::duration_cast<std::chrono::nanoseconds>(end - begin).count()));
        }
    }
    static void flushTimed(DownloadManager &manager, LineSplitter &splitter,
                           std::vector<std::uint32_t> &latencies) {
        if (const std::optional<QString> rest = splitter.flush()) {
            const Clock::time_point begin = Clock::now();
            manager.handle(*rest);
            latencies.push_back(std::uint32_t(
                std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - begin)
                    .count()));
        }
    }
};

namespace {

using Access = DownloadManagerTestAccess;

constexpr qsizetype lineCount = 1'000'000;

struct EngineOutput {
    QByteArray bytes;
    qsizetype lines = 0;       // complete non-empty lines, as the splitter yields them
    qsizetype itemChanges = 0; // lines that change the active item
    qsizetype loggedLines = 0; // lines that show in the log: all but progress and post-processing
};

// What the engine prints for one download after another with the program's command line:
// its own messages, the title and file markers, two streams of progress lines each (some ended
// by a carriage return, as when a line is redrawn), merging, and now and then a warning or a
// refusal. Titles hold accents, dashes and now and then an emoji.
EngineOutput engineOutput(qsizetype wanted) {
    QRandomGenerator random(20240607);
    const QList<QByteArray> titles{"Canción de cuna para dormir — versión acústica en vivo",
                                   "Entrevista exclusiva: el año en que todo cambió (parte 2)",
                                   "Receta fácil de empanadas salteñas 🥟 paso a paso",
                                   "Cancio\u0301n de la man\u0303ana, edicio\u0301n especial",
                                   "Lo mejor del partido · resumen completo en HD"};
    EngineOutput out;
    // Gathered in a std::string: Qt 6.4's QByteArray::append reallocates far more often.
    std::string bytes;
    bytes.reserve(std::size_t(wanted) * 64);
    const auto add = [&](std::initializer_list<QByteArrayView> pieces, bool changesItem,
                         const char *end = "\n") {
        if (out.lines == wanted)
            return;
        for (QByteArrayView piece : pieces)
            bytes.append(piece.data(), std::size_t(piece.size()));
        bytes += end;
        ++out.lines;
        out.itemChanges += changesItem;
        const QByteArrayView first = *pieces.begin();
        out.loggedLines +=
            !first.startsWith("__PELORIN_PROGRESS__") && !first.startsWith("__PELORIN_POST__");
    };
    const auto number = [](double value, int width, int decimals) {
        return QByteArray::number(value, 'f', decimals).rightJustified(width, ' ');
    };

    for (int media = 0; out.lines < wanted; ++media) {
        const QByteArray id =
            QByteArray::number(0x5a3c91e7ull * (media + 1), 36).rightJustified(11, 'x').right(11);
        const QByteArray title = titles.at(media % titles.size());
        const QByteArray file = "/home/usuario/Descargas/" + title + " [" + id + "]";
        add({"[youtube] Extracting URL: https://www.youtube.com/watch?v=", id}, false);
        add({"[youtube] ", id, ": Downloading webpage"}, false);
        add({"[youtube] ", id, ": Downloading android player API JSON"}, false);
        if (media % 7 == 3)
            add({"WARNING: [youtube] ", id,
                 ": nsig extraction failed: You may experience throttling for some formats"},
                false);
        add({"[info] ", id, ": Downloading 1 format(s): 137+140"}, false);
        add({"__PELORIN_TITLE__", title}, true);

        for (const char *stream : {".f137.mp4", ".f140.m4a"}) {
            add({"[download] Destination: ", file, stream}, false);
            const int updates = 300 + random.bounded(300);
            for (int u = 1; u <= updates; ++u) {
                const double percent = 100.0 * u / updates;
                const bool unknown = u < 3;
                const QByteArray speed =
                    unknown ? QByteArray("Unknown B/s")
                            : number(0.5 + random.bounded(900) / 100.0, 6, 2) + "MiB/s";
                const int left = (updates - u) * 62 / updates;
                const QByteArray eta =
                    unknown ? QByteArray("Unknown")
                            : "00:" + QByteArray::number(left).rightJustified(2, '0');
                add({"__PELORIN_PROGRESS__", number(percent, 5, 1), "%|", speed, "|", eta}, true,
                    u % 10 == 0 ? "\r" : (u % 25 == 0 ? "\r\n" : "\n"));
            }
            add({"[download] 100% of   95.37MiB in 00:01:02 at 1.53MiB/s"}, false);
        }

        if (media % 19 == 11) {
            add({"ERROR: unable to download video data: HTTP Error 403: Forbidden"}, false);
            continue;
        }
        add({"[Merger] Merging formats into \"", file, ".mp4\""}, true);
        for (int p = 0; p < 3; ++p)
            add({"__PELORIN_POST__", p < 2 ? "started" : "finished"}, true);
        add({"Deleting original file ", file, ".f137.mp4 (pass -k to keep)"}, false);
        add({"Deleting original file ", file, ".f140.m4a (pass -k to keep)"}, false);
        add({"__PELORIN_FILE__", file, ".mp4"}, true);
    }
    out.bytes = QByteArray(bytes.data(), qsizetype(bytes.size()));
    return out;
}

const EngineOutput &output() {
    static const EngineOutput flood = engineOutput(lineCount);
    return flood;
}

// The reads a pipe of this size would give, as views of the flood.
QList<QByteArray> chunks(const QByteArray &bytes, qsizetype size) {
    QList<QByteArray> reads;
    for (qsizetype at = 0; at < bytes.size(); at += size)
        reads.append(
            QByteArray::fromRawData(bytes.constData() + at, std::min(size, bytes.size() - at)));
    return reads;
}

// A queue of a few items whose first is the active download; no engine is found, so none
// starts.
struct ManagerFixture {
    ManagerFixture() {
        platform.platform().environment.insert(QStringLiteral("PATH"), platform.path("search"));
        manager = std::make_unique<DownloadManager>(platform.platform());
        QList<DownloadItem> items;
        for (int i = 0; i < 20; ++i) {
            DownloadItem item;
            item.id = QUuid::createUuid();
            item.url =
                QStringLiteral("https://www.youtube.com/watch?v=%1").arg(i, 11, 10, QChar(u'0'));
            item.title = DownloadManager::shortDisplayURL(item.url);
            items.append(item);
        }
        items.first().state = DownloadState::downloading;
        Access::addItems(*manager, items);
        Access::setActiveJob(*manager,
                             DownloadJob{items.first().id, items.first().url, {}, false, {}});
        // Stands for a view: it hears every row change and log change, as the window's do.
        QObject::connect(manager->queueModel(), &QAbstractItemModel::dataChanged, manager.get(),
                         [this](const QModelIndex &from, const QModelIndex &) {
                             ++rowChanges;
                             lastRow = from.row();
                         });
        QObject::connect(manager.get(), &DownloadManager::logTextChanged, manager.get(),
                         [this] { ++logChanges; });
        QCoreApplication::processEvents();
    }

    TestPlatform platform;
    std::unique_ptr<DownloadManager> manager;
    qsizetype rowChanges = 0;
    qsizetype logChanges = 0;
    int lastRow = -1;
};

double percentile(std::vector<std::uint32_t> &values, double fraction) {
    const auto at = values.begin() + qsizetype(fraction * double(values.size() - 1));
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

void pipeline(benchmark::State &state, qsizetype readSize) {
    const EngineOutput &flood = output();
    const QList<QByteArray> reads = chunks(flood.bytes, readSize);
    ManagerFixture fixture;
    DownloadManager &manager = *fixture.manager;
    std::vector<std::uint32_t> latencies;
    latencies.reserve(std::size_t(flood.lines) + 1);

    for (auto _ : state) {
        state.PauseTiming();
        latencies.clear();
        fixture.rowChanges = 0;
        fixture.logChanges = 0;
        Utf8ChunkDecoder decoder;
        LineSplitter splitter;
        state.ResumeTiming();

        for (const QByteArray &read : reads)
            Access::consumeTimed(manager, decoder, splitter, read, latencies);
        Access::flushTimed(manager, splitter, latencies);
    }

    const DownloadItem item = manager.items().first();
    if (qsizetype(latencies.size()) != flood.lines || fixture.rowChanges != flood.itemChanges ||
        fixture.logChanges != flood.loggedLines || fixture.lastRow != 0 || !item.outputPath ||
        manager.logText().isEmpty()) {
        state.SkipWithError("the lines did not all reach the log and the item");
        return;
    }
    state.SetItemsProcessed(state.iterations() * flood.lines);
    state.SetBytesProcessed(state.iterations() * flood.bytes.size());
    // Half a million lines a second: the million lines within two seconds.
    state.counters["max_ms"] = 1e3 * double(lineCount) / 500'000;
    state.counters["latency_p50_ns"] = percentile(latencies, 0.50);
    state.counters["latency_p99_ns"] = percentile(latencies, 0.99);
    state.counters["latency_p99_max_ms"] = 0.010;
    state.counters["latency_p999_ns"] = percentile(latencies, 0.999);
    state.counters["latency_max_ns"] = *std::max_element(latencies.begin(), latencies.end());
}

// The least any split of these reads can cost: finding the line feeds, nothing else.
void memchrSplit(benchmark::State &state, qsizetype readSize) {
    const EngineOutput &flood = output();
    const QList<QByteArray> reads = chunks(flood.bytes, readSize);
    qsizetype lines = 0;
    for (auto _ : state) {
        lines = 0;
        for (const QByteArray &read : reads) {
            const char *at = read.constData();
            const char *const end = at + read.size();
            while (const void *found = std::memchr(at, '\n', std::size_t(end - at))) {
                at = static_cast<const char *>(found) + 1;
                ++lines;
            }
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(state.iterations() * lines);
    state.SetBytesProcessed(state.iterations() * flood.bytes.size());
}

// One pass is the million lines; run.sh's repetitions give the median.
const int registered = [] {
    for (const auto &[group, size] :
         {std::pair{"lines_256", qsizetype(256)}, std::pair{"lines_4k", qsizetype(4096)},
          std::pair{"lines_64k", qsizetype(65536)}}) {
        benchmark::RegisterBenchmark((std::string(group) + "/pelorin").c_str(), pipeline, size)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string(group) + "/reference").c_str(), memchrSplit, size)
            ->Unit(benchmark::kMillisecond);
    }
    return 0;
}();

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
