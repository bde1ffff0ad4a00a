#!/usr/bin/env bash
# The library, `orvu`, the reference services and the test suite built for
# another Debian architecture with Debian's cross toolchain against that
# architecture's own packages (multiarch), and the suite run under
# qemu-user: CTest starts every test program through the emulator
# (cmake/toolchain-linux-cross.cmake), so no binfmt_misc registration is
# needed. The services run in the test programs and in the `orvu-services`
# of the same build, under the emulator too, on loopback. A release build
# without sanitizers, at -O2 as Debian builds its packages (GCC 12 at -O3
# warns falsely of overlapping copies inside std::string);
# tests/emulator.cmake names what does not run there.
#
#   scripts/test-cross.sh ARCH        (arm64, ppc64el, s390x, mips64el, armhf)
#
# ORVU_CROSS_BUILD  build folder (default build/cross-ARCH)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
arch="${1:-}"
if [ -z "$arch" ] || [ $# -ne 1 ]; then
  echo "usage: scripts/test-cross.sh ARCH (a Debian architecture: arm64, ppc64el, ...)" >&2
  exit 2
fi
build="${ORVU_CROSS_BUILD:-$root/build/cross-$arch}"
jobs="$(nproc)"

step() { echo "== cross $arch: $* ($SECONDS s)"; }

step "installing what is missing"
"$root/scripts/install-deps.sh" "cross-$arch"

step "building in $build"
cmake -S "$root" -B "$build" -G Ninja --toolchain "$root/cmake/toolchain-linux-cross.cmake" \
  -DORVU_CROSS_ARCH="$arch" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DORVU_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs"
readelf -h "$build/liborvumember.so" | grep -E '^ *(Class|Data|Machine):'

step "the suite under $(sed -n 's/^ORVU_CROSS_EMULATOR:FILEPATH=//p' "$build/CMakeCache.txt")"
# One test per core: under the emulator a test program needs its core to
# itself for its first moments (the code is translated as it first runs),
# and the tests' shortened waits must still hold.
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 300
step "done"
