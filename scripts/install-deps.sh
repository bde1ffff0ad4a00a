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
)
# Extra groups for later build targets can be asked for by name.
for group in "$@"; do
  case "$group" in
    windows) packages+=(g++-mingw-w64-i686-posix mingw-w64-tools) ;;
    *) echo "install-deps: unknown group '$group'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
