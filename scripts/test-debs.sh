#!/usr/bin/env bash
# The release's Debian packages as a host developer meets them, on a
# throwaway copy of this machine's system: in a mount namespace of its own,
# /usr, /etc and the folders of /var that apt and dpkg write are overlays
# whose changes go to a tmpfs, so nothing reaches the machine itself. There
# it
#  1. installs the three packages with apt-get (without a network),
#  2. builds examples/login-host against the installed liborvumember-dev,
#     once with CMake (find_package) and once with pkg-config,
#  3. runs both hosts (no services, unknown account, wrong and right
#     password) against the installed orvu-services, registering with the
#     installed orvu,
#  4. checks that the symbols file's check fails a library that lost an
#     export,
#  5. purges the packages and checks that nothing of theirs is left: no
#     package known to dpkg, no file or folder of theirs under /usr, nothing
#     of the machine's removed, nothing under /etc but the loader's cache.
# As root; skipped with a line saying so where the kernel refuses the
# namespace or the overlays, or where / is not a mount point (a chroot).
#
#   scripts/test-debs.sh DEB_DIR [WORK_DIR]   (default build/deb-test)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
skip() { echo "Debian packages: SKIPPED, $*"; exit 0; }

if [ "${1:-}" != --inside ]; then
  [ $# -ge 1 ] || { echo "usage: $0 DEB_DIR [WORK_DIR]" >&2; exit 2; }
  [ "$(id -u)" -eq 0 ] || skip "installing needs root"
  # The root of a user namespace that maps a few users only: the system's
  # files of the others (apt's own, for one) are out of its reach.
  awk '{ n += $3 } END { exit !(n >= 65536) }' /proc/self/uid_map ||
    skip "this root's user namespace maps too few users for dpkg"
  debs="$(cd "$1" && pwd)"
  mkdir -p "${2:-$root/build/deb-test}"
  work="$(cd "${2:-$root/build/deb-test}" && pwd)"
  if ! unshare --mount --propagation private true 2>/dev/null; then
    # The namespace's mounts are kept from the machine's by making / private,
    # which only a mount point can be: in a chroot it is none.
    mountpoint -q / ||
      skip "/ is not a mount point here (a chroot?), so the namespace's mounts cannot be kept from the machine's"
    skip "the kernel refuses a mount namespace"
  fi
  exec unshare --mount --propagation private "$0" --inside "$debs" "$work"
fi
debs="$2" work="$3"
export LC_ALL=C DEBIAN_FRONTEND=noninteractive
started="$(cut -d' ' -f14-17 /proc/$$/stat)"

arch="$(dpkg --print-architecture)"
triplet="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
version="$(sed -n 's/^project(OrvuMember VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
packages=(liborvumember1 liborvumember-dev orvumember-tools)
files=()
for package in "${packages[@]}"; do
  files+=("$debs/${package}_${version}_$arch.deb")
  [ -f "${files[-1]}" ] || { echo "Debian packages: ${files[-1]} is missing" >&2; exit 1; }
done
step() { echo "Debian packages: $*"; }
fail() { echo "Debian packages: $*" >&2; exit 1; }

# The machine's folders stay reachable under lower/, their overlays' changes
# land in a tmpfs under changes/ that ends with the namespace.
overlaid=(usr etc var/lib/dpkg var/lib/apt var/cache var/log)
for dir in "${overlaid[@]}"; do
  case "$root/" in "/$dir/"*) skip "the checkout is inside /$dir, which the test overlays" ;; esac
done
rm -rf "$work"
mkdir -p "$work/lower" "$work/changes"
mount -t tmpfs -o mode=0755 orvu-debs "$work/changes" 2>/dev/null ||
  skip "the kernel refuses a tmpfs in the namespace"
for dir in "${overlaid[@]}"; do
  name="${dir//\//-}"
  mkdir -p "$work/lower/$name" "$work/changes/$name" "$work/changes/.work-$name"
  mount --bind "/$dir" "$work/lower/$name"
  mount -t overlay overlay -o "lowerdir=$work/lower/$name,upperdir=$work/changes/$name,workdir=$work/changes/.work-$name" \
    "/$dir" 2>/dev/null || skip "the kernel refuses an overlay over /$dir"
done
step "a throwaway /usr, /etc and /var (overlays in a mount namespace)"

# With no network (a namespace of its own, where the kernel allows one):
# what they depend on is the machine's already, nothing is downloaded.
offline=(unshare --net)
"${offline[@]}" true 2>/dev/null || offline=()
"${offline[@]}" apt-get install -y -q --no-install-recommends "${files[@]}" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "apt-get install failed"; }
for package in "${packages[@]}"; do
  [ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$package")" = "ii " ] ||
    fail "$package is not installed"
