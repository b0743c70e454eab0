#!/usr/bin/env bash
# Runs every fuzz target for SECONDS each (./dev.sh fuzz builds them first):
#
#   fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
#
# New inputs grow fuzz/corpus/<target>/ (git-ignored); the committed seeds in
# fuzz/<folder>/seeds/<target>/ are read too. A finding stops the run: its input is kept in
# BUILD_DIR/findings/ and printed in hex, and the script exits non-zero.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

build=$1
seconds=$2
shift 2

# target            folder      dictionary
targets=(
    "text_ops        web         gbk"
    "url             web         gbk"
    "request_headers web         headers"
    "cookies         web         headers"
    "web_access      web/access  headers"
    "key_value_list  text        form-json"
    "convert_charset text        gbk"
    "url_encode      text        -"
    "json_document   json        json"
    "wire_headers    platform/internet headers"
    "engine_text     platform/script   gbk"
    "cookie_forms    app/cookie  cookie-forms"
    "push_channels   app/notify  json"
    "firefox_profiles app/cookie -"
    "utf16           platform/codepage -"
)

mkdir -p "$build/findings"
failed=0
for row in "${targets[@]}"; do
    read -r name folder dict <<<"$row"
    if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then
        continue
    fi
    rm -f "$build/findings/$name"-*
    corpus=fuzz/corpus/$name
    mkdir -p "$corpus"
    args=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1
          -artifact_prefix="$build/findings/$name-")
    [ "$dict" != - ] && args+=(-dict="fuzz/dictionaries/$dict.dict")
    # The loopback server's threads keep buffers from one input into the next, which the
    # per-input leak check takes for leaks; the unit tests check the request layer for leaks.
    [ "$name" = web_access ] && args+=(-detect_leaks=0)
    echo "== fuzz_$name, ${seconds}s"
    log=$build/findings/$name.log
    if ASAN_OPTIONS=halt_on_error=1:abort_on_error=1 \
        UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        "$build/bin/fuzz_$name" "${args[@]}" "$corpus" "fuzz/$folder/seeds/$name" >"$log" 2>&1; then
        grep -E '^stat::(number_of_executed_units|average_exec_per_sec)|DONE' "$log" | tail -3
    else
        failed=1
        echo "!! fuzz_$name found a problem; the end of its log:"
        tail -n 60 "$log"
        for input in "$build/findings/$name"-*; do
            [ -f "$input" ] && [[ "$input" != *.log ]] || continue
            echo "-- reproducing input $input ($(stat -c %s "$input") bytes):"
            od -A d -t x1z -v "$input" | head -n 64
            echo "-- rerun: $build/bin/fuzz_$name $input"
        done
    fi
done
exit $failed
