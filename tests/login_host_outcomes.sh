#!/usr/bin/env bash
# Runs each example host against no services, then against the reference
# services with an unknown account, a wrong password and the right one:
# only the login exits 0 and says so on standard output; every failure
# exits 1 and says on standard error, in words, what went wrong.
#   login_host_outcomes.sh WORK_DIR SERVICES ORVU LIBRARY HOST...
set -euo pipefail
work="$1" services="$2" orvu="$3" library="$4"
shift 4
rm -rf "$work"
mkdir -p "$work"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"

# The build's settings name fixed ports: one user at a time on this machine
# (the suite's other users of the ports take the same lock, on the folder
# /tmp itself, so that no lock file stays behind).
exec 9</tmp
flock 9

. "$(dirname "$0")/../scripts/stage-common.sh"
trap services_down EXIT

# check EXIT_CODE STREAM TEXT HOST ARGUMENTS...: STREAM (out or err) holds
# TEXT and the other stream is empty.
check() {
  local want="$1" stream="$2" text="$3" host="$4"
  shift 4
  local rc=0
  "$host" "$@" >"$work/out" 2>"$work/err" || rc=$?
  local expected_in other
  if [ "$stream" = out ]; then expected_in="$work/out" other="$work/err"; else
    expected_in="$work/err" other="$work/out"; fi
  if [ "$rc" -ne "$want" ] || ! grep -qF -- "$text" "$expected_in" || [ -s "$other" ]; then
    echo "$host $*: exit $rc (expected $want with \"$text\" on std$stream)" >&2
    echo "stdout:" >&2; cat "$work/out" >&2
    echo "stderr:" >&2; cat "$work/err" >&2
    exit 1
  fi
  echo "$(basename "$host") $*: exit $rc: $(cat "$expected_in")"
}

for host in "$@"; do
  check 1 err "login failed: the request failed in transport" "$host" host@orvu.test secret
done

# The ports may still be held for a while by a program outside the suite.
services_up "$work/services.out" "$services" "$work/services" --quiet

"$orvu" --library "$library" register host@orvu.test secret >"$work/register.out"
for host in "$@"; do
  check 1 err "login refused by the service: result code 1004 (account not registered)" \
    "$host" nobody@orvu.test secret
  check 1 err "login refused by the service: result code 1005 (wrong password)" \
    "$host" host@orvu.test wrong
  check 0 out "logged in: user id 10001" "$host" host@orvu.test secret
done
