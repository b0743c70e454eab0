#!/usr/bin/env bash
# `qelvo --check` on Windows, under Wine, against the Linux program: for each case the console
# twin qelvo.com and the window program qelvo.exe, with standard output and error redirected
# (a script, cmd's `>`, Task Scheduler's own run), write the very bytes the Linux `qelvo --check`
# writes to standard output and end with its status. Then cmd, given `qelvo` in the program's
# folder, runs qelvo.com (not qelvo.exe), waits for it and hands its status on.
#
#   check-wine.sh QELVO_COM QELVO_EXE LINUX_QELVO LINUX_SIM
set -euo pipefail

com=$(readlink -f "$1")
exe=$(readlink -f "$2")
linux=$(readlink -f "$3")
sim=$(readlink -f "$4")
here=$(dirname "$(readlink -f "$0")")
source "$here/../../tools/start-sim.sh"
wine_run=$here/../../tools/windows/wine-run.sh
work=$(mktemp -d)
sims=()
cleanup() {
    for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# One simulator per scenario: every account starts afresh.
service() {
    start_sim "$sim" --lifetime 120 --scenario "$1" || {
        echo "qelvo-sim did not start" >&2
        exit 1
    }
    sims+=("$SIM_PID")
    SERVICE=http://127.0.0.1:$SIM_PORT
}
service all-true
all_true=$SERVICE
service code-2001
refused=$SERVICE

mkdir -p "$work/home"
printf 'session=wine\n' >"$work/cookie"
chmod 600 "$work/cookie"
# Windows sees the Linux file through Wine's Z: drive.
wcookie="Z:$work/cookie"

# run NAME PROGRAM ARG...: PROGRAM's output in $work/NAME.out and .err, its status in .status.
run() {
    local name=$1
    shift
    local status=0
    "$@" >"$work/$name.out" 2>"$work/$name.err" </dev/null || status=$?
    echo "$status" >"$work/$name.status"
}

# check_case NAME EXPECTED_STATUS LINUX_ARG... -- WINDOWS_ARG...
check_case() {
    local name=$1 expected=$2
    shift 2
    local linux_args=() windows_args=()
    while [ "$1" != -- ]; do
        linux_args+=("$1")
        shift
    done
    shift
    windows_args=("$@")
    local before=$failures
    # A home of its own: the Linux run's record goes into a private history.
    run "$name.linux" env -u XDG_STATE_HOME -u XDG_CONFIG_HOME HOME="$work/home" \
        "$linux" "${linux_args[@]}"
    [ "$(cat "$work/$name.linux.status")" = "$expected" ] ||
        fail "$name: the Linux program ended with $(cat "$work/$name.linux.status"), not $expected"
    for program in com exe; do
        local binary=$com
        [ "$program" = exe ] && binary=$exe
        run "$name.$program" "$wine_run" "$binary" "${windows_args[@]}"
        local status
        status=$(cat "$work/$name.$program.status")
        [ "$status" = "$expected" ] ||
            fail "$name: qelvo.$program ended with $status, not $expected; standard error: $(cat "$work/$name.$program.err")"
        cmp -s "$work/$name.linux.out" "$work/$name.$program.out" ||
            fail "$name: qelvo.$program wrote other lines than the Linux program:
$(diff "$work/$name.linux.out" "$work/$name.$program.out" || true)"
        grep -q '^qelvo: ' "$work/$name.$program.err" ||
            [ ! -s "$work/$name.linux.err" ] ||
            fail "$name: qelvo.$program wrote no message to standard error"
    done
    [ "$failures" -eq "$before" ] &&
        echo "$name: status $expected, $(wc -l <"$work/$name.linux.out") line(s) alike on Linux, qelvo.com and qelvo.exe"
}

check_case whole-run 0 --check --cookie-file "$work/cookie" --service "$all_true" -- \
    --check --cookie-file "$wcookie" --service "$all_true"
grep -q '检测完成' "$work/whole-run.linux.out" || fail "whole-run: no 检测完成 line"
check_case refused 1 --check --cookie-file "$work/cookie" --service "$refused" -- \
    --check --cookie-file "$wcookie" --service "$refused"
grep -q '获取任务进度失败' "$work/refused.linux.out" || fail "refused: no 获取任务进度失败 line"
# Nothing listens on port 1: the first request fails.
check_case unreachable 3 --check --cookie-file "$work/cookie" --service http://127.0.0.1:1 -- \
    --check --cookie-file "$wcookie" --service http://127.0.0.1:1
check_case missing-cookie 4 --check --cookie-file "$work/none" --service "$all_true" -- \
    --check --cookie-file "Z:$work/none" --service "$all_true"
check_case bad-usage 2 --check --cookie-file "$work/cookie" --frobnicate -- \
    --check --cookie-file "$wcookie" --frobnicate
for program in com exe; do
    cmp -s "$work/bad-usage.linux.err" "$work/bad-usage.$program.err" ||
        fail "bad-usage: qelvo.$program's usage message differs from the Linux one"
done

# `qelvo` typed in cmd in the program's folder: qelvo.com comes first in PATHEXT. The qelvo.exe
# beside it here is no program at all, so only qelvo.com can give the lines and the status.
folder=$work/folder
mkdir "$folder"
cp "$com" "$(dirname "$com")/qelvo-script.exe" "$(dirname "$com")"/libcurl-*.dll "$folder/"
printf 'MZ, not a program\r\n' >"$folder/qelvo.exe"
(cd "$folder" && run cmd "$wine_run" cmd.exe /c "qelvo --check --cookie-file $wcookie --service $refused")
status=$(cat "$work/cmd.status")
before=$failures
[ "$status" = 1 ] || fail "cmd /c qelvo --check ended with $status, not 1: $(cat "$work/cmd.err")"
cmp -s "$work/refused.linux.out" "$work/cmd.out" ||
    fail "cmd /c qelvo --check wrote other lines than the Linux program"
[ "$failures" -eq "$before" ] && echo "cmd: \`qelvo --check\` ran qelvo.com, waited for it and ended with its status 1"

[ "$failures" -eq 0 ]
