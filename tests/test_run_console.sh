#!/bin/sh
# make run's launcher: the console is given the simulator's device with
# --port, the viewer runs beside it on Daten.txt in the folder make run was
# started from, and the simulator and the viewer are gone once the console
# has ended, whatever its exit code.
# Usage: test_run_console.sh LAUNCHER SIMULATOR
set -eu
launcher=$1
simulator=$2

bin=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$bin" "$work"' EXIT
ln -s "$simulator" "$bin/qx736-sim"
# A stand-in console that reports what it was given.
# It waits until the viewer runs, so that both are seen at the same time.
cat >"$bin/qx736" <<'STUB'
#!/bin/sh
[ "$#" = 2 ] && [ "$1" = --port ] && [ -c "$2" ] || { echo "no --port DEVICE: $*" >&2; exit 9; }
here=$(dirname "$0")
echo "$2" >"$here/seen"
if [ -z "${NO_VIEWER:-}" ]; then
    tries=0
    until [ -s "$here/viewer-seen" ]; do
        tries=$((tries + 1))
        [ "$tries" -le 200 ] || { echo "the viewer did not start" >&2; exit 8; }
        sleep 0.05
    done
fi
exit "${CONSOLE_EXIT:-0}"
STUB
chmod +x "$bin/qx736"
# A stand-in viewer that reports where it runs and on what, and stays until
# it is stopped.
cat >"$bin/qx736-view" <<'STUB'
#!/bin/sh
here=$(dirname "$0")
echo $$ >"$here/viewer-pid"
echo "$PWD|$*" >"$here/viewer-seen"
while :; do sleep 0.1; done
STUB
chmod +x "$bin/qx736-view"

fail() { echo "FAIL: $*" >&2; exit 1; }

# The stand-ins open no window for the launcher to place the viewer beside
# (test_run_console_windows does that): without a display it starts the
# viewer at once.
unset DISPLAY WAYLAND_DISPLAY

for code in 0 3; do
    status=0
    (cd "$work" && CONSOLE_EXIT=$code "$launcher" "$bin" --fast) >"$bin/out" 2>&1 || status=$?
    [ "$status" = "$code" ] || fail "exit code $status, console gave $code: $(cat "$bin/out")"
    device=$(cat "$bin/seen")
    grep -q "Simulated QX736 on $device" "$bin/out" || fail "device not announced: $(cat "$bin/out")"
    if pgrep -f "$bin/qx736-sim" >/dev/null; then
        fail "simulator still running after the console ended"
    fi
    seen=$(cat "$bin/viewer-seen")
    [ "${seen%%|*}" = "$work" ] || fail "the viewer ran in ${seen%%|*}, not where make run started"
    case " ${seen#*|} " in
    *" Daten.txt "*) ;;
    *) fail "the viewer was not opened on Daten.txt: ${seen#*|}" ;;
    esac
    # ... without taking the keyboard from the console.
    case " ${seen#*|} " in
    *" --no-activate "*) ;;
    *) fail "the viewer was opened to take the keyboard: ${seen#*|}" ;;
    esac
    if kill -0 "$(cat "$bin/viewer-pid")" 2>/dev/null; then
        fail "viewer still running after the console ended"
    fi
    rm -f "$bin/seen" "$bin/viewer-seen" "$bin/viewer-pid"
done

# Without a viewer in the build the console still runs.
mv "$bin/qx736-view" "$bin/no-viewer"
status=0
NO_VIEWER=1 "$launcher" "$bin" --fast >"$bin/out" 2>&1 || status=$?
[ "$status" = 0 ] || fail "without a viewer: exit code $status: $(cat "$bin/out")"
[ -e "$bin/seen" ] || fail "without a viewer the console did not start"
rm -f "$bin/seen"
mv "$bin/no-viewer" "$bin/qx736-view"

# A simulator that cannot start is reported, and no console is started.
status=0
"$launcher" "$bin" --no-such-option >"$bin/out" 2>&1 || status=$?
[ "$status" != 0 ] || fail "a failed simulator start gave exit code 0"
[ ! -e "$bin/seen" ] || fail "the console was started without a simulator"
[ ! -e "$bin/viewer-seen" ] || fail "the viewer was started without a simulator"
echo "PASS"
