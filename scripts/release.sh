#!/usr/bin/env bash
# Builds what a vendor ships, into one folder:
#
#   scripts/release.sh [OUT_DIR]          (default: build/release-artefacts)
#
#   orvumember-<version>-linux-x86_64.tar.gz   the Linux package: library,
#       header, CMake package, pkg-config file, orvu, orvu-services and the
#       host guide (with development settings, those too)
#   orvumember-<version>-linux-x86_64.cdx.json its bill of materials
#   liborvumember1_<version>_amd64.deb,        the Debian packages of the same
#   liborvumember-dev_<version>_amd64.deb,     (scripts/build-debs.sh), each
#   orvumember-tools_<version>_amd64.deb       with its bill (.deb.cdx.json)
#   orvumember.dll, orvumember.dll.cdx.json    the 32-bit DLL and its bill
#   orvumember.def, orvumember.lib             the names the DLL exports and
#       the import library an MSVC-built host links against
#   netsdk.h, licenses/                        the header and the licences of
#       what the DLL links in
#   DEVELOPMENT-SETTINGS.txt                   with development settings only
#   SHA256SUMS, SHA256SUMS.asc                 every file above, and its
#                                              detached OpenPGP signature
#
# Every DLL carries an Authenticode signature (scripts/release-signing.sh).
#
# Two runs on one commit give the same bytes, from any folder and at any
# time: the build's date is the commit's, and no path of the build machine
# goes in.
#
# NETSDK_SETTINGS      the release's settings file, with the signing keys in
#                      its [release] section (scripts/release-signing.sh)
# ORVU_DEVELOPMENT_RELEASE=1  without NETSDK_SETTINGS: development settings
#                      and signing keys, generated once in the build folder
#                      (not for shipping); without either, nothing is built
# ORVU_RELEASE_BUILD   build folder (default build/release-build)
# ORVU_RELEASE_PARTS   "linux", "windows" or "linux windows" (the default)
# ORVU_WINDOWS_DEPS    a build folder of scripts/build-windows-deps.sh whose
#                      libraries to use (default build/windows, the test
#                      command's: the script rebuilds only what changed)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build/release-artefacts}"
build="${ORVU_RELEASE_BUILD:-$root/build/release-build}"
parts="${ORVU_RELEASE_PARTS:-linux windows}"
jobs="$(nproc)"
mkdir -p "$build"
build="$(cd "$build" && pwd)"
rm -rf "$out"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

step() { echo "== release: $* ($SECONDS s)"; }

# The signing keys first: a release that could not be signed is not built.
signing="$("$root/scripts/release-signing.sh" settings "$build/linux")"
development_warning() {
  [ -z "${NETSDK_SETTINGS:-}" ] || return 0
  echo "== release: DEVELOPMENT SETTINGS, NOT FOR SHIPPING: built for services on 127.0.0.1," \
    "signed with keys that nothing trusts; the Linux package holds the development" \
    "private keys (DEVELOPMENT-SETTINGS.txt)"
}
development_warning

# The commit's date; in a tree without its git history, its top file's.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH="$(git -C "$root" log -1 --format=%ct 2>/dev/null ||
    stat -c %Y "$root/CMakeLists.txt")"
fi
export SOURCE_DATE_EPOCH
export LC_ALL=C TZ=UTC
umask 022
version="$(sed -n 's/^project(OrvuMember VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"

step "installing what is missing"
groups=()
if [[ " $parts " == *" linux "* ]]; then groups+=(debian); fi
if [[ " $parts " == *" windows "* ]]; then groups+=(windows); fi
"$root/scripts/install-deps.sh" "${groups[@]}"

# Without a settings file both artefacts take the development settings of
# the Linux build folder.
linux="$build/linux"
settings_args=()
if [ -n "${NETSDK_SETTINGS:-}" ]; then settings_args=(-DNETSDK_SETTINGS="$NETSDK_SETTINGS"); fi

step "the Linux library and tools in $linux"
cmake -S "$root" -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVU_BUILD_TESTS=OFF \
  -DORVU_REPRODUCIBLE=ON -DCMAKE_INSTALL_PREFIX=/usr/local "${settings_args[@]}" >/dev/null
dll_settings="${NETSDK_SETTINGS:-$linux/dev-credentials/dev-settings.ini}"

