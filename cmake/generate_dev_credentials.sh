#!/usr/bin/env bash
# Makes the development credentials in a folder of the build tree: a CA and
# a server certificate for 127.0.0.1 and localhost that the development
# build trusts, a second CA that nothing trusts (for refusal tests), and the
# RSA key pair whose public half encrypts request parameters. Nothing made
# here is a real secret; nothing of it is committed.
# Usage: generate_dev_credentials.sh OUTPUT_DIR
set -euo pipefail
out="$1"
mkdir -p "$out"
cd "$out"
[ -f .complete ] && exit 0

make_ca() {  # name
  openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=OrvuMember $1 CA" \
    -keyout "$1-ca.key" -out "$1-ca.pem" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    2>/dev/null
}

make_server() {  # ca name, output name
  openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" \
    -keyout "$2.key" -out "$2.csr" 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > "$2.ext"
  openssl x509 -req -in "$2.csr" -CA "$1-ca.pem" -CAkey "$1-ca.key" -CAcreateserial \
    -days 3650 -extfile "$2.ext" -out "$2.pem" 2>/dev/null
  rm -f "$2.csr" "$2.ext"
}

make_ca dev
make_server dev server
make_ca untrusted
make_server untrusted untrusted-server

# The parameter key: its modulus must fit 320 decimal digits (1024 bits).
openssl genrsa -out rsa-private.pem 1024 2>/dev/null
openssl rsa -in rsa-private.pem -pubout -out rsa-public.pem 2>/dev/null

touch .complete
