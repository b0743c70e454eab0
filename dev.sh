#!/usr/bin/env bash
# One command for a newcomer: installs what is missing, builds in build/, and tests or runs.
#
#   ./dev.sh test       set up, build, run the whole suite (CTest)
#   ./dev.sh sanitize   the same with AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/)
#   ./dev.sh fuzz [S]   build the libFuzzer targets with clang (build-fuzz/), run each S s (25)
#   ./dev.sh bench      set up, build, run every benchmark
#   ./dev.sh run        set up, build, open the window against the real service
#   ./dev.sh demo [S]   the same against a local qelvo-sim (any cookie with "session=" works),
#                       answering in scenario S (e.g. silent, trickle, huge; qelvo-sim --help)
#   ./dev.sh windows    cross-build the program for Windows (build-win/), run its tests in Wine,
#                       write the zip and the installer into dist/ and try the installer in Wine
#   ./dev.sh package    build the Debian package (build-pkg/), lintian it, install, run, remove it
#
# Run as root on a fresh Debian 12 machine and it installs the packages it needs; otherwise it
# prints the one apt-get line to run and stops.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")"

PACKAGES=(
    cmake ninja-build g++ pkgconf ccache gettext
    libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev libqt6opengl6-dev duktape-dev libseccomp-dev
    libcurl4-openssl-dev libcpp-httplib-dev libssl-dev openssl libdbus-1-dev dbus systemd
    libsqlite3-dev sqlite3
    tinyproxy microsocks
    xvfb xauth xdotool x11-apps imagemagick fonts-wqy-microhei
)

# Only `fuzz` needs these: clang with its libFuzzer and sanitizer runtimes.
FUZZ_PACKAGES=(clang libclang-rt-14-dev libfuzzer-14-dev)

ensure_packages() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages. Run:" >&2
        echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# build DIR [cmake options...]: configure once, then build incrementally.
build() {
    local dir=$1
    shift
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        local launcher=()
        # Several build folders (test, sanitize, the Windows step's Linux tools) share objects.
        if command -v ccache >/dev/null; then
            launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
        fi
        cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@"
    fi
    cmake --build "$dir" --parallel "$(nproc)"
}

# Widgets never need a display in tests; the one real-window test starts its own Xvfb.
run_tests() {
    QT_QPA_PLATFORM=offscreen ctest --test-dir "$1" --output-on-failure --parallel "$(nproc)" \
        --timeout 300
}

cmd=${1:-}
case "$cmd" in
    test)
        ensure_packages
        build build
        run_tests build
        ;;
    sanitize)
        ensure_packages
        build build-asan -DQELVO_SANITIZE=ON
        ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1 \
            UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
            LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
            run_tests build-asan
        ;;
    fuzz)
        PACKAGES+=("${FUZZ_PACKAGES[@]}")
        ensure_packages
        if [ ! -f build-fuzz/CMakeCache.txt ]; then
            cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
                -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
        fi
        cmake --build build-fuzz --parallel "$(nproc)"
        fuzz/run.sh build-fuzz "${2:-25}"
        ;;
    bench)
        PACKAGES+=(python3-requests)
        ensure_packages
        build build
        for b in build/bin/*_bench; do
            echo "== $b"
            "$b" --benchmark_min_time=0.2
        done
        echo "== bench/app/compare.sh"
        bash bench/app/compare.sh build
        echo "== bench/json/compare.sh"
        bash bench/json/compare.sh build
        echo "== bench/check/compare.py"
        /usr/bin/python3 bench/check/compare.py build
        ;;
    run)
        ensure_packages
        build build
        shift
        exec build/bin/qelvo "$@"
        ;;
    demo)
        ensure_packages
        build build
        source tools/start-sim.sh
        trap 'kill "$SIM_PID" 2>/dev/null || true' EXIT
        if ! start_sim build/bin/qelvo-sim --lifetime 86400 --scenario "${2:-normal}"; then
            echo "demo: qelvo-sim did not start: it reported no port (its own messages, if any, are above)" >&2
            exit 1
        fi
        echo "qelvo-sim on http://127.0.0.1:$SIM_PORT; paste e.g. session=demo and press 检测"
        build/bin/qelvo --service "http://127.0.0.1:$SIM_PORT"
        ;;
    windows)
        PACKAGES+=(googletest ccache dpkg-dev g++-mingw-w64-x86-64-posix wine wine64 nsis zip curl
                   fonts-wine locales)
        ensure_packages
        exec tools/windows/check.sh
        ;;
    package)
        PACKAGES+=(dpkg-dev lintian systemd)
        ensure_packages
        exec packaging/linux/package.sh
        ;;
    *)
        sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'
        exit 2
        ;;
esac
