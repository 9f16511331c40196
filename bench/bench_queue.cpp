// Queueing 10,000 links into a manager and drawing the queue card once, inside a scroll area as
// the window holds it (the paste written to the queue's database too), against appending 10,000
// ready items to the queue model alone. The memory the queue keeps per run is reported beside
// the times.
#include "manager/downloadmanager.h"
#include "manager/queuemodel.h"
#include "manager/queuerestore.h"
#include "runbenchmarks.h"
#include "testplatform.h"
#include "ui/queue/queuecard.h"

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>

namespace {

constexpr int linkCount = 10'000;

QString links() {
    QStringList list;
    list.reserve(linkCount);
    for (int i = 0; i < linkCount; ++i)
        list.append(
            QStringLiteral("https://www.youtube.com/watch?v=%1").arg(i, 11, 10, QChar(u'0')));
    return list.join(u'\n');
}

// Heap bytes in use: what a run keeps, unlike the resident size, which reuses freed pages.
qint64 heapInUse() {
    return qint64(mallinfo2().uordblks);
}

// A platform whose only engine answers the version query and otherwise waits to be stopped.
struct EnginePlatform {
    EnginePlatform() {
        tp.platform().environment.insert(QStringLiteral("PATH"), tp.path("search"));
        tp.writeScript(QStringLiteral("search"), QStringLiteral("yt-dlp"),
                       QStringLiteral("[ \"$1\" = --version ] && { echo 2023.03.04; exit 0; }\n"
                                      "exec /bin/sleep 60"));
    }
    TestPlatform tp;
};

void drainEvents() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

void enqueueAndDraw(benchmark::State &state, bool withCard) {
    EnginePlatform platform;
    const QString text = links();
    DownloadOptions options;
    options.outputFolder = QUrl::fromLocalFile(platform.tp.path("downloads"));
    qint64 growth = 0;
    const QString stored = queuerestore::storePath(platform.tp.platform().dataFolder);
    for (auto _ : state) {
        state.PauseTiming();
        // Each run pastes into an empty queue, its paste stored as the program stores it.
        for (const QString &file :
             {stored, stored + QStringLiteral("-wal"), stored + QStringLiteral("-shm")})
            QFile::remove(file);
        auto manager = std::make_unique<DownloadManager>(platform.tp.platform());
        std::unique_ptr<QScrollArea> area;
        QWidget *content = nullptr;
        QueueCard *card = nullptr;
        if (withCard) {
            area = std::make_unique<QScrollArea>();
            area->setWidgetResizable(true);
            content = new QWidget;
            auto *column = new QVBoxLayout(content);
            card = new QueueCard(manager.get(), content);
            column->addWidget(card);
            column->addStretch(1);
            area->setWidget(content);
            area->resize(900, 760);
            area->show();
        }
        drainEvents();
        const qint64 before = heapInUse();
        state.ResumeTiming();

        manager->enqueue(text, options);
        if (withCard) {
            // Lay the card out at the list's full height, then paint what the window shows.
            QCoreApplication::processEvents();
            content->layout()->activate();
            QPixmap frame(area->viewport()->size());
            area->viewport()->render(&frame);
            benchmark::DoNotOptimize(card->list()->sizeHint());
        }

        state.PauseTiming();
        if (manager->items().size() != linkCount ||
            (withCard && card->list()->height() < card->list()->sizeHint().height()))
            state.SkipWithError("the queue was not filled and laid out at its full height");
        growth = heapInUse() - before;
        manager->cancelCurrent();
        area.reset();
        manager.reset(); // the stopped engine ends on its own
        drainEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * linkCount);
    state.counters["heap_growth_KiB"] = double(growth) / 1024;
}

void modelAppend(benchmark::State &state) {
    QList<DownloadItem> items;
    items.reserve(linkCount);
    for (int i = 0; i < linkCount; ++i) {
        DownloadItem item;
        item.id = QUuid::createUuid();
        item.url = QStringLiteral("https://www.youtube.com/watch?v=%1").arg(i, 11, 10, QChar(u'0'));
        item.title = DownloadManager::shortDisplayURL(item.url);
        items.append(item);
    }
    qint64 growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<QueueModel>();
        const qint64 before = heapInUse();
        state.ResumeTiming();
        model->append(items);
        benchmark::DoNotOptimize(model->rowCount());
        state.PauseTiming();
        growth = heapInUse() - before;
        model.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * linkCount);
    state.counters["heap_growth_KiB"] = double(growth) / 1024;
}

} // namespace

BENCHMARK_CAPTURE(enqueueAndDraw, card, true)
    ->Name("queue_10k/enqueue_and_draw")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(enqueueAndDraw, manager, false)
    ->Name("queue_10k/enqueue_without_view")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(modelAppend)->Name("queue_10k/reference")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
