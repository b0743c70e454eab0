#!/usr/bin/env bash
# Makes docs/screenshot.png: the window in the middle of a check run against qelvo-sim,
# in a private X server.
#
#   tools/screenshot.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

source tools/private-x.sh
source tools/start-sim.sh
in_private_x 60 800x600x24 "$0" "$@"

bin=${1:-build}/bin
out=docs/screenshot.png
if ! start_sim "$bin/qelvo-sim" --scenario all-false=12 --lifetime 50; then
    echo "screenshot: qelvo-sim reported no port" >&2
    exit 1
fi
port=$SIM_PORT

QT_QPA_PLATFORM=xcb "$bin/qelvo" --service "http://127.0.0.1:$port" &
pids+=($!)
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Qelvo' | head -n1)

xdotool mousemove --window "$window" 150 30 click 1
sleep 0.3
xdotool type --delay 20 "session=demo; uid=10086"
xdotool mousemove --window "$window" 72 76 click 1
sleep 4.5  # five of the run's one-second pauses: six lines in the log
mkdir -p docs
import -window "$window" "$out"
xdotool key Escape
echo "wrote $out"
