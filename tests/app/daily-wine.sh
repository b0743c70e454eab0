#!/usr/bin/env bash
# The daily run on Windows, under Wine, in the test run's own prefix: `qelvo.com --daily`
# stores the cookie protected for the user (DPAPI) and registers the task through Task
# Scheduler's COM API; `--status` reads both back; `--check --stored-cookie` runs with the
# stored cookie against the Linux simulator; `--daily off` removes the task and the cookie.
# (The task's XML itself is checked by scheduler_tests: Wine's scheduler keeps the task but
# rewrites its definition without the calendar trigger or the action, so a task never runs by
# itself under Wine.)
#
#   daily-wine.sh QELVO_COM LINUX_SIM
set -euo pipefail

com=$(readlink -f "$1")
sim=$(readlink -f "$2")
here=$(dirname "$(readlink -f "$0")")
source "$here/../../tools/start-sim.sh"
wine_run=$here/../../tools/windows/wine-run.sh
prefix=${QELVO_WIN_CACHE:-$HOME/.cache/qelvo-win}/wineprefix
local_app_data=$prefix/drive_c/users/$(id -un)/AppData/Local/Qelvo
tasks=$prefix/drive_c/windows/system32/tasks
# The user's own task: its name ends with the user's security identifier.
user_tasks() { compgen -G "$tasks/Qelvo daily check S-1-*" || true; }

work=$(mktemp -d)
sim_pid=
cleanup() {
    [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true
    "$wine_run" "$com" --daily off >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# Wine starts its scheduler service on request only; the service database is busy for a
# moment after the prefix's first programs.
for _ in 1 2 3 4 5; do
    "$wine_run" sc.exe start schedule >/dev/null 2>&1 || true
    "$wine_run" sc.exe query schedule 2>/dev/null | grep -q RUNNING && break
    sleep 1
done

start_sim "$sim" --lifetime 120 --scenario all-true --record "$work/requests" ||
    fail "qelvo-sim did not start"
sim_pid=$SIM_PID
printf 'session=daily-wine\n' >"$work/cookie"
wcookie="Z:$work/cookie"

# The machine-wide task of an earlier version, which would run beside the user's own.
printf '<?xml version="1.0" encoding="UTF-16"?>\n<Task version="1.2" xmlns="%s"><Actions><Exec>%s</Exec></Actions></Task>\n' \
    http://schemas.microsoft.com/windows/2004/02/mit/task '<Command>qelvo.exe</Command>' |
    iconv -f UTF-8 -t UTF-16 >"$work/earlier.xml"
"$wine_run" schtasks.exe /create /xml "Z:$work/earlier.xml" /tn 'Qelvo daily check' >/dev/null 2>&1
[ -f "$tasks/Qelvo daily check" ] || fail "the earlier version's task could not be made"

"$wine_run" "$com" --daily 09:30 --cookie-file "$wcookie" >"$work/daily.out" 2>"$work/daily.err" ||
    fail "--daily ended with $?: $(cat "$work/daily.err")"
[ ! -e "$tasks/Qelvo daily check" ] || fail "the earlier version's task is still there"
grep -q 'every day at 09:30' "$work/daily.out" || fail "--daily said: $(cat "$work/daily.out")"
grep -q 'AppData\\Local\\Qelvo\\cookie.dat' "$work/daily.out" || fail "no cookie place said"
[ "$(user_tasks | wc -l)" -eq 1 ] || fail "not one task for the user: $(ls "$tasks")"
[ -s "$local_app_data/cookie.dat" ] || fail "no cookie stored"
! grep -aq 'daily-wine' "$local_app_data/cookie.dat" || fail "the stored cookie is plain text"
echo "--daily: task registered (an earlier version's removed), cookie stored protected"

"$wine_run" "$com" --status >"$work/status.out" 2>&1 || fail "--status ended with $?"
grep -q 'Daily run:  every day at 09:30' "$work/status.out" || fail "--status: $(cat "$work/status.out")"
grep -q 'Cookie:     kept in' "$work/status.out" || fail "--status: no cookie"

"$wine_run" "$com" --check --stored-cookie --service "http://127.0.0.1:$SIM_PORT" \
    >"$work/check.out" 2>"$work/check.err" || fail "--check --stored-cookie: $(cat "$work/check.err")"
grep -q '检测完成' "$work/check.out" || fail "--check --stored-cookie: no 检测完成 line"
grep -q 'session=daily-wine' "$work/requests" || fail "the stored cookie did not reach the service"
"$wine_run" "$com" --status >"$work/status.out" 2>&1
grep -q 'by hand    0 done' "$work/status.out" || fail "the run is not in the history"
echo "--check --stored-cookie: the stored cookie was sent, the run recorded"

"$wine_run" "$com" --daily off >"$work/off.out" 2>&1 || fail "--daily off: $(cat "$work/off.out")"
[ -z "$(user_tasks)" ] || fail "the task is still there"
[ ! -e "$local_app_data/cookie.dat" ] || fail "the cookie is still there"
"$wine_run" "$com" --status >"$work/status.out" 2>&1
grep -q 'not set up' "$work/status.out" || fail "--status after off: $(cat "$work/status.out")"
echo "--daily off: task and cookie removed"
