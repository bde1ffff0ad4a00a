#!/usr/bin/env bash
# Builds and runs the whole test suite: installs what is missing, then
#  1. the suite under AddressSanitizer and UndefinedBehaviorSanitizer,
#  2. the impaired-link stage (a slow, lossy and cut link in network
#     namespaces of its own; skipped where the kernel refuses them, and
#     once more in a chroot, where it must skip with its line),
#  3. the suite again under ThreadSanitizer,
#  4. every fuzz target for a short bounded time on its committed corpus,
#  5. the 32-bit and the 64-bit Windows DLLs, built with MinGW and tested
#     under 32-bit Wine and wine64,
#  6. the suite built for arm64 with Debian's cross toolchain and run under
#     qemu-user (scripts/test-cross.sh),
#  7. the release built twice from different folders, compared byte for
#     byte, and a host linked against each DLL's MSVC import library under
#     the matching Wine,
# each build with warnings as errors. Stops at the first failing stage and
# ends with a verdict line. The run has a home folder and a temporary
# folder of its own in build/, and fails when it leaves anything in them or
# in /tmp.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
jobs="$(nproc)"

. "$root/scripts/test-run-folders.sh"
run_folders_start "$root/build"

stages_passed=0 stages_skipped=0 stage=""
verdict() {
  local status=$?
  [ "$status" -eq 0 ] || [ -z "$stage" ] ||
    echo "test.sh: FAILED: $stage (after $((SECONDS / 60)) min $((SECONDS % 60)) s)"
  run_folders_end
  if [ "$status" -eq 0 ] && ! run_folders_check; then status=1; fi
  local failed=0
  [ "$status" -eq 0 ] || failed=1
  echo "test.sh: the stages of the test command, in $((SECONDS / 60)) min $((SECONDS % 60)) s:"
  echo "verdict: $stages_passed passed, $failed failed, $stages_skipped skipped"
  exit "$status"
}
trap verdict EXIT
begin() { stage="$1"; echo "== $1"; }
passed() { stages_passed=$((stages_passed + 1)); stage=""; }

run_suite() {  # name sanitizers
  local build="$root/build/$1"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVU_WERROR=ON \
    -DORVU_SANITIZE="$2" -DORVU_REQUIRE_MEMBER_PANEL=ON
  cmake --build "$build" -j "$jobs"
  # ctest pads every line of its run to the longest test name: keep them short.
  local longest
  longest="$(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p' |
    awk '{ if (length($0) > n) { n = length($0); name = $0 } } END { print n + 0, name }')"
  if [ "${longest%% *}" -gt 150 ]; then
    echo "test.sh: a test name of ${longest%% *} characters pads every line of ctest: ${longest#* }" >&2
    return 1
  fi
  ctest --test-dir "$build" -j "$((jobs * 2))" --output-on-failure --timeout 300
}

begin "suite under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  run_suite asan address,undefined
passed

begin "impaired link (the AddressSanitizer build)"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  "$root/scripts/test-impaired-link.sh" "$root/build/asan" | tee "$root/build/impaired-link.out"
if grep -q '^== impaired link: skipped' "$root/build/impaired-link.out"; then
  stages_skipped=$((stages_skipped + 1)) stage=""
else
  # Where namespaces work, the same stage in a chroot skips with its line.
  "$root/scripts/test-impaired-link-chroot.sh" "$root/build/asan"
  passed
fi

begin "suite under ThreadSanitizer"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" run_suite tsan thread
passed

begin "fuzz targets"
"$root/scripts/fuzz.sh" "${ORVU_FUZZ_SECONDS:-10}"
passed

begin "Windows DLLs (x86, x64) under Wine"
ORVU_NATIVE_BUILD="$root/build/asan" "$root/scripts/test-windows.sh"
passed

begin "arm64 build, the suite under qemu-user"
"$root/scripts/test-cross.sh" arm64
passed

begin "release: reproducible, signed, and linkable as MSVC links"
"$root/scripts/check-release.sh"
passed
