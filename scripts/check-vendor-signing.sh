#!/usr/bin/env bash
# A vendor's signing settings, as the host guide describes them: a
# code-signing certificate under an intermediate, its key and the OpenPGP
# key each behind a passphrase file. A copy of the release signed with them
# verifies against the vendor's root and public key and not against the
# development ones; a [release] section that lacks a key is refused.
#
#   scripts/check-vendor-signing.sh RELEASE_DIR DEVELOPMENT_SIGNING_SETTINGS
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
release="$(cd "$1" && pwd)"
development="$2"
signing="$root/scripts/release-signing.sh"
work="$(dirname "$release")/vendor-signing"
rm -rf "$work"
mkdir -p "$work/keys"
keys="$work/keys"
export LC_ALL=C

fail() { echo "vendor signing: $*" >&2; exit 1; }

# The vendor's credentials, made here.
(
  cd "$keys"
  echo "code key passphrase" >code.pass
  echo "release key passphrase" >openpgp.pass
  openssl req -x509 -newkey rsa:3072 -nodes -days 30 -subj "/CN=Vendor test root" \
    -keyout root.key -out root.pem -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign" 2>/dev/null
  sign_request() {  # name subject extensions issuer
    openssl req -newkey rsa:3072 -nodes -subj "$2" -keyout "$1.key" -out "$1.csr" 2>/dev/null
    printf '%s\n' $3 >"$1.ext"
    openssl x509 -req -in "$1.csr" -CA "$4.pem" -CAkey "$4.key" -CAcreateserial -days 30 \
      -extfile "$1.ext" -out "$1.pem" 2>/dev/null
  }
  sign_request intermediate "/CN=Vendor test intermediate" \
    "basicConstraints=critical,CA:TRUE keyUsage=critical,keyCertSign" root
  sign_request code "/CN=Vendor test code signing" \
    "basicConstraints=CA:FALSE keyUsage=critical,digitalSignature extendedKeyUsage=codeSigning" \
    intermediate
  openssl pkey -in code.key -aes256 -passout file:code.pass -out code-locked.key
  cat code.pem intermediate.pem >chain.pem
  export GNUPGHOME="$keys/gnupg"
  mkdir -m 700 "$GNUPGHOME"
  gpg --batch --quiet --pinentry-mode loopback --passphrase-file openpgp.pass \
    --quick-gen-key "Vendor test release key" rsa3072 sign never 2>/dev/null
  gpg --batch --quiet --pinentry-mode loopback --passphrase-file openpgp.pass \
    --export-secret-keys >release.sec
  gpg --batch --quiet --armor --export >release.asc
  gpgconf --kill all 2>/dev/null || true
  gpgconf --remove-socketdir 2>/dev/null || true
  rm -rf "$GNUPGHOME"
)
cat >"$work/vendor.ini" <<'EOF'
[release]
code_signing_certificate = keys/chain.pem
code_signing_key = keys/code-locked.key
code_signing_key_password_file = keys/code.pass
code_signing_ca = keys/root.pem
openpgp_secret_key = keys/release.sec
openpgp_passphrase_file = keys/openpgp.pass
openpgp_public_key = keys/release.asc
EOF

# The release signed again with them.
copy="$work/release"
cp -a "$release" "$copy"
mapfile -d '' dlls < <(find "$copy" -name '*.dll' -print0)
"$signing" authenticode "$work/vendor.ini" "${dlls[@]}"
(cd "$copy" && find . -type f ! -name SHA256SUMS ! -name SHA256SUMS.asc -printf '%P\n' | sort |
  xargs -d '\n' sha256sum >SHA256SUMS)
"$signing" openpgp "$work/vendor.ini" "$copy/SHA256SUMS"
"$signing" verify "$work/vendor.ini" "$copy" >/dev/null
if "$signing" verify "$development" "$copy" >"$work/crossed.log" 2>&1; then
  fail "a release signed with the vendor's keys verified against the development ones"
fi
for dll in "${dlls[@]}"; do
  grep -qxF "verify: ${dll#"$copy"/}: its Authenticode signature does not verify" "$work/crossed.log" ||
    fail "${dll#"$copy"/} signed by the vendor was not refused against the development CA"
done
grep -qxF "verify: SHA256SUMS: its OpenPGP signature does not verify" "$work/crossed.log" ||
  fail "SHA256SUMS signed by the vendor was not refused against the development key"

# A section without its OpenPGP key is refused before anything is built.
grep -v '^openpgp_secret_key' "$work/vendor.ini" >"$work/incomplete.ini"
if NETSDK_SETTINGS="$work/incomplete.ini" "$signing" settings "$work" >"$work/incomplete.log" 2>&1 ||
    ! grep -q '\[release\] openpgp_secret_key is missing' "$work/incomplete.log"; then
  cat "$work/incomplete.log" >&2
  fail "settings without openpgp_secret_key were not refused"
fi
rm -rf "$work"
echo "vendor signing: $((${#dlls[@]})) DLL and SHA256SUMS signed with a vendor's chain and" \
  "locked keys verify against its root and key, not the development ones"
