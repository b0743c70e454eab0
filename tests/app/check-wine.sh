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

# The environment of the Windows programs' runs (check_case): English, as the Linux program's
# (Wine takes the UI language from the Unix locale).
english_env=(LC_ALL=C)
windows_env=("${english_env[@]}")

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
        LANGUAGE=en LC_ALL=C.UTF-8 "$linux" "${linux_args[@]}"
    [ "$(cat "$work/$name.linux.status")" = "$expected" ] ||
        fail "$name: the Linux program ended with $(cat "$work/$name.linux.status"), not $expected"
    for program in com exe; do
        local binary=$com
        [ "$program" = exe ] && binary=$exe
        run "$name.$program" env "${windows_env[@]}" "$wine_run" "$binary" "${windows_args[@]}"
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
# https to the simulator's plain-HTTP port: it connects, and the TLS handshake is what fails.
check_case plain-port 3 --check --cookie-file "$work/cookie" --service "https${all_true#http}" -- \
    --check --cookie-file "$wcookie" --service "https${all_true#http}"
for side in linux com exe; do
    grep -q ': TLS handshake failed$' "$work/plain-port.$side.err" ||
        fail "plain-port: $side did not say the TLS handshake failed: $(cat "$work/plain-port.$side.err")"
done
check_case missing-cookie 4 --check --cookie-file "$work/none" --service "$all_true" -- \
    --check --cookie-file "Z:$work/none" --service "$all_true"
check_case bad-usage 2 --check --cookie-file "$work/cookie" --frobnicate -- \
    --check --cookie-file "$wcookie" --frobnicate
for program in com exe; do
    cmp -s "$work/bad-usage.linux.err" "$work/bad-usage.$program.err" ||
        fail "bad-usage: qelvo.$program's usage message differs from the Linux one"
done

# A cookie file in a folder named in Hangul (a Korean user name, say), on a Chinese system: its
# ANSI code page 936 has no Hangul, so the path survives only when the program reads its command
# line in UTF-16 and opens the file with the W calls; the message names it in UTF-8 like every
# other byte of output. Wine takes the code page and the UI language from the locale (made
# here, privately) and hands the Unix arguments over in its UTF-8: the program speaks Chinese.
korean=$work/사용자
mkdir "$korean"
cp -p "$work/cookie" "$korean/cookie"
mkdir "$work/locale"
localedef -i zh_CN -f UTF-8 "$work/locale/zh_CN.UTF-8" ||
    fail "cannot make the zh_CN.UTF-8 locale (Debian package locales)"
windows_env=(LOCPATH="$work/locale" LC_ALL=zh_CN.UTF-8)
check_case non-ansi-path 0 --check --cookie-file "$korean/cookie" --service "$all_true" -- \
    --check --cookie-file "Z:$korean/cookie" --service "$all_true"
check_case non-ansi-missing 4 --check --cookie-file "$korean/none" --service "$all_true" -- \
    --check --cookie-file "Z:$korean/none" --service "$all_true"
for program in com exe; do
    grep -qxF "qelvo: cookie 文件 Z:$korean/none 不存在" "$work/non-ansi-missing.$program.err" ||
        fail "non-ansi-missing: qelvo.$program did not say in Chinese that the file Z:$korean/none is missing: $(cat "$work/non-ansi-missing.$program.err")"
done
windows_env=("${english_env[@]}")

# Output that cannot be written ends the run at once: a full disk with a message and status 6,
# a reader that went away quietly with 141. Wine itself here: wine-run.sh would hold the output.
service all-false=12
for program in com exe; do
    binary=$com
    [ "$program" = exe ] && binary=$exe
    status=0
    WINEPREFIX=${QELVO_WIN_CACHE:-$HOME/.cache/qelvo-win}/wineprefix WINEDEBUG=-all \
        /usr/lib/wine/wine64 "$binary" --check --cookie-file "$wcookie" --service "$SERVICE" \
        >/dev/full 2>"$work/full.err" </dev/null || status=$?
    [ "$status" = 6 ] && grep -q '^qelvo: standard output cannot be written' "$work/full.err" ||
        fail "full disk: qelvo.$program ended with $status: $(cat "$work/full.err")"
    status=$( (WINEPREFIX=${QELVO_WIN_CACHE:-$HOME/.cache/qelvo-win}/wineprefix WINEDEBUG=-all \
        /usr/lib/wine/wine64 "$binary" --check --cookie-file "$wcookie" --service "$SERVICE" \
        2>"$work/gone.err" </dev/null; echo "$?" >"$work/gone.status") | head -c 1 >/dev/null
        cat "$work/gone.status")
    [ "$status" = 141 ] && [ ! -s "$work/gone.err" ] ||
        fail "reader gone: qelvo.$program ended with $status: $(cat "$work/gone.err")"
done
echo "unwritable output: status 6 with the reason on a full disk, 141 quietly without a reader"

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
