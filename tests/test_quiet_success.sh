#!/bin/sh
# A run that goes well prints nothing on standard error, also where no login
# session set XDG_RUNTIME_DIR (root at a console, cron): each program is run
# without it, and what it prints there is the failure. A runtime folder that
# is really wrong is still reported.
# Usage: test_quiet_success.sh BINDIR
set -eu
. "$(dirname "$0")/support/processes.sh"
bin=$1

tmp=$(mktemp -d "${TMPDIR:-/tmp}/qx736-quiet.XXXXXX")
xvfb='' sim='' pid=''
cleanup() {
    stop "$pid"
    stop "$sim"
    stop "$xvfb"
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() { echo "FAIL: $*" >&2; exit 1; }

# As cron starts a program: no XDG_RUNTIME_DIR. The temporary folder is the
# test's own, so that Qt's runtime folder in it is new each run.
unset XDG_RUNTIME_DIR
export TMPDIR="$tmp"
# Leak reports of processes stopped by a signal are noise.
export ASAN_OPTIONS=detect_leaks=0

quiet() {
    [ ! -s "$tmp/err" ] || fail "$1 printed on standard error: $(cat "$tmp/err")"
}

# The signal set a process catches, from the kernel's view of it.
catches() {
    mask=$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$1/status")
    [ $((0x$mask >> ($2 - 1) & 1)) = 1 ]
}

# Runs a program that ends by itself; it must succeed without a word on
# standard error.
alone() {
    status=0
    "$bin/$@" >"$tmp/out" 2>"$tmp/err" || status=$?
    [ "$status" = 0 ] || fail "$*: exit status $status: $(cat "$tmp/err")"
    quiet "$*"
}
printf ' 1\t 17\r\n 2\t 200\r\n' >"$tmp/Daten.txt"
# Where a script exports, there may be no display and no platform chosen.
(
    unset QT_QPA_PLATFORM DISPLAY WAYLAND_DISPLAY
    alone qx736-view --export "$tmp/plot.png" "$tmp/Daten.txt"
    alone qx736-view --export "$tmp/plot.svg" --size 300x200 "$tmp/Daten.txt"
)
[ -s "$tmp/plot.png" ] && [ -s "$tmp/plot.svg" ] || fail "the exports wrote no picture"
for program in qx736 qx736-cli qx736-view qx736-sim qx736-bench qx736-bench-view; do
    alone "$program" --help
done

"$bin/qx736-sim" --fast >"$tmp/device" 2>"$tmp/sim.err" &
sim=$!
watch=$sim
await test -s "$tmp/device" || fail "qx736-sim printed no device: $(cat "$tmp/sim.err")"
device=$(head -n 1 "$tmp/device")

start_xvfb "$tmp/display" 1280x800x24
watch=$xvfb
await test -s "$tmp/display" || fail "Xvfb did not start: $(cat "$tmp/display.log")"
display=:$(head -n 1 "$tmp/display")

# The console against the simulator. Once it catches SIGTERM it is past the
# application object, and a SIGTERM then waits for its event loop, which
# runs only once the line is open and the window shown: its whole start is
# behind it. It ends with 0.
for platform in offscreen xcb; do
    DISPLAY=$display NUBIK_COM1=$device QT_QPA_PLATFORM=$platform "$bin/qx736" \
        >"$tmp/out" 2>"$tmp/err" &
    pid=$!
    watch=$pid
    await catches "$pid" 15 || fail "the console ($platform) did not start: $(cat "$tmp/err")"
    if [ "$platform" = xcb ]; then
        await xwininfo -display "$display" -name "QX736 Starten und Auslesen" ||
            fail "no console window appeared: $(cat "$tmp/err")"
    fi
    kill -TERM "$pid"
    status=0
    wait "$pid" || status=$?
    pid=''
    [ "$status" = 0 ] || fail "the console ($platform) ended with $status: $(cat "$tmp/err")"
    quiet "qx736 ($platform)"
done

# The command line as cron runs it: a command, a read-out, nothing said.
alone qx736-cli --port "$device" --quiet stop
alone qx736-cli --port "$device" --quiet readout --output "$tmp/cli.txt"

stop "$sim"
sim=''
[ ! -s "$tmp/sim.err" ] || fail "qx736-sim printed on standard error: $(cat "$tmp/sim.err")"

# The viewer's window, as make run opens it.
# The title holds a dash beyond ASCII, which xwininfo prints only in a UTF-8
# locale: the programs run without one, the look at their windows not.
viewer_shown() {
    LC_ALL=C.UTF-8 xwininfo -display "$display" -root -tree | grep '"QX736 Daten' |
        grep -q 'Daten.txt'
}
DISPLAY=$display QT_QPA_PLATFORM=xcb "$bin/qx736-view" "$tmp/Daten.txt" >"$tmp/out" 2>"$tmp/err" &
pid=$!
watch=$pid
await viewer_shown || fail "no viewer window appeared: $(cat "$tmp/err")"
stop "$pid"
pid=''
quiet "qx736-view (window)"

# A runtime folder that another user owns, or that is not a folder, is a
# real fault: it is still told.
rm -rf "$tmp/runtime-"*
name=$(id -un)
if [ "$(id -u)" = 0 ]; then
    mkdir -m 700 "$tmp/runtime-$name"
    chown nobody "$tmp/runtime-$name"
else
    : >"$tmp/runtime-$name"
fi
QT_QPA_PLATFORM=offscreen "$bin/qx736-view" --export "$tmp/again.png" "$tmp/Daten.txt" \
    >"$tmp/out" 2>"$tmp/err" ||
    fail "an export beside a wrong runtime folder failed: $(cat "$tmp/err")"
grep -q "QStandardPaths: runtime directory '$tmp/runtime-$name'" "$tmp/err" ||
    fail "a wrong runtime folder went untold: $(cat "$tmp/err")"

echo "PASS"
