#!/usr/bin/env bash
# The installer under Wine, as a user would meet it: refuses a folder outside the user's own,
# installs silently for the current user (the programs with the window's qelvo-window.dll
# beside them), puts the shortcut in the Start menu, starts the installed program (its window
# comes up and closes when asked, as by the close box; while it runs, an upgrade and the
# uninstaller stop and change nothing, silently or through the pages), runs `qelvo` from cmd in the install folder (the
# console twin qelvo.com answers and cmd gets its status), then uninstalls silently and leaves
# nothing behind.
# Run by check.sh inside its persistent wine server.
#
#   tools/windows/install-check.sh SETUP_EXE WINDOW_REMOTE_EXE
set -euo pipefail
here=$(dirname "$(readlink -f "$0")")
setup=$(readlink -f "$1")
remote=$(readlink -f "$2")
export WINEPREFIX=${QELVO_WIN_CACHE:-$HOME/.cache/qelvo-win}/wineprefix WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
wine=/usr/lib/wine/wine64
users=$WINEPREFIX/drive_c/users
fail() {
    echo "install-check: $*" >&2
    exit 1
}
# Polls `test ...` for up to 20 s.
wait_for() {
    for _ in $(seq 200); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
# The Windows path of a folder under the prefix's drive_c.
winepath_of() { echo "C:${1#"$WINEPREFIX"/drive_c}" | tr / '\\'; }
installed() { find "$users" -path '*/AppData/Local/Programs/Qelvo/qelvo.exe' | grep -q .; }
shortcut() { find "$users" -path '*/Start Menu/Programs/Qelvo.lnk' | grep -q .; }
gone() { ! installed && ! shortcut && ! find "$users" -path '*/Programs/Qelvo' | grep -q .; }
# Wine shows a Windows process to ps with its Windows command line.
engine() { pgrep -f 'Programs.Qelvo.qelvo-script.exe' >/dev/null; }
no_engine() { ! engine; }
ended() { ! kill -0 "$program" 2>/dev/null; }

uninstall_entry() {
    "$here/wine-run.sh" reg.exe query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Qelvo' \
        /v DisplayName >/dev/null 2>&1
}
# The status of a Windows program that is meant to fail (wine-run.sh would try it three times).
status_of() {
    local status=0
    "$wine" "$@" >/dev/null 2>&1 || status=$?
    echo "$status"
}

# A folder outside the user's own is refused with nothing written (the directory page refuses
# it the same way). /D= takes the rest of the command line unquoted: Wine joins the words.
profile=$(find "$users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n1)
me=$(basename "$profile")
for folder in 'C:\Program Files\Qelvo' "C:\\users\\$me\\..\\Public\\Qelvo" "C:\\users\\$me"; do
    # shellcheck disable=SC2086 # split on purpose, see above
    status=$(status_of "$setup" /S /D=$folder)
    [ "$status" -eq 4 ] || fail "installing into $folder ended with $status, not 4"
    ! uninstall_entry || fail "installing into $folder left an uninstall entry"
done
[ ! -e "$WINEPREFIX/drive_c/Program Files/Qelvo" ] && [ ! -e "$users/Public/Qelvo" ] ||
    fail "a refused install wrote its folder"
! find "$users" -name 'qelvo.exe' | grep -q . || fail "a refused install wrote qelvo.exe"
echo "install-check: folders outside the user's own refused (status 4), nothing written"

"$here/wine-run.sh" "$setup" /S >/dev/null
wait_for installed || fail "no qelvo.exe under AppData\\Local\\Programs\\Qelvo after the install"
wait_for shortcut || fail "no Qelvo shortcut in the Start menu"
exe=$(find "$users" -path '*/AppData/Local/Programs/Qelvo/qelvo.exe' | head -n1)
dir=$(dirname "$exe")
for f in qelvo.com qelvo-window.dll qelvo-script.exe sqlite3.dll README.txt uninstall.exe; do
    [ -f "$dir/$f" ] || fail "$f missing beside qelvo.exe"
done
ls "$dir"/libcurl-*.dll >/dev/null || fail "the libcurl DLL is missing beside qelvo.exe"
publisher=$("$here/wine-run.sh" reg.exe query \
    'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Qelvo' /v Publisher 2>&1) || true
[[ "$publisher" == *"REG_SZ"*"Qelvo"* ]] || fail "Settings > Apps names no publisher: $publisher"
echo "install-check: installed in $dir, shortcut in the Start menu, publisher named"

# The installed program: its window comes up with its engine child beside it, and the close
# box's message ends both.
"$wine" "$exe" >/dev/null 2>&1 &
program=$!
"$here/wine-run.sh" "$remote" wait 20 >/dev/null || fail "the installed qelvo.exe showed no window"
wait_for engine || fail "the installed qelvo.exe started no engine child"
# While it runs (the window and its engine child), an upgrade and the uninstaller stop with a
# status and change nothing: no file written or removed, the uninstall entry kept.
touch -d '2001-01-01' "$dir/README.txt"
status=$(status_of "$setup" /S)
[ "$status" -eq 3 ] || fail "installing over a running Qelvo ended with $status, not 3"
[ "$(stat -c %Y "$dir/README.txt")" = "$(date -d 2001-01-01 +%s)" ] ||
    fail "installing over a running Qelvo wrote its files"
# _?= runs the uninstaller in place and hands on its status (otherwise it runs a copy).
status=$(status_of "$dir/uninstall.exe" /S "_?=$(winepath_of "$dir")")
[ "$status" -eq 3 ] || fail "uninstalling a running Qelvo ended with $status, not 3"
for f in qelvo.exe qelvo.com qelvo-window.dll qelvo-script.exe README.txt uninstall.exe; do
    [ -f "$dir/$f" ] || fail "uninstalling a running Qelvo removed $f"
done
uninstall_entry || fail "uninstalling a running Qelvo removed its uninstall entry"
shortcut || fail "uninstalling a running Qelvo removed its shortcut"
echo "install-check: over a running Qelvo the installer and the uninstaller stop (status 3), nothing changed"

# The same through the installer's pages, as a user clicks them (the remote presses buttons:
# 1 Install/Close, 2 Cancel, 4 Retry): Cancel in the box ends it with nothing written; Retry
# after Qelvo was closed installs.
press() { "$here/wine-run.sh" "$remote" press "$@" >/dev/null; }
# The installer's title: "Qelvo VERSION: <page>".
title="Qelvo $(basename "$setup" | sed -n 's/^qelvo-\([0-9.]*\)-setup.*/\1/p'):"
gui_setup() {
    "$wine" "$setup" >/dev/null 2>&1 &
    setup_pid=$!
    press "$title" 1 20 || fail "the installer showed no directory page"
    press "is running" 0 20 || fail "the installer did not say that Qelvo runs"
}
# Its status into $status once it ended (within 20 s; else it is ended and the check fails).
setup_ended() { ! kill -0 "$setup_pid" 2>/dev/null; }
setup_status() {
    wait_for setup_ended || { kill "$setup_pid"; fail "the installer did not end"; }
    status=0
    wait "$setup_pid" || status=$?
}
gui_setup
press "is running" 2 5 || fail "the box could not be cancelled"
press "$title Completed" 2 20 || fail "the cancelled installer could not be closed"
setup_status
[ "$status" -eq 3 ] || fail "the installer cancelled over a running Qelvo ended with $status, not 3"
[ "$(stat -c %Y "$dir/README.txt")" = "$(date -d 2001-01-01 +%s)" ] ||
    fail "the installer cancelled over a running Qelvo wrote its files"
gui_setup
"$here/wine-run.sh" "$remote" close >/dev/null || fail "the window could not be asked to close"
wait_for ended || fail "qelvo.exe did not end when closed"
wait_for no_engine || fail "the engine child outlived qelvo.exe"
echo "install-check: the installed qelvo.exe showed its window and ended with its engine when closed"
press "is running" 4 5 || fail "the box could not be answered with Retry"
press "$title Completed" 1 60 || fail "the installer did not complete after Retry"
setup_status
[ "$status" -eq 0 ] || fail "the installer ended with $status after Retry"
[ "$(stat -c %Y "$dir/README.txt")" != "$(date -d 2001-01-01 +%s)" ] ||
    fail "the installer wrote nothing after Retry"
echo "install-check: its pages over a running Qelvo: Cancel changes nothing (status 3), Retry once" \
    "it was closed installs"

# `qelvo` typed in cmd in the install folder (qelvo.com, by PATHEXT: app_check_command_wine
# shows that cmd picks it over qelvo.exe): its output, and its usage status handed on by cmd.
status=0
usage=$(cd "$dir" && "$here/wine-run.sh" cmd.exe /c "qelvo --no-such-option" 2>&1) || status=$?
[ "$status" -eq 2 ] && [[ "$usage" == *"usage: qelvo"* ]] ||
    fail "\`qelvo --no-such-option\` from cmd in the install folder ended with $status: $usage"
version=$(cd "$dir" && "$here/wine-run.sh" cmd.exe /c "qelvo --version") ||
    fail "\`qelvo --version\` from cmd in the install folder failed: $version"
[[ "$version" == "qelvo "* ]] || fail "\`qelvo --version\` from cmd printed: $version"
echo "install-check: \`qelvo\` from cmd in the install folder answered ($version; bad usage: status 2)"

# A daily run set up from the installed program, which the uninstaller must take away with it.
for _ in 1 2 3 4 5; do
    "$here/wine-run.sh" sc.exe start schedule >/dev/null 2>&1 || true
    "$here/wine-run.sh" sc.exe query schedule 2>/dev/null | grep -q RUNNING && break
    sleep 1
done
cookie=$(mktemp)
printf 'session=install-check\n' >"$cookie"
"$here/wine-run.sh" "$dir/qelvo.com" --daily 09:00 --cookie-file "Z:$cookie" >/dev/null ||
    fail "\`qelvo --daily\` from the install folder failed"
rm -f "$cookie"
# The user's own task: its name ends with the user's security identifier.
task=$(compgen -G "$WINEPREFIX/drive_c/windows/system32/tasks/Qelvo daily check S-1-*" || true)
stored=$(dirname "$(dirname "$dir")")/Qelvo/cookie.dat
[ -f "$task" ] && [ -f "$stored" ] || fail "\`qelvo --daily\` registered no task or stored no cookie"

"$here/wine-run.sh" "$dir/uninstall.exe" /S >/dev/null
wait_for gone || fail "the uninstall left files or the shortcut behind"
[ ! -e "$task" ] && [ ! -e "$stored" ] || fail "the uninstall left the daily task or the cookie"
echo "install-check: uninstalled, nothing left behind (the daily task and the cookie included)"
