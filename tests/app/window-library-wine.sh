#!/usr/bin/env bash
# The window's library on Windows, under Wine. qelvo.com and qelvo.exe import no window code
# (no comctl32, gdi32 or uxtheme: qelvo-window.dll does); and a copy of either without the
# library beside it, or with something else in its place, ends with status 9 and one line on
# standard error that names the library, gives the reason and points at qelvo --check.
# qelvo.exe started as Explorer starts it, without any standard error, shows that line in a
# message box.
#
#   window-library-wine.sh QELVO_COM QELVO_EXE WINDOW_DLL OBJDUMP WINDOW_REMOTE_EXE
set -euo pipefail

com=$(readlink -f "$1")
exe=$(readlink -f "$2")
dll=$(readlink -f "$3")
objdump=$4
remote=$(readlink -f "$5")
here=$(dirname "$(readlink -f "$0")")
wine_run=$here/../../tools/windows/wine-run.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# The DLLs a program imports, in lower case.
imports() { "$objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:upper:]' '[:lower:]'; }
for program in "$com" "$exe"; do
    window_code=$(imports "$program" | grep -x -E 'comctl32\.dll|gdi32\.dll|uxtheme\.dll' || true)
    [ -z "$window_code" ] || fail "$(basename "$program") imports" $window_code
done
# The same look at the library finds them, so the look above can see them.
imports "$dll" | grep -q -x comctl32.dll || fail "qelvo-window.dll imports no comctl32.dll"

# CASE REASON: the programs alone in a folder, the case's file in the library's place.
for case in "missing:it, or a library it needs, is missing" \
    "not-a-library:not a library for this system"; do
    name=${case%%:*}
    reason=${case#*:}
    mkdir "$work/$name"
    cp "$com" "$exe" "$work/$name/"
    [ "$name" = not-a-library ] && echo "not a library" >"$work/$name/qelvo-window.dll"
    for program in qelvo.com qelvo.exe; do
        status=0
        "$wine_run" "$work/$name/$program" >"$work/out" 2>"$work/err" </dev/null || status=$?
        err=$(cat "$work/err")
        [ "$status" -eq 9 ] || fail "$name, $program: status $status, not 9: $err"
        [ ! -s "$work/out" ] || fail "$name, $program wrote to standard output: $(cat "$work/out")"
        [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$name, $program: not one line: $err"
        [[ "$err" == "qelvo: the window is not installed or cannot be loaded: "*"\\qelvo-window.dll: $reason (Windows error "*"); a check runs without it: qelvo --check --cookie-file PATH" ]] ||
            fail "$name, $program: $err"
    done
done

# (The remote writes its lines in text mode: CR LF.)
bare=$("$wine_run" "$remote" bare "Z:$work/missing/qelvo.exe" 2>&1 | tr -d '\r') ||
    fail "no message box: $bare"
[[ "$bare" == "qelvo: the window is not installed or cannot be loaded: "*"\qelvo-window.dll: "*"; a check runs without it: qelvo --check --cookie-file PATH"$'\n'"status 9" ]] ||
    fail "qelvo.exe without standard error: $bare"

[ "$failures" -eq 0 ] || exit 1
echo "window-library-wine: the programs import no window code; without the library: status 9" \
    "and the line, in a message box where there is no standard error"
