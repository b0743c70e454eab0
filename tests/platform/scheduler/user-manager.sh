#!/usr/bin/env bash
# Daily runs as the systemd user manager starts them: a real `systemd --user` in a private
# mount namespace (as root, no booted system needed), a private home and runtime folder, a
# session bus of the test's own with the recording notification service, and qelvo-sim as
# the service. `qelvo --daily` registers the timer; each row of the table starts
# qelvo-check.service as the timer does and checks the unit's exit status, the run `--status`
# shows and the desktop notices. The last rows run the Debian package's units (PACKAGING),
# with the build's program as /usr/bin/qelvo, both seen in the namespace alone.
#
#   user-manager.sh QELVO QELVO_SIM NOTIFICATION_RECORDER START_SIM_SH PACKAGING
#
# Everything it starts ends with it, a failure or a signal too.
set -uo pipefail

if [ "${1:-}" != --inside ]; then
    if [ "$(id -u)" != 0 ]; then
        echo "user-manager.sh: needs root, for a private mount namespace over /run/systemd" >&2
        exit 1
    fi
    exec unshare --mount --propagation private "$BASH" "$0" --inside "$@"
fi
shift
qelvo=$(readlink -f "$1") sim=$(readlink -f "$2") recorder=$(readlink -f "$3")
# shellcheck source=/dev/null
source "$4"
packaging=$5

# The test's files on a tmpfs of the namespace: gone with it, even when the test is killed.
T=$(mktemp -d /tmp/qelvo-user-manager-XXXXXX)
mount -t tmpfs -o mode=0700 tmpfs "$T" || { rmdir "$T"; exit 1; }
pids=()
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
cleanup() {
    local status=$?
    [ -n "${MANAGER_PID:-}" ] && timeout 10 systemctl --user stop qelvo-check.service \
        qelvo-check.timer >/dev/null 2>&1
    jobs -p | xargs -r kill 2>/dev/null
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null
    done
    for p in "${pids[@]}"; do
        timeout 10 tail --pid="$p" -f /dev/null 2>/dev/null || kill -KILL "$p" 2>/dev/null
    done
    # Lazily: this shell still runs from the overlay over /usr/bin.
    [ -z "${PACKAGED:-}" ] || umount --lazy /usr/bin /usr/lib/systemd/user
    umount --lazy /run/systemd "$T" 2>/dev/null
    rmdir "$T"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# The manager's world: HOME and every XDG folder private; English messages.
home=$T/home
export HOME=$home XDG_RUNTIME_DIR=$T/run XDG_CONFIG_HOME=$home/.config \
    XDG_STATE_HOME=$home/.local/state XDG_DATA_HOME=$home/.local/share \
    XDG_CACHE_HOME=$home/.cache LANG=C.UTF-8 LC_ALL=C.UTF-8
mkdir -p "$home/.config" "$home/.local/state" "$home/.local/share" "$home/.cache"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

# A session bus of our own where a login's user bus is, $XDG_RUNTIME_DIR/bus, so that the
# manager hands its address to the services as it would (its own socket for it is masked); no
# service files: no daemon of the machine starts on it. On it, the recording notification
# service.
mkdir -p "$XDG_CONFIG_HOME/systemd/user"
ln -s /dev/null "$XDG_CONFIG_HOME/systemd/user/dbus.socket"
cat >"$T/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:path=$XDG_RUNTIME_DIR/bus</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/>
<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>
EOF
# Waits up to 10 s for a first line in FILE.
first_line() {
    for _ in $(seq 100); do
        [ "$(wc -l <"$1")" -ge 1 ] && break
        sleep 0.1
    done
    head -n1 "$1"
}
setpriv --pdeathsig TERM dbus-daemon --config-file="$T/bus.conf" --nofork --print-address=1 \
    >"$T/bus.address" &
pids+=($!)
export DBUS_SESSION_BUS_ADDRESS
DBUS_SESSION_BUS_ADDRESS=$(first_line "$T/bus.address")
[ -n "$DBUS_SESSION_BUS_ADDRESS" ] || { echo "no session bus" >&2; exit 1; }
notices=$T/notices
setpriv --pdeathsig TERM "$recorder" "$notices" >"$T/recorder.out" &
pids+=($!)
[ "$(first_line "$T/recorder.out")" = ready ] || { echo "no notification recorder" >&2; exit 1; }
touch "$notices"

# The service, on a port that stays the same when it is stopped and started again.
start_sim setpriv --pdeathsig TERM "$sim" --lifetime 120 || { echo "no qelvo-sim" >&2; exit 1; }
pids+=("$SIM_PID")
port=$SIM_PORT
service=http://127.0.0.1:$port
sim_scenario() {
    curl -fsS -o /dev/null -X POST "$service/sim/scenario?name=$1" || fail "scenario $1 not set"
}

# The manager, as a login would start it: a private /run/systemd tells it that systemd runs.
mount -t tmpfs -o mode=0755 tmpfs /run/systemd || { echo "cannot mount /run/systemd" >&2; exit 1; }
mkdir /run/systemd/system
# The sanitizer build's settings reach the runs through the manager's environment.
sanitizers=()
for variable in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
    [ -z "${!variable:-}" ] || sanitizers+=("$variable=${!variable}")
done
env -i HOME="$HOME" USER=root LOGNAME=root PATH=/usr/bin:/bin LANG="$LANG" LC_ALL="$LC_ALL" \
    XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" XDG_CONFIG_HOME="$XDG_CONFIG_HOME" \
    XDG_STATE_HOME="$XDG_STATE_HOME" XDG_DATA_HOME="$XDG_DATA_HOME" \
    XDG_CACHE_HOME="$XDG_CACHE_HOME" SYSTEMD_LOG_TARGET=console "${sanitizers[@]}" \
    setpriv --pdeathsig TERM /usr/lib/systemd/systemd --user >"$T/manager.log" 2>&1 &
MANAGER_PID=$!
pids+=("$MANAGER_PID")
for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/systemd/private" ] && break
    sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/systemd/private" ] || {
    echo "the user manager did not start:" >&2
    cat "$T/manager.log" >&2
    exit 1
}

