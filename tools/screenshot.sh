#!/usr/bin/env bash
# Makes docs/screenshot.png (the Linux window) or docs/screenshot-windows.png (qelvo.exe under
# Wine): the window in the middle of a check run against qelvo-sim, in a private X server.
# Then docs/screenshot-daily[-windows].png and docs/screenshot-daily-dialog[-windows].png: the
# window with 复选框1 marked for a refused scheduled run, and the daily-run dialog open, from
# the test build's window-shot (the real window over a scripted daily-run state). Then
# docs/screenshot-channels[-windows].png: the push channels' dialog over the daily-run dialog,
# with made-up channels kept in a profile of its own (a temporary HOME; the picture prefix).
#
#   tools/screenshot.sh [BUILD_DIR]                     (default: build)
#   tools/screenshot.sh windows [BUILD_WIN [BUILD_DIR]]  (default: build-win, build)
#
# The Windows picture uses a Wine prefix of its own beside the tests' one (wineprefix-x11 in
# QELVO_WIN_CACHE, default ~/.cache/qelvo-win), which draws through X: the tests' prefix has no
# display at all, and one wine server must never serve both.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

source tools/private-x.sh
source tools/start-sim.sh
in_private_x 180 800x600x24 "$0" "$@"

windows=
if [ "${1:-}" = windows ]; then
    windows=1
    win_bin=${2:-build-win}/bin
    shift $(($# >= 2 ? 2 : 1))
fi
bin=${1:-build}/bin
out=docs/screenshot${windows:+-windows}.png
if ! start_sim "$bin/qelvo-sim" --scenario all-false=12 --lifetime 170; then
    echo "screenshot: qelvo-sim reported no port" >&2
    exit 1
fi
port=$SIM_PORT

if [ -n "$windows" ]; then
    export WINEPREFIX=${QELVO_WIN_CACHE:-$HOME/.cache/qelvo-win}/wineprefix-x11 WINEDEBUG=-all
    export WINEDLLOVERRIDES=mscoree,mshtml=
    tools/windows/x11-prefix.sh
    /usr/lib/wine/wine64 "$win_bin/qelvo.exe" --service "http://127.0.0.1:$port" &
    pids+=($!)
    shot=(/usr/lib/wine/wine64 "$win_bin/window-shot.exe")
    trap 'stop_started; /usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
else
    QT_QPA_PLATFORM=xcb "$bin/qelvo" --service "http://127.0.0.1:$port" &
    pids+=($!)
    shot=(env QT_QPA_PLATFORM=xcb "$bin/window-shot")
fi
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Qelvo' | head -n1)
# Client places: Wine draws the frame inside the X window (unmanaged, no window manager here).
read -r width height < <(xdotool getwindowgeometry --shell "$window" |
    sed -n 's/^WIDTH=//p; s/^HEIGHT=//p' | paste -sd' ')
dx=$(((width - 359) / 2))
dy=$((height - 351 - dx))

xdotool mousemove --window "$window" $((dx + 150)) $((dy + 30)) click 1
sleep 0.3
xdotool type --delay 20 "session=demo; uid=10086"
xdotool mousemove --window "$window" $((dx + 72)) $((dy + 76)) click 1
sleep 4.5  # five of the run's one-second pauses: six lines in the log
mkdir -p docs
import -window "$window" "$out"
xdotool key Escape
echo "wrote $out"

# The daily run: the window alone, then with its dialog (a window of its own, over it).
suffix=${windows:+-windows}
"${shot[@]}" &
pids+=($!)
sleep 1
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Qelvo' | head -n1)
sleep 1  # the state is read after the first paint
import -window "$window" "docs/screenshot-daily$suffix.png"
echo "wrote docs/screenshot-daily$suffix.png"
"${shot[@]}" dialog &
pids+=($!)
kill "${pids[-2]}"
dialog=$(timeout 60 xdotool search --sync --onlyvisible --name '每日自动运行' | head -n1)
sleep 1
import -window "$dialog" "docs/screenshot-daily-dialog$suffix.png"
kill "${pids[-1]}"
echo "wrote docs/screenshot-daily-dialog$suffix.png"

profile=$(mktemp -d)
HOME=$profile XDG_CONFIG_HOME=$profile/config XDG_STATE_HOME=$profile/state "${shot[@]}" channels &
pids+=($!)
dialog=$(timeout 60 xdotool search --sync --onlyvisible --name '^推送渠道$' | head -n1)
sleep 1.5  # the third channel added
import -window "$dialog" "docs/screenshot-channels$suffix.png"
kill "${pids[-1]}"
rm -rf "$profile"
echo "wrote docs/screenshot-channels$suffix.png"
