#!/bin/sh
# Starts the simulated logger, points the console's COM1 at its device and
# stops the simulator again when the console ends, however it ends.
# Usage: run-console.sh BINDIR [simulator options...]
set -eu

bin=${1:?usage: run-console.sh BINDIR [simulator options]}
shift

work=$(mktemp -d "${TMPDIR:-/tmp}/qx736-run.XXXXXX")
sim=
cleanup() {
    if [ -n "$sim" ]; then
        kill "$sim" 2>/dev/null || true
        wait "$sim" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"$bin/qx736-sim" "$@" >"$work/device" &
sim=$!

# The simulator prints its device only once the pty is ready to be opened.
tries=0
until [ -s "$work/device" ]; do
    if ! kill -0 "$sim" 2>/dev/null; then
        echo "run-console.sh: the simulated logger did not start" >&2
        exit 1
    fi
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ]; then
        echo "run-console.sh: the simulated logger printed no device" >&2
        exit 1
    fi
    sleep 0.05
done
device=$(head -n 1 "$work/device")
echo "Simulated QX736 on $device (COM1)"

status=0
NUBIK_COM1=$device "$bin/qx736" || status=$?
exit "$status"
