#!/usr/bin/env bash
# The release's signatures: every DLL signed with Authenticode (osslsigncode)
# and SHA256SUMS with a detached OpenPGP signature (gpg), both at a fixed
# signing time, so that two builds of one commit stay byte for byte the same.
#
#   release-signing.sh settings BUILD_DIR     prints the signing settings file
#       of the release: NETSDK_SETTINGS (its [release] section), or, for a
#       development release (ORVU_DEVELOPMENT_RELEASE=1 without
#       NETSDK_SETTINGS), the development signing credentials, made once in
#       BUILD_DIR/dev-credentials. Refuses a release without either.
#   release-signing.sh authenticode INI DLL...   signs each DLL in place
#   release-signing.sh openpgp INI SUMS          writes SUMS.asc; refuses when
#       a DLL beside SUMS carries no signature that verifies
#   release-signing.sh verify INI DIR            checks the release in DIR:
#       every DLL against the certificate's CA, SUMS.asc with gpgv against the
#       public key, every file against SUMS; one line per failure
#   release-signing.sh notice OUT_DIR            DEVELOPMENT-SETTINGS.txt
#
# The [release] section (paths relative to the settings file; keep the keys
# outside the source tree):
#   code_signing_certificate   PEM: the signing certificate, then the
#                              intermediates up to (not including) the root
#   code_signing_key           PEM private key of that certificate
#   code_signing_key_password_file   optional: the key's passphrase
#   code_signing_ca            PEM: the root a user's machine trusts (checks)
#   openpgp_secret_key         the signing key (gpg --export-secret-keys)
#   openpgp_passphrase_file    optional: its passphrase
#   openpgp_public_key         its public key (gpg --export), for the checks
#
# The signing time is the commit's date (SOURCE_DATE_EPOCH), or the start of
# the certificate's or key's validity when that is later.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export LC_ALL=C TZ=UTC

fail() { echo "release signing: $*" >&2; exit 1; }

# The value of [release] KEY of INI, as a path relative to INI ("" if unset).
setting() {  # ini key
  python3 - "$1" "$2" <<'EOF'
import configparser, os, sys
parser = configparser.ConfigParser(interpolation=None)
with open(sys.argv[1], encoding="utf-8") as handle:
    parser.read_file(handle)
value = parser.get("release", sys.argv[2], fallback="").strip()
print(os.path.join(os.path.dirname(os.path.abspath(sys.argv[1])), value) if value else "")
EOF
}

required() {  # ini key
  local path
  path="$(setting "$1" "$2")"
  [ -n "$path" ] || fail "$1: [release] $2 is missing"
  [ -r "$path" ] || fail "$1: [release] $2: cannot read $path"
  # A key in the tree would end up in a commit.
  if git -C "$root" ls-files --error-unmatch "$path" >/dev/null 2>&1; then
    fail "$1: [release] $2: $path is tracked by git; keep signing keys outside the tree"
  fi
  echo "$path"
}

# gpg with a home of its own in a folder of the build, its agent ended and
# its socket folder removed when done (nothing in HOME, /tmp or /run/user).
gpg_home=""
gpg_start() {  # parent folder
  gpg_home="$(mktemp -d "$1/gnupg.XXXXXX")"
  chmod 700 "$gpg_home"
  export GNUPGHOME="$gpg_home"
  trap gpg_end EXIT
}
gpg_end() {
  [ -n "$gpg_home" ] || return 0
  gpgconf --kill all >/dev/null 2>&1 || true
  gpgconf --remove-socketdir >/dev/null 2>&1 || true
  rm -rf "$gpg_home"
  gpg_home=""
}
gpg_quiet() { gpg --batch --quiet --no-tty --pinentry-mode loopback "$@"; }

signing_time() {  # start of validity (epoch)
  local epoch="${SOURCE_DATE_EPOCH:?SOURCE_DATE_EPOCH is needed for a fixed signing time}"
  if [ "$1" -gt "$epoch" ]; then echo "$1"; else echo "$epoch"; fi
}

