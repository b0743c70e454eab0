#!/usr/bin/env bash
# The push channels on Windows, under Wine, in the test run's own prefix: `qelvo.com --notify
# add` keeps the list protected for the user (DPAPI), from an argument and from standard
# input; `--notify test` sends through each channel to the Linux simulator's fakes and says
# each one's result, with status 11 when one failed; `--notify remove all` removes the list.
#
#   notify-wine.sh QELVO_COM LINUX_SIM
set -euo pipefail

com=$(readlink -f "$1")
sim=$(readlink -f "$2")
here=$(dirname "$(readlink -f "$0")")
source "$here/../../tools/start-sim.sh"
wine_run=$here/../../tools/windows/wine-run.sh
prefix=${QELVO_WIN_CACHE:-$HOME/.cache/qelvo-win}/wineprefix
list=$prefix/drive_c/users/$(id -un)/AppData/Local/Qelvo/channels.dat

work=$(mktemp -d)
sim_pid=
cleanup() {
    [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true
    "$wine_run" "$com" --notify remove all >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

start_sim "$sim" --lifetime 60 --record "$work/requests" || fail "qelvo-sim did not start"
sim_pid=$SIM_PID
fakes=http://127.0.0.1:$SIM_PORT/push

"$wine_run" "$com" --notify add "wecombot://WINESECRETKEY?host=$fakes/wecombot" >"$work/add.out" 2>&1 ||
    fail "--notify add: $(cat "$work/add.out")"
printf 'tgram://1:WINESECRET/fake-err?host=%s/tgram\n' "$fakes" |
    "$wine_run" "$com" --notify add - >"$work/add2.out" 2>&1 || fail "--notify add -: $(cat "$work/add2.out")"
[ -s "$list" ] || fail "no list kept in $list"
! grep -aq 'WINESECRET' "$list" || fail "the list is plain text"
echo "--notify add: the list kept protected"

status=0
"$wine_run" "$com" --notify test >"$work/test.out" 2>&1 || status=$?
[ "$status" -eq 11 ] || fail "--notify test ended with $status: $(cat "$work/test.out")"
grep -q '^1  wecombot://WI…EY?host=…  sent' "$work/test.out" || fail "--notify test: $(cat "$work/test.out")"
grep -q '^2  tgram://.*failed: 400 Bad Request: chat not found' "$work/test.out" ||
    fail "--notify test: $(cat "$work/test.out")"
! grep -q 'WINESECRET' "$work/test.out" || fail "a key in the words"
grep -q 'key=WINESECRETKEY' "$work/requests" || fail "the robot's fake got no message"
echo "--notify test: each channel's result in its own words, status 11"

"$wine_run" "$com" --notify remove all >/dev/null 2>&1 || fail "--notify remove all"
[ ! -e "$list" ] || fail "the list is still there"
echo "--notify remove all: the list removed"
