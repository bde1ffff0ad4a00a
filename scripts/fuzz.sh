#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs them on their committed corpora
# (fuzz/corpus/<name>/).
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
#     One target after another, 10 s each by default (the CI stage). New
#     inputs go to a scratch folder; the committed corpus is only read.
#   scripts/fuzz.sh --campaign SECONDS [TARGET...]
#     Every target at once for SECONDS, one process each; then what each
#     found is merged into its committed corpus, minimised (only inputs
#     that reach new coverage are added), and a table gives per target its
#     executions, coverage and features before and after, corpus size
#     before and after, and crashes. Logs and crash inputs stay in
#     build/fuzz/campaign/<name>/. Commit the grown corpora afterwards.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
campaign=0
if [ "${1:-}" = "--campaign" ]; then
  campaign=1
  shift
  [ $# -ge 1 ] || { echo "usage: $0 --campaign SECONDS [TARGET...]" >&2; exit 2; }
fi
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

# What a target puts in temporary folders stays in the build folder.
export TMPDIR="$build/tmp"
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
limits=(-timeout=10 -max_len=65536 -rss_limit_mb=2048)

# "<files> <bytes>" of a corpus folder.
corpus_size() {
  local files bytes
  files="$(find "$1" -type f | wc -l)"
  bytes="$(find "$1" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')"
  echo "$files $bytes"
}

# "<coverage> <features>" of the INITED line of a libFuzzer log.
inited() {
  grep -m1 -E '#[0-9]+[[:space:]]+INITED' "$1" |
    sed -E 's/.* cov: ([0-9]+) ft: ([0-9]+).*/\1 \2/' || echo "? ?"
}

if [ "$campaign" -eq 1 ]; then
  out="$build/campaign"
  rm -rf "$out"
  declare -A pids
  for target in "${targets[@]}"; do
    name="${target%_fuzz}"
    mkdir -p "$out/$name/found"
    corpus_size "$root/fuzz/corpus/$name" >"$out/$name/size-before"
    "$build/fuzz/$target" "$out/$name/found" "$root/fuzz/corpus/$name" "${limits[@]}" \
      -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$out/$name/" \
      >"$out/$name/run.log" 2>&1 &
    pids[$name]=$!
  done
  echo "fuzz: campaign of ${#targets[@]} targets for ${seconds}s each, logs in $out"
  failed=0
  report="$out/report.txt"
  printf '%-20s %12s %15s %15s %17s %17s %s\n' target executions "cov before/after" \
    "ft before/after" "files before/after" "bytes before/after" crashes >"$report"
  for target in "${targets[@]}"; do
    name="${target%_fuzz}"
    status=0
    wait "${pids[$name]}" || status=$?
    # The corpus is rebuilt from the hand-written seeds (named by what they
    # show), which all stay, and the fewest of the earlier finds (named by
    # libFuzzer after their SHA-1) and the new ones that reach the same
    # coverage. Also after a crash: the crashing input is only in the
    # artifacts.
    corpus="$root/fuzz/corpus/$name"
    merged="$out/$name/merged"
    mkdir -p "$merged" "$out/$name/earlier"
    find "$corpus" -maxdepth 1 -type f -regextype posix-extended ! -regex '.*/[0-9a-f]{40}' \
      -exec cp {} "$merged/" \;
    find "$corpus" -maxdepth 1 -type f -regextype posix-extended -regex '.*/[0-9a-f]{40}' \
      -exec cp {} "$out/$name/earlier/" \;
    if "$build/fuzz/$target" -merge=1 "${limits[@]}" "$merged" "$out/$name/earlier" "$out/$name/found" \
        >"$out/$name/merge.log" 2>&1; then
      find "$corpus" -maxdepth 1 -type f -delete
      cp "$merged"/* "$corpus/"
    else
      echo "fuzz: merging what $target found failed, see $out/$name/merge.log"
      status=1
    fi
    "$build/fuzz/$target" -runs=0 "${limits[@]}" "$root/fuzz/corpus/$name" >"$out/$name/after.log" 2>&1
    read -r cov_before ft_before < <(inited "$out/$name/run.log")
    read -r cov_after ft_after < <(inited "$out/$name/after.log")
    read -r files_before bytes_before <"$out/$name/size-before"
    read -r files_after bytes_after < <(corpus_size "$root/fuzz/corpus/$name")
    executions="$(grep -m1 '^stat::number_of_executed_units' "$out/$name/run.log" | awk '{ print $2 }')"
    crashes="$(find "$out/$name" -maxdepth 1 -type f \
      \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)"
    if [ "$status" -ne 0 ] || [ "$crashes" -ne 0 ]; then
      failed=$((failed + 1))
      tail -n 60 "$out/$name/run.log"
    fi
    printf '%-20s %12s %15s %15s %17s %17s %s\n' "$name" "${executions:-?}" \
      "$cov_before/$cov_after" "$ft_before/$ft_after" "$files_before/$files_after" \
      "$bytes_before/$bytes_after" "$crashes" >>"$report"
  done
  cat "$report"
  echo "fuzz: campaign done, $failed of ${#targets[@]} targets failed"
  [ "$failed" -eq 0 ]
  exit
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
passed=0
failed=0
for target in "${targets[@]}"; do
  name="${target%_fuzz}"
  mkdir -p "$scratch/$name"
  echo "fuzz: $target for ${seconds}s"
  if "$build/fuzz/$target" "$scratch/$name" "$root/fuzz/corpus/$name" "${limits[@]}" \
      -max_total_time="$seconds" -print_final_stats=1 >"$scratch/$name.log" 2>&1; then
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
