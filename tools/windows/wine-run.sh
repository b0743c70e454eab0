#!/usr/bin/env bash
# Runs one Windows program under Wine, headless, in the project's own Wine prefix: CTest's
# emulator for build-win/ (tools/windows/mingw-w64.cmake).
#
#   QELVO_WIN_CACHE   the cache folder (default ~/.cache/qelvo-win); the prefix is its wineprefix/
set -uo pipefail
export WINEPREFIX=${QELVO_WIN_CACHE:-$HOME/.cache/qelvo-win}/wineprefix
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer dialog when the prefix is made, no window at all.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
unset DISPLAY WAYLAND_DISPLAY

# Now and then Wine fails to start a program at all: exit status 1 within milliseconds and not
# a byte of output, while the same command succeeds at once when repeated. Every program run
# here prints before it can fail (a test program starts with "Running main()"), so a silent
# failure is Wine's and is tried again; a program that really fails fails every attempt.
# Standard output and error stay apart, so that a caller can compare either.
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2 3; do
    # The 64-bit loader itself: the "wine" wrapper warns on every start that wine32 is missing.
    /usr/lib/wine/wine64 "$@" >"$out" 2>"$err"
    status=$?
    if [ "$status" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ]; then
        break
    fi
    echo "wine-run.sh: Wine ended attempt $attempt with status $status and no output" >&2
done
cat "$out"
cat "$err" >&2
exit "$status"
