#!/usr/bin/env bash
# Builds a Release build with the benchmarks and prints their figures: the
# codec's CPU per call, each operation next to bare libcurl, 1/7/50
# operations in flight, what the process holds over 20,000 requests, and
# the 64 MiB feedback upload next to curl -F, the exports with arguments of
# 64 Ki to 16 Mi units, NetSDK_CleanUp with an operation stalled in flight
# and ten minutes of 32 threads calling exports at random (what the
# process holds as it goes).
# Not part of the test suite. See bench/README.md for what the figures mean.
# A line on standard error before each table says where the run is; each
# table with a target says beside it whether it was met or missed.
#
#   scripts/bench.sh [--quick]    (--quick: fewer samples, for a first look)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"

samples=200 rounds=20 runs=5 repetitions=5 requests=20000 cleanups=20 soak=600
if [ "${1:-}" = "--quick" ]; then
  samples=40 rounds=5 runs=2 repetitions=1 requests=2000 cleanups=3 soak=60
elif [ $# -gt 0 ]; then
  echo "usage: scripts/bench.sh [--quick]" >&2
  exit 2
fi

build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVU_WERROR=ON \
  -DORVU_SANITIZE= -DORVU_BUILD_BENCH=ON > /dev/null
echo "bench: building the benchmarks in $build" >&2
if ! cmake --build "$build" -j "$(nproc)" --target orvu_bench_codec orvu_bench_requests \
    orvu_bench_upload orvu_bench_shutdown orvu_bench_soak >"$build/bench-build.log" 2>&1; then
  cat "$build/bench-build.log" >&2
  exit 1
fi
bench="$build/bench"

# Where the run is, on a line of its own (standard error), before each table.
tables=6 table=0
next_table() {
  table=$((table + 1))
  echo "bench: table $table of $tables: $* ($((SECONDS / 60)) min $((SECONDS % 60)) s so far)" >&2
}
# The tables line by line, also when the output goes to a file.
lines() { stdbuf -oL "$@"; }

echo
echo "OrvuMember benchmarks ($(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores," \
  "load $(cut -d' ' -f1-3 /proc/loadavg))"

next_table "the codec's CPU per call"
echo
echo "The library's own CPU per call (Google Benchmark, median of $repetitions repetitions)"
echo
lines "$bench/orvu_bench_codec" --benchmark_format=csv --benchmark_repetitions="$repetitions" \
    --benchmark_report_aggregates_only="$([ "$repetitions" -gt 1 ] && echo true || echo false)" \
    2>/dev/null |
  awk -F'"' -v repeated="$repetitions" '
    NR == 1 { next }
    {
      name = $2; split($3, f, ",")
      if (repeated > 1) { if (name !~ /_median$/) next; sub(/_median$/, "", name) }
      if (f[5] != "ns") next
      rows[++n] = name; times[n] = f[4] / 1000
      if (length(name) > width) width = length(name)
    }
    END {
      printf "%-*s  %12s\n", width, "operation", "CPU per call"
      line = sprintf("%*s", width + 14, ""); gsub(/ /, "-", line); print line
      for (i = 1; i <= n; i++) printf "%-*s  %9.1f us\n", width, rows[i], times[i]
    }'

next_table "one operation in flight, then 1, 7 and 50 in flight"
lines "$bench/orvu_bench_requests" --samples "$samples" --rounds "$rounds"
next_table "what the process holds over $requests requests"
lines "$bench/orvu_bench_requests" --requests "$requests"
next_table "the feedback upload"
lines "$bench/orvu_bench_upload" --runs "$runs"
next_table "long arguments and NetSDK_CleanUp with an operation stalled (the longest)"
lines "$bench/orvu_bench_shutdown" --runs "$cleanups"
next_table "32 threads calling exports at random for $soak s"
lines "$bench/orvu_bench_soak" --seconds "$soak"
echo "bench: done in $((SECONDS / 60)) min $((SECONDS % 60)) s" >&2
