# Sourced by the test stages' scripts: what they share to run programs on
# loopback ports.
#
#   free_port                       a loopback TCP port that is free now
#   wait_for_port PORT              until something accepts connections
#                                   on it (10 s at most; 1 when none did)
#   services_up LOG BIN DATA [ARG...]
#                                   starts the reference services BIN with
#                                   --data DATA (made empty first) and ARG,
#                                   their output in LOG, and waits for
#                                   their addresses there; while another
#                                   program holds the ports it tries again,
#                                   for a minute. Sets services_pid.
#   services_down                   stops them, if they run
#   stop_process PID                ends a process of the script and waits
#                                   for it; nothing when PID is empty
stage_scripts="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
services_pid=""

free_port() { python3 "$stage_scripts/free_port.py"; }

wait_for_port() {
  local _
  for _ in $(seq 1 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.1
  done
  echo "nothing accepts connections on port $1" >&2
  return 1
}

stop_process() {
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

services_up() {
  local log="$1" bin="$2" data="$3" deadline=$((SECONDS + 60)) _
  shift 3
  while :; do
    rm -rf "$data"
    mkdir -p "$data"
    "$bin" --data "$data" "$@" >"$log" 2>&1 &
    services_pid=$!
    # Their last start-up line names the data folder.
    for _ in $(seq 1 300); do
      grep -q '^data:' "$log" 2>/dev/null && return 0
      kill -0 "$services_pid" 2>/dev/null || break
      sleep 0.1
    done
    services_down
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "the reference services did not start:" >&2
      cat "$log" >&2
      return 1
    fi
    sleep 1
  done
}

services_down() {
  stop_process "$services_pid"
  services_pid=""
}
