#!/usr/bin/env bash
# The daily run on Windows as Task Scheduler starts it, under Wine, whose scheduler never runs a
# task by itself: `qelvo.com --daily` registers the user's task, and task-launch starts the
# command of that task's XML with no console and no standard handles, detached, in System32,
# inside a job. One row a way the day can end: the run's exit status, its record in
# `qelvo.com --status`, what the person was told (a push channel too), and the ping the monitor got
# (URL or URL/fail).
#
#   scheduled-wine.sh QELVO_COM TASK_LAUNCH LINUX_SIM
set -euo pipefail

com=$(readlink -f "$1")
launch=$(readlink -f "$2")
sim=$(readlink -f "$3")
here=$(dirname "$(readlink -f "$0")")
source "$here/../../tools/start-sim.sh"
wine_run=$here/../../tools/windows/wine-run.sh
prefix=${QELVO_WIN_CACHE:-$HOME/.cache/qelvo-win}/wineprefix
local_app_data=$prefix/drive_c/users/$(id -un)/AppData/Local/Qelvo
tasks=$prefix/drive_c/windows/system32/tasks

work=$(mktemp -d)
sim_pid=
late_pid=
stop_sim() {
    [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true
    [ -z "$late_pid" ] || kill "$late_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    sim_pid=""
    late_pid=""
}
cleanup() {
    stop_sim
    "$wine_run" "$com" --daily off >/dev/null 2>&1 || true
    "$wine_run" "$com" --ping off >/dev/null 2>&1 || true
    "$wine_run" "$com" --notify remove all >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

for _ in 1 2 3 4 5; do
    "$wine_run" sc.exe start schedule >/dev/null 2>&1 || true
    "$wine_run" sc.exe query schedule 2>/dev/null | grep -q RUNNING && break
    sleep 1
done

# The service's address is part of the registered command: every row's simulator takes the
# port the first one was given.
start_sim "$sim" --lifetime 5 || fail "qelvo-sim did not start"
port=$SIM_PORT
kill "$SIM_PID"
wait "$SIM_PID" 2>/dev/null || true
service=http://127.0.0.1:$port
start_row_sim() {
    start_sim "$sim" --port "$port" --lifetime 120 --scenario "$1" --record "$work/requests" ||
        fail "qelvo-sim did not start on port $port"
    sim_pid=$SIM_PID
}

printf 'session=scheduled-wine\n' >"$work/cookie"
set_up() {
    "$wine_run" "$com" --service "$service" --daily 09:30 --cookie-file "Z:$work/cookie" \
        >"$work/daily.out" 2>&1 || fail "--daily ended with $?: $(cat "$work/daily.out")"
}
set_up
# The ping's URL holds a key: kept under DPAPI, never in a log.
"$wine_run" "$com" --ping "$service/ping/wine-k3y" >"$work/ping.out" 2>&1 ||
    fail "--ping ended with $?: $(cat "$work/ping.out")"
[ -f "$local_app_data/ping.dat" ] || fail "--ping kept no ping.dat"
# A push channel hears what needs the person, as the desktop would (a robot's fake; its key in
# no log either).
"$wine_run" "$com" --notify add "wecombot://WINEPUSHKEY?host=$service/push/wecombot" \
    >"$work/notify.out" 2>&1 || fail "--notify add ended with $?: $(cat "$work/notify.out")"
task=$(compgen -G "$tasks/Qelvo daily check S-1-*") || fail "no task of the user in $(ls "$tasks")"
[ "$(echo "$task" | wc -l)" -eq 1 ] || fail "more than one task: $task"
record=$local_app_data/daily-task.xml

# A scheduled run's retry waits, in seconds instead of minutes.
export QELVO_TEST_RETRY_WAITS=2,2,2

#  row             simulator             before     status  status words      tries  told            pushed
rows=(
    "done           all-true              -          0       done              1      -               0"
    "refused        code-2001             -          1       cookie-refused    1      cookie-refused  1"
    "busy           chinese-message       -          7       service-failed    4      -               0"
    "cookie-missing all-true              no-cookie  4       no-usable-cookie  0      cookie-missing  1"
    "down-then-back late:all-true         -          0       done              2      -               0"
)
for row in "${rows[@]}"; do
    read -r name simulator before status words tries told pushed <<<"$row"
    words=${words//-/ }
    stop_sim
    rm -f "$local_app_data/history" "$local_app_data/last-run.log" "$work/requests"
    [ -f "$local_app_data/cookie.dat" ] || set_up
    case $simulator in
        -) ;;
        late:*)
            # Down at the first try, up before the first retry.
            (sleep 1 && exec "$sim" --port "$port" --lifetime 120 --scenario "${simulator#late:}" \
                --record "$work/requests" >/dev/null) &
            late_pid=$!
            ;;
        *) start_row_sim "$simulator" ;;
    esac
    [ "$before" != no-cookie ] || rm -f "$local_app_data/cookie.dat"

    # (Its lines end in CR LF.)
    "$wine_run" "$launch" --timeout 120 "Z:$task" "Z:$record" 2>&1 | tr -d '\r' >"$work/launch.out" ||
        fail "$name: task-launch ended with $?: $(cat "$work/launch.out")"
    grep -q '^folder C:\\windows\\system32$' "$work/launch.out" ||
        fail "$name: not started in System32: $(cat "$work/launch.out")"
    # The task's principal is the user its name carries.
    grep -qx "user ${task##*Qelvo daily check }" "$work/launch.out" ||
        fail "$name: the task's principal is not its user: $(cat "$work/launch.out")"
    got=$(sed -n 's/^status //p' "$work/launch.out")
    [ "$got" = "$status" ] || fail "$name: status $got, not $status: $(cat "$work/launch.out")"

    "$wine_run" "$com" --status >"$work/status.out" 2>&1 || true
    # The newest record first: "  STARTED  TOOK  scheduled  STATUS WORDS  ACTIVITY  TRIES".
    newest=$(grep -m1 -E '^  [0-9]{4}-[0-9]{2}-[0-9]{2} .* scheduled ' "$work/status.out") || fail "$name: no record: $(cat "$work/status.out")"
    [[ "$newest" =~ \ scheduled\ +$status\ $words\ .*\ $tries$ ]] ||
        fail "$name: the record reads: $newest"
    told_now=$(tail -n1 "$local_app_data/history" | cut -f8)
    [ "${told_now:--}" = "$told" ] || [ "$told_now" = "$told (not shown)" ] ||
        fail "$name: told \"$told_now\", not \"$told\""
    # The run's lines, kept where --status says, for nobody saw them; never the cookie.
    log=$local_app_data/last-run.log
    grep -q 'last-run.log' "$work/status.out" || fail "$name: --status names no last-run log"
    [ -s "$log" ] || fail "$name: no last-run log"
    ! grep -q 'session=' "$log" || fail "$name: the cookie is in the last-run log"
    # The monitor heard of the run once, after its end: URL/fail unless it succeeded.
    ping=/ping/wine-k3y
    [ "$status" = 0 ] || ping=$ping/fail
    pings=$(grep -c $'\t/ping/' "$work/requests" || true)
    [ "$pings" = 1 ] && grep -q $'^GET\t'"$ping"$'\t' "$work/requests" ||
        fail "$name: the monitor got $pings pings, not one GET $ping"
    grep -q "^Ping: .*/…, the last (.*) told the monitor of a" "$work/status.out" ||
        fail "$name: --status tells no ping: $(cat "$work/status.out")"
    ! grep -q 'k3y' "$log" "$work/status.out" || fail "$name: the ping's key is shown"
    # What needs the person went to the channel too, once; nothing else did.
    sent=$(grep -c $'\t/push/wecombot/' "$work/requests" || true)
    [ "$sent" = "$pushed" ] || fail "$name: the channel got $sent messages, not $pushed"
    ! grep -q 'WINEPUSHKEY' "$log" "$work/status.out" || fail "$name: the channel's key is shown"
    echo "$name: status $got, recorded \"$newest\", told \"${told_now:--}\", pinged $ping, pushed $sent"
done
