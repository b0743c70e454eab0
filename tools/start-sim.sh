# Sourced by dev.sh, tests/app/smoke.sh, tools/screenshot.sh and the app benchmarks: starts
# qelvo-sim and learns its port.
#
#   start_sim SIM_BINARY [QELVO-SIM OPTION...]
#
# Starts the simulator in the background on a free 127.0.0.1 port and waits up to 5 s for the
# first line of its output, the port. Sets SIM_PID (the caller stops it) and SIM_PORT. Fails
# when no port came: the simulator ended or reported something else (its own messages go to
# stderr); SIM_PID is set then too, so the caller's clean-up still stops a simulator that hangs.
start_sim() {
    local sim=$1
    shift
    local out
    out=$(mktemp)
    "$sim" "$@" >"$out" &
    SIM_PID=$!
    for _ in $(seq 50); do
        # A whole first line: the port is never read half-written.
        [ "$(wc -l <"$out")" -ge 1 ] && break
        kill -0 "$SIM_PID" 2>/dev/null || break
        sleep 0.1
    done
    SIM_PORT=$(head -n1 "$out")
    rm -f "$out"
    [[ "$SIM_PORT" =~ ^[0-9]+$ ]]
}
