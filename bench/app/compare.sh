#!/usr/bin/env bash
# Side-by-side figures for the program, each against its reference, in one private X server:
#   (a) start-up to window shown, program vs a bare Qt window that looks and behaves the same
#       (median)
#   (b) peak memory after one check run vs the bare window
#   (c) CPU time during a run with the real one-second pauses, as a share of its wall time
#   (d) a whole all-open run with pauses cut to zero, per request, vs plain WebAccess calls;
#       then the same with a service that takes 20 ms per answer, and with the log box hidden
#       (what its repaints cost); and one page view with the window open vs without one (the
#       share of a request that keeping the window live costs)
#
#   bench/app/compare.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/../.."

if [ -z "${QELVO_COMPARE_INNER:-}" ]; then
    export QELVO_COMPARE_INNER=1
    # -noreset: the server would otherwise reset whenever its last client leaves, and a Qt
    # start that meets the reset cannot connect and aborts.
    exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp -noreset" bash "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb

bin=$(readlink -f "${1:-build}")/bin
rounds=31  # the medians of fewer swing by more than the goal's 5 %
work=$(mktemp -d)
cleanup() {
    [ -n "${SIM_PID:-}" ] && kill "$SIM_PID" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

field() { awk -v k="$1" '$1 == k { print $2 }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# (a) alternate the two so that both see the same machine load.
for _ in $(seq $rounds); do
    for which in app bare; do
        start=$(date +%s%N)
        if [ $which = app ]; then
            shown=$("$bin/qelvo_startup_probe" shown 2>/dev/null | field shown_ns)
        else
            shown=$("$bin/qelvo_bare_window" 2>/dev/null | field shown_ns)
        fi
        echo $(((shown - start) / 1000)) >>"$work/$which.us"
    done
done
app_us=$(median <"$work/app.us")
bare_us=$(median <"$work/bare.us")
echo "(a) start-up to shown: program ${app_us} us, bare window ${bare_us} us (median of $rounds)," \
    "ratio $(ratio "$app_us" "$bare_us") (goal <= 1.05)"

source tools/start-sim.sh
if ! start_sim "$bin/qelvo-sim" --scenario all-false=28 --lifetime 120; then
    echo "compare: qelvo-sim reported no port" >&2
    exit 1
fi
url="http://127.0.0.1:$SIM_PORT"

# (b)
probe=$("$bin/qelvo_startup_probe" run "$url" 2>/dev/null)
app_kb=$(field peak_kb <<<"$probe")
bare_kb=$("$bin/qelvo_bare_window" 2>/dev/null | field peak_kb)
echo "(b) peak memory: program after one run ${app_kb} kB, bare window ${bare_kb} kB," \
    "ratio $(ratio "$app_kb" "$bare_kb") (goal <= 1.15); its $(field children <<<"$probe")" \
    "engine processes $(field children_peak_kb <<<"$probe") kB together"

# (c) weekly visits 30 - 28 = 2: 8 views and 9 real pauses
out=$("$bin/qelvo_startup_probe" cpu "$url" 2>/dev/null)
cpu=$(field cpu_ms <<<"$out")
wall=$(field wall_ms <<<"$out")
echo "(c) run with real pauses: cpu ${cpu} ms in ${wall} ms wall," \
    "share $(awk -v c="$cpu" -v w="$wall" 'BEGIN { printf "%.2f%%", 100 * c / w }') (goal <= 1%)"

# (d)
# Repetitions interleaved at random and their median: the machine's load drifts meanwhile.
QT_QPA_PLATFORM=offscreen "$bin/app_bench" --benchmark_format=csv --benchmark_min_time=1 \
    --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true 2>/dev/null >"$work/bench.csv"
per_request() {  # items_per_second is column 7 of the csv; print microseconds per request
    awk -F, -v n="\"$1/real_time_median\"" '$1 == n { printf "%.1f", 1e6 / $7 }' "$work/bench.csv"
}
run_us=$(per_request BM_CheckRunAllOpen/delay:0/log:1)
plain_us=$(per_request BM_PlainWebAccess/0)
cpu_per_request() {  # cpu_time (ms per run of 26 requests) is column 4
    awk -F, -v n="\"$1/real_time_median\"" '$1 == n { printf "%.1f", $4 * 1000 / 26 }' "$work/bench.csv"
}
run_cpu=$(cpu_per_request BM_CheckRunAllOpen/delay:0/log:1)
plain_cpu=$(cpu_per_request BM_PlainWebAccess/0)
echo "(d) per request (median of 7): check run ${run_us} us, plain WebAccess ${plain_us} us," \
    "ratio $(ratio "$run_us" "$plain_us") (goal <= 1.3);" \
    "cpu ${run_cpu} vs ${plain_cpu} us, ratio $(ratio "$run_cpu" "$plain_cpu")"
slow_run_us=$(per_request BM_CheckRunAllOpen/delay:20/log:1)
slow_plain_us=$(per_request BM_PlainWebAccess/20)
echo "    the same with the service answering after 20 ms: check run ${slow_run_us} us," \
    "plain WebAccess ${slow_plain_us} us, ratio $(ratio "$slow_run_us" "$slow_plain_us")"
hidden_us=$(per_request BM_CheckRunAllOpen/delay:0/log:0)
echo "    the same with the log box hidden (it takes the lines, paints none): ${hidden_us} us," \
    "ratio $(ratio "$hidden_us" "$plain_us")"
real_us() {  # real_time (us) is column 3
    awk -F, -v n="\"$1/real_time_median\"" '$1 == n { printf "%.1f", $3 }' "$work/bench.csv"
}
held_us=$(real_us BM_PageView/window:1)
unheld_us=$(real_us BM_PageView/window:0)
echo "    one page view with the window open (the request on a worker, the window live) vs" \
    "without a window: ${held_us} vs ${unheld_us} us, ratio $(ratio "$held_us" "$unheld_us")"
