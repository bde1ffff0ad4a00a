#!/usr/bin/env bash
# Builds the DLL's dependencies for i686-w64-mingw32 from Debian's source
# packages: OpenSSL (libcrypto, libssl), libcurl (HTTP and HTTPS only, on
# OpenSSL) and cJSON, all static, into <build>/deps/prefix.
#
#   scripts/build-windows-deps.sh [BUILD_DIR]    (default: build/windows)
#
# Each package is rebuilt only when this script or the toolchain changed,
# so a second run does nothing. Needs `scripts/install-deps.sh windows`.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(mkdir -p "${1:-$root/build/windows}" && cd "${1:-$root/build/windows}" && pwd)"
deps="$build/deps"
src="$deps/src"
prefix="$deps/prefix"
jobs="$(nproc)"
triple=i686-w64-mingw32
toolchain="$root/cmake/toolchain-mingw-i686.cmake"

export CC="$triple-gcc-posix" AR="$triple-ar" RANLIB="$triple-ranlib" RC="$triple-windres"

# The system's own versions, which the DLL's copies must match.
system_version() { dpkg-query -W -f='${source:Version}\n' "$1" 2>/dev/null | head -n1; }
openssl_wanted="$(system_version libssl3)"
curl_wanted="$(system_version libcurl4)"
cjson_wanted="$(system_version libcjson1)"
allow_other="${ORVU_WINDOWS_DEPS_ALLOW_OTHER:-}"
keys="$root/scripts/upstream-keys"

# What a finished package's stamp records: a change of any of these rebuilds it.
fingerprint="$(cat "$0" "$toolchain" "$keys"/* 2>/dev/null | sha256sum | cut -c1-16) $("$CC" -dumpfullversion)"
fingerprint+=" openssl=$openssl_wanted curl=$curl_wanted cjson=$cjson_wanted other=$allow_other"

log() { echo "windows-deps: $*" >&2; }
stop() { log "$*"; exit 1; }

is_current() { [ -f "$prefix/.stamp-$1" ] && [ "$(cat "$prefix/.stamp-$1")" = "$fingerprint" ]; }
mark_current() { echo "$fingerprint" >"$prefix/.stamp-$1"; }

# What the bill of materials says of each package's source, one key=value a
# line in $prefix/sources/<package>.
record() {  # package key value
  echo "$2=$3" >>"$prefix/sources/$1"
}

# Where apt fetches a source file from: its URL and SHA-256 in the index.
source_uri() {  # package version file-pattern
  apt-get source --print-uris -qq "$1=$2" 2>/dev/null |
    awk -v pat="$3" '$2 ~ pat { gsub("\047", "", $1); print $1, substr($4, 8); exit }'
}

# Checks the upstream tarball $2 against its signature $2.asc with the keys
# the project keeps (scripts/upstream-keys/<package>.asc) and those the
# Debian packaging $3 carries. Prints what it found: "verified <signer>" or
# "unknown-signer <key>"; a signature that does not verify stops the build.
check_upstream_signature() {  # package tarball packaging-dir
  local home keyring status
  home="$(mktemp -d "$deps/gnupg.XXXXXX")"
  keyring="$home/keys.gpg"
  cat "$keys/$1.asc" "$3/debian/upstream/signing-key.asc" 2>/dev/null |
    gpg --homedir "$home" --batch --quiet --dearmor >"$keyring"
  status="$(gpgv --homedir "$home" --keyring "$keyring" --status-fd 1 "$2.asc" "$2" 2>/dev/null || true)"
  rm -rf "$home"
  if grep -q '^\[GNUPG:\] VALIDSIG' <<<"$status"; then
    echo "verified $(awk '$2 == "VALIDSIG" { print $NF; exit }' <<<"$status")"
  elif grep -q '^\[GNUPG:\] NO_PUBKEY' <<<"$status"; then
    echo "unknown-signer $(awk '$2 == "NO_PUBKEY" { print $3; exit }' <<<"$status")"
  else
    stop "the signature $(basename "$2").asc does not verify: $(head -n1 <<<"$status")"
  fi
}

