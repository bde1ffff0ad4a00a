#!/usr/bin/env bash
# The impaired-link stage: every kind of operation against the reference
# services over a link with 150 ms +- 50 ms of delay each way and 3% loss
# each way, and over one cut mid-answer, beside the same on loopback.
#
#   scripts/test-impaired-link.sh BUILD     (a test build, e.g. build/asan)
#
# Three network namespaces of this run: the client (the test program),
# the services (their listeners, bound there by the test program) and the
# link between them: client veth - bridge - tap - vde_switch - wirefilter
# (delay and jitter; this kernel has no netem) - tap - bridge - services
# veth. nftables drops 3% of the packets each way in the services'
# namespace, and cuts the link in the client's. Only addresses inside
# these namespaces are used. A fourth namespace has only loopback and a
# resolver there that reads queries and never answers
# (/etc/netns/NAME/resolv.conf, which `ip netns exec` puts in place of
# /etc/resolv.conf): the clean-up with transfers stalled in their name
# look-up. Everything is removed at the end, the library's data folder
# too. Skipped, with a line saying so, where the kernel refuses namespaces
# or `ip netns exec` cannot enter one (a chroot).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: test-impaired-link.sh BUILD}" && pwd)"
program="$build/tests/impaired_link"
[ -x "$program" ] || { echo "impaired link: $program is not built" >&2; exit 1; }

tag="orvu-link-$$"
mid="$tag-mid" cli="$tag-cli" srv="$tag-srv" dns="$tag-dns"
work="$(mktemp -d "${TMPDIR:-/tmp}/orvu-link-XXXXXX")"
logs="$build/impaired-link"  # the programs' output, kept for a look afterwards
# The library's data folder (the member's picture) is the run's, not the home folder's.
export XDG_DATA_HOME="$work/data"
rm -rf "$logs"
mkdir -p "$logs"
cli_address=10.199.27.1 srv_address=10.199.27.2

