#!/usr/bin/env bash
# The DLLs' benchmark under Wine, for x86 (32-bit Wine) and x64 (wine64):
# user information, office user information, the e-mail check and the
# login through each DLL next to a bare request made in the same process
# with the same libcurl build and options, as ratios, with the exports'
# return times; then NetSDK_GetCrypto with a current user of 64 Ki and
# 1 Mi units in each DLL beside the Linux library on this machine. Not part
# of the test suite; bench/README.md explains the figures.
#
#   scripts/bench-windows.sh [--quick]     (--quick: fewer samples)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" windows

samples=200 runs=5
if [ "${1:-}" = "--quick" ]; then
  samples=40 runs=2
elif [ $# -gt 0 ]; then
  echo "usage: scripts/bench-windows.sh [--quick]" >&2
  exit 2
fi
jobs="$(nproc)"

# The Linux side: the reference services and the Linux library's figure,
# from the Linux benchmark build (its development settings are the DLLs' too).
linux="$root/build/bench"
cmake -S "$root" -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVU_WERROR=ON \
  -DORVU_SANITIZE= -DORVU_BUILD_BENCH=ON >/dev/null
cmake --build "$linux" -j "$jobs" --target orvu-services orvu_bench_getcrypto >/dev/null
settings="$linux/dev-credentials/dev-settings.ini"

echo
echo "OrvuMember DLL benchmarks under Wine ($(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores," \
  "load $(cut -d' ' -f1-3 /proc/loadavg), $(wine --version 2>/dev/null))"
declare -A crypto
while read -r _ units ms; do crypto[linux-$units]="$ms"; done < <(
  "$linux/bench/orvu_bench_getcrypto" --runs "$runs")

. "$root/scripts/stage-common.sh"
trap 'services_down; wineserver -k 2>/dev/null || true' EXIT

for target in x86 x64; do
  case "$target" in
    x86) build="${ORVU_WINDOWS_BUILD:-$root/build/windows}" cpu=i686 ;;
    x64) build="${ORVU_WINDOWS_X64_BUILD:-$root/build/windows-x64}" cpu=x86_64 ;;
  esac
  mkdir -p "$build"
  build="$(cd "$build" && pwd)"
  deps="$("$root/scripts/build-windows-deps.sh" "$target")"
  cmake -S "$root" -B "$build/bench" -G Ninja --toolchain "$root/cmake/toolchain-mingw-$cpu.cmake" \
    -DORVU_WINDOWS_DEPS_PREFIX="$deps" -DNETSDK_SETTINGS="$settings" -DCMAKE_BUILD_TYPE=Release \
    -DORVU_WERROR=ON -DORVU_BUILD_TESTS=OFF -DORVU_BUILD_BENCH=ON >/dev/null
  cmake --build "$build/bench" -j "$jobs" --target orvumember orvu_bench_windows >/dev/null
  WINE_BUILD="$build" WINE_TARGET="$target"
  . "$root/scripts/wine-env.sh"
  wine_prefix_ready
  services_up "$build/bench-services.log" "$linux/services/orvu-services" "$build/bench-services" \
    --settings "$settings" --quiet
  echo
  echo "== the $target DLL"
  wine "$build/bench/bench/win32/orvu_bench_windows.exe" --dll "$(winepath -w "$build/bench/orvumember.dll")" \
    --samples "$samples" --crypto-runs "$runs" | tr -d '\r' >"$build/bench.out"
  grep -v '^getcrypto ' "$build/bench.out"
  while read -r _ units ms; do crypto[$target-$units]="$ms"; done < <(grep '^getcrypto ' "$build/bench.out")
  services_down
  wineserver -k 2>/dev/null || true
done

echo
echo "NetSDK_GetCrypto with a current user of N units ('7'), median of $runs calls, ms"
echo
printf '%-10s %12s %12s %12s %10s %10s\n' units "Linux" "x86 DLL" "x64 DLL" "x86/Linux" "x64/Linux"
for units in 65536 1048576; do
  printf '%-10s %12s %12s %12s %10s %10s\n' "$units" "${crypto[linux-$units]}" "${crypto[x86-$units]}" \
    "${crypto[x64-$units]}" \
    "$(awk -v a="${crypto[x86-$units]}" -v b="${crypto[linux-$units]}" 'BEGIN { printf "%.2f", a / b }')" \
    "$(awk -v a="${crypto[x64-$units]}" -v b="${crypto[linux-$units]}" 'BEGIN { printf "%.2f", a / b }')"
done
