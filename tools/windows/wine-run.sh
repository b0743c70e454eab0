#!/usr/bin/env bash
# Runs one Windows program under Wine, headless, in the project's own Wine prefix: CTest's
# emulator for build-win/ (tools/windows/mingw-w64.cmake).
#
#   QELVO_WIN_CACHE   the cache folder (default ~/.cache/qelvo-win); the prefix is its wineprefix/
set -euo pipefail
export WINEPREFIX=${QELVO_WIN_CACHE:-$HOME/.cache/qelvo-win}/wineprefix
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer dialog when the prefix is made, no window at all.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
unset DISPLAY WAYLAND_DISPLAY
# The 64-bit loader itself: the "wine" wrapper warns on every start that wine32 is missing.
exec /usr/lib/wine/wine64 "$@"
