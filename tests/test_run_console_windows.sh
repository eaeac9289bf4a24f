#!/bin/sh
# make run's launcher on a real display: wherever the window manager puts
# the console's window, the viewer's lies beside it, not over it, and on the
# screen. Each case is a fresh Xvfb of a given size, with no window manager
# or with openbox placing the console (centred as openbox does by default,
# or pushed into a corner by a rule), and the real console, viewer and
# simulator. Compared are the two frames as drawn, decorations included.
# Usage: test_run_console_windows.sh LAUNCHER BINDIR
set -eu
. "$(dirname "$0")/support/processes.sh"
launcher=$1
bin=$2

for tool in Xvfb xwininfo xprop openbox; do
    command -v "$tool" >/dev/null || { echo "no $tool: make setup installs it"; exit 77; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/qx736-windows.XXXXXX")
xvfb='' wm='' run=''
cleanup() {
    [ -z "${console:-}" ] || kill "$console" 2>/dev/null || true
    stop "$run"
    stop "$wm"
    stop "$xvfb"
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
export ASAN_OPTIONS=detect_leaks=0

fail() { echo "FAIL ($case): $*" >&2; exit 1; }

# The id of the shown window whose title starts with $1. The viewer's title
# holds a dash beyond ASCII, which xwininfo prints only in a UTF-8 locale.
window() {
    id=$(LC_ALL=C.UTF-8 xwininfo -root -tree | sed -n "s/^ *\(0x[0-9a-f]*\) \"$1.*/\1/p" | head -n 1)
    [ -n "$id" ] && xwininfo -id "$id" | grep -q 'Map State: IsViewable' && echo "$id"
}

# X Y W H of window $1's frame: the window and the decorations around it.
frame() {
    info=$(xwininfo -id "$1")
    value() { echo "$info" | sed -n "s/^ *$1: *\(-*[0-9]*\)$/\1/p"; }
    set -- $(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/^[^=]*= //p' | tr -d ,) 0 0 0 0
    echo $(($(value 'Absolute upper-left X') - $1)) $(($(value 'Absolute upper-left Y') - $3)) \
        $(($(value Width) + $1 + $2)) $(($(value Height) + $3 + $4))
}

# openbox's own defaults, and a rule for the console's window if given.
openbox_config() {
    cat <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <placement><policy>Smart</policy><center>yes</center></placement>
  <applications>$1</applications>
</openbox_config>
EOF
}
corner() {
    echo "<application title=\"QX736 Starten und Auslesen\"><position force=\"yes\">$1</position></application>"
}

# name | screen | window manager | where a rule puts the console
while IFS='|' read -r case screen manager rule; do
    start_xvfb "$tmp/display" "${screen}x24"
    watch=$xvfb
    await test -s "$tmp/display" || fail "Xvfb did not start: $(cat "$tmp/display.log")"
    export DISPLAY=:$(head -n 1 "$tmp/display")
    if [ "$manager" = openbox ]; then
        openbox_config "$([ -z "$rule" ] || corner "$rule")" >"$tmp/rc.xml"
        openbox --config-file "$tmp/rc.xml" >"$tmp/wm.log" 2>&1 &
        wm=$!
        watch=$wm
        await sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
            fail "openbox did not start: $(cat "$tmp/wm.log")"
    fi

    mkdir -p "$tmp/work"
    (cd "$tmp/work" && QT_QPA_PLATFORM=xcb exec "$launcher" "$bin" --fast) >"$tmp/run.log" 2>&1 &
    run=$!
    watch=$run
    await window "QX736 Starten und Auslesen" || fail "no console window: $(cat "$tmp/run.log")"
    await window "QX736 Daten" || fail "no viewer window: $(cat "$tmp/run.log")"
    console_id=$(window "QX736 Starten und Auslesen")
    viewer_id=$(window "QX736 Daten")
    console=$(xprop -id "$console_id" _NET_WM_PID | sed -n 's/^.* = //p')
    viewer=$(xprop -id "$viewer_id" _NET_WM_PID | sed -n 's/^.* = //p')
    set -- $(frame "$console_id") $(frame "$viewer_id")
    cx=$1 cy=$2 cw=$3 ch=$4 vx=$5 vy=$6 vw=$7 vh=$8
    sw=${screen%x*} sh=${screen#*x}
    where="console ${cw}x${ch}+${cx}+${cy}, viewer ${vw}x${vh}+${vx}+${vy} on ${screen}"
    if [ $((cx + cw)) -gt "$vx" ] && [ $((vx + vw)) -gt "$cx" ] &&
        [ $((cy + ch)) -gt "$vy" ] && [ $((vy + vh)) -gt "$cy" ]; then
        fail "the windows overlap: $where"
    fi
    if [ "$vx" -lt 0 ] || [ "$vy" -lt 0 ] || [ $((vx + vw)) -gt "$sw" ] ||
        [ $((vy + vh)) -gt "$sh" ]; then
        fail "the viewer runs off the screen: $where"
    fi
    # A viewer squeezed into a sliver would be no use either.
    [ "$vw" -ge 320 ] && [ "$vh" -ge 200 ] || fail "the viewer is too small: $where"
    # The keyboard stays with the console: a window manager that gives a new
    # window the focus leaves it where it was for the viewer, through the
    # second after it showed, while it settles in.
    if [ "$manager" = openbox ]; then
        active() { xprop -root _NET_ACTIVE_WINDOW | sed -n 's/^.*# \(0x[0-9a-f]*\).*$/\1/p'; }
        looks=0
        while [ "$looks" -lt 10 ]; do
            [ "$(active)" = "$console_id" ] ||
                fail "the console is not the active window, $(active) is (viewer $viewer_id): $where"
            looks=$((looks + 1))
            sleep 0.1
        done
    fi
    echo "ok ($case): $where"

    # The launcher ends with its console and takes the viewer with it.
    kill "$console"
    wait "$run" || true
    run='' console=''
    ! kill -0 "$viewer" 2>/dev/null || fail "the viewer outlived the console"
    stop "$wm"
    stop "$xvfb"
    wm='' xvfb=''
done <<EOF
no window manager|1280x800|none|
openbox, centred|1280x800|openbox|
openbox, centred, large screen|1920x1080|openbox|
openbox, top right|1280x800|openbox|<x>-0</x><y>0</y>
openbox, bottom left|1280x800|openbox|<x>0</x><y>-0</y>
openbox, bottom right|1366x768|openbox|<x>-0</x><y>-0</y>
EOF
echo "PASS"
