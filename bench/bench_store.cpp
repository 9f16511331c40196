// The queue's database: 10,000 stored rows brought back as a window does once its first frame
// is out, and one change of a row's state written, each against an absolute limit.
#include "manager/downloadmanager.h"
#include "manager/queuemodel.h"
#include "manager/queuerestore.h"
#include "manager/queuestore.h"
#include "testplatform.h"

#include <QCoreApplication>
#include <QDir>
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
        QList<DownloadItem> items;
        items.reserve(rowCount);
        for (int i = 0; i < rowCount; ++i) {
            DownloadItem item;
            item.id = QUuid::createUuid();
            item.url =
                QStringLiteral("https://www.youtube.com/watch?v=%1").arg(i, 11, 10, QChar(u'0'));
            item.title = QStringLiteral("Un vídeo de la lista número %1").arg(i);
            item.state = DownloadState::completed;
            item.outputPath = tp.path("downloads") + QStringLiteral("/%1.mp4").arg(i);
            items.append(item);
        }
        model.append(items);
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

} // namespace

BENCHMARK(restore)->Name("store/restore_10k")->Unit(benchmark::kMillisecond);
BENCHMARK(stateChange)->Name("store/state_change")->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
