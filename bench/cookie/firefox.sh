#!/usr/bin/env bash
# `qelvo --check --cookie-from firefox` on a Firefox database of 100,000 cookies (20 of them for
# the service's host, the rest spread over 10,000 other sites, as a long-used profile holds
# them): wall time and peak resident memory (/usr/bin/time -v), beside the same run with a
# cookie file, read directly and while a writer holds the database as Firefox does (an
# exclusive lock on its write-ahead log: the program reads a private copy). Then whether a run
# that does not read Firefox loads SQLite at all (the loader's own account, LD_DEBUG=files).
# The service is an address that refuses at once: only the reading is measured.
#
#   bash bench/cookie/firefox.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/../.."
qelvo=$(readlink -f "${1:-build}/bin/qelvo")
work=$(mktemp -d)
writer=
trap '[ -n "$writer" ] && kill "$writer" 2>/dev/null; rm -rf "$work"' EXIT
home=$work/home
profile=$home/.mozilla/firefox/b.default-release
mkdir -p "$profile"
printf '[Profile0]\nName=default-release\nPath=b.default-release\nDefault=1\n' \
    >"$home/.mozilla/firefox/profiles.ini"
sqlite3 "$profile/cookies.sqlite" >/dev/null <<'SQL'
PRAGMA journal_mode=WAL;
PRAGMA user_version=16;
CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, originAttributes TEXT NOT NULL DEFAULT '',
  name TEXT, value TEXT, host TEXT, path TEXT, expiry INTEGER, lastAccessed INTEGER,
  creationTime INTEGER, isSecure INTEGER, isHttpOnly INTEGER, inBrowserElement INTEGER DEFAULT 0,
  sameSite INTEGER DEFAULT 0, schemeMap INTEGER DEFAULT 0,
  isPartitionedAttributeSet INTEGER DEFAULT 0,
  CONSTRAINT moz_uniqueid UNIQUE (name, host, path, originAttributes));
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
INSERT INTO moz_cookies (name, value, host, path, expiry, lastAccessed, creationTime, isSecure,
  isHttpOnly)
SELECT 'c' || i, hex(randomblob(24)),
  CASE WHEN i % 5000 = 0 THEN '127.0.0.1' ELSE '.site' || (i % 10000) || '.example' END,
  '/', 4102444800000, i, i, 0, i % 2 FROM n;
SQL
printf 'session=file\n' >"$work/cookie"
chmod 600 "$work/cookie"
echo "database: $(du -k "$profile/cookies.sqlite" | cut -f1) KiB, $(sqlite3 "$profile/cookies.sqlite" 'SELECT count(*) FROM moz_cookies') cookies"

measure() {
    local name=$1
    shift
    local best_ms= best_rss=
    for _ in 1 2 3 4 5; do
        local start end ms rss
        start=$(date +%s%N)
        HOME=$home /usr/bin/time -v "$qelvo" --check --service http://127.0.0.1:9 "$@" \
            >/dev/null 2>"$work/time" || true
        end=$(date +%s%N)
        ms=$(((end - start) / 1000000))
        rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
        if [ -z "$best_ms" ] || [ "$ms" -lt "$best_ms" ]; then best_ms=$ms; fi
        if [ -z "$best_rss" ] || [ "$rss" -lt "$best_rss" ]; then best_rss=$rss; fi
    done
    printf '%-44s best of 5: %4d ms wall, %6d KiB peak resident\n' "$name" "$best_ms" "$best_rss"
}

measure "--cookie-file (no Firefox)" --cookie-file "$work/cookie"
measure "--cookie-from firefox" --cookie-from firefox
HOME=$home "$qelvo" --check --service http://127.0.0.1:9 --cookie-from firefox 2>&1 >/dev/null |
    grep '^qelvo: took' || true

# Firefox's hold: an exclusive lock on the write-ahead log, a transaction's worth in the log.
mkfifo "$work/sql"
sqlite3 "$profile/cookies.sqlite" <"$work/sql" >/dev/null &
writer=$!
exec 3>"$work/sql"
printf '%s\n' "PRAGMA locking_mode=EXCLUSIVE; PRAGMA wal_autocheckpoint=0; UPDATE moz_cookies SET lastAccessed = lastAccessed + 1 WHERE id % 10 = 0;" ".shell touch $work/held" >&3
for _ in $(seq 600); do [ -f "$work/held" ] && break; sleep 0.05; done
[ -f "$work/held" ] || { echo "the writer did not start" >&2; exit 1; }
measure "--cookie-from firefox, Firefox holding it" --cookie-from firefox
exec 3>&-
wait "$writer" || true
writer=

for args in "--cookie-file $work/cookie" "--cookie-from firefox"; do
    HOME=$home LD_DEBUG=files "$qelvo" --check --service http://127.0.0.1:9 $args \
        >"$work/loaded" 2>&1 || true
    if grep -q 'file=libsqlite3.so.0' "$work/loaded"; then
        echo "qelvo --check $args: loads libsqlite3.so.0"
    else
        echo "qelvo --check $args: does not load libsqlite3.so.0"
    fi
done
