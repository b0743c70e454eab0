#!/usr/bin/env bash
# tools/start-sim.sh run directly, as the README has a user do: it names the port, the
# simulator answers there, and it goes when the script is stopped.
#
#   start-sim-test.sh START_SIM_SH QELVO_SIM
set -euo pipefail
script=$1
export QELVO_SIM=$2
out=$(mktemp)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    rm -f "$out"
}
trap cleanup EXIT
"$script" --scenario all-true >"$out" &
pid=$!
for _ in $(seq 50); do
    grep -q 'listens on' "$out" && break
    sleep 0.1
done
port=$(sed -n 's|.*listens on http://127.0.0.1:\([0-9]*\) .*|\1|p' "$out")
[[ "$port" =~ ^[0-9]+$ ]] || { echo "FAILED: no port named: $(cat "$out")" >&2; exit 1; }
(exec 3<>"/dev/tcp/127.0.0.1/$port") || { echo "FAILED: nothing listens on $port" >&2; exit 1; }
kill -TERM "$pid"
wait "$pid" || true
pid=
for _ in $(seq 30); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "ok: port $port, gone when stopped"; exit 0; }
    sleep 0.1
done
echo "FAILED: the simulator outlived the script" >&2
exit 1
