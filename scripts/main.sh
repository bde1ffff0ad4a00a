#!/usr/bin/env bash
# The main job: installs what is missing, builds the library, the reference
# services and the orvu host, and runs `orvu demo`: the services on loopback
# in a temporary folder and the whole journey of a host against them.
# Extra arguments go to the demo (for example --watch).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVU_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)"
exec "$build/tools/orvu/orvu" demo "$@"
