#!/bin/sh
# What an operator's PC gets from the install rules: the programs, the menu
# entry with its icon and the operator's README, and a console that starts
# from where it was installed and shows its window on a real X display.
# Usage: test_install.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1
source=$2
title="QX736 Starten und Auslesen"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/qx736-install.XXXXXX")
xvfb='' sim='' console=''
stop() {
    [ -n "$1" ] || return 0
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}
cleanup() {
    stop "$console"
    stop "$sim"
    stop "$xvfb"
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() { echo "FAIL: $*" >&2; exit 1; }

# Waits up to 20 s for the command "$@" to succeed; a process that dies in the
# meantime ($watch) ends the wait early.
watch=
await() {
    tries=0
    until "$@" >/dev/null 2>&1; do
        if [ -n "$watch" ] && ! kill -0 "$watch" 2>/dev/null; then
            return 1
        fi
        tries=$((tries + 1))
        [ "$tries" -le 200 ] || return 1
        sleep 0.1
    done
}

root=$tmp/root
DESTDIR=$root cmake --install "$build" --prefix /usr >"$tmp/install.log" 2>&1 ||
    fail "cmake --install: $(cat "$tmp/install.log")"

entry=$root/usr/share/applications/qx736.desktop
icon=$root/usr/share/icons/hicolor/scalable/apps/qx736.svg
doc=$root/usr/share/doc/qx736/README.md
viewer_entry=$root/usr/share/applications/qx736-view.desktop
viewer_icon=$root/usr/share/icons/hicolor/scalable/apps/qx736-view.svg

# --- The files, where a desktop looks for them.
for program in qx736 qx736-sim qx736-view; do
    if [ ! -f "$root/usr/bin/$program" ] || [ ! -x "$root/usr/bin/$program" ]; then
        fail "usr/bin/$program is not installed as an executable"
    fi
done
for file in "$entry" "$icon" "$doc" "$viewer_entry" "$viewer_icon"; do
    [ -s "$file" ] || fail "${file#"$root"/} is not installed"
done

# --- The menu entry: valid, and naming the program and the icon installed.
out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate complains: $out"
key() { sed -n "s/^$1=//p" "$entry"; }
exec_line=$(key Exec)
[ -x "$root/usr/bin/${exec_line%% *}" ] || fail "Exec=$exec_line is no installed program"
[ "$(key Icon)" = qx736 ] || fail "Icon=$(key Icon), but the icon is installed as qx736.svg"
[ "$(key Terminal)" = false ] || fail "Terminal=$(key Terminal): the console needs no terminal"
if [ -z "$(key Comment)" ] || [ -z "$(key 'Comment\[de\]')" ]; then
    fail "the entry lacks the English Comment or the German Comment[de]"
fi

# --- The icon: well-formed SVG.
out=$(xmllint --noout "$icon" 2>&1) || fail "the icon is not well-formed XML: $out"
[ "$(xmllint --xpath 'local-name(/*)' "$icon")" = svg ] || fail "the icon's root element is not svg"

# --- The README: the operator's part, without the developers'.
for heading in "## Using it" "## A real logger" "## Install"; do
    grep -qx "$heading" "$doc" || fail "the installed README lacks \"$heading\""
done
! grep -q "^## For developers" "$doc" || fail "the installed README has the developers' section"

# --- No run path into the checkout: the installed programs must work once
# the build tree is gone.
for program in qx736 qx736-sim qx736-view; do
    paths=$(readelf -d "$root/usr/bin/$program" | grep -E '\((RPATH|RUNPATH)\)' || true)
    case $paths in
    *"$build"* | *"$source"*) fail "usr/bin/$program has a run path into the build: $paths" ;;
    esac
done

# --- The installed console starts and shows its window. The installed
# simulator is its COM1: a line that did not open would put a modal box
# before the window. Leak reports of processes stopped by a signal are noise.
export ASAN_OPTIONS=detect_leaks=0
mkdir "$tmp/work"
cd "$tmp/work"

Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
watch=$xvfb
await test -s "$tmp/display" || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
display=:$(head -n 1 "$tmp/display")

"$root/usr/bin/qx736-sim" --fast >"$tmp/device" 2>"$tmp/sim.log" &
sim=$!
watch=$sim
await test -s "$tmp/device" || fail "the installed simulator printed no device: $(cat "$tmp/sim.log")"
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
echo "PASS"
