#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each on its committed seed corpus
# for a bounded time. Usage: scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
# New inputs go to a scratch folder; the committed corpus is only read.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-10}"
shift || true
"$root/scripts/install-deps.sh"

build="$root/build/fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVU_FUZZ=ON -DORVU_BUILD_TESTS=OFF -DORVU_WERROR=ON -DORVU_SANITIZE=address,undefined
cmake --build "$build" -j "$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$root"/fuzz/*_fuzz.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
passed=0
failed=0
for target in "${targets[@]}"; do
  name="${target%_fuzz}"
  mkdir -p "$scratch/$name"
  echo "fuzz: $target for ${seconds}s"
  if "$build/fuzz/$target" "$scratch/$name" "$root/fuzz/corpus/$name" \
      -max_total_time="$seconds" -timeout=10 -max_len=65536 -rss_limit_mb=2048 \
      -print_final_stats=1 >"$scratch/$name.log" 2>&1; then
    passed=$((passed + 1))
    grep -E '^stat::number_of_executed_units' "$scratch/$name.log" || true
  else
    failed=$((failed + 1))
    tail -n 60 "$scratch/$name.log"
    echo "fuzz: $target FAILED"
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
