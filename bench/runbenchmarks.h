#pragma once

// The body of a benchmark program's main() once its Qt application exists, which the
// application must outlive.

#include <benchmark/benchmark.h>

inline int runBenchmarks(int &argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
