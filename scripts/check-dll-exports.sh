#!/usr/bin/env bash
# Checks a built orvumember.dll, 32-bit (x86) or 64-bit (x64): its export
# table holds exactly the names of its module-definition file
# (sdk/exports.def, sdk/exports_x64.def: the 29 decorated names,
# NetSDK_Bind_Mid and NetSDK_GetBalance at one address), those names are
# the ones clang gives the public header's declarations for the Microsoft
# ABI of that CPU, and it imports only system DLLs.
#   scripts/check-dll-exports.sh PATH/orvumember.dll
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dll="$1"
case "$(i686-w64-mingw32-objdump -f "$dll" 2>/dev/null || x86_64-w64-mingw32-objdump -f "$dll")" in
  *"file format pei-i386"*) target=x86 objdump=i686-w64-mingw32-objdump
    def="$root/sdk/exports.def" msvc=i686-pc-windows-msvc ;;
  *"file format pei-x86-64"*) target=x64 objdump=x86_64-w64-mingw32-objdump
    def="$root/sdk/exports_x64.def" msvc=x86_64-pc-windows-msvc ;;
  *) echo "check-dll-exports: $dll is neither an x86 nor an x64 DLL" >&2; exit 1 ;;
esac
dump="$("$objdump" -p "$dll")"
failed=0
fail() { echo "check-dll-exports: $*" >&2; failed=1; }

# What Microsoft's compiler calls the header's declarations on this CPU:
# clang's mangling, read from its syntax tree (the header's two standard
# includes come from tests/msvc_host/include, Microsoft's are not here).
declared="$(clang++ --target="$msvc" -fsyntax-only -nostdinc \
    -isystem "$root/tests/msvc_host/include" -Xclang -ast-dump=json -x c++ \
    "$root/include/orvumember/netsdk.h" |
  sed -n 's/^ *"mangledName": "\(?NetSDK_[^"]*\)",\{0,1\}$/\1/p' | sort -u)"
expected="$(sed -n 's/^ *\(?NetSDK_[^=]*\)=.*/\1/p' "$def" | sort)"
if [ "$expected" != "$declared" ]; then
  fail "$(basename "$def") differs from clang's $msvc names of netsdk.h:"
  diff <(printf '%s\n' "$declared") <(printf '%s\n' "$expected") >&2 || true
fi
# The name pointer table: lines "[ n] name" after its heading.
actual="$(awk '/\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
  on && /^\t\[ *[0-9]+\] / { sub(/^\t\[ *[0-9]+\] /, ""); print; next }
  on { on = 0 }' <<<"$dump" | sort)"
[ "$(printf '%s\n' "$expected" | grep -c .)" -eq 29 ] || fail "$(basename "$def") does not list 29 names"
if [ "$expected" != "$actual" ]; then
  fail "the export table differs from $(basename "$def"):"
  diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") >&2 || true
fi

# Both empty exports share one address (the export address table lists
# each address once per ordinal; compare the two ordinals' entries).
rva_of() {
  local index
  index="$(awk -v name="$1" '/\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
    on && $NF == name { match($0, /[0-9]+/); print substr($0, RSTART, RLENGTH); exit }' <<<"$dump")"
  [ -n "$index" ] || return 0
  awk -v n="$index" '/Export Address Table -- Ordinal Base/ { on = 1; next }
    on && /Export RVA/ { match($0, /[0-9]+/)
      if (substr($0, RSTART, RLENGTH) + 0 == n + 0) { for (i = 1; i < NF; i++) if ($(i + 1) == "Export") print $i; exit } }' <<<"$dump"
}
bind="$(rva_of '?NetSDK_Bind_Mid@@YAXXZ')"
balance="$(rva_of '?NetSDK_GetBalance@@YAXXZ')"
[ -n "$bind" ] && [ "$bind" = "$balance" ] ||
  fail "NetSDK_Bind_Mid ($bind) and NetSDK_GetBalance ($balance) are not one function"

# Imports: only DLLs that every Windows system has.
system_dlls='^(advapi32|bcrypt|crypt32|gdi32|iphlpapi|kernel32|msvcrt|ole32|shell32|shlwapi|user32|winhttp|winmm|ws2_32)\.dll$'
while read -r name; do
  lower="$(printf '%s' "$name" | tr 'A-Z' 'a-z')"
  [[ "$lower" =~ $system_dlls ]] || fail "imports a non-system DLL: $name"
done < <(sed -n 's/^\tDLL Name: //p' <<<"$dump")

[ "$failed" -eq 0 ] &&
  echo "check-dll-exports: $(basename "$dll") ($target): 29 exports under the $msvc names, system DLLs only"
exit "$failed"