# A tarball that depends on nothing but the files' contents and names.
deterministic_tar() {  # folder-parent folder-name output
  tar -C "$1" --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
    --pax-option=exthdr.name=%d/PaxHeaders/%f,delete=atime,delete=ctime -cf - "$2" |
    gzip -9 -n >"$3"
}

if [[ " $parts " == *" linux "* ]]; then
  cmake --build "$linux" -j "$jobs" >/dev/null
  name="orvumember-$version-linux-x86_64"
  stage="$build/stage"
  rm -rf "$stage"
  DESTDIR="$stage/$name" cmake --install "$linux" >/dev/null
  mv "$stage/$name/usr/local" "$stage/$name.tmp" && rm -rf "${stage:?}/$name" &&
    mv "$stage/$name.tmp" "$stage/$name"
  deterministic_tar "$stage" "$name" "$out/$name.tar.gz"
  python3 "$root/scripts/bom.py" linux "$stage/$name/lib/liborvumember.so.$version" "$version" \
    "$out/$name.cdx.json"
  python3 "$root/scripts/bom.py" check-linux "$out/$name.cdx.json" \
    "$stage/$name/lib/liborvumember.so.$version"

  step "the Debian packages"
  ORVU_DEB_DEV_CREDENTIALS="$linux/dev-credentials" "$root/scripts/build-debs.sh" "$out" \
    "$build/debian"
fi

if [[ " $parts " == *" windows "* ]]; then
  step "the DLL's dependencies"
  deps_build="${ORVU_WINDOWS_DEPS:-$root/build/windows}"
  "$root/scripts/build-windows-deps.sh" "$deps_build"
  deps="$(cd "$deps_build/deps/prefix" && pwd)"

  step "orvumember.dll"
  cmake -S "$root" -B "$build/dll" -G Ninja --toolchain "$root/cmake/toolchain-mingw-i686.cmake" \
    -DORVU_WINDOWS_DEPS_PREFIX="$deps" -DNETSDK_SETTINGS="$dll_settings" \
    -DCMAKE_BUILD_TYPE=Release -DORVU_BUILD_TESTS=OFF -DORVU_REPRODUCIBLE=ON >/dev/null
  cmake --build "$build/dll" -j "$jobs" --target orvumember >/dev/null
  cp "$build/dll/orvumember.dll" "$root/include/orvumember/netsdk.h" "$out/"
  "$root/scripts/release-signing.sh" authenticode "$signing" "$out/orvumember.dll"
  "$root/scripts/check-dll-exports.sh" "$out/orvumember.dll" >/dev/null

  # The names MSVC-built hosts import (the exports' Microsoft-decorated
  # names, without what GCC calls them inside), and LLVM's import library
  # of them in Microsoft's format.
  {
    echo "LIBRARY orvumember.dll"
    echo "EXPORTS"
    sed -n 's/^  \([^=; ]*\)=.*/  \1/p' "$root/sdk/exports.def"
  } >"$out/orvumember.def"
  llvm-dlltool -m i386 -D orvumember.dll -d "$out/orvumember.def" -l "$out/orvumember.lib"

  python3 "$root/scripts/bom.py" windows "$out/orvumember.dll" "$version" "$deps" \
    "$out/orvumember.dll.cdx.json"
  python3 "$root/scripts/bom.py" check-windows "$out/orvumember.dll.cdx.json" "$out/orvumember.dll"

  mkdir -p "$out/licenses"
  cp "$deps"/licenses/*.txt "$out/licenses/"
  cp /usr/share/doc/mingw-w64-i686-dev/copyright "$out/licenses/mingw-w64-runtime.txt"
  cp /usr/share/doc/gcc-mingw-w64-i686-posix-runtime/copyright "$out/licenses/gcc-runtime.txt"
fi

if [ -z "${NETSDK_SETTINGS:-}" ]; then "$root/scripts/release-signing.sh" notice "$out"; fi

step "SHA256SUMS and its signature"
(cd "$out" && find . -type f ! -name SHA256SUMS -printf '%P\n' | sort | xargs -d '\n' sha256sum \
  >SHA256SUMS)
"$root/scripts/release-signing.sh" openpgp "$signing" "$out/SHA256SUMS"
step "done: $out"
development_warning
