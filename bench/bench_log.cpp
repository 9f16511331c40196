// Appending engine output to the technical log against a log bounded the same way but counted
// in UTF-16 code units, which needs no character counting at all.
#include "manager/boundedlog.h"

#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <benchmark/benchmark.h>
#include <string>
#include <tuple>

namespace {

constexpr int lineCount = 1'000'000;

// About 100 characters each, like the engine prints: mostly ASCII progress, some titles with
// precomposed accents, a few with combining marks.
QList<QString> engineLines() {
    QRandomGenerator random(20240501);
    const QStringList titles{u"Canción de cuna para dormir — versión acústica en vivo"_qs,
                             u"Entrevista exclusiva: el año en que todo cambió (parte 2)"_qs,
                             u"Cancio\u0301n de la man\u0303ana, edicio\u0301n especial"_qs};
    QList<QString> lines;
    for (int i = 0; i < 1000; ++i) {
        const int kind = random.bounded(100);
        QString line;
        if (kind < 80) {
            line = QStringLiteral("[download]  %1% of ~ %2MiB at  %3MiB/s ETA 00:%4 (frag %5/%6)")
                       .arg(random.bounded(1000) / 10.0, 5, 'f', 1)
                       .arg(random.bounded(100000) / 100.0, 0, 'f', 2)
                       .arg(random.bounded(1000) / 100.0, 0, 'f', 2)
                       .arg(random.bounded(60), 2, 10, QChar(u'0'))
                       .arg(random.bounded(400))
                       .arg(400);
        } else if (kind < 95) {
            line = u"[youtube] Extracting URL: https://www.youtube.com/watch?v=abc"_qs +
                   QString::number(i) + u" "_qs + titles.at(random.bounded(2));
        } else {
            line = u"[info] "_qs + titles.at(2) + u": Downloading 1 format(s): 137+140"_qs;
        }
        while (line.size() < 100)
            line += u' ';
        line.truncate(100);
        line += u'\n';
        lines.append(line);
    }
    return lines;
}

const QList<QString> &lines() {
    static const QList<QString> pool = engineLines();
    return pool;
}

void boundedLog(benchmark::State &state, qsizetype limit, qsizetype keep) {
    const QList<QString> &pool = lines();
    for (auto _ : state) {
        BoundedLog log(limit, keep);
        for (int i = 0; i < lineCount; ++i)
            log.append(pool.at(i % pool.size()));
        benchmark::DoNotOptimize(log.characterCount());
    }
    state.SetItemsProcessed(state.iterations() * lineCount);
    state.counters["max_ratio"] = 3;
}

void codeUnitLog(benchmark::State &state, qsizetype limit, qsizetype keep) {
    const QList<QString> &pool = lines();
    for (auto _ : state) {
        QString log;
        for (int i = 0; i < lineCount; ++i) {
            log.append(pool.at(i % pool.size()));
            if (log.size() > limit)
                log = log.right(keep);
        }
        benchmark::DoNotOptimize(log.size());
    }
    state.SetItemsProcessed(state.iterations() * lineCount);
}

// The log's own bound, and a ten times larger one: the cost per line must not grow with it.
const int registered = [] {
    for (const auto &[group, limit, keep] :
         {std::tuple{"log_append", BoundedLog::defaultLimit, BoundedLog::defaultKeep},
          std::tuple{"log_append_10x", 10 * BoundedLog::defaultLimit,
                     10 * BoundedLog::defaultKeep}}) {
        benchmark::RegisterBenchmark((std::string(group) + "/bounded_log").c_str(), boundedLog,
                                     limit, keep)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string(group) + "/reference").c_str(), codeUnitLog,
                                     limit, keep)
            ->Unit(benchmark::kMillisecond);
    }
    return 0;
}();

} // namespace

BENCHMARK_MAIN();
