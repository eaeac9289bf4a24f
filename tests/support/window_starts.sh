#!/bin/sh
# The console installed below ROOT starts and shows its window on a real X
# display, with the simulator installed beside it as its COM1: a line that
# did not open would put a modal box before the window. The viewer installed
# beside them draws a data file into a picture.
# Usage: window_starts.sh ROOT
set -eu
. "$(dirname "$0")/processes.sh"
root=$1
title="QX736 Starten und Auslesen"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/qx736-window.XXXXXX")
xvfb='' sim='' console='' viewer=''
cleanup() {
    stop "$viewer"
    stop "$console"
    stop "$sim"
    stop "$xvfb"
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() { echo "FAIL: $*" >&2; exit 1; }

# Leak reports of processes stopped by a signal are noise.
export ASAN_OPTIONS=detect_leaks=0
mkdir "$tmp/work"
cd "$tmp/work"

start_xvfb "$tmp/display" 1024x768x24
watch=$xvfb
await test -s "$tmp/display" || fail "Xvfb did not start: $(cat "$tmp/display.log")"
display=:$(head -n 1 "$tmp/display")

"$root/usr/bin/qx736-sim" --fast >"$tmp/device" 2>"$tmp/sim.log" &
sim=$!
watch=$sim
await test -s "$tmp/device" || fail "$root/usr/bin/qx736-sim printed no device: $(cat "$tmp/sim.log")"
device=$(head -n 1 "$tmp/device")

DISPLAY=$display QT_QPA_PLATFORM=xcb NUBIK_COM1=$device \
    "$root/usr/bin/qx736" >"$tmp/console.log" 2>&1 &
console=$!
watch=$console
if ! await xwininfo -display "$display" -name "$title"; then
    windows=$(xwininfo -display "$display" -root -tree 2>&1 | grep '"' || true)
    fail "no window \"$title\" appeared; windows: ${windows:-none}; console: $(cat "$tmp/console.log")"
fi
xwininfo -display "$display" -name "$title" | grep -q 'Map State: IsViewable' ||
    fail "the window \"$title\" exists but is not shown"

printf ' 1\t 17\r\n 2\t 200\r\n' >"$tmp/Daten.txt"
QT_QPA_PLATFORM=offscreen "$root/usr/bin/qx736-view" --export "$tmp/plot.png" --size 400x300 \
    "$tmp/Daten.txt" >"$tmp/view.log" 2>&1 || fail "$root/usr/bin/qx736-view --export: $(cat "$tmp/view.log")"
file "$tmp/plot.png" | grep -q 'PNG image data, 400 x 300' ||
    fail "qx736-view --export made no 400 x 300 PNG: $(file "$tmp/plot.png")"

# ... and shows its own window on the display, beside the console's.
# The title holds a dash beyond ASCII, which xwininfo prints only in a UTF-8
# locale: the programs run without one, the look at their windows not.
viewer_shown() {
    LC_ALL=C.UTF-8 xwininfo -display "$display" -root -tree | grep '"QX736 Daten' |
        grep -q 'Daten.txt'
}
DISPLAY=$display QT_QPA_PLATFORM=xcb "$root/usr/bin/qx736-view" "$tmp/Daten.txt" >"$tmp/viewer.log" 2>&1 &
viewer=$!
watch=$viewer
await viewer_shown || fail "no viewer window appeared; viewer: $(cat "$tmp/viewer.log")"
