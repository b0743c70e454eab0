#!/usr/bin/env bash
# `./dev.sh package`: builds the Debian packages qelvo-cli and qelvo in build-pkg/ with Debian's
# hardening flags, checks that qelvo-cli names and needs no Qt, reports lintian on both, then
# checks them on this machine as root: installs qelvo-cli alone with apt-get, runs a --check
# against qelvo-sim in a root made of qelvo-cli and its dependencies only (no Qt to load),
# sets up a daily run, verifies the systemd user units, installs qelvo and opens its window
# offscreen, and purges both, leaving no file behind.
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
rm -f "$dir"/qelvo_*.deb "$dir"/qelvo-cli_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
cli=$(ls "$dir"/qelvo-cli_*.deb)
window=$(ls "$dir"/qelvo_*.deb)
for deb in "$cli" "$window"; do
    echo "== $deb: $(du -k "$deb" | cut -f1) KiB, installed $(dpkg-deb -f "$deb" Installed-Size) KiB"
    dpkg-deb -f "$deb" Depends Recommends Breaks Replaces
    dpkg-deb -c "$deb" | awk '{print $1, $6, $7, $8}'
done

echo "== qelvo-cli carries no window toolkit"
# Read from the package itself: its fields, and what its programs ask the loader for.
fields=$(dpkg-deb -f "$cli" Depends Pre-Depends Recommends)
if grep -qi qt <<<"$fields"; then
    echo "package: qelvo-cli depends on Qt: $fields" >&2
    exit 1
