#!/usr/bin/env bash
# The real program against hostile answers of qelvo-sim, in a private X server:
#   - peak resident memory after a 1 GiB answer (announced, then chunked), against the same
#     process idle before the run (and an ordinary run of small answers for comparison);
#   - CPU time of the window thread while a request the service never answers is in flight;
#   - time from the close box (WM_DELETE_WINDOW, as a window manager sends it) to the exit of
#     the process, during a silent and during a trickling (1 byte/s) request.
#
#   bash bench/app/hostile.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/../.."

source tools/private-x.sh
source tools/start-sim.sh
in_private_x 180 800x600x24 "$0" "$@"

bin=${1:-build}/bin
work=$(mktemp -d)

# The close box: the window manager's WM_DELETE_WINDOW message to the window.
cat >"$work/close.c" <<'EOF'
#include <X11/Xlib.h>
#include <stdlib.h>
int main(int argc, char** argv) {
    Display* d = XOpenDisplay(NULL);
    if (!d || argc < 2) return 1;
    XEvent e = {0};
    e.xclient.type = ClientMessage;
    e.xclient.window = strtoul(argv[1], NULL, 0);
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = XInternAtom(d, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
    XCloseDisplay(d);
    return 0;
}
EOF
cc -o "$work/close" "$work/close.c" -lX11

# start SCENARIO: qelvo-sim in that shape and the program pointed at it; sets app and window.
start() {
    start_sim "$bin/qelvo-sim" --scenario "$1" --lifetime 120 || {
        echo "hostile: qelvo-sim reported no port" >&2
        exit 1
    }
    pids+=($SIM_PID)
    QT_QPA_PLATFORM=xcb "$bin/qelvo" --service "http://127.0.0.1:$SIM_PORT" &
    app=$!
    pids+=($app)
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Qelvo' | head -n1)
    sleep 1
}
check() {
    xdotool mousemove --window "$window" 150 30 click 1
    sleep 0.3
    xdotool type --delay 20 "session=demo"
    xdotool mousemove --window "$window" 72 76 click 1
}
peak_kib() { awk '/^VmHWM/ {print $2}' "/proc/$app/status"; }
# utime + stime of the main (window) thread, in clock ticks.
window_ticks() { awk '{print $14 + $15}' "/proc/$app/task/$app/stat"; }
close_and_time() {
    local t0 t1
    t0=$(date +%s%N)
    "$work/close" "$window"
    while kill -0 "$app" 2>/dev/null; do sleep 0.01; done
    t1=$(date +%s%N)
    echo "$(((t1 - t0) / 1000000)) ms"
}

# all-true: an ordinary run of two small answers, for comparison.
for scenario in all-true huge huge-chunked; do
    start "$scenario"
    idle=$(peak_kib)
    check
    sleep 5
    echo "$scenario: peak resident idle ${idle} KiB, after the run $(peak_kib) KiB" \
        "(+$(($(peak_kib) - idle)) KiB)"
    close_and_time >/dev/null
done

start silent
check
sleep 1
before=$(window_ticks)
sleep 10
after=$(window_ticks)
echo "silent: window thread CPU over 10 s of request: $((after - before)) ticks" \
    "of 1/$(getconf CLK_TCK) s"
echo "silent: close box to exit: $(close_and_time)"

start trickle
check
sleep 2
echo "trickle: close box to exit: $(close_and_time)"