units=$XDG_CONFIG_HOME/systemd/user
unit="qelvo-check.service"
# Short waits before the retries, through the seam a scheduled run reads; a drop-in of the
# test's own, which --daily leaves alone.
mkdir -p "$units/$unit.d"
printf '[Service]\nEnvironment=QELVO_TEST_RETRY_WAITS=1,1,1\n' >"$units/$unit.d/retry-waits.conf"

# `qelvo --daily` as a person runs it, from PROGRAM (the build's by default), COOKIE pasted,
# pointed at the simulator: the scheduled command carries --service. With SERVICE "-" the
# default service is kept (the package's own units then run).
daily() {
    local service_option=(--service "$service")
    [ "${3:-}" = "-" ] && service_option=()
    rm -f "$units/$unit.d/service.conf"  # the package row's
    printf '%s\n' "$1" | "${2:-$qelvo}" "${service_option[@]}" --daily 07:30 --cookie-file - \
        >"$T/daily.out" 2>&1 || { fail "--daily: $(cat "$T/daily.out")"; return; }
    systemctl --user list-timers --all --no-legend | grep -q "qelvo-check.timer" ||
        fail "--daily registered no timer"
}
daily session=a

# Copies of the program in folders whose names systemd would read as specifiers, variables,
# quotes and escapes if they were not written as such. It starts the first one itself; a path
# with quotes or a backslash it refuses to start, so the second one is started through sh.
plain="$T/odd \$HOME \${HOME} 100%h ünï"
quoted="$T/it's \"quoted\" back\\slash"
for folder in "$plain" "$quoted"; do
    mkdir -p "$folder"
    cp "$qelvo" "$(dirname "$qelvo")/qelvo-script" "$folder/"
done
# --daily from FOLDER's copy, COOKIE pasted; the unit must start that program.
from() {
    daily "$2" "$1/qelvo"
    systemctl --user show -p ExecStart "$unit" | grep -qF "$1/qelvo --check" ||
        fail "the unit does not start $1/qelvo: $(systemctl --user show -p ExecStart "$unit")"
}
# The package installed: overlays show the build's program as /usr/bin/qelvo and the
# package's units in /usr/lib/systemd/user. --daily from it writes only the time, and removes
# the units of its own a build's --daily left, which would hide the package's.
package() {
    mkdir "$T/bin" "$T/bin.work" "$T/units" "$T/units.work"
    ln -s "$qelvo" "$T/bin/qelvo"
    cp "$packaging/qelvo-check.service" "$packaging/qelvo-check.timer" "$T/units/"
    PACKAGED=1
    mount -t overlay overlay -o "lowerdir=/usr/bin,upperdir=$T/bin,workdir=$T/bin.work" \
        /usr/bin || { fail "no overlay over /usr/bin"; return; }
    mount -t overlay overlay \
        -o "lowerdir=/usr/lib/systemd/user,upperdir=$T/units,workdir=$T/units.work" \
        /usr/lib/systemd/user || { fail "no overlay over /usr/lib/systemd/user"; return; }
    daily "$1" /usr/bin/qelvo -
    if [ -e "$units/$unit" ] || [ -e "$units/qelvo-check.timer" ]; then
        fail "the build's units are left: $(ls "$units")"
    fi
    local fragment
    fragment=$(systemctl --user show -p FragmentPath --value "$unit")
    [ "$fragment" = "/usr/lib/systemd/user/$unit" ] || fail "the unit in force is $fragment"
    # The package's command, as it stands, pointed at the simulator by a drop-in of the test's.
    printf '[Service]\nExecStart=\n%s "--service" "%s"\n' \
        "$(grep '^ExecStart=.' "$fragment")" "$service" >"$units/$unit.d/service.conf"
    systemctl --user daemon-reload
}
sim_stop() {
    kill "$SIM_PID" && tail --pid="$SIM_PID" -f /dev/null
}
# The service fails (an error page) until the run's first request, then answers again.
task_lists() {
    curl -fsS "$service/sim/requests" | grep -c taskList
}
mark_requests() {
    seen=$(task_lists)
}
back_after_first() {
    for _ in $(seq 200); do
        [ "$(task_lists)" -gt "$seen" ] && break
        sleep 0.05
    done
    sim_scenario all-true
}

