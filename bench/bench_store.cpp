// The queue's database: 10,000 stored rows brought back as a window does once its first frame
// is out, and one change of a row's state written, each against an absolute limit; and what
// storing a paste of 10,000 links costs beside appending them alone.
#include "finishedrows.h"
#include "manager/downloadmanager.h"
#include "manager/queuemodel.h"
#include "manager/queuerestore.h"
#include "manager/queuestore.h"
#include "runbenchmarks.h"
#include "testplatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int rowCount = 10'000;

// A platform with no engine, so nothing runs and the rows only come back, and a stored queue
// of finished rows, each naming a file that is asked after.
struct StoredPlatform {
    StoredPlatform() {
        tp.platform().environment.insert(QStringLiteral("PATH"), tp.path("search"));
        const QString file = queuerestore::storePath(tp.platform().dataFolder);
        QDir().mkpath(QFileInfo(file).path());
        QueueStore store(file);
        store.open();
        QueueModel model;
        model.setJournal(&store);
        model.append(finishedRows(rowCount, tp.path("downloads")));
    }
    TestPlatform tp;
};

void restore(benchmark::State &state) {
    StoredPlatform platform;
    for (auto _ : state) {
        state.PauseTiming();
        auto manager = std::make_unique<DownloadManager>(platform.tp.platform(), nullptr,
                                                         DownloadManager::EngineStart::deferred);
        state.ResumeTiming();
        manager->prepareEngine();
        state.PauseTiming();
        if (manager->queueModel()->rowCount() != rowCount)
            state.SkipWithError("the stored rows did not come back");
        manager.reset();
        state.ResumeTiming();
    }
    state.counters["max_ms"] = 100;
}

void stateChange(benchmark::State &state) {
    StoredPlatform platform;
    DownloadManager manager(platform.tp.platform());
    const QUuid id = manager.queueModel()->item(rowCount / 2).id;
    bool failed = false;
    for (auto _ : state) {
        failed = !failed;
        manager.updateItem(id, [failed](DownloadItem &item) {
            item.state = failed ? DownloadState::failed : DownloadState::cancelled;
        });
    }
    if (!manager.keepsQueue())
        state.SkipWithError("the queue was not kept");
    state.counters["max_ms"] = 1;
}

// What a paste of 10,000 links adds to the queue's own work: the rows written in one
// transaction, against the same rows appended to a model that keeps no record.
void add(benchmark::State &state, bool stored) {
    TestPlatform tp;
    // Built in place: GCC takes a moved entry's empty last job for uninitialised.
    QList<QueueEntry> entries(rowCount);
    DownloadOptions options;
    options.outputFolder = QUrl::fromLocalFile(tp.path("downloads"));
    for (int i = 0; i < rowCount; ++i) {
        DownloadItem &item = entries[i].item;
        item.id = QUuid::createUuid();
        item.url = QStringLiteral("https://www.youtube.com/watch?v=%1").arg(i, 11, 10, QChar(u'0'));
        item.title = DownloadManager::shortDisplayURL(item.url);
        entries[i].job = DownloadJob{item.id, item.url, options, false, {}};
    }
    const QString file = tp.path("data") + QStringLiteral("/queue.sqlite");
    for (auto _ : state) {
        state.PauseTiming();
        for (const QString &name :
             {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm")})
            QFile::remove(name);
        auto store = std::make_unique<QueueStore>(file);
        store->open();
        auto model = std::make_unique<QueueModel>();
        if (stored)
            model->setJournal(store.get());
        state.ResumeTiming();
        model->append(entries);
        state.PauseTiming();
        model.reset();
        store.reset();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK_CAPTURE(add, stored, true)->Name("store_add_10k/stored")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(add, reference, false)
    ->Name("store_add_10k/reference")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(restore)->Name("store/restore_10k")->Unit(benchmark::kMillisecond);
BENCHMARK(stateChange)->Name("store/state_change")->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