# The development signing credentials: a code-signing CA and certificate and
# an OpenPGP key that nothing trusts, made once per development settings.
dev_credentials() {  # folder; prints the settings file
  local dir="$1" ini="$1/release-signing.ini"
  mkdir -p "$dir"
  if [ ! -f "$dir/.release-signing-complete" ]; then
    (
      cd "$dir"
      openssl req -x509 -newkey rsa:3072 -nodes -days 3650 \
        -subj "/CN=OrvuMember development code-signing CA (not for shipping)" \
        -keyout codesign-ca.key -out codesign-ca.pem \
        -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
      openssl req -newkey rsa:3072 -nodes -keyout codesign.key -out codesign.csr \
        -subj "/CN=OrvuMember development build (not for shipping)" 2>/dev/null
      printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature" \
        "extendedKeyUsage=codeSigning" >codesign.ext
      openssl x509 -req -in codesign.csr -CA codesign-ca.pem -CAkey codesign-ca.key \
        -CAcreateserial -days 3650 -extfile codesign.ext -out codesign.pem 2>/dev/null
      rm -f codesign.csr codesign.ext codesign-ca.srl
    )
    gpg_start "$dir"
    gpg_quiet --passphrase '' --quick-gen-key \
      "OrvuMember development release key (not for shipping)" ed25519 sign never 2>/dev/null
    gpg_quiet --armor --export-secret-keys >"$dir/release-openpgp-secret.asc"
    gpg_quiet --armor --export >"$dir/release-openpgp-public.asc"
    gpg_end
    cat >"$ini" <<'EOF'
# Development signing credentials: nothing trusts them. Not for shipping.
[release]
code_signing_certificate = codesign.pem
code_signing_key = codesign.key
code_signing_ca = codesign-ca.pem
openpgp_secret_key = release-openpgp-secret.asc
openpgp_public_key = release-openpgp-public.asc
EOF
    touch "$dir/.release-signing-complete"
  fi
  echo "$ini"
}

cmd_settings() {  # build folder
  if [ -n "${NETSDK_SETTINGS:-}" ]; then
    local key
    for key in code_signing_certificate code_signing_key code_signing_ca \
        openpgp_secret_key openpgp_public_key; do
      required "$NETSDK_SETTINGS" "$key" >/dev/null
    done
    echo "$NETSDK_SETTINGS"
  elif [ "${ORVU_DEVELOPMENT_RELEASE:-}" = 1 ]; then
    dev_credentials "$1/dev-credentials"
  else
    fail "no settings: NETSDK_SETTINGS=<file> builds a vendor's release (signed with the keys of
its [release] section); ORVU_DEVELOPMENT_RELEASE=1 builds one with development settings and
keys that nothing trusts, which is not for shipping (README, Release)"
  fi
}

cmd_authenticode() {  # ini dll...
  local ini="$1" cert key ca start when file log password=()
  shift
  cert="$(required "$ini" code_signing_certificate)"
  key="$(required "$ini" code_signing_key)"
  ca="$(required "$ini" code_signing_ca)"
  local pass_file
  pass_file="$(setting "$ini" code_signing_key_password_file)"
  if [ -n "$pass_file" ]; then password=(-readpass "$pass_file"); fi
  start="$(date -d "$(openssl x509 -noout -startdate -in "$cert" | cut -d= -f2)" +%s)"
  when="$(signing_time "$start")"
  for file in "$@"; do
    rm -f "$file.signed"
    if ! log="$(osslsigncode sign -certs "$cert" -key "$key" "${password[@]}" -h sha256 \
        -n "OrvuMember" -time "$when" -in "$file" -out "$file.signed" 2>&1)"; then
      rm -f "$file.signed"
      echo "$log" >&2
      fail "$file: osslsigncode cannot sign it"
    fi
    mv "$file.signed" "$file"
    authenticode_ok "$ca" "$file" || fail "$file: its new signature does not verify"
  done
}

authenticode_ok() {  # ca dll
  local log
  log="$(osslsigncode verify -CAfile "$1" -in "$2" 2>&1)" && return 0
  echo "$log" | tail -n 5 | sed 's/^/  /' >&2
  return 1
}

