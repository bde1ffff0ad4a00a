#!/usr/bin/env bash
# Builds the DLL's dependencies for one Windows target from Debian's source
# packages: OpenSSL with its own assembly (libcrypto, libssl), libcurl
# (HTTP and HTTPS only, on OpenSSL) and cJSON, all static, and prints the
# prefix that holds them.
#
#   scripts/build-windows-deps.sh x86|x64      (i686- or x86_64-w64-mingw32)
#
# The builds are kept in ORVU_WINDOWS_DEPS_CACHE (default build/windows-deps),
# one folder per target (<cache>/<target>/prefix) and the fetched sources
# beside them, shared by both targets. Each is stamped with what went in
# (this script, the toolchain files, the kept keys, the compiler, the
# system's versions of the packages): a run whose inputs match does
# nothing, so every caller of one run (the Windows stage, the release and
# its second build) reuses one build. Needs `scripts/install-deps.sh windows`.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
arch="${1:-}"
case "$arch" in
  x86) triple=i686-w64-mingw32 toolchain="$root/cmake/toolchain-mingw-i686.cmake"
    openssl_target=mingw openssl_dir="C:/Program Files (x86)/Common Files/SSL" ;;
  x64) triple=x86_64-w64-mingw32 toolchain="$root/cmake/toolchain-mingw-x86_64.cmake"
    openssl_target=mingw64 openssl_dir="C:/Program Files/Common Files/SSL" ;;
  *) echo "usage: $0 x86|x64" >&2; exit 2 ;;
esac
cache="${ORVU_WINDOWS_DEPS_CACHE:-$root/build/windows-deps}"
mkdir -p "$cache"
cache="$(cd "$cache" && pwd)"
deps="$cache/$arch"
src="$cache/src"
prefix="$deps/prefix"
jobs="$(nproc)"

export CC="$triple-gcc-posix" AR="$triple-ar" RANLIB="$triple-ranlib" RC="$triple-windres"

# The system's own versions, which the DLL's copies must match.
system_version() { dpkg-query -W -f='${source:Version}\n' "$1" 2>/dev/null | head -n1; }
openssl_wanted="$(system_version libssl3)"
curl_wanted="$(system_version libcurl4)"
cjson_wanted="$(system_version libcjson1)"
allow_other="${ORVU_WINDOWS_DEPS_ALLOW_OTHER:-}"
keys="$root/scripts/upstream-keys"

# Debian's patches that cannot go into a Windows object: pic.patch makes
# the x86 assembly reach its data through the ELF global offset table and
# PLT, which COFF lacks. They are packaging, not security fixes; the
# sources keep every other patch.
coff_unfit_patches=(pic.patch)

# What a fetched source's stamp records, and a finished package's: a
# change of any of these fetches or rebuilds it.
inputs="$(cat "$0" "$root"/cmake/toolchain-mingw*.cmake "$keys"/* 2>/dev/null | sha256sum | cut -c1-16)"
source_fingerprint="$inputs openssl=$openssl_wanted curl=$curl_wanted cjson=$cjson_wanted other=$allow_other"
fingerprint="$source_fingerprint $arch $("$CC" -dumpfullversion)"

log() { echo "windows-deps ($arch): $*" >&2; }
stop() { log "$*"; exit 1; }

is_current() { [ -f "$prefix/.stamp-$1" ] && [ "$(cat "$prefix/.stamp-$1")" = "$fingerprint" ]; }
mark_current() { echo "$fingerprint" >"$prefix/.stamp-$1"; }

# What the bill of materials says of each package's source, one key=value a
# line in $src/<package>.record (copied to $prefix/sources/<package>).
record() {  # package key value
  echo "$2=$3" >>"$src/$1.record"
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
  rm -rf "$dir" "$src/$package.record" "$src/$package.tree"
  mkdir -p "$dir"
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
  local applied="" skipped="" left_out="" patch
  if [ -n "$older_tree" ] && [ -f "$older_tree/debian/patches/series" ]; then
    while read -r patch _; do
      case "$patch" in ''|'#'*) continue ;; esac
      if coff_unfit "$patch"; then
        left_out+="$patch "
      elif patch -d "$tree" -p1 -N -s --dry-run <"$older_tree/debian/patches/$patch" >/dev/null 2>&1; then
        patch -d "$tree" -p1 -N -s <"$older_tree/debian/patches/$patch" >/dev/null
        applied+="$patch "
      else
        skipped+="$patch "
      fi
    done <"$older_tree/debian/patches/series"
    log "$package $upstream: Debian patches of $nearest applied: ${applied:-none};" \
      "not applying (upstream has them, or they conflict): ${skipped:-none};" \
      "left out (no place in a Windows object): ${left_out:-none}"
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
  left_out="${left_out% }"
  record "$package" debian_patches_left_out "${left_out:+$left_out: ELF-only, cannot go into a Windows (COFF) object}"
  echo "$tree"
}

