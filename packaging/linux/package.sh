#!/usr/bin/env bash
# `./dev.sh package`: builds the Debian package in build-pkg/ with Debian's hardening flags,
# reports lintian on it, then checks it on this machine as root: installs it with apt-get,
# runs the installed program (--version, and a --check run against qelvo-sim with no display),
# verifies the systemd user units, and removes and purges it, leaving no file behind.
#
#   packaging/linux/package.sh [--no-install]   (--no-install: build and lintian only)
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/../.."

dir=build-pkg
if [ ! -f "$dir/CMakeCache.txt" ]; then
    # Every hardening flag Debian has (bind-now included); no compiler stamp in the binaries.
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    flags() { echo "$(dpkg-buildflags --get "$1") $(dpkg-buildflags --get CPPFLAGS) -fno-ident"; }
    CFLAGS=$(flags CFLAGS) CXXFLAGS=$(flags CXXFLAGS) LDFLAGS=$(dpkg-buildflags --get LDFLAGS) \
        cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQELVO_BUILD_TESTS=OFF
fi
cmake --build "$dir" --parallel "$(nproc)"
rm -f "$dir"/qelvo_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
deb=$(ls "$dir"/qelvo_*.deb)
echo "== $deb: $(du -k "$deb" | cut -f1) KiB, installed $(dpkg-deb -f "$deb" Installed-Size) KiB"
dpkg-deb -f "$deb" Depends Recommends
dpkg-deb -c "$deb" | awk '{print $1, $6, $7, $8}'

echo "== lintian"
lintian --info --display-level '>=pedantic' "$deb"
echo "lintian: no error"

[ "${1:-}" = --no-install ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
    echo "package: installing it needs root; as another user run: $0 --no-install" >&2
    exit 1
fi

work=$(mktemp -d)
source tools/start-sim.sh
SIM_PID=
cleanup() {
    [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

echo "== install"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "./$deb" >/dev/null
[ "$(readlink -f /usr/bin/qelvo)" = /usr/lib/qelvo/qelvo ]
version=$(dpkg-deb -f "$deb" Version)
[ "$(qelvo --version)" = "qelvo $version" ] || { echo "package: qelvo --version says '$(qelvo --version)'" >&2; exit 1; }
echo "qelvo --version: $(qelvo --version)"

echo "== qelvo --check from the installed paths, no display"
# 7 views and 8 one-second pauses; the engine child must come from /usr/lib/qelvo, or the
# run ends at its code test with status 1.
start_sim "$dir/bin/qelvo-sim" --scenario all-false=29 --lifetime 120 --record "$work/requests" ||
    { echo "package: qelvo-sim did not start" >&2; exit 1; }
printf 'session=package\n' >"$work/cookie"
chmod 600 "$work/cookie"
status=0
# A home of its own: the run's record goes into its history, not root's.
mkdir -p "$work/home"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_STATE_HOME -u XDG_CONFIG_HOME \
    HOME="$work/home" /usr/bin/qelvo --check \
    --cookie-file "$work/cookie" --service "http://127.0.0.1:$SIM_PORT" >"$work/out" || status=$?
cat "$work/out"
[ "$status" -eq 0 ] || { echo "package: the check run ended with status $status" >&2; exit 1; }
[ "$(wc -l <"$work/requests")" -eq 9 ] || { echo "package: expected 9 requests" >&2; exit 1; }
[ "$(wc -l <"$work/out")" -eq 10 ] || { echo "package: expected 10 lines" >&2; exit 1; }
[ "$(wc -l <"$work/home/.local/state/qelvo/history")" -eq 2 ] ||
    { echo "package: the run is not in the history" >&2; exit 1; }

echo "== qelvo --daily from the installed paths"
# The package's units run this program: --daily writes only the time's drop-in beside the
# stored cookie. No user manager runs here, so a recording systemctl stands in for it.
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "$*" >>"%s/calls"\n' "$work" >"$work/bin/systemctl"
chmod 755 "$work/bin/systemctl"
env -u XDG_STATE_HOME -u XDG_CONFIG_HOME HOME="$work/home" PATH="$work/bin:$PATH" \
    /usr/bin/qelvo --daily 09:30 --cookie-file "$work/cookie"
dropin=$work/home/.config/systemd/user/qelvo-check.timer.d/daily-time.conf
grep -q '^OnCalendar=\*-\*-\* 09:30:00$' "$dropin" || { echo "package: no drop-in" >&2; exit 1; }
[ ! -e "$work/home/.config/systemd/user/qelvo-check.service" ] ||
    { echo "package: --daily wrote a unit of its own over the package's" >&2; exit 1; }
grep -qx -- '--user enable qelvo-check.timer' "$work/calls" ||
    { echo "package: the timer was not enabled" >&2; exit 1; }

echo "== systemd-analyze verify"
# No systemd runs here (a container, CI): verify loads the units offline, resolving %h, the
# ExecStart binary and the timer's settings, and fails on any error it finds.
units=(/usr/lib/systemd/user/qelvo-check.service /usr/lib/systemd/user/qelvo-check.timer)
# With the home of --daily, so that the time's drop-in is verified with the timer.
verify_out=$(HOME=$work/home XDG_RUNTIME_DIR=$work SYSTEMD_LOG_LEVEL=notice \
    systemd-analyze --user verify "${units[@]}" 2>&1) || { echo "$verify_out" >&2; exit 1; }
# Warnings about other units on this machine are not ours; anything naming ours is.
if grep -q qelvo <<<"$verify_out"; then
    echo "$verify_out" >&2
    exit 1
fi
echo "units verified: ${units[*]}"
grep -q '^ExecStart=/usr/bin/qelvo --check --stored-cookie --scheduled$' "${units[0]}"

echo "== remove"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq qelvo >/dev/null
if dpkg-query -W -f '${Status}' qelvo 2>/dev/null | grep -q installed; then
    echo "package: still installed after purge" >&2
    exit 1
fi
for path in /usr/bin/qelvo /usr/lib/qelvo /usr/share/doc/qelvo /usr/share/applications/qelvo.desktop \
    /usr/lib/systemd/user/qelvo-check.service /usr/share/icons/hicolor/256x256/apps/qelvo.png; do
    [ ! -e "$path" ] || { echo "package: $path left behind" >&2; exit 1; }
done
echo "package: ok ($deb installed, run, verified and removed)"