fi
work=$(mktemp -d)
dpkg-deb -x "$cli" "$work/cli"
for program in "$work"/cli/usr/lib/qelvo/*; do
    if readelf -d "$program" | grep NEEDED | grep -qi qt; then
        echo "package: $program needs Qt" >&2
        exit 1
    fi
done
rm -rf "$work"
echo "qelvo-cli: no Qt in its fields nor its programs"

echo "== lintian"
lintian --info --display-level '>=pedantic' "$cli" "$window"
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

echo "== install qelvo-cli alone"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "./$cli" >/dev/null
[ "$(readlink -f /usr/bin/qelvo)" = /usr/lib/qelvo/qelvo ]
version=$(dpkg-deb -f "$cli" Version)
[ "$(qelvo --version)" = "qelvo $version" ] || { echo "package: qelvo --version says '$(qelvo --version)'" >&2; exit 1; }
echo "qelvo --version: $(qelvo --version)"

echo "== qelvo --check in a root made of qelvo-cli and its dependencies alone"
# Every file of qelvo-cli and of each package its dependencies reach, as installed here, and
# nothing else: a run that needs a library no dependency brings (Qt's above all) fails here.
root=$work/root
mkdir -p "$root"/usr/{bin,sbin,lib,lib64} "$root"/{proc,dev,tmp,etc}
for link in bin sbin lib lib64; do  # the merged /usr of Debian 12
    [ -L /$link ] && rm -rf "${root:?}/$link" && ln -s usr/$link "$root/$link"
done
packages=$(apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
    --no-breaks --no-replaces --no-enhances qelvo-cli | grep -v '^[ <]' | sort -u)
echo "from:" $packages
for package in $packages; do
    # Of alternatives (libsystemd0 | libelogind0) only the one installed has files.
    dpkg-query -W -f '${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || continue
    dpkg-query -L "$package" | while read -r path; do
        # Files and links; folders come with them. Files dpkg was told not to install
        # (documentation, on a slim system) are not there to copy.
        if [ ! -d "$path" ] && { [ -f "$path" ] || [ -L "$path" ]; }; then
            mkdir -p "$root$(dirname "$path")"
            cp -a "$path" "$root$path"
        fi
    done
done
if find "$root" -name 'libQt*' | grep -q .; then
    echo "package: a Qt library came into qelvo-cli's root" >&2
    exit 1
fi
echo "root: $(du -sh "$root" | cut -f1), no Qt library in it"
# 7 views and 8 one-second pauses; the engine child must come from /usr/lib/qelvo, or the
# run ends at its code test with status 1.
start_sim "$dir/bin/qelvo-sim" --scenario all-false=29 --lifetime 120 --record "$work/requests" ||
    { echo "package: qelvo-sim did not start" >&2; exit 1; }
printf 'session=package\n' >"$root/tmp/cookie"
chmod 600 "$root/tmp/cookie"
mkdir -p "$root/tmp/home"
in_root() {
    # [NAME=VALUE...] PROGRAM [ARGUMENT...], run in the root with a clean environment (HOME in
    # the root) and a mount namespace of its own: /proc and /dev for the run, gone with it.
    local vars=()
    while [[ $1 == *=* ]]; do
        vars+=("$1")
        shift
    done
    unshare --mount --fork sh -c 'root=$1; shift
        mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev" &&
        exec env -i HOME=/tmp/home PATH=/usr/bin:/bin "$@"' \
        sh "$root" "${vars[@]}" "$(command -v chroot)" "$root" "$@"
}
status=0
in_root /usr/bin/qelvo --check --cookie-file /tmp/cookie --service "http://127.0.0.1:$SIM_PORT" \
    >"$work/out" || status=$?
cat "$work/out"
[ "$status" -eq 0 ] || { echo "package: the check run ended with status $status" >&2; exit 1; }
[ "$(wc -l <"$work/requests")" -eq 9 ] || { echo "package: expected 9 requests" >&2; exit 1; }
[ "$(wc -l <"$work/out")" -eq 10 ] || { echo "package: expected 10 lines" >&2; exit 1; }
[ "$(wc -l <"$root/tmp/home/.local/state/qelvo/history")" -eq 2 ] ||
    { echo "package: the run is not in the history" >&2; exit 1; }
# The window is not there: the program says so and what works instead.
status=0
in_root DISPLAY=:0 /usr/bin/qelvo 2>"$work/err" || status=$?
cat "$work/err"
[ "$status" -eq 9 ] && grep -q -- '--check' "$work/err" ||
    { echo "package: qelvo without its window ended with status $status" >&2; exit 1; }

echo "== qelvo --daily from the installed paths"
# The package's units run this program: --daily writes only the time's drop-in beside the
# stored cookie. No user manager runs here, so a recording systemctl stands in for it.
mkdir -p "$work/bin" "$work/home"
cp -p "$root/tmp/cookie" "$work/cookie"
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

echo "== install qelvo, the window"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "./$window" >/dev/null
# Opened offscreen from the installed paths, in a home of its own: still open when timed out.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_STATE_HOME -u XDG_CONFIG_HOME HOME="$work/home" \
    PATH="$work/bin:$PATH" QT_QPA_PLATFORM=offscreen timeout 5 /usr/bin/qelvo 2>"$work/err" ||
    status=$?
[ "$status" -eq 124 ] || { cat "$work/err"; echo "package: the window ended with status $status" >&2; exit 1; }
echo "the window opened from /usr/lib/qelvo/qelvo-window.so"

echo "== remove"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq qelvo qelvo-cli >/dev/null
for package in qelvo qelvo-cli; do
    if dpkg-query -W -f '${Status}' "$package" 2>/dev/null | grep -q installed; then
        echo "package: $package still installed after purge" >&2
        exit 1
    fi
done
for path in /usr/bin/qelvo /usr/lib/qelvo /usr/share/doc/qelvo /usr/share/doc/qelvo-cli \
    /usr/share/applications/qelvo.desktop /usr/share/man/man1/qelvo.1.gz \
    /usr/share/man/zh_CN/man1/qelvo.1.gz \
    /usr/lib/systemd/user/qelvo-check.service /usr/share/icons/hicolor/256x256/apps/qelvo.png; do
    [ ! -e "$path" ] || { echo "package: $path left behind" >&2; exit 1; }
done
echo "package: ok ($cli and $window installed, run, verified and removed)"