coff_unfit() {  # patch
  local unfit
  for unfit in "${coff_unfit_patches[@]}"; do [ "$1" = "$unfit" ] && return 0; done
  return 1
}

# Takes back those of Debian's patches, applied by dpkg-source to a source
# package fetched whole, that have no place in a Windows object.
take_back_coff_unfit() {  # package tree
  local patch left_out=""
  [ -f "$2/.pc/applied-patches" ] || return 0
  while read -r patch; do
    coff_unfit "$patch" || continue
    patch -d "$2" -p1 -R -s <"$2/debian/patches/$patch" >/dev/null
    left_out+="$patch "
  done < <(tac "$2/.pc/applied-patches")
  left_out="${left_out% }"
  [ -z "$left_out" ] || log "$1: left out Debian's $left_out (no place in a Windows object)"
  record "$1" debian_patches_left_out "${left_out:+$left_out: ELF-only, cannot go into a Windows (COFF) object}"
}

# The package's source tree, fetched once for both targets (and again only
# when what it was fetched for changed); its record and licence are copied
# into this target's prefix.
source_tree() {  # package wanted-version
  local tree
  if [ -f "$src/.stamp-$1" ] && [ "$(cat "$src/.stamp-$1")" = "$source_fingerprint" ] &&
      [ -d "$(cat "$src/$1.tree")" ]; then
    cat "$src/$1.tree"
    return 0
  fi
  rm -f "$src/.stamp-$1"
  tree="$(fetch_source "$1" "$2")"
  take_back_coff_unfit "$1" "$tree"
  echo "$tree" >"$src/$1.tree"
  echo "$source_fingerprint" >"$src/.stamp-$1"
  echo "$tree"
}

# Each package's licence text, for the release's bundled licences, and its
# source's record, for the bill of materials.
keep_source_facts() {  # package licence-file
  mkdir -p "$prefix/licenses" "$prefix/sources"
  cp "$2" "$prefix/licenses/$1.txt"
  cp "$src/$1.record" "$prefix/sources/$1"
}

build_openssl() {
  local tree
  tree="$(source_tree openssl "$openssl_wanted")"
  keep_source_facts openssl "$tree/LICENSE.txt"
  # OpenSSL builds in its tree: a copy of its own per target.
  local work="$deps/openssl"
  rm -rf "$work"
  cp -a "$tree" "$work"
  log "building OpenSSL from $(basename "$tree") with its assembly ($openssl_target)"
  local stage="$deps/openssl-stage"
  rm -rf "$stage"
  (
    cd "$work"
    # mingw / mingw64: the 32- and 64-bit Windows targets, with OpenSSL's
    # own x86 and x86-64 assembly (perlasm for the COFF object format,
    # assembled by MinGW's as). Only the libraries are built and installed;
    # libcurl needs libssl, the library itself libcrypto. The paths OpenSSL
    # compiles in are fixed ones, not this build folder's, so that the DLL
    # is the same from any folder: the configuration folder is OpenSSL's
    # usual one on Windows (only administrators can write there), and the
    # libraries are staged under /openssl and copied into the prefix. Its
    # build-date string is the source's own date.
    SOURCE_DATE_EPOCH="$(stat -c %Y VERSION.dat)" ./Configure "$openssl_target" no-shared no-tests \
      no-module no-engine no-dso no-legacy ARFLAGS=rD \
      --prefix=/openssl --libdir=lib --openssldir="$openssl_dir" \
      >configure.log
    SOURCE_DATE_EPOCH="$(stat -c %Y VERSION.dat)" make -s -j"$jobs" build_libs >make.log 2>&1 ||
      { tail -40 make.log >&2; exit 1; }
    make -s install_dev DESTDIR="$stage" >install.log 2>&1 || { tail -40 install.log >&2; exit 1; }
  ) >&2
  echo "assembly=$openssl_target perlasm (x86 and x86-64 assembly of OpenSSL)" >>"$prefix/sources/openssl"
  cp -a "$stage/openssl/include" "$stage/openssl/lib" "$prefix/"
  rm -rf "$work" "$stage"
}

build_curl() {
  local tree
  tree="$(source_tree curl "$curl_wanted")"
  keep_source_facts curl "$tree/COPYING"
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
  tree="$(source_tree cjson "$cjson_wanted")"
  keep_source_facts cjson "$tree/LICENSE"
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
# One run at a time in the cache: both targets share its sources.
exec 9>"$cache/.lock"
flock 9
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
echo "$prefix"
