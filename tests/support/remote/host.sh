#!/usr/bin/env bash
# The fixture host as a CTest fixture of the Windows build:
#   host.sh start FIXTURE_HOST DIR   starts it in the background; its port lands in DIR/port
#   host.sh stop DIR                 stops it
# It stops by itself after half an hour even when the stop never comes.
set -euo pipefail
case $1 in
    start)
        exe=$2 dir=$3
        mkdir -p "$dir"
        rm -f "$dir/port"
        setsid "$exe" "$dir/port" 1800 >"$dir/log" 2>&1 </dev/null &
        echo $! >"$dir/pid"
        for _ in $(seq 100); do
            [ -s "$dir/port" ] && exit 0
            sleep 0.1
        done
        echo "the fixture host did not start; its log:" >&2
        cat "$dir/log" >&2
        exit 1
        ;;
    stop)
        dir=$2
        if [ -f "$dir/pid" ]; then
            kill "$(cat "$dir/pid")" 2>/dev/null || true
        fi
        rm -f "$dir/pid" "$dir/port"
        ;;
esac
