#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need.
# Idempotent: packages already present are left alone, and nothing runs
# apt when everything is there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git binutils
  libcurl4-openssl-dev libssl-dev openssl libcjson-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcpp-httplib-dev libsqlite3-dev
  clang libclang-rt-14-dev
  python3 curl
  # examples/member-panel and its journey under Xvfb
  libgtk-3-dev libwebkit2gtk-4.1-dev xvfb xauth
  # The desktop's proxy settings (GSettings) and configuration scripts
  # (run by JavaScriptCore) through libproxy; the proxy of the proxy tests
  libproxy-dev libproxy1-plugin-gsettings libproxy1-plugin-webkit gsettings-desktop-schemas
  tinyproxy-bin
  # The impaired-link stage: namespaces, loss and cuts, delay and jitter
  iproute2 nftables vde2
)
# Extra groups for later build targets can be asked for by name.
windows=0
debian=0
cross_arches=()
for group in "$@"; do
  case "$group" in
    windows)
      windows=1
      # The 32-bit and 64-bit DLLs: MinGW-w64 for both CPUs, apt's source
      # client for the dependencies' source packages (perl for OpenSSL's
      # assembly generator), and Wine to run the Windows tests: 32-bit
      # and wine64, each with TLS for its HTTP client.
      packages+=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix mingw-w64-tools dpkg-dev
        perl make wine wine32:i386 libgnutls30:i386 wine64 libgnutls30
        # the release (scripts/release.sh): LLVM's dlltool for the MSVC
        # import library, lld-link for the host that links it, gpgv for
        # upstream signatures, diffoscope-minimal to show what differs
        # between two builds, osslsigncode and gpg to sign the release (with
        # gpg-agent, which holds its keys and which gpg only recommends)
        llvm lld gpgv diffoscope-minimal osslsigncode gpg gpg-agent)
      ;;
    debian)
      # The release's Debian packages (scripts/build-debs.sh) and their checks
      debian=1
      packages+=(dpkg-dev debhelper lintian)
      ;;
    cross-*)
      # A Linux build for another Debian architecture (scripts/test-cross.sh):
      # Debian's cross toolchain, the target's own development packages
      # through multiarch, and qemu-user to run its programs.
      arch="${group#cross-}"
      [[ "$arch" =~ ^[a-z0-9]+$ ]] || { echo "install-deps: bad architecture '$arch'" >&2; exit 2; }
      cross_arches+=("$arch")
      packages+=("crossbuild-essential-$arch" qemu-user
        "libc6:$arch" "libstdc++6:$arch"
        "libcurl4-openssl-dev:$arch" "libssl-dev:$arch" "libcjson-dev:$arch"
        "libgtest-dev:$arch" "libgmock-dev:$arch"
        "libcpp-httplib-dev:$arch" "libsqlite3-dev:$arch"
        "libproxy-dev:$arch" "libproxy1-plugin-gsettings:$arch" "libproxy1-plugin-webkit:$arch")
      ;;
    *) echo "install-deps: unknown group '$group'" >&2; exit 2 ;;
  esac
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
need_update=0

# One line per step; apt's and dpkg's own output goes to a log in the
# checkout's build folder, shown only when the step fails.
log="$(cd "$(dirname "$0")/.." && pwd)/build/install-deps.log"
mkdir -p "$(dirname "$log")"
: >"$log"
quietly() {  # what the step does, command...
  local what="$1"
  shift
  echo "install-deps: $what"
  if ! "$@" >>"$log" 2>&1; then
    echo "install-deps: failed: $what; the end of $log:" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
}

# apt-get source needs deb-src entries. This adds one beside every binary
# entry of this release that the machine already has (same addresses,
# suites and components) and succeeds only when it added any. Nothing is
# added when the release has source entries already.
add_deb_src_entries() {
  local codename sources_dir=/etc/apt/sources.list.d
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
  [ -n "$codename" ] || return 1
  local existing=(/etc/apt/sources.list "$sources_dir"/*.list "$sources_dir"/*.sources)
  local files=()
  for f in "${existing[@]}"; do [ -f "$f" ] && files+=("$f"); done
  [ ${#files[@]} -gt 0 ] || return 1
  if grep -Eqs "^[[:space:]]*deb-src[[:space:]].*[[:space:]]$codename|^Types:.*deb-src" \
      "${files[@]}"; then
    return 1
  fi
  local deb822 oneline
  # Deb822 stanzas: copy those of this release with Types: deb-src.
  deb822="$(awk -v release="$codename" '
    function flush() {
      if (stanza != "" && binary && mine) printf "%s%s\n", "Types: deb-src\n", stanza
      stanza = ""; binary = 0; mine = 0
    }
    /^[[:space:]]*$/ { flush(); next }
    /^#/ { next }
    /^Types:/ { for (i = 2; i <= NF; i++) if ($i == "deb") binary = 1; next }
    /^Suites:/ { for (i = 2; i <= NF; i++) if ($i ~ "^" release "([-/]|$)") mine = 1 }
    /^Enabled:[[:space:]]*no/ { binary = 0 }
    { stanza = stanza $0 "\n" }
    END { flush() }' "$sources_dir"/*.sources 2>/dev/null || true)"
  # One-line entries: the same line with deb-src.
  oneline="$(cat /etc/apt/sources.list "$sources_dir"/*.list 2>/dev/null |
    awk -v release="$codename" '$1 == "deb" {
      for (i = 2; i <= NF; i++) if ($i ~ "^" release "([-/]|$)") { $1 = "deb-src"; print; break }
    }' || true)"
  local added=1
  if [ -n "$deb822" ]; then
    printf '%s\n' "$deb822" | $SUDO tee "$sources_dir/orvumember-deb-src.sources" >/dev/null
    echo "install-deps: added deb-src entries in $sources_dir/orvumember-deb-src.sources"
    added=0
  fi
  if [ -n "$oneline" ]; then
    printf '%s\n' "$oneline" | $SUDO tee "$sources_dir/orvumember-deb-src.list" >/dev/null
    echo "install-deps: added deb-src entries in $sources_dir/orvumember-deb-src.list"
    added=0
  fi
  return $added
}

if [ "$windows" -eq 1 ]; then
  # wine32 is an i386 package.
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    quietly "adding the i386 architecture to dpkg" $SUDO dpkg --add-architecture i386
    need_update=1
  fi
  if add_deb_src_entries; then need_update=1; fi
fi

# Debian packages cross-built for another architecture find its libraries
# through that architecture's pkg-config.
if [ "$debian" -eq 1 ]; then
  for arch in "${cross_arches[@]}"; do packages+=("pkg-config:$arch"); done
fi

for arch in "${cross_arches[@]}"; do
  if [ "$arch" != "$(dpkg --print-architecture)" ] &&
      ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    $SUDO dpkg --add-architecture "$arch"
    need_update=1
  fi
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  if [ "$need_update" -eq 1 ]; then
    quietly "updating the package lists" $SUDO apt-get update -qq
  fi
  exit 0
fi

quietly "updating the package lists" $SUDO apt-get update -qq
quietly "installing ${#missing[@]} packages (and what they need): ${missing[*]}" \
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
echo "install-deps: done"
