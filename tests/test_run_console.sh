#!/bin/sh
# make run's launcher: the console sees the simulator's device as COM1, and
# the simulator is gone once the console has ended, whatever its exit code.
# Usage: test_run_console.sh LAUNCHER SIMULATOR
set -eu
launcher=$1
simulator=$2

bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
ln -s "$simulator" "$bin/qx736-sim"
# A stand-in console that reports what it was given.
cat >"$bin/qx736" <<'STUB'
#!/bin/sh
[ -c "$NUBIK_COM1" ] || { echo "COM1 is not a device: $NUBIK_COM1" >&2; exit 9; }
echo "$NUBIK_COM1" >"$(dirname "$0")/seen"
exit "${CONSOLE_EXIT:-0}"
STUB
chmod +x "$bin/qx736"

fail() { echo "FAIL: $*" >&2; exit 1; }

for code in 0 3; do
    status=0
    CONSOLE_EXIT=$code "$launcher" "$bin" --fast >"$bin/out" 2>&1 || status=$?
    [ "$status" = "$code" ] || fail "exit code $status, console gave $code: $(cat "$bin/out")"
    device=$(cat "$bin/seen")
    grep -q "Simulated QX736 on $device" "$bin/out" || fail "device not announced: $(cat "$bin/out")"
    if pgrep -f "$bin/qx736-sim" >/dev/null; then
        fail "simulator still running after the console ended"
    fi
    rm -f "$bin/seen"
done

# A simulator that cannot start is reported, and no console is started.
status=0
"$launcher" "$bin" --no-such-option >"$bin/out" 2>&1 || status=$?
[ "$status" != 0 ] || fail "a failed simulator start gave exit code 0"
[ ! -e "$bin/seen" ] || fail "the console was started without a simulator"
echo "PASS"
