#!/usr/bin/env bash
# The main job: builds the library and runs a host against it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVU_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)"
"$build/tools/host-demo/orvu-host-demo"
