#!/usr/bin/env bash
# The installer under Wine, as a user would meet it: installs silently for the current user
# (the programs with the window's qelvo-window.dll beside them), puts the shortcut in the Start
# menu, starts the installed program (its window comes up and closes when asked, as by the
# close box), runs `qelvo` from cmd in the install folder (the console twin qelvo.com answers
# and cmd gets its status), then uninstalls silently and leaves nothing behind.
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
installed() { find "$users" -path '*/AppData/Local/Programs/Qelvo/qelvo.exe' | grep -q .; }
shortcut() { find "$users" -path '*/Start Menu/Programs/Qelvo.lnk' | grep -q .; }
gone() { ! installed && ! shortcut && ! find "$users" -path '*/Programs/Qelvo' | grep -q .; }
# Wine shows a Windows process to ps with its Windows command line.
engine() { pgrep -f 'Programs.Qelvo.qelvo-script.exe' >/dev/null; }
no_engine() { ! engine; }
ended() { ! kill -0 "$program" 2>/dev/null; }

"$here/wine-run.sh" "$setup" /S >/dev/null
wait_for installed || fail "no qelvo.exe under AppData\\Local\\Programs\\Qelvo after the install"
wait_for shortcut || fail "no Qelvo shortcut in the Start menu"
exe=$(find "$users" -path '*/AppData/Local/Programs/Qelvo/qelvo.exe' | head -n1)
dir=$(dirname "$exe")
for f in qelvo.com qelvo-window.dll qelvo-script.exe README.txt uninstall.exe; do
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
"$here/wine-run.sh" "$remote" close >/dev/null || fail "the window could not be asked to close"
wait_for ended || fail "qelvo.exe did not end when closed"
wait_for no_engine || fail "the engine child outlived qelvo.exe"
echo "install-check: the installed qelvo.exe showed its window and ended with its engine when closed"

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