# The newest run as --status shows it, and how many the history holds.
newest_run() {
    "$qelvo" --status 2>&1 | sed -n '/^ *started /{n;p;q}'
}
# The records in the history (after its header line).
runs() {
    tail -n +2 "$XDG_STATE_HOME/qelvo/history" 2>/dev/null | wc -l
}

# One row: NAME | BEFORE | DURING | SCENARIO | UNIT STATUS | NEWEST RUN | STATUS SAYS | NOTICE
#   BEFORE runs before the unit starts, DURING while it runs ("-": nothing); SCENARIO is the
#   service's answer ("-": as it is); UNIT STATUS the unit's ExecMainStatus; NEWEST RUN an
#   extended regular expression for the newest line of --status's runs ("=": no new run);
#   STATUS SAYS one for the whole of --status ("!RE": must not say it; "-": not checked);
#   NOTICE one for the notices this run showed, "summary TAB body" ("-": none).
row() {
    local name=$1 before=$2 during=$3 scenario=$4 status=$5 run=$6 says=$7 notice=$8
    echo "-- $name"
    [ "$before" = - ] || eval "$before"
    [ "$scenario" = - ] || sim_scenario "$scenario"
    local runs_before told_before
    runs_before=$(runs)
    told_before=$(wc -l <"$notices")
    systemctl --user reset-failed "$unit" 2>/dev/null
    # What the timer does; a oneshot's start returns when the run has ended.
    timeout 60 systemctl --user start "$unit" >/dev/null 2>&1 &
    local starter=$!
    [ "$during" = - ] || eval "$during"
    wait "$starter"
    local got state
    got=$(systemctl --user show -p ExecMainStatus --value "$unit")
    state=$(systemctl --user show -p ActiveState --value "$unit")
    [ "$got" = "$status" ] || fail "$name: the unit ended $got ($state), not $status"
    local newest
    newest=$(newest_run)
    if [ "$run" = = ]; then
        [ "$(runs)" = "$runs_before" ] || fail "$name: a run was recorded: $newest"
    elif [ "$(runs)" != "$((runs_before + 1))" ] || ! grep -Eq -- "$run" <<<"$newest"; then
        fail "$name: the newest run is '$newest', not /$run/"
    fi
    local report
    report=$("$qelvo" --status 2>&1)
    if [[ "$says" = '!'* ]]; then
        ! grep -Eq -- "${says#!}" <<<"$report" || fail "$name: --status says /${says#!}/: $report"
    elif [ "$says" != - ] && ! grep -Eq -- "$says" <<<"$report"; then
        fail "$name: --status does not say /$says/: $report"
    fi
    local told
    told=$(tail -n +"$((told_before + 1))" "$notices" | cut -f2-)
    if [ "$notice" = - ]; then
        [ -z "$told" ] || fail "$name: told '$told'"
    elif ! grep -Eq -- "$notice" <<<"$told"; then
        fail "$name: told '$told', not /$notice/"
    fi
}

while IFS='|' read -r -u 3 name before during scenario status run says notice; do
    row "$name" "$before" "$during" "$scenario" "$status" "$run" "$says" "$notice" </dev/null
done 3<<'EOF'
done|-|-|all-true|0|scheduled +0 done .* 1$|Last scheduled run's lines: .*/last-run.log|-
refused cookie|daily nope|-|-|1|scheduled +1 .* 1$|-|refused the cookie.*store the new cookie
refused again, told once|-|-|-|1|scheduled +1 |-|-
a new cookie refused too, told again|daily nope2|-|-|1|scheduled +1 |-|refused the cookie
done from a folder with $, % and spaces|from "$plain" session=a|-|-|0|scheduled +0 done|!gone|-
program gone|rm "$plain/qelvo"|-|-|203|=|gone or cannot run.*--daily|-
done from a folder with quotes and \|from "$quoted" session=a|-|-|0|scheduled +0 done|!gone|-
busy|daily session=a|-|chinese-message|7|scheduled +7 .* 4$|-|-
down, then back|mark_requests|back_after_first|http-500|0|scheduled +0 done .* 2$|-|-
the package's units|package session=a|-|-|0|scheduled +0 done|!gone|-
service down|sim_stop|-|-|3|scheduled +3 .* 4$|-|-
stored cookie missing|rm "$XDG_CONFIG_HOME/qelvo/cookie"|-|-|4|scheduled +4 |-|has no cookie.*Store the cookie again
missing again, told once|-|-|-|4|scheduled +4 |-|-
EOF

if [ "$failures" != 0 ]; then
    echo "$failures failed; the history:" >&2
    cat "$XDG_STATE_HOME/qelvo/history" >&2
    exit 1
fi
echo "ok"
