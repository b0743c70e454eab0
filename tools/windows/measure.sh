#!/usr/bin/env bash
# The Windows program beside the Linux one, in one run on one machine (after ./dev.sh test and
# ./dev.sh windows): start-up to window shown (median), a whole demo run's wall time (the real
# one-second pauses: 24 page views, 25 pauses) and the window process's peak resident memory,
# and the zip's size. Linux: build/bin/qelvo on Xvfb; Windows: build-win/bin/qelvo.exe under
# Wine with its null display driver, driven by qelvo-window-remote.exe. Both against one
# qelvo-sim, each run with an account of its own.
#
#   tools/windows/measure.sh [STARTS]   (default 5)
set -euo pipefail
[ -n "${QELVO_MEASURE_TRACE:-}" ] && set -x
cd "$(dirname "$(readlink -f "$0")")/../.."
source tools/private-x.sh
source tools/start-sim.sh
in_private_x 900 800x600x24 "$0" "$@"
starts=${1:-5}

export QELVO_WIN_CACHE=${QELVO_WIN_CACHE:-$HOME/.cache/qelvo-win}
export WINEPREFIX=$QELVO_WIN_CACHE/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
wine=(env -u DISPLAY /usr/lib/wine/wine64)
remote=(tools/windows/wine-run.sh build-win/bin/qelvo-window-remote.exe)
/usr/lib/wine/wineserver --persistent
trap 'stop_started; /usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
"${wine[@]}" cmd.exe /c exit  # Wine's own services up before the first figure

start_sim build/bin/qelvo-sim --scenario all-false=12 --lifetime 880 || {
    echo "measure: qelvo-sim reported no port" >&2
    exit 1
}
service=http://127.0.0.1:$SIM_PORT
ms() { echo $(($(date +%s%N) / 1000000)); }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : v[NR / 2] }'; }
peak_kib() { awk '$1 == "VmHWM:" { print $2 }' "/proc/$1/status"; }
linux_window() { xdotool search --onlyvisible --name '^Qelvo' 2>/dev/null | head -n1; }
# Both task-list fetches of the cookie's run are in: the run is over.
run_over() {
    [ "$(curl -s "$service/sim/requests" | grep -c "^POST	/api/user/active/taskList	[^	]*	$1	")" -ge 2 ]
}

linux_start() {
    local t0 window
    t0=$(ms)
    QT_QPA_PLATFORM=xcb build/bin/qelvo --service "$service" &
    pid=$!
    until window=$(linux_window) && [ -n "$window" ]; do sleep 0.005; done
    echo $(($(ms) - t0))
}
wine_start() {
    local t0 watcher
    "${remote[@]}" wait 60 >/dev/null &
    watcher=$!
    sleep 1  # the watcher is up and polling before the program starts
    t0=$(ms)
    "${wine[@]}" build-win/bin/qelvo.exe --service "$service" &
    pid=$!
    wait $watcher
    echo $(($(ms) - t0))
}
linux_close() {
    xdotool key Escape
    for _ in $(seq 60); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill "$pid" 2>/dev/null || true
    wait "$pid" || true
}
wine_close() { "${remote[@]}" close; wait "$pid"; }

for side in linux wine; do
    for i in $(seq "$starts"); do
        ${side}_start >>"$PWD/build-win/measure-$side.start"
        ${side}_close
    done
done

declare -A wall peak
for side in linux wine; do
    cookie="session=measure-$side-$$"
    ${side}_start >/dev/null
    t0=$(ms)
    if [ $side = linux ]; then
        window=$(linux_window)
        xdotool mousemove --window "$window" 150 30 click 1
        xdotool type "$cookie"
        xdotool mousemove --window "$window" 72 76 click 1
    else
        "${remote[@]}" check "$cookie"
    fi
    until run_over "$cookie"; do sleep 0.05; done
    wall[$side]=$(($(ms) - t0))
    peak[$side]=$(peak_kib "$pid")
    ${side}_close
done

echo "start-up to window shown, median of $starts (ms): Linux $(median <build-win/measure-linux.start)," \
    "Windows under Wine $(median <build-win/measure-wine.start)"
echo "whole demo run, wall time (ms): Linux ${wall[linux]}, Windows under Wine ${wall[wine]}"
echo "window process's peak resident memory (KiB): Linux ${peak[linux]}, Windows under Wine ${peak[wine]}"
rm -f build-win/measure-*.start
for f in dist/*-windows-x64.zip dist/*-setup-x64.exe; do
    echo "$(basename "$f"): $(stat -c %s "$f") bytes"
done
