#!/usr/bin/env bash
# `qelvo.com --check --cookie-file -` in a console (Wine on a terminal that `script` gives it):
# the cookie is asked for on standard error and what is typed is not shown, then the run goes
# on with it.
#
#   prompt-wine.sh QELVO_COM LINUX_SIM
set -euo pipefail
com=$(readlink -f "$1")
sim=$(readlink -f "$2")
here=$(dirname "$(readlink -f "$0")")
source "$here/../../tools/start-sim.sh"
# Wine itself, not wine-run.sh, which shows a program's output only once it has ended.
export WINEPREFIX=${QELVO_WIN_CACHE:-$HOME/.cache/qelvo-win}/wineprefix WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
work=$(mktemp -d)
feeder=
cleanup() {
    [ -n "${SIM_PID:-}" ] && kill "$SIM_PID" 2>/dev/null
    [ -n "$feeder" ] && kill "$feeder" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
start_sim "$sim" --lifetime 120 --scenario all-true || { echo "qelvo-sim did not start" >&2; exit 1; }

# The keys go in only once the prompt shows: typed before it, they could be echoed.
mkfifo "$work/keys"
script -qec "/usr/lib/wine/wine64 $com --check --cookie-file - --service http://127.0.0.1:$SIM_PORT" \
    /dev/null <"$work/keys" >"$work/screen" &
program=$!
exec 3>"$work/keys"
for _ in $(seq 300); do
    grep -q 'it is not shown' "$work/screen" && break
    sleep 0.1
done
grep -q "Paste the account's session cookie (it is not shown) and press Enter:" "$work/screen" ||
    { echo "FAILED: no prompt: $(cat "$work/screen")" >&2; exit 1; }
printf 'session=typed-in\r' >&3
status=0
wait "$program" || status=$?
exec 3>&-
screen=$(cat "$work/screen")
[ "$status" -eq 0 ] || { echo "FAILED: ended with $status: $screen" >&2; exit 1; }
[[ "$screen" == *检测完成* ]] || { echo "FAILED: no 检测完成 line: $screen" >&2; exit 1; }
[[ "$screen" != *typed-in* ]] || { echo "FAILED: the cookie was shown: $screen" >&2; exit 1; }
echo "ok: asked for, not shown, and the run went on with it"
