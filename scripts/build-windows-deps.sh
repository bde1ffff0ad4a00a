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

# What a finished package's stamp records: a change of any of these rebuilds it.
fingerprint="$(cat "$0" "$toolchain" | sha256sum | cut -c1-16) $("$CC" -dumpfullversion)"

log() { echo "windows-deps: $*" >&2; }

is_current() { [ -f "$prefix/.stamp-$1" ] && [ "$(cat "$prefix/.stamp-$1")" = "$fingerprint" ]; }
mark_current() { echo "$fingerprint" >"$prefix/.stamp-$1"; }

# Fetches and unpacks Debian's source package $1 into $src/$1 and prints the
# unpacked folder. The binary package's own version comes first; when the
# archive no longer serves that one, the other versions apt knows, newest first.
fetch_source() {
  local package="$1" dir="$src/$1" installed version
  rm -rf "$dir"
  mkdir -p "$dir"
  installed="$(dpkg-query -W -f='${source:Version}\n' "$2" 2>/dev/null | head -n1 || true)"
  local versions
  versions="$( { [ -n "$installed" ] && echo "$installed"
    apt-cache showsrc "$package" | awk '$1 == "Version:" { print $2 }' |
      sort -u | sort -r -V; } | awk '!seen[$0]++')"
  [ -n "$versions" ] || { log "no source entries for $package (run install-deps.sh windows)"; return 1; }
  for version in $versions; do
    if (cd "$dir" && apt-get source -qq "$package=$version" >"$dir/apt.log" 2>&1); then
      find "$dir" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n1
      return 0
    fi
    log "$package $version could not be fetched; trying an older one"
  done
  cat "$dir/apt.log" >&2
  return 1
}

build_openssl() {
  local tree
  tree="$(fetch_source openssl libssl3)"
  log "building OpenSSL from $(basename "$tree")"
  (
    cd "$tree"
    # mingw: the 32-bit Windows target. Only the libraries are built and
    # installed; libcurl needs libssl, the library itself libcrypto. no-asm:
    # Debian patches the x86 assembly for ELF position-independent code,
    # which a COFF object cannot hold.
    ./Configure mingw no-shared no-tests no-asm no-module no-engine no-dso no-legacy \
      --prefix="$prefix" --libdir=lib --openssldir="$prefix/ssl" >configure.log
    make -s -j"$jobs" build_libs >make.log 2>&1 || { tail -40 make.log >&2; exit 1; }
    make -s install_dev >install.log 2>&1 || { tail -40 install.log >&2; exit 1; }
  )
}

build_curl() {
  local tree
  tree="$(fetch_source curl libcurl4)"
  log "building libcurl from $(basename "$tree")"
  cmake -S "$tree" -B "$deps/curl-build" -G Ninja --toolchain "$toolchain" \
    -DORVU_WINDOWS_DEPS_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF \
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
  tree="$(fetch_source cjson libcjson1)"
  log "building cJSON from $(basename "$tree")"
  # One C file. CJSON_HIDE_SYMBOLS keeps it out of the DLL's export table
  # (consumers define it too, so both sides agree on the calling convention).
  mkdir -p "$prefix/include/cjson" "$prefix/lib"
  "$CC" -O2 -std=c89 -DCJSON_HIDE_SYMBOLS -c "$tree/cJSON.c" -o "$deps/cJSON.o"
  rm -f "$prefix/lib/libcjson.a"
  "$AR" rcs "$prefix/lib/libcjson.a" "$deps/cJSON.o"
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
