#!/usr/bin/env bash
# Builds and runs the whole test suite: installs what is missing, then
#  1. the suite under AddressSanitizer and UndefinedBehaviorSanitizer,
#  2. the impaired-link stage (a slow, lossy and cut link in network
#     namespaces of its own; skipped where the kernel refuses them),
#  3. the suite again under ThreadSanitizer,
#  4. every fuzz target for a short bounded time on its committed corpus,
#  5. the 32-bit Windows DLL, built with MinGW and tested under Wine,
#  6. the release built twice from different folders, compared byte for
#     byte, and a host linked against its MSVC import library under Wine,
# each build with warnings as errors. Stops at the first failing stage.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
jobs="$(nproc)"

run_suite() {  # name sanitizers
  local build="$root/build/$1"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVU_WERROR=ON \
    -DORVU_SANITIZE="$2" -DORVU_REQUIRE_MEMBER_PANEL=ON
  cmake --build "$build" -j "$jobs"
  ctest --test-dir "$build" -j "$((jobs * 2))" --output-on-failure --timeout 300
}

echo "== suite under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  run_suite asan address,undefined

echo "== impaired link (the AddressSanitizer build)"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  "$root/scripts/test-impaired-link.sh" "$root/build/asan"

echo "== suite under ThreadSanitizer"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" run_suite tsan thread

echo "== fuzz targets"
"$root/scripts/fuzz.sh" "${ORVU_FUZZ_SECONDS:-10}"

echo "== Windows DLL under Wine"
ORVU_NATIVE_BUILD="$root/build/asan" "$root/scripts/test-windows.sh"

echo "== release: reproducible, and linkable as MSVC links"
"$root/scripts/check-release.sh"
