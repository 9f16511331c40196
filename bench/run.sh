#!/bin/sh
# Runs every benchmark program of a build folder and prints one table of figures and ratios.
#   sh bench/run.sh <build dir>
# BENCH_REPETITIONS (default 5) sets the repetitions whose median is reported;
# BENCH_FILTER (a Google Benchmark regular expression) limits what runs.
# Naming, read by table.py: "group/reference" is the limit a group is measured against,
# every other "group/name" is one figure; a counter "max_ratio" states its target.
set -eu

if [ $# -lt 1 ]; then
    echo "usage: sh bench/run.sh <build dir>" >&2
    exit 2
fi
build=$1
here=$(cd "$(dirname "$0")" && pwd)
repetitions=${BENCH_REPETITIONS:-5}
filter=${BENCH_FILTER:-.}

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT INT TERM

count=0
for program in "$build"/bench/bench_*; do
    [ -f "$program" ] && [ -x "$program" ] || continue
    name=$(basename "$program")
    echo "running $name ($repetitions repetitions)..." >&2
    if ! "$program" \
        --benchmark_filter="$filter" \
        --benchmark_repetitions="$repetitions" \
        --benchmark_enable_random_interleaving=true \
        --benchmark_report_aggregates_only=true \
        --benchmark_out="$results/$name.json" \
        --benchmark_out_format=json >"$results/$name.console" 2>&1; then
        cat "$results/$name.console" >&2
        echo "$name failed" >&2
        exit 1
    fi
    count=$((count + 1))
done

if [ "$count" -eq 0 ]; then
    echo "no benchmark programs in $build/bench (configure with -DPELORIN_BENCH=ON)" >&2
    exit 1
fi

python3 "$here/table.py" "$results"/*.json
