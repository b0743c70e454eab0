#!/usr/bin/env bash
# `qelvo.com --check --cookie-from firefox` under Wine: Firefox's profile where Windows keeps
# it (%APPDATA%\Mozilla\Firefox of the prefix's user), read through sqlite3.dll beside the
# program; the cookie for the service's host goes out, and a profile that is not there is
# said in words with the cookie's status. The profile is the test's own and goes with it.
#
#   firefox-wine.sh QELVO_COM LINUX_SIM
set -euo pipefail

com=$(readlink -f "$1")
sim=$(readlink -f "$2")
here=$(dirname "$(readlink -f "$0")")
source "$here/../../tools/start-sim.sh"
wine_run=$here/../../tools/windows/wine-run.sh
prefix=${QELVO_WIN_CACHE:-$HOME/.cache/qelvo-win}/wineprefix
roaming=$(find "$prefix/drive_c/users" -mindepth 3 -maxdepth 3 -path '*/AppData/Roaming' \
    ! -path '*/Public/*' | head -n1)
[ -n "$roaming" ] || { echo "no user's AppData\\Roaming in $prefix" >&2; exit 1; }
firefox=$roaming/Mozilla/Firefox
[ ! -e "$firefox" ] || { echo "$firefox is there already: not the test's own" >&2; exit 1; }
work=$(mktemp -d)
cleanup() {
    [ -n "${SIM_PID:-}" ] && kill "$SIM_PID" 2>/dev/null || true
    rm -rf "$work" "$roaming/Mozilla"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

start_sim "$sim" --lifetime 120 --scenario all-true || { echo "qelvo-sim did not start" >&2; exit 1; }
service=http://127.0.0.1:$SIM_PORT
mkdir -p "$firefox/Profiles/w.default-release"
printf '[Install308046B0AF4A39CB]\r\nDefault=Profiles/w.default-release\r\n\r\n[Profile0]\r\nName=default-release\r\nIsRelative=1\r\nPath=Profiles/w.default-release\r\n' \
    >"$firefox/profiles.ini"
sqlite3 "$firefox/Profiles/w.default-release/cookies.sqlite" >/dev/null <<'SQL'
PRAGMA journal_mode=WAL;
PRAGMA user_version=16;
CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, originAttributes TEXT NOT NULL DEFAULT '',
  name TEXT, value TEXT, host TEXT, path TEXT, expiry INTEGER, lastAccessed INTEGER,
  creationTime INTEGER, isSecure INTEGER, isHttpOnly INTEGER);
INSERT INTO moz_cookies (name, value, host, path, expiry, creationTime, isSecure, isHttpOnly)
VALUES ('session', 'wine', '127.0.0.1', '/', 4102444800000, 1, 0, 1),
       ('other', 'x', '.example.org', '/', 4102444800000, 2, 0, 0);
SQL

# run NAME ARG...: qelvo.com's output in $work/NAME.out and .err, its status in .status.
run() {
    local name=$1 status=0
    shift
    "$wine_run" "$com" "$@" >"$work/$name.out" 2>"$work/$name.err" </dev/null || status=$?
    echo "$status" >"$work/$name.status"
}

run default --check --cookie-from firefox --service "$service"
[ "$(cat "$work/default.status")" = 0 ] ||
    fail "default: status $(cat "$work/default.status"): $(cat "$work/default.err")"
grep -q '^qelvo: took 1 of 1 cookie from Firefox (those 127.0.0.1 receives), the first expiring 2100-01-01 00:00 UTC' \
    "$work/default.err" || fail "default: not said what was taken: $(cat "$work/default.err")"
grep -q '检测完成' "$work/default.out" || fail "default: no 检测完成 line"

run missing --check --cookie-from firefox:work --service "$service"
[ "$(cat "$work/missing.status")" = 4 ] || fail "missing: status $(cat "$work/missing.status")"
grep -q '^qelvo: Firefox has no profile named work in .*profiles.ini (its profiles: default-release)' \
    "$work/missing.err" || fail "missing: $(cat "$work/missing.err")"

[ "$failures" -eq 0 ] && echo "firefox-wine: the default profile read, a missing one said"
exit $((failures > 0))