cmd_openpgp() {  # ini sums
  local ini="$1" sums="$2" secret ca pass_file start when dll
  secret="$(required "$ini" openpgp_secret_key)"
  ca="$(required "$ini" code_signing_ca)"
  pass_file="$(setting "$ini" openpgp_passphrase_file)"
  # Every DLL the release holds is signed, whatever built it.
  while IFS= read -r -d '' dll; do
    authenticode_ok "$ca" "$dll" || fail "$dll carries no Authenticode signature that verifies"
  done < <(find "$(dirname "$sums")" -name '*.dll' -print0)
  gpg_start "$(dirname "$(dirname "$sums")")"
  gpg_quiet --import "$secret" 2>/dev/null || fail "$secret: gpg cannot import it"
  # The key's start: the newest creation time among its signing keys.
  start="$(gpg_quiet --with-colons --list-secret-keys |
    awk -F: '($1 == "sec" || $1 == "ssb") && $12 ~ /s/ { if ($6 > t) t = $6 } END { print t + 0 }')"
  when="$(signing_time "$start")"
  local passphrase=(--passphrase '')
  if [ -n "$pass_file" ]; then passphrase=(--passphrase-file "$pass_file"); fi
  rm -f "$sums.asc"
  gpg_quiet "${passphrase[@]}" --faked-system-time "$when!" --digest-algo SHA256 \
    --armor --detach-sign --output "$sums.asc" "$sums" 2>/dev/null ||
    fail "$sums: gpg cannot sign it with $secret"
  gpg_end
}

cmd_verify() {  # ini dir
  local ini="$1" dir="$2" ca public failed=0 dll
  ca="$(required "$ini" code_signing_ca)"
  public="$(required "$ini" openpgp_public_key)"
  while IFS= read -r -d '' dll; do
    if ! authenticode_ok "$ca" "$dll"; then
      echo "verify: ${dll#"$dir"/}: its Authenticode signature does not verify" >&2
      failed=1
    fi
  done < <(find "$dir" -name '*.dll' -print0 | sort -z)
  gpg_start "$(dirname "$dir")"
  gpg_quiet --dearmor <"$public" >"$gpg_home/release.gpg" 2>/dev/null ||
    cp "$public" "$gpg_home/release.gpg"
  if ! gpgv --homedir "$gpg_home" --keyring "$gpg_home/release.gpg" \
      "$dir/SHA256SUMS.asc" "$dir/SHA256SUMS" >"$gpg_home/gpgv.log" 2>&1; then
    sed 's/^/  /' "$gpg_home/gpgv.log" >&2
    echo "verify: SHA256SUMS: its OpenPGP signature does not verify" >&2
    failed=1
  fi
  gpg_end
  local listed
  listed="$(cd "$dir" && sha256sum --quiet -c SHA256SUMS 2>&1)" || {
    echo "$listed" | sed 's/^/  /' >&2
    echo "verify: a file differs from SHA256SUMS" >&2
    failed=1
  }
  # Every file but the list and its signature is listed.
  local unlisted
  unlisted="$(cd "$dir" && comm -23 <(find . -type f ! -name SHA256SUMS ! -name SHA256SUMS.asc \
    -printf '%P\n' | sort) <(awk '{ print $2 }' SHA256SUMS | sort))"
  if [ -n "$unlisted" ]; then
    echo "verify: not in SHA256SUMS: $unlisted" >&2
    failed=1
  fi
  [ "$failed" -eq 0 ] || return 1
  echo "verify: $(find "$dir" -name '*.dll' | wc -l) DLL signatures, SHA256SUMS.asc and" \
    "$(wc -l <"$dir/SHA256SUMS") files verified"
}

cmd_notice() {  # out dir
  cat >"$1/DEVELOPMENT-SETTINGS.txt" <<'EOF'
NOT FOR SHIPPING: this release was built with development settings.

- The Linux package holds the development credentials in
  share/orvumember/dev-credentials/ (the orvumember-tools Debian package
  in /usr/share/orvumember/dev-credentials/): dev-settings.ini, the
  development CA (dev-ca.pem), the reference services' certificate and
  private key (server.pem, server.key) and the parameter key pair
  (rsa-public.pem, rsa-private.pem). The library and the DLL are built
  for services on 127.0.0.1 and trust only that CA.
- The DLLs are signed with a development code-signing certificate and
  SHA256SUMS.asc with a development OpenPGP key: nothing trusts either.

A vendor builds its release with NETSDK_SETTINGS=<its settings file>
(README, Release).
EOF
}

command="${1:-}"
shift || true
case "$command" in
  settings) [ $# -eq 1 ] || fail "usage: settings BUILD_DIR"; cmd_settings "$@" ;;
  authenticode) [ $# -ge 2 ] || fail "usage: authenticode INI DLL..."; cmd_authenticode "$@" ;;
  openpgp) [ $# -eq 2 ] || fail "usage: openpgp INI SUMS"; cmd_openpgp "$@" ;;
  verify) [ $# -eq 2 ] || fail "usage: verify INI DIR"; cmd_verify "$@" ;;
  notice) [ $# -eq 1 ] || fail "usage: notice OUT_DIR"; cmd_notice "$@" ;;
  *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
esac
