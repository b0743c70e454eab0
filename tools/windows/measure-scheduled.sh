#!/usr/bin/env bash
# A scheduled run under Wine as Task Scheduler starts it (build-win/bin/task-launch.exe: no
# console, no standard handles, System32, a job) beside the same run typed at a terminal
# (qelvo.com in a pseudo-terminal), against one qelvo-sim: wall time, CPU time and peak resident
# memory of the program's process, sampled from /proc (Wine runs it as a Linux process). After
# ./dev.sh windows; uses the prefix of QELVO_WIN_CACHE and sets up and removes a daily run there.
#
#   tools/windows/measure-scheduled.sh [RUNS] [SCENARIO]   (default 3, normal)
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/../.."
source tools/start-sim.sh
runs=${1:-3}
scenario=${2:-normal}
export QELVO_WIN_CACHE=${QELVO_WIN_CACHE:-$HOME/.cache/qelvo-win}
prefix=$QELVO_WIN_CACHE/wineprefix
wine_run=tools/windows/wine-run.sh
com=$PWD/build-win/bin/qelvo.com
work=$(mktemp -d)
trap 'kill "$SIM_PID" 2>/dev/null || true; "$wine_run" "$com" --daily off >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

start_sim build/bin/qelvo-sim --scenario "$scenario" --lifetime 3600 || exit 1
printf 'session=measure\n' >"$work/cookie"
"$wine_run" "$com" --service "http://127.0.0.1:$SIM_PORT" --daily 09:30 --cookie-file "Z:$work/cookie" \
    >/dev/null
task=$(compgen -G "$prefix/drive_c/windows/system32/tasks/Qelvo daily check S-1-*")
record=$prefix/drive_c/users/$(id -un)/AppData/Local/Qelvo/daily-task.xml
tick=$(getconf CLK_TCK)

# Runs "$@" and samples the process whose command line matches $pattern until the run is
# over: prints "wall_ms cpu_ms peak_kib". The script engine's processes, short-lived children
# of the run, are not counted (the same for both ways of starting it).
measure() {
    local pattern=$1 start pid="" cpu=0 peak=0 stat f now
    shift
    start=$(date +%s%N)
    "$@" >"$work/out" 2>&1 &
    local runner=$!
    while kill -0 "$runner" 2>/dev/null; do
        [ -n "$pid" ] && [ -d "/proc/$pid" ] || pid=$(pgrep -f "$pattern" | head -n1 || true)
        if [ -n "$pid" ] && stat=$(cat "/proc/$pid/stat" 2>/dev/null); then
            read -r -a f <<<"${stat##*) }"
            now=$(((f[11] + f[12]) * 1000 / tick))
            [ "$now" -le "$cpu" ] || cpu=$now
            # A process that is ending has no VmHWM line any more.
            now=$(awk '$1 == "VmHWM:" { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
            [ -z "$now" ] || [ "$now" -le "$peak" ] || peak=$now
        fi
        sleep 0.02
    done
    wait "$runner" || true
    echo "$((($(date +%s%N) - start) / 1000000)) $cpu $peak"
}

# Each run meets a new simulator on the same port (the address registered), so that every run
# has the same work to do.
port=$SIM_PORT
fresh_sim() {
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
    start_sim build/bin/qelvo-sim --port "$port" --scenario "$scenario" --lifetime 3600 || exit 1
}

echo "run          wall-ms  cpu-ms  peak-KiB  (scenario $scenario)"
for i in $(seq "$runs"); do
    fresh_sim
    read -r wall cpu peak < <(measure '^[^ ]*qelvo\.exe --check' "$wine_run" \
        build-win/bin/task-launch.exe "Z:$task" "Z:$record")
    tr -d '\r' <"$work/out" | grep -q '^status 0$' || echo "(not status 0: $(cat "$work/out"))"
    printf 'scheduled %-3s %7s %7s %9s\n' "$i" "$wall" "$cpu" "$peak"
    fresh_sim
    read -r wall cpu peak < <(measure '^[^ ]*qelvo\.com --check' script -qec \
        "$wine_run $com --check --stored-cookie --scheduled --service http://127.0.0.1:$SIM_PORT" /dev/null)
    printf 'terminal  %-3s %7s %7s %9s\n' "$i" "$wall" "$cpu" "$peak"
done