done
step "installed ${packages[*]} with apt-get"

# The host as its developer builds it: nothing but what the packages put in
# the system's own places.
flags=(-Wall -Wextra -Wpedantic -Werror)
host="$root/examples/login-host"
if ! { cmake -S "$host" -B "$work/cmake-host" -G Ninja -DCMAKE_CXX_FLAGS="${flags[*]}" &&
    cmake --build "$work/cmake-host"; } >"$work/cmake-host.log" 2>&1; then
  cat "$work/cmake-host.log" >&2
  fail "the login host did not build with CMake"
fi
# shellcheck disable=SC2046  # pkg-config's words are meant to split
c++ "${flags[@]}" "$host/main.cpp" $(pkg-config --cflags --libs orvumember) \
  -o "$work/pkg-config-host" || fail "the login host did not build with pkg-config"
step "built the login host with CMake (find_package) and with pkg-config"

if [ -f /usr/share/orvumember/dev-credentials/dev-settings.ini ]; then
  bash "$root/tests/login_host_outcomes.sh" "$work/outcomes" /usr/bin/orvu-services /usr/bin/orvu \
    "/usr/lib/$triplet/liborvumember.so.1" "$work/cmake-host/login-host" "$work/pkg-config-host" \
    >"$work/outcomes.log" 2>&1 || { cat "$work/outcomes.log" >&2; fail "the hosts failed"; }
  step "both hosts logged in against the installed orvu-services; no services, an unknown" \
    "account and a wrong password each failed, in words"
else
  step "built with a vendor's settings: the hosts were not run (no reference services for them)"
fi

# A library that lost an export: the build's symbols check (at the level
# debian/rules sets) must fail it.
level="$(sed -n 's/^export DPKG_GENSYMBOLS_CHECK_LEVEL = //p' "$root/debian/rules")"
mkdir -p "$work/symbols/package/DEBIAN" "$work/symbols/debian"
dpkg-deb -x "${files[0]}" "$work/symbols/package"
cp "$root/debian/control" "$work/symbols/debian/"
check_symbols() {  # symbols file
  (cd "$work/symbols" && DPKG_GENSYMBOLS_CHECK_LEVEL="$level" dpkg-gensymbols -q \
    -pliborvumember1 -Ppackage -v"$version" -I"$1" -O"$work/symbols/out.symbols" \
    </dev/null >>"$work/symbols/log" 2>&1)
}
check_symbols "$root/debian/liborvumember1.symbols" ||
  { cat "$work/symbols/log" >&2; fail "the installed library differs from the symbols file"; }
{ cat "$root/debian/liborvumember1.symbols"
  echo ' (c++)"NetSDK_Lost(char16_t const*)@Base" '"$(awk 'NR == 3 { print $NF }' \
    "$root/debian/liborvumember1.symbols")"; } >"$work/symbols/lost.symbols"
! check_symbols "$work/symbols/lost.symbols" ||
  fail "dpkg-gensymbols passes a library that lost an export of the symbols file"
step "the symbols file matches the library, and a lost export fails its check"

apt-get purge -y -q "${packages[@]}" >"$work/purge.log" 2>&1 ||
  { cat "$work/purge.log" >&2; fail "apt-get purge failed"; }
for package in "${packages[@]}"; do
  status="$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null || true)"
  [ -z "$status" ] || [ "$status" = "un " ] || [ "$status" = "pn " ] ||
    fail "$package is still known to dpkg after the purge ($status)"
done
# What is left in the overlays is what the install and purge changed: under
# /usr only folders the machine had already (copied up), nothing removed of
# the machine's (a whiteout), no file; under /etc only the loader's cache.
left="$(cd "$work/changes/usr" && find . -mindepth 1 \( ! -type d -o -type d \
  ! -exec test -d "$work/lower/usr/{}" \; \) -printf '/usr/%P\n')"
[ -z "$left" ] || fail "left under /usr after the purge:"$'\n'"$left"
left="$(cd "$work/changes/etc" && find . -mindepth 1 ! -type d ! -path ./ld.so.cache -printf '/etc/%P\n')"
[ -z "$left" ] || fail "left under /etc after the purge:"$'\n'"$left"
left="$(find "$work/changes/var-lib-dpkg/info" -name 'liborvumember*' -o -name 'orvumember*' 2>/dev/null)"
[ -z "$left" ] || fail "left in dpkg's database after the purge:"$'\n'"$left"
read -r ut st cut cst <<<"$(cut -d' ' -f14-17 /proc/$$/stat)"
read -r ut0 st0 cut0 cst0 <<<"$started"
ticks="$(getconf CLK_TCK)"
step "purged: nothing of theirs left ($(((ut + st + cut + cst - ut0 - st0 - cut0 - cst0) / ticks)) s CPU)"
