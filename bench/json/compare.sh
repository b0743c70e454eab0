#!/usr/bin/env bash
# The JSON document's goals, each as a ratio or a figure measured side by side in one run of
# json_bench (medians of its repetitions):
#   (a) Parse + the check run's 13 reads after an idle spell, the reads in the Parse's request
#       (goal <= 500 us), as a request of their own, one request per read, and the same work
#       after the same spell in-process and in a bare process of its own (its floors)
#   (b) the 13 reads against the same statements on an in-process Duktape heap (goal <= 2.5)
#   (c) an engine's start with the helper loaded as bytecode vs compiled from its text; how
#       often back-to-back check runs' Parses wait for a start, a taken spare replaced at once
#       vs 50 ms later
#   (e) 1 MiB parsed vs Duktape's own JSON.parse in-process (goal <= 1.25), vs the same on
#       memory the process must fault in again, and vs the same handed over a pipe to a ready
#       bare process of its own (the floor of a child per Parse, without our layer)
#
#   bench/json/compare.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/../.."
bin=$(readlink -f "${1:-build}")/bin
csv=${QELVO_BENCH_CSV:-$(mktemp)}  # set it to keep json_bench's own figures
[ -n "${QELVO_BENCH_CSV:-}" ] || trap 'rm -f "$csv" "$csv.e"' EXIT

"$bin/json_bench" --benchmark_format=csv --benchmark_min_time=0.05 2>/dev/null >"$csv"
# (e) once more on its own, the two sides' repetitions interleaved at random: from one run to
# the next this machine's speed at this size drifts by more than the goal's margin. In JSON:
# the csv form takes only the counters of the row it reports first, and aborts on any other,
# which with a random order is now and then a row without the child's CPU.
"$bin/json_bench" --benchmark_format=json \
    --benchmark_filter='^BM_(ParseOfSize|BareJsonParse|BareJsonParseFreshMemory|BareChildJsonParse)/1048576' \
    --benchmark_min_time=0.2 --benchmark_enable_random_interleaving=true 2>/dev/null >"$csv.e"

# time NAME [AGGREGATE]: real time of that benchmark's row (its median when repeated), in its
# own unit.
time_of() {
    awk -F, -v n="$1${2:+_$2}" '{ name = $1; gsub(/"/, "", name); sub(/\/repeats:[0-9]+/, "", name)
                                  if (name == n) print $3 }' "$csv"
}
# e_time NAME: the same from the JSON of (e)'s own run.
e_time() {
    awk -v n="$1_median" '/"name":/ { name = $0; sub(/.*"name": "/, "", name); sub(/".*/, "", name)
                                       sub(/\/repeats:[0-9]+/, "", name) }
                          /"real_time":/ && name == n { v = $0; sub(/.*: /, "", v); sub(/,.*/, "", v)
                                                        printf "%.1f\n", v }' "$csv.e"
}
# waited NAME: the share of Parses that waited for a start, from that row's label.
waited() { awk -F, -v n="\"$1\"" '$1 == n { sub(/.*waited_starts=/, "", $8); sub(/"/, "", $8); print $8 }' "$csv"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
spread() { awk -v m="$1" -v s="$2" 'BEGIN { printf "%.0f%%", 100 * s / m }'; }

one=$(time_of BM_ParseWithReadsAfterIdle median)
echo "(a) Parse + 13 reads after an idle spell: ${one} us with the reads in the Parse's request" \
    "(spread $(spread "$one" "$(time_of BM_ParseWithReadsAfterIdle stddev)"); goal <= 500 us)," \
    "$(time_of BM_ParseAndMultiReadAfterIdle median) us with the reads as one request of their" \
    "own, $(time_of BM_ParseAndCheckRunReadsAfterIdle median) us one request per read;" \
    "$(time_of BM_ParseWithReadsAfterIdleRearmAtOnce median) us with the taken spare replaced" \
    "at once instead of 50 ms later; the same decode and statements on an in-process heap after" \
    "the same spell: $(time_of BM_BareParseAndReadsAfterIdle median) us on a heap that has" \
    "seen them before, $(time_of BM_BareFreshHeapParseAndReadsAfterIdle median) us on a fresh" \
    "heap as each Parse's child is, $(time_of BM_BareChildParseAndReadsAfterIdle median) us on a" \
    "fresh heap in a process of its own woken by one byte (a process per Parse without our layer)"
multi=$(time_of BM_CheckRunMultiRead median)
single=$(time_of BM_CheckRunReads median)
bare=$(time_of BM_BareHeapSameStatements median)
echo "(b) 13 reads: ${multi} us as one request, ${single} us one per read, ${bare} us on an" \
    "in-process heap: ratio $(ratio "$multi" "$bare") (goal <= 2.5), one per read $(ratio "$single" "$bare")"
compiled=$(time_of BM_EngineStartAndFirstCall)
source=$(time_of BM_EngineStartFromSourceAndFirstCall)
echo "(c) engine start to its first answer: ${compiled} us with the helper as bytecode, ${source} us" \
    "compiled from its text: ratio $(ratio "$compiled" "$source");" \
    "Parses that waited for a start, gap 2 / 20 ms: re-armed at once" \
    "$(waited BM_CheckRunsBackToBack/0/2/iterations:60) /" \
    "$(waited BM_CheckRunsBackToBack/0/20/iterations:60), 50 ms later" \
    "$(waited BM_CheckRunsBackToBack/50/2/iterations:60) /" \
    "$(waited BM_CheckRunsBackToBack/50/20/iterations:60)"
big=$(e_time BM_ParseOfSize/1048576)
floor=$(e_time BM_BareJsonParse/1048576)
fresh=$(e_time BM_BareJsonParseFreshMemory/1048576)
child=$(e_time BM_BareChildJsonParse/1048576)
echo "(e) 1 MiB: Parse ${big} ms, Duktape's own JSON.parse ${floor} ms: ratio $(ratio "$big" "$floor")" \
    "(goal <= 1.25); the same parse on memory handed back to the system first, as a new process" \
    "has it: ${fresh} ms, ratio $(ratio "$big" "$fresh"); handed over a pipe to a ready bare" \
    "process of its own: ${child} ms, ratio $(ratio "$big" "$child"), itself $(ratio "$child" "$floor")" \
    "x the in-process parse (repetitions interleaved at random, medians)"
