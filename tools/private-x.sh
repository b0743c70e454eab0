# Sourced by tests/app/smoke.sh, tools/screenshot.sh and bench/app/hostile.sh: the script runs
# inside a private X server of its own, and what it started is stopped when it ends.
#
#   in_private_x SECONDS SCREEN "$0" "$@"
#
# Outside the server: runs the script again under xvfb-run (screen SCREEN such as 800x600x24,
# no TCP listener, no reset when the last client leaves: a client that comes then would be
# refused), at most SECONDS, in place of this process (exec). Inside: returns at once.
# Then it sets `pids` (add every background process to it) and, on exit, kills those and the
# simulator of start_sim (SIM_PID), and removes the folder named in `work` when that is set.
in_private_x() {
    local seconds=$1 screen=$2
    shift 2
    if [ -z "${QELVO_IN_PRIVATE_X:-}" ]; then
        export QELVO_IN_PRIVATE_X=1
        exec timeout "$seconds" xvfb-run -a -s "-screen 0 $screen -nolisten tcp -noreset" bash "$@"
    fi
    pids=()
    trap stop_started EXIT
}

stop_started() {
    for p in "${pids[@]}" ${SIM_PID:-}; do kill "$p" 2>/dev/null || true; done
    if [ -n "${work:-}" ]; then rm -rf "$work"; fi
}
