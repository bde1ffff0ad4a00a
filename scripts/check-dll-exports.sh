#!/usr/bin/env bash
# Checks a built orvumember.dll: its export table holds exactly the names
# of sdk/exports.def (the 29 decorated names, NetSDK_Bind_Mid and
# NetSDK_GetBalance at one address), and it imports only system DLLs.
#   scripts/check-dll-exports.sh PATH/orvumember.dll
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dll="$1"
objdump=i686-w64-mingw32-objdump
dump="$("$objdump" -p "$dll")"
failed=0
fail() { echo "check-dll-exports: $*" >&2; failed=1; }

expected="$(sed -n 's/^ *\(?NetSDK_[^=]*\)=.*/\1/p' "$root/sdk/exports.def" | sort)"
# The name pointer table: lines "[ n] name" after its heading.
actual="$(awk '/\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
  on && /^\t\[ *[0-9]+\] / { sub(/^\t\[ *[0-9]+\] /, ""); print; next }
  on { on = 0 }' <<<"$dump" | sort)"
[ "$(printf '%s\n' "$expected" | grep -c .)" -eq 29 ] || fail "sdk/exports.def does not list 29 names"
if [ "$expected" != "$actual" ]; then
  fail "the export table differs from sdk/exports.def:"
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

[ "$failed" -eq 0 ] && echo "check-dll-exports: $(basename "$dll"): 29 exports, system DLLs only"
exit "$failed"
