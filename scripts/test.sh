#!/usr/bin/env bash
# Builds and runs the whole test suite: installs what is missing, then the
# suite under AddressSanitizer and UndefinedBehaviorSanitizer with warnings
# as errors.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"

jobs="$(nproc)"
build="$root/build/asan"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVU_WERROR=ON \
  -DORVU_SANITIZE=address,undefined
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build" -j "$((jobs * 2))" --output-on-failure --timeout 300
