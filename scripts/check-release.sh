#!/usr/bin/env bash
# The release's checks (the last stage of scripts/test.sh):
#  1. scripts/release.sh twice on this tree: once here, once from a copy of
#     the tree in another folder with another build folder, a little later;
#     every artefact must come out byte for byte the same (diffoscope shows
#     what differs when one does not). Each run checks its bills of
#     materials against the binaries.
#  2. The signatures (every DLL's Authenticode signature, SHA256SUMS.asc)
#     verify, and a changed byte in any file fails the check; the release
#     signed again with a vendor's chain and locked keys verifies against
#     them alone; a release asked for with neither a vendor's nor the
#     development settings named is refused.
#  3. The Debian packages installed, a host built against them and run, and
#     purged, on a throwaway copy of the system (scripts/test-debs.sh).
#  4. For each DLL (x86, x64) a host compiled for the Microsoft ABI of its
#     CPU with clang and linked with LLVM's lld-link against the release's
#     orvumember.lib of that CPU, run under the Wine of that CPU.
#
#   scripts/check-release.sh
#
# ORVU_WINDOWS_BUILD, ORVU_WINDOWS_X64_BUILD  the x86 and x64 Windows build
#                     folders whose Wine prefixes to use (default
#                     build/windows, build/windows-x64)
# ORVU_WINDOWS_DEPS_CACHE  the DLLs' libraries (default build/windows-deps)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$root/build/release-check"
# Both releases take the DLLs' libraries from this tree's build cache (the
# copy's own would start empty).
deps_cache="${ORVU_WINDOWS_DEPS_CACHE:-$root/build/windows-deps}"

step() { echo "== release check: $* ($SECONDS s)"; }

"$root/scripts/install-deps.sh" windows
rm -rf "$work"
mkdir -p "$work"
export SOURCE_DATE_EPOCH="$(git -C "$root" log -1 --format=%ct 2>/dev/null ||
  stat -c %Y "$root/CMakeLists.txt")"

# Development settings unless the caller names a vendor's.
if [ -z "${NETSDK_SETTINGS:-}" ]; then export ORVU_DEVELOPMENT_RELEASE=1; fi

step "first release"
ORVU_RELEASE_BUILD="$work/build-a" ORVU_WINDOWS_DEPS_CACHE="$deps_cache" \
  "$root/scripts/release.sh" "$work/a"

step "second release, from a copy of the tree in another folder"
copy="$work/elsewhere/orvumember"
mkdir -p "$copy"
"$root/scripts/tree-files.sh" | (cd "$root" && tar --null -T - -cf -) | tar -C "$copy" -xf -
# The development settings are made with fresh keys per build folder: the
# second build takes the first one's, as a vendor's builds take one file.
mkdir -p "$work/build-b/linux"
cp -a "$work/build-a/linux/dev-credentials" "$work/build-b/linux/"
ORVU_RELEASE_BUILD="$work/build-b" ORVU_WINDOWS_DEPS_CACHE="$deps_cache" \
  "$copy/scripts/release.sh" "$work/b"

step "comparing"
if ! diff "$work/a/SHA256SUMS" "$work/b/SHA256SUMS"; then
  while read -r _ file; do
    if ! cmp -s "$work/a/$file" "$work/b/$file"; then
      diffoscope --text - "$work/a/$file" "$work/b/$file" | head -n 200 || true
    fi
  done <"$work/a/SHA256SUMS"
  echo "release check: the two releases differ" >&2
  exit 1
fi
echo "release check: $(wc -l <"$work/a/SHA256SUMS") files, byte for byte the same"

step "signatures"
signing_settings="$("$root/scripts/release-signing.sh" settings "$work/build-a/linux")"
"$root/scripts/check-release-signatures.sh" "$signing_settings" "$work/a"
if [ -z "${NETSDK_SETTINGS:-}" ]; then
  "$root/scripts/check-vendor-signing.sh" "$work/a" "$signing_settings"
fi
if env -u NETSDK_SETTINGS -u ORVU_DEVELOPMENT_RELEASE "$root/scripts/release.sh" \
    "$work/refused" >"$work/refused.log" 2>&1 ||
    ! grep -q "ORVU_DEVELOPMENT_RELEASE=1" "$work/refused.log"; then
  cat "$work/refused.log" >&2
  echo "release check: a release without settings was not refused" >&2
  exit 1
fi
echo "release check: a release without settings is refused"

step "the Debian packages installed, built against and purged in a throwaway system"
"$root/scripts/test-debs.sh" "$work/a" "$work/deb-test"

# A host of the Microsoft ABI of the target's CPU, linked with lld-link
# against windows/<target>/orvumember.lib, under the Wine of that CPU.
msvc_host() {  # target clang-cpu dlltool-machine lld-machine wine-build
  local target="$1" host="$work/msvc-host-$1" stdcall=""
  step "a host linked as MSVC links, against the $target orvumember.lib, under Wine"
  mkdir -p "$host"
  clang++ --target="$2-pc-windows-msvc" -O1 -fno-exceptions -fno-rtti -fno-stack-protector \
    -Wall -Wextra -Werror -c "$root/tests/msvc_host/host.cpp" -o "$host/host.obj"
  # Without Microsoft's SDK, kernel32.lib holds just what the host calls
  # (x86 names carry their stdcall argument bytes).
  [ "$target" != x86 ] || stdcall=1
  printf 'LIBRARY kernel32.dll\nEXPORTS\n  GetStdHandle%s\n  WriteFile%s\n  ExitProcess%s\n' \
    "${stdcall:+@4}" "${stdcall:+@20}" "${stdcall:+@4}" >"$host/kernel32.def"
  llvm-dlltool -m "$3" ${stdcall:+-k} -d "$host/kernel32.def" -l "$host/kernel32.lib"
  lld-link /nologo /subsystem:console /entry:HostMain /nodefaultlib /machine:"$4" \
    "$host/host.obj" "$work/a/windows/$target/orvumember.lib" "$host/kernel32.lib" \
    /out:"$host/host.exe"
  cp "$work/a/windows/$target/orvumember.dll" "$host/"
  mkdir -p "$5"
  WINE_BUILD="$(cd "$5" && pwd)" WINE_TARGET="$target"
  . "$root/scripts/wine-env.sh"
  wine_prefix_ready
  local status=0
  timeout 300 wine "$host/host.exe" || status=$?
  wineserver -k 2>/dev/null || true
  [ "$status" -eq 0 ] || { echo "release check: the $target MSVC-linked host failed ($status)" >&2; exit 1; }
}
msvc_host x86 i686 i386 x86 "${ORVU_WINDOWS_BUILD:-$root/build/windows}"
msvc_host x64 x86_64 i386:x86-64 x64 "${ORVU_WINDOWS_X64_BUILD:-$root/build/windows-x64}"
step "done"
