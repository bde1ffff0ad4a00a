#!/usr/bin/env bash
# The Windows tests, for each DLL: builds orvumember.dll (32-bit x86 or
# 64-bit x64) and the Win32 test hosts of that CPU with MinGW-w64, checks
# the DLL's export table, starts the reference services natively on the
# development settings' ports and runs the hosts under Wine (32-bit Wine
# for x86, wine64 for x64, a prefix of their own each), headless, against
# them: the platform test, the host test, and once more the host test from
# a host whose manifest asks for UTF-8 as its ANSI code page; then with a
# proxy (tinyproxy on loopback) named only in the Wine prefix's user
# settings: as the fixed proxy, by a configuration script, with the
# services on the bypass list, a proxy that refuses connections and one
# that wants credentials; and with a configuration script that is never
# sent: operations that each end within their time-out, and the library
# unloaded while a look-up waits. Fails on any failure.
#
#   scripts/test-windows.sh [x86|x64]...     (default: x86, then x64)
#
# ORVU_WINDOWS_BUILD  x86 build folder (default build/windows)
# ORVU_WINDOWS_X64_BUILD  x64 build folder (default build/windows-x64)
# ORVU_NATIVE_BUILD   a Linux build folder of this tree whose orvu-services
#                     (and development settings) to use, e.g. build/asan;
#                     default: a release build of orvu-services in the
#                     x86 build folder
# ORVU_WINDOWS_PORTS  "HTTPS,HTTP": other ports than the development
#                     settings' 8443 and 8080, on a machine where other
#                     programs use those
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -ne 1 ]; then
  targets=("$@")
  [ $# -gt 0 ] || targets=(x86 x64)
  for target in "${targets[@]}"; do "$0" "$target"; done
  exit 0
fi
target="$1"
case "$target" in
  x86) build="${ORVU_WINDOWS_BUILD:-$root/build/windows}" triple=i686-w64-mingw32 ;;
  x64) build="${ORVU_WINDOWS_X64_BUILD:-$root/build/windows-x64}" triple=x86_64-w64-mingw32 ;;
  *) echo "usage: $0 [x86|x64]..." >&2; exit 2 ;;
esac
native="${ORVU_NATIVE_BUILD:-${ORVU_WINDOWS_BUILD:-$root/build/windows}/native}"
jobs="$(nproc)"
mkdir -p "$build"
build="$(cd "$build" && pwd)"

step() { echo "== windows ($target): $* ($SECONDS s)"; }
. "$root/scripts/stage-common.sh"

step "installing what is missing"
"$root/scripts/install-deps.sh" windows

step "static OpenSSL, libcurl and cJSON for $triple"
deps="$("$root/scripts/build-windows-deps.sh" "$target")"