made=()
netns_folder_made=
cleanup() {
  for ns in "${made[@]}"; do
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill "$pid" 2>/dev/null || true; done
  done
  for ns in "${made[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
  rm -rf "/etc/netns/$dns"
  [ -z "$netns_folder_made" ] || rmdir /etc/netns 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

skip() { echo "== impaired link: skipped: $*"; exit 0; }
# ip netns exec remounts / and /sys: in a chroot, where / is no mount point, it
# cannot. Asked before any ip netns add, whose /run/netns mount would outlast
# the run and keep the chroot's folder busy.
if ! mountpoint -q /; then
  skip "/ is not a mount point here (a chroot?), so ip netns exec cannot enter a namespace"
fi
if ! probe="$(ip netns add "$tag-probe" 2>&1)"; then
  skip "the kernel refuses network namespaces here (${probe//$'\n'/ })"
fi
if ! probe="$(ip netns exec "$tag-probe" true 2>&1)"; then
  ip netns del "$tag-probe"
  skip "ip netns exec cannot enter a namespace here (${probe//$'\n'/ })"
fi
ip netns del "$tag-probe"
[ -c /dev/net/tun ] || skip "no /dev/net/tun for the link's tap devices"
for tool in vde_switch wirefilter nft openssl; do
  command -v "$tool" >/dev/null || { echo "impaired link: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

echo "== impaired link: namespaces and the link"
for ns in "$mid" "$cli" "$srv" "$dns"; do
  ip netns add "$ns"
  made+=("$ns")
  ip -n "$ns" link set lo up
done
ip link add c0 netns "$cli" type veth peer name c1 netns "$mid"
ip link add s0 netns "$srv" type veth peer name s1 netns "$mid"
ip -n "$mid" tuntap add dev ta mode tap
ip -n "$mid" tuntap add dev tb mode tap
ip -n "$mid" link add brc type bridge
ip -n "$mid" link add brs type bridge
ip -n "$mid" link set c1 master brc
ip -n "$mid" link set ta master brc
ip -n "$mid" link set s1 master brs
ip -n "$mid" link set tb master brs
for link in c1 s1 ta tb brc brs; do ip -n "$mid" link set "$link" up; done
ip -n "$cli" addr add "$cli_address/24" dev c0
ip -n "$srv" addr add "$srv_address/24" dev s0
ip -n "$cli" link set c0 up
ip -n "$srv" link set s0 up
# Static neighbours: a lost ARP packet would only add noise.
ip -n "$cli" neigh add "$srv_address" lladdr "$(ip -n "$srv" -br link show s0 | awk '{print $3}')" \
  dev c0 nud permanent
ip -n "$srv" neigh add "$cli_address" lladdr "$(ip -n "$cli" -br link show c0 | awk '{print $3}')" \
  dev s0 nud permanent
ip netns exec "$mid" vde_switch --daemon --hub --tap ta --sock "$work/switch" \
  --pidfile "$work/switch.pid" </dev/null >"$work/switch.log" 2>&1
ip netns exec "$mid" setsid -f sh -c "sleep infinity | wirefilter -v $work/switch:tap://tb -d 150+50" \
  </dev/null >"$work/wirefilter.log" 2>&1
ip netns exec "$srv" nft -f - <<EOF
table inet orvu_loss {
  chain in { type filter hook input priority 0; iifname "s0" numgen random mod 100 < 3 drop; }
  chain out { type filter hook output priority 0; oifname "s0" numgen random mod 100 < 3 drop; }
}
EOF

# The round trip, measured: ten connections to a closed port.
ip netns exec "$cli" python3 "$root/scripts/impaired_link_round_trip.py" "$srv_address"

# A server certificate of the development CA for the services' address.
credentials="$build/dev-credentials"
printf 'subjectAltName=IP:%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
  "$srv_address" >"$work/server.ext"
openssl req -newkey rsa:2048 -nodes -subj "/CN=$srv_address" -keyout "$work/server.key" \
  -out "$work/server.csr" 2>/dev/null
openssl x509 -req -in "$work/server.csr" -CA "$credentials/dev-ca.pem" -CAkey "$credentials/dev-ca.key" \
  -CAcreateserial -CAserial "$work/ca.srl" -days 2 -extfile "$work/server.ext" \
  -out "$work/server.pem" 2>/dev/null

cat >"$work/cut.nft" <<'EOF'
table inet orvu_cut {
  chain in { type filter hook input priority 0; iifname "c0" drop; }
  chain out { type filter hook output priority 0; oifname "c0" drop; }
}
EOF
run() {  # name, gtest filter: the program in the client's namespace, bounded in time
  ip netns exec "$cli" env ORVU_LINK_SERVICES_NETNS="$srv" ORVU_LINK_ADDRESS="$srv_address" \
    ORVU_LINK_CERTIFICATE="$work/server.pem" ORVU_LINK_KEY="$work/server.key" \
    ORVU_LINK_CUT="nft -f $work/cut.nft" ORVU_LINK_MEND="nft delete table inet orvu_cut" \
    timeout 300 "$program" --gtest_filter="$2" >"$logs/$1.log" 2>&1
}

# The silent resolver: every name asked goes to a log, no answer goes back.
# The look-up's own time-out (30 s, one attempt) is far beyond the clean-up's.
[ -d /etc/netns ] || netns_folder_made=yes
mkdir -p "/etc/netns/$dns"
printf 'nameserver 127.0.0.1\noptions timeout:30 attempts:1\n' >"/etc/netns/$dns/resolv.conf"
ip netns exec "$dns" setsid -f python3 "$root/scripts/impaired_link_resolver.py" "$work/resolver.log" \
  </dev/null >"$work/resolver.out" 2>&1
for _ in $(seq 50); do grep -q listening "$work/resolver.out" 2>/dev/null && break; sleep 0.1; done
grep -q listening "$work/resolver.out" || { cat "$work/resolver.out" >&2; echo "impaired link: the silent resolver did not start" >&2; exit 1; }

echo "== impaired link: every kind of operation, on loopback and on the slow lossy link"
status=0
run loopback 'LinkTest.EveryKindOfOperationOnLoopback' & loopback_pid=$!
run slow 'LinkTest.EveryKindOfOperationOnASlowLossyLink' || status=1
wait "$loopback_pid" || status=1
echo "== impaired link: a link cut mid-answer, and the clean-up with transfers in flight"
run cut 'LinkTest.ALinkCutMidAnswerEndsEachOperationWithinItsTimeOut' || status=1
run clean-up 'LinkTest.CleanUpOnACutLinkIsAsPromptAsOnLoopback' || status=1
echo "== impaired link: the clean-up with transfers stalled in their name look-up"
ip netns exec "$dns" env ORVU_LINK_UNRESOLVED_NAME=members.orvu-lookup.test \
  ORVU_LINK_RESOLVER_LOG="$work/resolver.log" \
  timeout 300 "$program" --gtest_filter='LinkTest.CleanUpEndsTransfersStalledInTheirNameLookUp' \
  >"$logs/look-up.log" 2>&1 || status=1
for log in loopback slow cut clean-up look-up; do
  grep -E '^(outcome:|\[  FAILED|.*Failure$)' "$logs/$log.log" || true
  if grep -q '^\[  FAILED' "$logs/$log.log" || ! grep -q '^\[  PASSED' "$logs/$log.log"; then
    cat "$logs/$log.log"
  fi
done

# The times, side by side.
python3 "$root/scripts/impaired_link_times.py" "$logs"/*.log
passed=0 failed=0
for log in loopback slow cut clean-up look-up; do
  if grep -q '^\[  PASSED' "$logs/$log.log" && ! grep -q '^\[  FAILED' "$logs/$log.log"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done
echo "impaired link: $passed passed, $failed failed"
[ "$status" -eq 0 ] && [ "$failed" -eq 0 ]
