#!/usr/bin/env bash
# Builds what a vendor ships, into one folder:
#
#   scripts/release.sh [OUT_DIR]          (default: build/release-artefacts)
#
#   orvumember-<version>-linux-x86_64.tar.gz   the Linux package: library,
#       header, CMake package, pkg-config file, orvu, orvu-services and the
#       host guide (with development settings, those too)
#   orvumember-<version>-linux-x86_64.cdx.json its bill of materials
#   orvumember-<version>-linux-aarch64.tar.gz, .cdx.json
#                                              the same for arm64, cross-built
#       with Debian's toolchain against Debian's arm64 packages
#   liborvumember1_<version>_<arch>.deb,       the Debian packages of the same
#   liborvumember-dev_<version>_<arch>.deb,    for each architecture (amd64,
#   orvumember-tools_<version>_<arch>.deb      arm64; scripts/build-debs.sh),
#                                              each with its bill (.deb.cdx.json)
#   windows/include/netsdk.h                   the header of both DLLs
#   windows/x86/, windows/x64/                 one folder per CPU, the same
#       names in each (a vendor's build picks the folder of its platform):
#     orvumember.dll, orvumember.dll.cdx.json  the DLL (32- or 64-bit) and its bill
#     orvumember.def, orvumember.lib           the names the DLL exports and
#       the import library an MSVC-built host links against
#     licenses/                                the licences of what the DLL links in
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
# ORVU_RELEASE_LINUX_ARCHES
#                      the Debian architectures of the Linux packages
#                      (default "amd64 arm64"; the others are cross-built
#                      with the amd64 build's settings)
# ORVU_WINDOWS_DEPS_CACHE  where scripts/build-windows-deps.sh keeps the
#                      DLLs' libraries (default build/windows-deps, the test
#                      command's: a build whose inputs match is reused)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build/release-artefacts}"
build="${ORVU_RELEASE_BUILD:-$root/build/release-build}"
parts="${ORVU_RELEASE_PARTS:-linux windows}"
linux_arches="${ORVU_RELEASE_LINUX_ARCHES:-amd64 arm64}"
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
    "signed with keys that nothing trusts; the Linux package and orvumember-tools hold the" \
    "development private keys (DEVELOPMENT-SETTINGS.txt)"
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
if [[ " $parts " == *" linux "* ]]; then
  groups+=(debian)
  for arch in $linux_arches; do
    if [ "$arch" != amd64 ]; then groups+=("cross-$arch"); fi
  done
fi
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

# The Linux package of one Debian architecture from its configured build
# folder, with its bill of materials.
linux_package() {  # arch build-folder
  local cpu
  case "$1" in
    amd64) cpu=x86_64 ;;
    arm64) cpu=aarch64 ;;
    *) cpu="$1" ;;
  esac
  cmake --build "$2" -j "$jobs" >/dev/null
  local name="orvumember-$version-linux-$cpu"
  local stage="$build/stage"
  rm -rf "$stage"
  DESTDIR="$stage/$name" cmake --install "$2" >/dev/null
  mv "$stage/$name/usr/local" "$stage/$name.tmp" && rm -rf "${stage:?}/$name" &&
    mv "$stage/$name.tmp" "$stage/$name"
  deterministic_tar "$stage" "$name" "$out/$name.tar.gz"
  python3 "$root/scripts/bom.py" linux "$stage/$name/lib/liborvumember.so.$version" "$version" \
    "$out/$name.cdx.json" "$1"
  python3 "$root/scripts/bom.py" check-linux "$out/$name.cdx.json" \
    "$stage/$name/lib/liborvumember.so.$version"
}

# Another architecture's build folder: cross-built with Debian's toolchain,
# with the amd64 build's settings (without a settings file, its development
# credentials, so that both packages carry the same).
configure_cross() {  # arch build-folder
  if [ -z "${NETSDK_SETTINGS:-}" ]; then
    rm -rf "$2/dev-credentials"
    mkdir -p "$2"
    cp -a "$linux/dev-credentials" "$2/"
  fi
  cmake -S "$root" -B "$2" -G Ninja --toolchain "$root/cmake/toolchain-linux-cross.cmake" \
    -DORVU_CROSS_ARCH="$1" -DCMAKE_BUILD_TYPE=Release -DORVU_BUILD_TESTS=OFF \
    -DORVU_REPRODUCIBLE=ON -DCMAKE_INSTALL_PREFIX=/usr/local "${settings_args[@]}" >/dev/null
}