step "orvu-services (Linux) in $native"
if [ ! -f "$native/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVU_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$native" --target orvu-services -j "$jobs" >/dev/null
services_bin="$native/services/orvu-services"
settings="$native/dev-credentials/dev-settings.ini"
if [ -n "${ORVU_WINDOWS_PORTS:-}" ]; then
  # The same settings with other ports, beside them (their paths are relative).
  https_port="${ORVU_WINDOWS_PORTS%%,*}"
  http_port="${ORVU_WINDOWS_PORTS##*,}"
  sed -e "s#//127.0.0.1:8443/#//127.0.0.1:$https_port/#" -e "s#//127.0.0.1:8080/#//127.0.0.1:$http_port/#" \
    "$settings" >"$native/dev-credentials/dev-settings-windows.ini"
  settings="$native/dev-credentials/dev-settings-windows.ini"
fi

step "orvumember.dll and the test hosts, with the same development settings"
# The host reaches the library only through its exports, so this test
# build starts with the long waits divided by 5 (poll period 12 s, time-outs 3 s).
cmake -S "$root" -B "$build/dll" -G Ninja --toolchain "$root/cmake/toolchain-mingw-${triple%%-*}.cmake" \
  -DORVU_WINDOWS_DEPS_PREFIX="$deps" -DNETSDK_SETTINGS="$settings" \
  -DCMAKE_BUILD_TYPE=Release -DORVU_WERROR=ON -DORVU_TIME_DIVISOR=5 >/dev/null
cmake --build "$build/dll" -j "$jobs"
dll="$build/dll/orvumember.dll"
host="$build/dll/tests/win32/orvu_host_test.exe"

step "export table"
"$root/scripts/check-dll-exports.sh" "$dll"

step "Wine prefix with the null graphics driver"
WINE_BUILD="$build" WINE_TARGET="$target"
. "$root/scripts/wine-env.sh"
wine_prefix_ready

proxy_pid=""
pac_pid=""
guarded_pid=""
cleanup() {
  services_down
  for pid in "$proxy_pid" "$pac_pid" "$guarded_pid" "${silent_pid:-}"; do stop_process "$pid"; done
  wineserver -k 2>/dev/null || true
}
trap cleanup EXIT

step "orvu-services on the development ports"
data="$build/services-data"
# While another program holds the ports, the start is tried again for a minute.
services_up "$build/services.log" "$services_bin" "$data" --settings "$settings" \
  --ansi-code-page 1252 --quiet
passport_base="$(sed -n 's/^passport: *//p' "$build/services.log")"
pay_base="$(sed -n 's/^pay: *//p' "$build/services.log")"
# The reward list that the library fetches at start-up.
python3 "$root/scripts/windows_rewards.py" "$data/services.sqlite3"

# Each program closes with "N passed, N failed"; the run closes with the sum.
passed=0
failed=0
run_program() {  # name, program, arguments...
  local name="$1" log="$build/$1.log" status=0 line
  shift
  step "$name under Wine"
  timeout 900 wine "$@" 2>&1 | tee "$log" || status=$?
  line="$(tr -d '\r' <"$log" | grep -E '^[0-9]+ passed, [0-9]+ failed$' | tail -n1 || true)"
  if [ -z "$line" ]; then
    echo "windows: $name ended without its closing line (status $status)" >&2
    failed=$((failed + 1))
    return
  fi
  passed=$((passed + ${line%% passed*}))
  line="${line#*, }"
  failed=$((failed + ${line%% failed*}))
  if [ "$status" -ne 0 ] && [ "${line%% failed*}" -eq 0 ]; then failed=$((failed + 1)); fi
}
run_program platform-test "$build/dll/tests/win32/orvu_platform_test.exe"
run_program host-test "$host" --dll "$(winepath -w "$dll")" \
  --passport "$passport_base" --pay "$pay_base" \
  --services-data "$(winepath -w "$data")"
# The same host built with a manifest that asks for UTF-8 as the ANSI code
# page (Wine 8 and Windows 10 1903 on honour it).
run_program host-utf8-test "$build/dll/tests/win32/orvu_host_test_utf8.exe" \
  --dll "$(winepath -w "$dll")" --passport "$passport_base" --pay "$pay_base" \
  --services-data "$(winepath -w "$data")" --code-page 65001

step "a proxy named only in the Wine prefix's user settings"
# tinyproxy on a free loopback port, its access log read back by the host.
# The environment names no proxy: only the prefix's settings do.
unset http_proxy https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
proxy_dir="$build/proxy"
rm -rf "$proxy_dir"
mkdir -p "$proxy_dir"
proxy_port="$(free_port)"
printf 'Port %s\nListen 127.0.0.1\nTimeout 30\nLogFile "%s"\nLogLevel Connect\nDisableViaHeader Yes\n' \
  "$proxy_port" "$proxy_dir/access.log" >"$proxy_dir/tinyproxy.conf"
tinyproxy -d -c "$proxy_dir/tinyproxy.conf" </dev/null >"$proxy_dir/tinyproxy.out" 2>&1 &
proxy_pid=$!
wait_for_port "$proxy_port"
# The Internet settings' DefaultConnectionSettings, as
# scripts/wine_connection_settings.py writes them. Once with the proxy
# named, once with a configuration script (served from a folder of its
# own) that names it.
connections='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections'
connection_settings() {  # flags proxy bypass script
  python3 "$root/scripts/wine_connection_settings.py" "$@"
}
mkdir -p "$proxy_dir/pac"
printf 'function FindProxyForURL(url, host) { return "PROXY 127.0.0.1:%s"; }\n' "$proxy_port" \
  >"$proxy_dir/pac/proxy.pac"
pac_port="$(free_port)"
python3 -m http.server "$pac_port" --bind 127.0.0.1 --directory "$proxy_dir/pac" \
  </dev/null >"$proxy_dir/pac.log" 2>&1 &
pac_pid=$!
wait_for_port "$pac_port"
# A second proxy that wants credentials, and a port that refuses.
guarded_port="$(free_port)"
sed -e "s/^Port .*/Port $guarded_port/" -e "s#access.log#guarded.log#" "$proxy_dir/tinyproxy.conf" \
  >"$proxy_dir/guarded.conf"
echo "BasicAuth orvu not-given" >>"$proxy_dir/guarded.conf"
tinyproxy -d -c "$proxy_dir/guarded.conf" </dev/null >"$proxy_dir/guarded.out" 2>&1 &
guarded_pid=$!
refusing_port="$(free_port)"
wait_for_port "$guarded_port"
for way in fixed script bypass refusing credentials; do
  log="$proxy_dir/access.log" expect=through no_proxy=""
  case "$way" in
    # The environment's bypass list is no part of the settings' route.
    fixed) value="$(connection_settings 0x3 "127.0.0.1:$proxy_port" '<local>' '')"
      no_proxy="127.0.0.1,localhost" ;;
    script) value="$(connection_settings 0x5 '' '' "http://127.0.0.1:$pac_port/proxy.pac")" ;;
    bypass) value="$(connection_settings 0x3 "127.0.0.1:$proxy_port" '<local>;127.0.0.*' '')"
      expect=direct ;;
    refusing) value="$(connection_settings 0x3 "127.0.0.1:$refusing_port" '' '')"; expect=refused ;;
    credentials) value="$(connection_settings 0x3 "127.0.0.1:$guarded_port" '' '')"
      log="$proxy_dir/guarded.log" expect=407 ;;
  esac
  wine reg add "$connections" /v DefaultConnectionSettings /t REG_BINARY /d "$value" /f >/dev/null
  : >"$log"  # each way's requests alone
  NO_PROXY="$no_proxy" no_proxy="$no_proxy" \
    run_program "proxy-$way-test" "$host" --dll "$(winepath -w "$dll")" \
    --passport "$passport_base" --pay "$pay_base" --services-data "$(winepath -w "$data")" \
    --proxy-log "$(winepath -w "$log")" --proxy-expect "$expect"
