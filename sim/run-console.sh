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
# The viewer's window goes beside the console's, wherever the window manager
# put that: it waits for the console's window, then takes the free strip of
# the screen next to it that holds the most of the viewer, sized to fit.
# Where the console's window cannot be seen (no X display, Wayland), or
# after a wait of 30 s, the window manager places the viewer.
console_title="QX736 Starten und Auslesen"
viewer_max_width=900 viewer_max_height=540
viewer_min_width=320 viewer_min_height=200

# The console's window: the one of that title whose process this script
# started, in case another console runs on the same display.
console_window() {
    xwininfo -root -tree 2>/dev/null |
        sed -n "s/^ *\(0x[0-9a-f]*\) \"$console_title\": .*/\1/p" |
        while read -r id; do
            pid=$(xprop -id "$id" _NET_WM_PID 2>/dev/null | sed -n 's/^.* = \([0-9]*\)$/\1/p')
            parent=$(sed -n 's/^PPid:[[:space:]]*//p' "/proc/${pid:-0}/status" 2>/dev/null)
            if [ "$parent" = "$$" ] && xwininfo -id "$id" | grep -q 'Map State: IsViewable'; then
                echo "$id"
                break
            fi
        done
}

# A CARDINAL list property as numbers separated by blanks, or nothing.
cardinals() {
    xprop "$@" 2>/dev/null | sed -n 's/^[^=]*= \([0-9, ]*\)$/\1/p' | tr -d ,
}

# -geometry WxH+X+Y for the viewer beside window $1, or nothing where no
# strip beside it takes the viewer.
geometry_beside() {
    info=$(xwininfo -id "$1") || return 0
    value() { echo "$info" | sed -n "s/^ *$1: *\(-*[0-9]*\)$/\1/p"; }
    cx=$(value 'Absolute upper-left X') cy=$(value 'Absolute upper-left Y')
    cw=$(value Width) ch=$(value Height)
    # The frame the window manager drew around it; the viewer gets the same.
    set -- $(cardinals -id "$1" _NET_FRAME_EXTENTS) 0 0 0 0
    left=$1 right=$2 top=$3 bottom=$4
    fx=$((cx - left)) fy=$((cy - top))
    fw=$((cw + left + right)) fh=$((ch + top + bottom))
    # The screen less the window manager's panels, on the current desktop.
    desktop=$(cardinals -root _NET_CURRENT_DESKTOP)
    set -- $(cardinals -root _NET_WORKAREA)
    skip=$((4 * ${desktop:-0}))
    if [ $# -ge $((skip + 4)) ]; then
        shift "$skip"
        sx=$1 sy=$2 sw=$3 sh=$4
    else
        root=$(xwininfo -root)
        sx=0 sy=0
        sw=$(echo "$root" | sed -n 's/^ *Width: *//p') sh=$(echo "$root" | sed -n 's/^ *Height: *//p')
    fi
    best=0 geometry=
    # Right, below, left and above, each strip as wide or as high as the
    # screen; the one that takes the most of the viewer wins, the first of
    # equals.
    for side in right below left above; do
        case $side in
        right) aw=$((sx + sw - fx - fw)) ah=$sh ;;
        left) aw=$((fx - sx)) ah=$sh ;;
        below) aw=$sw ah=$((sy + sh - fy - fh)) ;;
        above) aw=$sw ah=$((fy - sy)) ;;
        esac
        w=$((aw - left - right)) h=$((ah - top - bottom))
        [ "$w" -le "$viewer_max_width" ] || w=$viewer_max_width
        [ "$h" -le "$viewer_max_height" ] || h=$viewer_max_height
        if [ "$w" -lt "$viewer_min_width" ] || [ "$h" -lt "$viewer_min_height" ] ||
            [ $((w * h)) -le "$best" ]; then
            continue
        fi
        best=$((w * h))
        vw=$((w + left + right)) vh=$((h + top + bottom))
        # Level with the console where the screen allows.
        x=$fx y=$fy
        [ $((x + vw)) -le $((sx + sw)) ] || x=$((sx + sw - vw))
        [ $((y + vh)) -le $((sy + sh)) ] || y=$((sy + sh - vh))
        [ "$x" -ge "$sx" ] || x=$sx
        [ "$y" -ge "$sy" ] || y=$sy
        case $side in
        right) x=$((fx + fw)) ;;
        left) x=$((fx - vw)) ;;
        below) y=$((fy + fh)) ;;
        above) y=$((fy - vh)) ;;
        esac
        geometry="${w}x${h}+${x}+${y}"
    done
    [ -z "$geometry" ] || echo "-geometry $geometry"
}

viewer_beside_console() {
    geometry=
    case ${QT_QPA_PLATFORM:-} in
    xcb) on_x=${DISPLAY:+yes} ;;
    '') [ -n "${WAYLAND_DISPLAY:-}" ] || on_x=${DISPLAY:+yes} ;;
    *) on_x= ;;
    esac
    if [ -n "${on_x:-}" ] && command -v xwininfo >/dev/null && command -v xprop >/dev/null; then
        tries=0
        until window=$(console_window) && [ -n "$window" ]; do
            tries=$((tries + 1))
            [ "$tries" -le 300 ] || break
            sleep 0.1
        done
        [ -z "$window" ] || geometry=$(geometry_beside "$window")
    fi
    # The operator works in the console: the viewer beside it does not take
    # the keyboard from it.
    exec "$bin/qx736-view" --no-activate $geometry Daten.txt
}

if [ -x "$bin/qx736-view" ]; then
    viewer_beside_console &
    viewer=$!
else
    echo "run-console.sh: no $bin/qx736-view, the console runs without the viewer" >&2
fi

status=0
"$bin/qx736" --port "$device" || status=$?
exit "$status"
