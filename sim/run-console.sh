#!/bin/sh
# Starts the simulated logger, starts the console on its device, opens
# the data viewer beside the console on the data file a read-out writes here,
# and stops the simulator and the viewer again when the console ends, however
# it ends.
# Usage: run-console.sh BINDIR [simulator options...]
set -eu

bin=${1:?usage: run-console.sh BINDIR [simulator options]}
shift

work=$(mktemp -d "${TMPDIR:-/tmp}/qx736-run.XXXXXX")
sim= viewer=
stop() {
    if [ -n "$1" ]; then
        kill "$1" 2>/dev/null || true
        wait "$1" 2>/dev/null || true
    fi
}
cleanup() {
    stop "$viewer"
    stop "$sim"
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

# The console writes Daten.txt into the folder it was started from, this one.
# The viewer's window goes to the right of the console's, which is 400 pixels
# wide; a window manager may place both elsewhere.
if [ -x "$bin/qx736-view" ]; then
    "$bin/qx736-view" -geometry 900x540+420+0 Daten.txt &
    viewer=$!
else
    echo "run-console.sh: no $bin/qx736-view, the console runs without the viewer" >&2
fi

status=0
"$bin/qx736" --port "$device" || status=$?
exit "$status"
