#!/usr/bin/env bash
# The Debian packages of the tree, built by dpkg-buildpackage and debhelper
# from debian/ for each architecture asked for, passed by lintian (no error,
# no warning; the source package it makes on the way too), each with a
# CycloneDX bill of materials:
#
#   scripts/build-debs.sh OUT_DIR BUILD_DIR [ARCH...]   (default: the machine's)
#
#   liborvumember1_<version>_<arch>.deb      the shared library
#   liborvumember-dev_<version>_<arch>.deb   header, CMake package, pkg-config
#                                            file, the link liborvumember.so
#   orvumember-tools_<version>_<arch>.deb    orvu, orvu-services, the host guide
#   <package>_<version>_<arch>.deb.cdx.json  the bill of each
#
# The build fails when the library's exports differ from
# debian/liborvumember1.symbols. An architecture other than the machine's
# is cross-built (dpkg-buildpackage -a), with its build dependencies
# installed for it.
#
# SOURCE_DATE_EPOCH         the packages' date (scripts/release.sh: the commit's)
# NETSDK_SETTINGS           the release's settings file; without it
# ORVU_DEB_DEV_CREDENTIALS  the folder of development credentials to build
#                           with (default: made afresh in the build folder)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
[ $# -ge 2 ] || { sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
mkdir -p "$1" "$2"
out="$(cd "$1" && pwd)"
build="$(cd "$2" && pwd)"
shift 2
native="$(dpkg --print-architecture)"
arches=("$@")
[ ${#arches[@]} -gt 0 ] || arches=("$native")
export LC_ALL=C TZ=UTC
umask 022

version="$(sed -n 's/^project(OrvuMember VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
deb_version="$(dpkg-parsechangelog -l "$root/debian/changelog" -SVersion)"
if [ "$deb_version" != "$version" ]; then
  echo "build-debs: debian/changelog is at $deb_version, CMakeLists.txt at $version:" \
    "add a changelog entry (dch -v $version)" >&2
  exit 1
fi

DEB_BUILD_OPTIONS="parallel=$(nproc)"
export DEB_BUILD_OPTIONS
export ORVU_DEB_SETTINGS="${NETSDK_SETTINGS:-}"
if [ -n "${ORVU_DEB_DEV_CREDENTIALS:-}" ]; then
  ORVU_DEB_DEV_CREDENTIALS="$(cd "$ORVU_DEB_DEV_CREDENTIALS" && pwd)"
  export ORVU_DEB_DEV_CREDENTIALS
fi

for arch in "${arches[@]}"; do
  # dpkg-buildpackage builds inside the source tree and writes the packages
  # beside it: it gets a copy of its own.
  work="$build/$arch"
  src="$work/orvumember-$version"
  rm -rf "$work"
  mkdir -p "$src"
  "$root/scripts/tree-files.sh" "$root" | (cd "$root" && tar --null -T - -cf -) | tar -C "$src" -xf -
  host_arch=()
  [ "$arch" = "$native" ] || host_arch=(--host-arch "$arch")
  echo "build-debs: $arch: dpkg-buildpackage"
  if ! (cd "$src" && dpkg-buildpackage --build=full --no-sign "${host_arch[@]}") \
      >"$work/build.log" 2>&1; then
    tail -n 60 "$work/build.log" >&2
    echo "build-debs: $arch: dpkg-buildpackage failed (whole log: $work/build.log)" >&2
    exit 1
  fi
  changes="$work/orvumember_${version}_$arch.changes"

  echo "build-debs: $arch: lintian"
  # lintian leaves its ELF caches in the temporary folder: one of its own.
  mkdir -p "$work/lintian-tmp"
  if ! TMPDIR="$work/lintian-tmp" lintian --fail-on error,warning --show-overrides "$changes" \
      >"$work/lintian.log" 2>&1; then
    cat "$work/lintian.log" >&2
    echo "build-debs: $arch: lintian found errors or warnings" >&2
    exit 1
  fi
  rm -rf "$work/lintian-tmp"
  grep -v '^running with root privileges' "$work/lintian.log" | sed 's/^/  /' || true
  echo "build-debs: $arch: lintian: no error, no warning"

  debs=()
  for package in liborvumember1 liborvumember-dev orvumember-tools; do
    deb="${package}_${version}_$arch.deb"
    cp "$work/$deb" "$out/"
    debs+=("$out/$deb")
  done
  python3 "$root/scripts/bom.py" debs "${debs[@]}"
  python3 "$root/scripts/bom.py" check-debs "${debs[@]}"
done