# Fetches Debian's source package $1 at the system's version $2 into
# $src/$1, records where it came from and prints the unpacked folder.
#  1. The source package of that version, whole.
#  2. When the archive serves only its upstream tarball (a security update
#     whose packaging is gone), that tarball (apt checks its SHA-256 against
#     the signed source index) and its upstream signature, checked with
#     gpgv; with the Debian patches of the nearest older packaging that
#     apply to it.
#  3. Otherwise the build stops, unless ORVU_WINDOWS_DEPS_ALLOW_OTHER=1
#     allows the newest other version apt can fetch (the bill of materials
#     then says so).
fetch_source() {  # package wanted-version
  local package="$1" wanted="$2" dir="$src/$1" version upstream
  rm -rf "$dir" "$prefix/sources/$package"
  mkdir -p "$dir" "$prefix/sources"
  [ -n "$wanted" ] || stop "the system has no binary package of $package (run install-deps.sh)"
  upstream="$(upstream_version "$wanted")"
  record "$package" system_version "$wanted"
  if (cd "$dir" && apt-get source -qq "$package=$wanted" >"$dir/apt.log" 2>&1); then
    whole_package "$package" "$wanted"
    return 0
  fi
  local tarball
  tarball="$(find "$dir" -maxdepth 1 -name "${package}_$upstream.orig.tar.*" ! -name '*.asc' | head -n1)"
  if [ -n "$tarball" ] && [ -f "$tarball.asc" ]; then
    log "$package $wanted: the Debian packaging cannot be fetched; building its upstream tarball"
    from_upstream_tarball "$package" "$wanted" "$upstream" "$tarball"
    return 0
  fi
  cat "$dir/apt.log" >&2
  if [ "$allow_other" != 1 ]; then
    stop "the source of $package $wanted (the system's version) cannot be fetched;" \
      "ORVU_WINDOWS_DEPS_ALLOW_OTHER=1 builds the newest version apt can fetch instead"
  fi
  for version in $(other_versions "$package" "$wanted"); do
    rm -rf "${dir:?}"/*
    if (cd "$dir" && apt-get source -qq "$package=$version" >"$dir/apt.log" 2>&1); then
      log "$package: building $version instead of the system's $wanted (ORVU_WINDOWS_DEPS_ALLOW_OTHER)"
      record "$package" other_version_allowed "ORVU_WINDOWS_DEPS_ALLOW_OTHER=1: not the system's $wanted"
      whole_package "$package" "$version"
      return 0
    fi
  done
  stop "no source of $package can be fetched"
}

# "1:3.0.22-1~deb12u2" -> "3.0.22"
upstream_version() { local v="${1#*:}"; echo "${v%-*}"; }

# Records a source package fetched whole into $src/$1 and prints its tree.
whole_package() {  # package version
  local upstream url sha
  upstream="$(upstream_version "$2")"
  record "$1" version "$upstream"
  record "$1" debian_version "$2"
  record "$1" method "Debian source package $1 $2"
  read -r url sha <<<"$(source_uri "$1" "$2" '\\.orig\\.tar\\.[a-z0-9]+$')"
  record "$1" url "$url"
  record "$1" sha256 "$sha"
  find "$src/$1" -mindepth 1 -maxdepth 1 -type d -name "$1-$upstream*" | head -n1
}

# The other source versions apt knows, newest first.
other_versions() {  # package except-version
  apt-cache showsrc "$1" | awk -v skip="$2" '$1 == "Version:" && $2 != skip { print $2 }' |
    sort -u | sort -r -V
}

# Unpacks the upstream tarball of $3 beside the nearest older packaging and
# applies that packaging's patches where they apply; prints the tree.
from_upstream_tarball() {  # package wanted upstream tarball
  local package="$1" wanted="$2" upstream="$3" tarball="$4" nearest="" version packaging
  packaging="$src/$package/packaging"
  for version in $(other_versions "$package" "$wanted"); do
    dpkg --compare-versions "$version" lt "$wanted" || continue
    mkdir -p "$packaging"
    if (cd "$packaging" && apt-get source -qq "$package=$version" >apt.log 2>&1); then
      nearest="$version"
      break
    fi
    rm -rf "$packaging"
  done
  local older_tree="" signature
  if [ -n "$nearest" ]; then
    older_tree="$(find "$packaging" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n1)"
  fi
  signature="$(check_upstream_signature "$package" "$tarball" "$older_tree")"
  local tree="$src/$package/$package-$upstream"
  mkdir -p "$tree"
  tar -xf "$tarball" -C "$tree" --strip-components=1
  local applied="" skipped="" patch
  if [ -n "$older_tree" ] && [ -f "$older_tree/debian/patches/series" ]; then
    while read -r patch _; do
      case "$patch" in ''|'#'*) continue ;; esac
      if patch -d "$tree" -p1 -N -s --dry-run <"$older_tree/debian/patches/$patch" >/dev/null 2>&1; then
        patch -d "$tree" -p1 -N -s <"$older_tree/debian/patches/$patch" >/dev/null
        applied+="$patch "
      else
        skipped+="$patch "
      fi
    done <"$older_tree/debian/patches/series"
    log "$package $upstream: Debian patches of $nearest applied: ${applied:-none};" \
      "not applying (upstream has them, or they conflict): ${skipped:-none}"
  fi
  read -r url sha <<<"$(source_uri "$package" "$wanted" '\\.orig\\.tar\\.[a-z0-9]+$')"
  record "$package" version "$upstream"
  record "$package" debian_version "none (the Debian packaging of $wanted cannot be fetched)"
  record "$package" method "upstream tarball of $wanted from the Debian archive, SHA-256 checked against its signed source index"
  record "$package" url "$url"
  record "$package" sha256 "$sha"
  case "$signature" in
    verified*) record "$package" upstream_signature "verified with gpgv, signer ${signature#* }" ;;
    *) log "$package $upstream: the upstream signature's key ${signature#* } is neither kept in scripts/upstream-keys nor carried by ${nearest:-an older packaging}; relying on the archive's checksum"
       record "$package" upstream_signature "not checked: signer key ${signature#* } is not among the kept keys" ;;
  esac
  record "$package" debian_patches_from "${nearest:-none}"
  record "$package" debian_patches_applied "${applied% }"
  record "$package" debian_patches_skipped "${skipped% }"
  echo "$tree"
}

# Each package's licence text, for the release's bundled licences.
keep_licence() {  # package file
  mkdir -p "$prefix/licenses"
  cp "$2" "$prefix/licenses/$1.txt"
}

build_openssl() {
  local tree
  tree="$(fetch_source openssl "$openssl_wanted")"
  keep_licence openssl "$tree/LICENSE.txt"
  log "building OpenSSL from $(basename "$tree")"
  local stage="$deps/openssl-stage"
  rm -rf "$stage"
  (
    cd "$tree"
    # mingw: the 32-bit Windows target. Only the libraries are built and
    # installed; libcurl needs libssl, the library itself libcrypto. no-asm:
    # Debian patches the x86 assembly for ELF position-independent code,
    # which a COFF object cannot hold. The paths OpenSSL compiles in are
    # fixed ones, not this build folder's, so that the DLL is the same from
    # any folder: the configuration folder is OpenSSL's usual one on
    # Windows (only administrators can write there), and the libraries are
    # staged under /openssl and copied into the prefix. Its build-date
    # string is the source's own date.
    SOURCE_DATE_EPOCH="$(stat -c %Y VERSION.dat)" ./Configure mingw no-shared no-tests no-asm \
      no-module no-engine no-dso no-legacy ARFLAGS=rD \
      --prefix=/openssl --libdir=lib --openssldir="C:/Program Files (x86)/Common Files/SSL" \
      >configure.log
    SOURCE_DATE_EPOCH="$(stat -c %Y VERSION.dat)" make -s -j"$jobs" build_libs >make.log 2>&1 ||
      { tail -40 make.log >&2; exit 1; }
    make -s install_dev DESTDIR="$stage" >install.log 2>&1 || { tail -40 install.log >&2; exit 1; }
  )
  cp -a "$stage/openssl/include" "$stage/openssl/lib" "$prefix/"
}

build_curl() {
  local tree
  tree="$(fetch_source curl "$curl_wanted")"
  keep_licence curl "$tree/COPYING"
  log "building libcurl from $(basename "$tree")"
  rm -rf "$deps/curl-build"
  cmake -S "$tree" -B "$deps/curl-build" -G Ninja --toolchain "$toolchain" \
    -DORVU_WINDOWS_DEPS_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF \
    -DCMAKE_C_FLAGS="-ffile-prefix-map=$deps=deps -ffile-prefix-map=$tree=$(basename "$tree")" \
    -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DHTTP_ONLY=ON -DCURL_DISABLE_COOKIES=ON \
    -DCURL_USE_OPENSSL=ON -DOPENSSL_ROOT_DIR="$prefix" -DOPENSSL_USE_STATIC_LIBS=ON \
    -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_NGTCP2=OFF \
    -DUSE_QUICHE=OFF -DUSE_MSH3=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF \
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_USE_GSSAPI=OFF \
    -DCURL_USE_SCHANNEL=OFF -DCURL_WINDOWS_SSPI=OFF -DENABLE_UNIX_SOCKETS=OFF \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none >"$deps/curl-configure.log" 2>&1 ||
    { tail -40 "$deps/curl-configure.log" >&2; exit 1; }
  cmake --build "$deps/curl-build" -j "$jobs" >"$deps/curl-build.log" 2>&1 ||
    { tail -40 "$deps/curl-build.log" >&2; exit 1; }
  cmake --install "$deps/curl-build" >/dev/null
}

build_cjson() {
  local tree
  tree="$(fetch_source cjson "$cjson_wanted")"
  keep_licence cjson "$tree/LICENSE"
  log "building cJSON from $(basename "$tree")"
  # One C file. CJSON_HIDE_SYMBOLS keeps it out of the DLL's export table
  # (consumers define it too, so both sides agree on the calling convention).
  mkdir -p "$prefix/include/cjson" "$prefix/lib"
  "$CC" -O2 -std=c89 -DCJSON_HIDE_SYMBOLS "-ffile-prefix-map=$tree=cjson" -c "$tree/cJSON.c" \
    -o "$deps/cJSON.o"
  rm -f "$prefix/lib/libcjson.a"
  "$AR" rcsD "$prefix/lib/libcjson.a" "$deps/cJSON.o"
  cp "$tree/cJSON.h" "$prefix/include/cjson/cJSON.h"
}

mkdir -p "$src" "$prefix"
for package in openssl curl cjson; do
  if is_current "$package"; then
    log "$package is up to date"
    continue
  fi
  start=$SECONDS
  "build_$package"
  mark_current "$package"
  log "$package built in $((SECONDS - start)) s"
  # A rebuilt OpenSSL needs a rebuilt libcurl.
  if [ "$package" = openssl ]; then rm -f "$prefix/.stamp-curl"; fi
done
