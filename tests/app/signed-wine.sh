#!/usr/bin/env bash
# The signing robots on Windows: `qelvo.com --notify test` signs with CNG (bcrypt.dll) under
# Wine, and the Linux simulator's fakes check the signatures: the right secret is taken, a
# wrong one gets the service's own refusal, and the channels' list is kept under DPAPI.
#
#   signed-wine.sh QELVO_COM LINUX_SIM
set -euo pipefail
com=$(readlink -f "$1")
sim=$(readlink -f "$2")
here=$(dirname "$(readlink -f "$0")")
source "$here/../../tools/start-sim.sh"
wine_run=$here/../../tools/windows/wine-run.sh
work=$(mktemp -d)
cleanup() {
    [ -n "${SIM_PID:-}" ] && kill "$SIM_PID" 2>/dev/null
    "$wine_run" "$com" --notify remove all >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
start_sim "$sim" --lifetime 120 || fail "qelvo-sim did not start"
base=http://127.0.0.1:$SIM_PORT/push

# The secrets are the fakes' own (tools/qelvo-sim/SimServer.h); "fake-signed" demands a signature.
for url in "dingtalk://SECfake0123456789abcdef@fake-signed?host=$base/dingtalk" \
    "feishu://fakeFeishuSecret42@fake-signed?host=$base/feishu" \
    "feishu://wrong-secret@fake-signed?host=$base/feishu"; do
    printf '%s\n' "$url" | "$wine_run" "$com" --notify add - >>"$work/add.out" 2>&1 ||
        fail "--notify add ended with $?: $(cat "$work/add.out")"
done
status=0
"$wine_run" "$com" --notify test 2>&1 | tr -d '\r' >"$work/test.out" || status=$?
expected="1  dingtalk://…@…?host=…  sent
2  feishu://…@…?host=…  sent
3  feishu://…@…?host=…  failed: 19021 sign match fail or timestamp is not within one hour from current time"
[ "$(cat "$work/test.out")" = "$expected" ] || fail "--notify test said: $(cat "$work/test.out")"
[ "$status" = 11 ] || fail "--notify test ended with $status, not 11 (a channel failed)"
! grep -q 'fake-signed\|Secret42' "$work/add.out" "$work/test.out" || fail "a key was shown"
echo "signed under Wine: $(grep -c ' sent$' "$work/test.out") sent, the wrong secret refused"
