#!/usr/bin/env bash
# The Windows programs take no system DLL from beside them, under Wine. The loader looks in the
# program's folder before System32 for any DLL that is not a KnownDLL, so a zip unpacked into
# Downloads next to a planted crypt32.dll would run it.
#  - What the programs and the window's library import is a KnownDLL, or comctl32 (taken from
#    the side-by-side store, as the manifest asks for version 6). The rest (crypt32, uxtheme)
#    they delay-load from System32.
#  - Copies of them with libcurl, beside a file that is no library in the place of each system
#    DLL they or libcurl load that is no KnownDLL, start, reach the network through libcurl,
#    store a cookie (DPAPI, crypt32) and show the window (uxtheme).
#
#   system-libraries-wine.sh QELVO_COM QELVO_EXE WINDOW_DLL SCRIPT_EXE CURL_DLL OBJDUMP MANIFEST
#                            WINDOW_REMOTE_EXE
set -euo pipefail

com=$(readlink -f "$1")
exe=$(readlink -f "$2")
dll=$(readlink -f "$3")
script=$(readlink -f "$4")
curl=$(readlink -f "$5")
objdump=$6
manifest=$7
remote=$(readlink -f "$8")
here=$(dirname "$(readlink -f "$0")")
wine_run=$here/../../../tools/windows/wine-run.sh
work=$(mktemp -d)
program=
cleanup() {
    [ -z "$program" ] || kill "$program" 2>/dev/null || true
    "$wine_run" "$work/qelvo.com" --daily off >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# Windows 10 and 11's KnownDLLs (HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\
# KnownDLLs), with ntdll and kernelbase, which are always the system's.
known="advapi32 clbcatq combase comdlg32 coml2 difxapi gdi32 gdiplus imagehlp imm32 kernel32
    kernelbase msctf msvcrt normaliz nsi ntdll ole32 oleaut32 psapi rpcrt4 sechost setupapi
    shcore shell32 shlwapi user32 wldap32 ws2_32"
allowed=$(printf '%s.dll\n' $known)
grep -q 'Microsoft.Windows.Common-Controls' "$manifest" && allowed+=$'\ncomctl32.dll'
# Ours, shipped beside the programs.
allowed+=$'\n'$(basename "$curl" | tr '[:upper:]' '[:lower:]')$'\n'$(basename "$dll")

imports() { "$objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:upper:]' '[:lower:]'; }
unknown() { imports "$1" | grep -v -x -F "$allowed" || true; }
for program_file in "$com" "$exe" "$dll" "$script"; do
    found=$(unknown "$program_file")
    [ -z "$found" ] || fail "$(basename "$program_file") imports what the loader looks for beside it:" $found
done
# The same look at libcurl finds some (loaded from System32 before it: the planted copies below).
curl_system=$(unknown "$curl")
[ -n "$curl_system" ] || fail "libcurl imports no DLL outside the KnownDLLs: the look above sees nothing"

# The planted folder: the programs, libcurl and a file that is no library for each system DLL.
cp "$com" "$exe" "$dll" "$script" "$curl" "$work/"
planted=$(printf '%s\n' crypt32.dll uxtheme.dll wtsapi32.dll $curl_system | sort -u | xargs)
for name in $planted; do echo "not a library" >"$work/$name"; done

version=$("$wine_run" "$work/qelvo.com" --version 2>&1) || fail "qelvo.com --version beside $planted: $version"

printf 'session=planted\n' >"$work/cookie"
status=0
out=$("$wine_run" "$work/qelvo.com" --check --cookie-file "Z:$work/cookie" \
    --service https://127.0.0.1:1 2>&1 </dev/null) || status=$?
# A libcurl that could not be loaded says "request failed", not why.
[ "$status" -eq 3 ] && [[ "$out" == *"could not connect"* ]] ||
    fail "a request beside $planted ended with $status: $out"

# Wine starts its scheduler service on request only.
for _ in 1 2 3 4 5; do
    "$wine_run" sc.exe start schedule >/dev/null 2>&1 || true
    "$wine_run" sc.exe query schedule 2>/dev/null | grep -q RUNNING && break
    sleep 1
done
out=$("$wine_run" "$work/qelvo.com" --daily 09:30 --cookie-file "Z:$work/cookie" 2>&1) ||
    fail "--daily (the cookie stored with DPAPI) beside $planted: $out"
out=$("$wine_run" "$work/qelvo.com" --daily off 2>&1) || fail "--daily off beside $planted: $out"

export WINEPREFIX=${QELVO_WIN_CACHE:-$HOME/.cache/qelvo-win}/wineprefix WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
/usr/lib/wine/wine64 "$work/qelvo.exe" >/dev/null 2>&1 &
program=$!
if "$wine_run" "$remote" wait 20 >/dev/null; then
    "$wine_run" "$remote" close >/dev/null || fail "the window could not be asked to close"
else
    fail "qelvo.exe beside $planted showed no window"
fi
wait "$program" || true
program=

[ "$failures" -eq 0 ] || exit 1
echo "system-libraries-wine: only KnownDLLs imported; beside planted $planted the programs" \
    "start, request through libcurl, store the cookie and show the window"