if [[ " $parts " == *" linux "* ]]; then
  for arch in $linux_arches; do
    if [ "$arch" = amd64 ]; then
      linux_package amd64 "$linux"
    else
      step "the Linux library and tools for $arch in $linux-$arch"
      configure_cross "$arch" "$linux-$arch"
      linux_package "$arch" "$linux-$arch"
    fi
  done

  step "the Debian packages"
  # shellcheck disable=SC2086  # one word per architecture
  ORVU_DEB_DEV_CREDENTIALS="$linux/dev-credentials" "$root/scripts/build-debs.sh" "$out" \
    "$build/debian" $linux_arches
fi

# One DLL, its names, its import library, its bill and its licences in
# windows/<target>/ (x86: i686, x64: x86_64).
release_dll() {  # target triple-cpu dlltool-machine
  local target="$1" cpu="$2" machine="$3" deps dir="$out/windows/$1" dll_build="$build/dll-$1"
  step "the $target DLL's dependencies"
  deps="$("$root/scripts/build-windows-deps.sh" "$target")"

  step "orvumember.dll ($target)"
  cmake -S "$root" -B "$dll_build" -G Ninja --toolchain "$root/cmake/toolchain-mingw-$cpu.cmake" \
    -DORVU_WINDOWS_DEPS_PREFIX="$deps" -DNETSDK_SETTINGS="$dll_settings" \
    -DCMAKE_BUILD_TYPE=Release -DORVU_BUILD_TESTS=OFF -DORVU_REPRODUCIBLE=ON >/dev/null
  cmake --build "$dll_build" -j "$jobs" --target orvumember >/dev/null
  mkdir -p "$dir"
  cp "$dll_build/orvumember.dll" "$dir/"
  "$root/scripts/release-signing.sh" authenticode "$signing" "$dir/orvumember.dll"
  "$root/scripts/check-dll-exports.sh" "$dir/orvumember.dll" >/dev/null

  # The names MSVC-built hosts import (the exports' Microsoft-decorated
  # names, without what GCC calls them inside), and LLVM's import library
  # of them in Microsoft's format.
  local def="$root/sdk/exports.def"
  [ "$target" = x86 ] || def="$root/sdk/exports_$target.def"
  {
    echo "LIBRARY orvumember.dll"
    echo "EXPORTS"
    sed -n 's/^  \([^=; ]*\)=.*/  \1/p' "$def"
  } >"$dir/orvumember.def"
  llvm-dlltool -m "$machine" -D orvumember.dll -d "$dir/orvumember.def" -l "$dir/orvumember.lib"

  python3 "$root/scripts/bom.py" windows "$dir/orvumember.dll" "$version" "$deps" \
    "$dir/orvumember.dll.cdx.json"
  python3 "$root/scripts/bom.py" check-windows "$dir/orvumember.dll.cdx.json" "$dir/orvumember.dll"

  mkdir -p "$dir/licenses"
  cp "$deps"/licenses/*.txt "$dir/licenses/"
  cp "/usr/share/doc/mingw-w64-${cpu//_/-}-dev/copyright" "$dir/licenses/mingw-w64-runtime.txt"
  cp "/usr/share/doc/gcc-mingw-w64-${cpu//_/-}-posix-runtime/copyright" "$dir/licenses/gcc-runtime.txt"
}

if [[ " $parts " == *" windows "* ]]; then
  mkdir -p "$out/windows/include"
  cp "$root/include/orvumember/netsdk.h" "$out/windows/include/"
  release_dll x86 i686 i386
  release_dll x64 x86_64 i386:x86-64
fi

if [ -z "${NETSDK_SETTINGS:-}" ]; then "$root/scripts/release-signing.sh" notice "$out"; fi

step "SHA256SUMS and its signature"
(cd "$out" && find . -type f ! -name SHA256SUMS -printf '%P\n' | sort | xargs -d '\n' sha256sum \
  >SHA256SUMS)
"$root/scripts/release-signing.sh" openpgp "$signing" "$out/SHA256SUMS"
step "done: $out"
development_warning
