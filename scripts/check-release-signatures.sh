#!/usr/bin/env bash
# The release's signatures verify, and a changed byte in any file of it
# fails the check that covers that file:
#   a DLL             its Authenticode signature (osslsigncode verify)
#   SHA256SUMS(.asc)  the OpenPGP signature (gpgv)
#   any other file    SHA256SUMS
# The release itself is left as it is: the bytes are changed in a copy.
#
#   scripts/check-release-signatures.sh SIGNING_SETTINGS RELEASE_DIR
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
settings="$1"
release="$(cd "$2" && pwd)"
signing="$root/scripts/release-signing.sh"
work="$(dirname "$release")/$(basename "$release")-tampered"

"$signing" verify "$settings" "$release"

flip_byte() {  # file offset
  local value
  value="$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ')"
  printf "\\$(printf '%03o' $((value ^ 0x01)))" |
    dd of="$1" bs=1 seek="$2" count=1 conv=notrunc status=none
}

rm -rf "$work"
cp -a "$release" "$work"
cases=0
failed=0
while IFS= read -r file; do
  case "$file" in
    *.dll) expected="$file: its Authenticode signature does not verify" ;;
    SHA256SUMS | SHA256SUMS.asc) expected="SHA256SUMS: its OpenPGP signature does not verify" ;;
    *) expected="a file differs from SHA256SUMS" ;;
  esac
  offset=$(($(stat -c %s "$work/$file") / 2))
  flip_byte "$work/$file" "$offset"
  if "$signing" verify "$settings" "$work" >"$work.log" 2>&1; then
    echo "release signatures: a changed byte at $offset of $file passed the check" >&2
    failed=1
  elif ! grep -qxF "verify: $expected" "$work.log"; then
    echo "release signatures: a changed byte at $offset of $file failed, but not with" \
      "\"$expected\":" >&2
    sed 's/^/  /' "$work.log" >&2
    failed=1
  fi
  flip_byte "$work/$file" "$offset"
  cases=$((cases + 1))
done < <(cd "$release" && find . -type f -printf '%P\n' | sort)
rm -rf "$work" "$work.log"
[ "$failed" -eq 0 ] || exit 1
echo "release signatures: a changed byte in each of the $cases files fails its check"