done
# A configuration script whose server takes each connection and holds it,
# unanswered, until HOLD seconds after the first request came.
silent_pid=""
start_silent_script() {  # HOLD
  silent_port="$(free_port)"
  rm -f "$proxy_dir/silent.ready"
  python3 "$root/scripts/silent_script_server.py" "$silent_port" "$proxy_dir/silent.ready" "$1" \
    </dev/null &
  silent_pid=$!
  for _ in $(seq 1 100); do [ -e "$proxy_dir/silent.ready" ] && break; sleep 0.1; done
  wine reg add "$connections" /v DefaultConnectionSettings /t REG_BINARY \
    /d "$(connection_settings 0x5 '' '' "http://127.0.0.1:$silent_port/proxy.pac")" /f >/dev/null
}
stop_silent_script() {
  stop_process "$silent_pid"
  silent_pid=""
}
# Four operations waiting for a look-up that never ends; then the library
# unloaded while one waits, the server letting go 5 s after it was asked.
for way in stalled unload; do
  start_silent_script "$([ "$way" = unload ] && echo 5 || echo 60)"
  run_program "proxy-$way-test" "$host" --dll "$(winepath -w "$dll")" \
    --passport "$passport_base" --pay "$pay_base" --services-data "$(winepath -w "$data")" \
    --proxy-log "$(winepath -w "$proxy_dir/access.log")" --proxy-expect "$way"
  stop_silent_script
done
wine reg delete "$connections" /v DefaultConnectionSettings /f >/dev/null 2>&1 || true
for pid in "$pac_pid" "$guarded_pid"; do stop_process "$pid"; done

step "done"
echo "windows ($target): $passed passed, $failed failed"
[ "$failed" -eq 0 ]
