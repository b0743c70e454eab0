#!/usr/bin/env bash
# The Windows build of the program and its tests (`./dev.sh windows`): builds the dependencies
# once into the cache, cross-builds into build-win/, runs the tests under Wine, writes the zip
# and the installer into dist/ and installs, starts and uninstalls that under Wine.
#
#   QELVO_WIN_CACHE   dependency builds and the Wine prefix (default ~/.cache/qelvo-win)
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/../.."
export QELVO_WIN_CACHE=${QELVO_WIN_CACHE:-$HOME/.cache/qelvo-win}
here=tools/windows

{ read -r gtest; read -r curl; read -r sqlite; } < <("$here/deps.sh" "$QELVO_WIN_CACHE")

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# The wire tests' servers and proxies run in a Linux process, the Linux build's fixture-host;
# the app tests' simulator is the Linux build's qelvo-sim, which Wine starts as a Unix process;
# the Linux qelvo is what `qelvo.com --check` and `qelvo.exe --check` must match; the engine's
# helper bytecode is dumped by the Linux build's qelvo-script-compile (a test checks that the
# Windows one dumps the same bytes).
if [ ! -f build/CMakeCache.txt ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
fi
cmake --build build --target fixture-host qelvo-sim qelvo qelvo-script-compile

# Configured every time, so that a new dependency folder is picked up (cheap once configured).
cmake -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/$here/mingw-w64.cmake" "${launcher[@]}" \
    -DGTest_DIR="$gtest/lib/cmake/GTest" -DQELVO_CURL_PREFIX="$curl" \
    -DQELVO_SQLITE_PREFIX="$sqlite" \
    -DQELVO_FIXTURE_HOST="$PWD/build/bin/fixture-host" -DQELVO_LINUX_SIM="$PWD/build/bin/qelvo-sim" \
    -DQELVO_LINUX_QELVO="$PWD/build/bin/qelvo" \
    -DQELVO_SCRIPT_COMPILER="$PWD/build/bin/qelvo-script-compile" >/dev/null
cmake --build build-win --parallel "$(nproc)"

wineserver=(env WINEPREFIX="$QELVO_WIN_CACHE/wineprefix" /usr/lib/wine/wineserver)

# A new Wine prefix takes several seconds to set up; make it once, before tests run in parallel.
if [ ! -f "$QELVO_WIN_CACHE/wineprefix/system.reg" ]; then
    echo "Setting up the Wine prefix in $QELVO_WIN_CACHE/wineprefix"
    "$here/wine-run.sh" wineboot.exe --init
    "${wineserver[@]}" -w
fi
# The window tests need no picture: Wine's null display driver, never an X server (under a
# bare Xvfb every hide waits for a window manager that is not there).
if [ ! -f "$QELVO_WIN_CACHE/wineprefix/.display-null" ]; then
    "$here/wine-run.sh" reg.exe add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null
    "${wineserver[@]}" -w
    touch "$QELVO_WIN_CACHE/wineprefix/.display-null"
fi

# One wine server for the whole run, started before the tests: a server that each test
# process starts on demand and that exits when the last one leaves is raced by the next
# test's start (seen as a test that failed in 10 ms without a line of output).
# The warm-up starts Wine's own services once, so the first test does not pay for them.
# What the program keeps for the user (the daily task, the stored cookie, the history of runs)
# never outlives a run of this step: every run starts from a user who has none of it, and the
# prefix keeps none afterwards, whatever a test left when it failed.
forget_daily_state() {
    rm -rf "$QELVO_WIN_CACHE"/wineprefix/drive_c/users/*/AppData/Local/Qelvo \
        "$QELVO_WIN_CACHE/wineprefix/drive_c/windows/system32/tasks/Qelvo daily check"*
}
forget_daily_state
"${wineserver[@]}" --persistent
trap '"${wineserver[@]}" --kill; forget_daily_state' EXIT
"$here/wine-run.sh" cmd.exe /c exit

status=0
# Every test runs once: one that needs a second run is a defect to find, not to hide.
ctest --test-dir build-win --output-on-failure --parallel "$(nproc)" --timeout 300 || status=$?
log=build-win/Testing/Temporary/LastTest.log
# A test that Wine cannot hold skips itself with its reason; show every reason, not only the count.
if grep -q ': Skipped$' "$log"; then
    echo "Skipped under Wine, with the reason each test gave:"
    grep -A1 ': Skipped$' "$log" | grep -v -e '^--$' -e ': Skipped$' | sort | uniq -c
fi

# The downloads, and the installer as a user would meet it.
packaging/windows/package.sh build-win dist || status=1
version=$(sed -n 's/^project(qelvo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
"$here/install-check.sh" "dist/qelvo-$version-setup-x64.exe" build-win/bin/qelvo-window-remote.exe ||
    status=1
exit $status
