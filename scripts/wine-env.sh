# Sourced by the scripts that run programs under Wine: a Wine prefix of
# their own in the build folder WINE_BUILD, headless, that writes nothing
# outside it, and `wine_prefix_ready` to create it once. WINE_TARGET x86
# (the default) makes a 32-bit prefix, x64 a 64-bit one, whose 64-bit
# programs wine64 runs; each target's build folder has its own.
#
# Wine takes the Windows locale from the Unix one and maps file names
# through its character set: C.UTF-8 (which every Debian has) gives US
# English with the ANSI code page 1252 and file names that hold any
# character, whatever locale the caller has or lacks.
export LC_ALL=C.UTF-8
unset LANG LANGUAGE
# Wine's C runtime asks the Unix side for the time zone on every time()
# call, and glibc without TZ looks at /etc/localtime each time: OpenSSL's
# random generator asks the time on every call, so that would make each
# RSA padding under Wine cost some microseconds that Windows does not.
# UTC also makes the Windows time zone the same on every machine.
export TZ=UTC
case "${WINE_TARGET:-x86}" in
  x64) export WINEARCH=win64 ;;
  *) export WINEARCH=win32 ;;
esac
export WINEPREFIX="$WINE_BUILD/wineprefix" WINEDEBUG=-all
# No Mono or Gecko installers; no menu entries or file associations, which
# winemenubuilder writes into the home's XDG folders.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# What Wine would still look up in the home stays in the build folder, and
# so does the wineserver's socket folder (wine-XXXXXX in TMPDIR).
export XDG_CONFIG_HOME="$WINE_BUILD/xdg/config" XDG_DATA_HOME="$WINE_BUILD/xdg/data"
export XDG_CACHE_HOME="$WINE_BUILD/xdg/cache" TMPDIR="$WINE_BUILD/tmp"
mkdir -p "$TMPDIR"
unset DISPLAY WAYLAND_DISPLAY

wine_prefix_ready() {
  [ -f "$WINEPREFIX/.orvu-ready" ] && return 0
  rm -rf "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null
  # A crash ends the process instead of waiting in the debugger.
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f \
    >/dev/null
  wineserver -w
  touch "$WINEPREFIX/.orvu-ready"
}
