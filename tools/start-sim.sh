#!/usr/bin/env bash
# Sourced by dev.sh, tests/app/smoke.sh, tools/screenshot.sh and the app benchmarks: starts
# qelvo-sim and learns its port.
#
#   start_sim SIM_BINARY [QELVO-SIM OPTION...]
#
# Starts the simulator in the background on a free 127.0.0.1 port and waits up to 5 s for the
# first line of its output, the port. Sets SIM_PID (the caller stops it) and SIM_PORT. Fails
# when no port came: the simulator ended or reported something else (its own messages go to
# stderr); SIM_PID is set then too, so the caller's clean-up still stops a simulator that hangs.
#
# Run directly, it starts the simulator for you and stays with it until Ctrl+C:
#
#   tools/start-sim.sh [QELVO-SIM OPTION...]    e.g. tools/start-sim.sh --scenario all-false=12
#
# (build/bin/qelvo-sim, or the one in $QELVO_SIM; `qelvo-sim --help` lists the options).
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

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -uo pipefail
    sim=${QELVO_SIM:-$(dirname "$(readlink -f "$0")")/../build/bin/qelvo-sim}
    if [ ! -x "$sim" ]; then
        echo "start-sim.sh: no simulator at $sim: build it first (./dev.sh test), or set QELVO_SIM" >&2
        exit 1
    fi
    case " $* " in
        *" --help "* | *" -h "*) exec "$sim" --help ;;
    esac
    trap 'kill "$SIM_PID" 2>/dev/null' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    if ! start_sim "$sim" --lifetime 86400 "$@"; then
        echo "start-sim.sh: qelvo-sim did not start" >&2
        exit 1
    fi
    echo "qelvo-sim listens on http://127.0.0.1:$SIM_PORT until Ctrl+C;" \
        "point the program at it: qelvo --service http://127.0.0.1:$SIM_PORT"
    wait "$SIM_PID"
fi
