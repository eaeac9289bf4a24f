#!/usr/bin/env bash
# The Windows programs under Wine, on COM ports that Wine maps to the
# simulated logger's pseudo-terminals:
#
#   run-wine-tests.sh LINUX_BUILD WINDOWS_BUILD
#
# LINUX_BUILD gives the simulator, the Linux command line (the reference for
# the bytes on the line) and the screen grabber; WINDOWS_BUILD the folder
# make windows made and the window's read-out driver.
#
#   COM1    the simulator, behind a relay that records every byte both ways
#   COM2    an echo, for the Windows line's own test (test_windows_line.exe)
#   COM3    a second simulator with other signals: --port COM3 must reach it
#   COM4    a simulator that answers nothing
#   COM5    a cable for test_windows_line.exe whose far end goes away once
#           it has had a byte; COM6 another
#   COM200  no port at all
#
# The viewer draws the command line's read-out into a picture.
#
# Everything runs in a Wine prefix of its own under WINDOWS_BUILD, never in
# ~/.wine, and Wine's processes for that prefix are ended afterwards. Wine
# gives a port it finds on its own (/dev/ttyS0, on these machines the
# kernel's console) the first free number: no test opens a port other than
# the ones above, and COM200 is checked to be nobody's. Each program has a
# hard time limit. Exit status 0 when every check passed, 1 otherwise; the
# logs stay in the work folder then.
set -u

linux=$(cd "${1:?usage: run-wine-tests.sh LINUX_BUILD WINDOWS_BUILD}" && pwd)
windows=$(cd "${2:?usage: run-wine-tests.sh LINUX_BUILD WINDOWS_BUILD}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/processes.sh"

sim=$linux/bin/qx736-sim
cli_linux=$linux/bin/qx736-cli
grab=$linux/tests/grab_screen
for program in "$sim" "$cli_linux" "$grab" "$windows/qx736-windows.zip" \
	"$windows/tests/window_readout.exe" "$windows/tests/hold_file.exe"; do
	[ -e "$program" ] || { echo "run-wine-tests.sh: $program is missing" >&2; exit 1; }
done

work=$(mktemp -d "$windows/wine-tests.XXXXXX")
export WINEPREFIX=$work/prefix
export WINEDEBUG=-all
# No downloads of Mono or Gecko for a prefix that needs neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# Qt under Wine finds its plugins beside the programs, as on Windows. No Qt
# variable is set, here nor in the prefix's registry: a Windows PC sets none.
unset QT_PLUGIN_PATH QT_QPA_PLATFORM

pids=()
xvfb=
failed=0
cleanup() {
	for pid in "${pids[@]}"; do
		stop "$pid"
	done
	wineserver -k >/dev/null 2>&1 || true
	stop "$xvfb"
	if [ "$failed" = 0 ]; then
		rm -rf "$work"
	else
		echo "logs kept in $work" >&2
	fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

pass() { echo "ok    $1"; }
fail() {
	echo "FAIL  $1" >&2
	shift
	for line in "$@"; do echo "      $line" >&2; done
	failed=1
}

# The Windows name of a Linux path: Wine's drive Z: is the root.
winpath() {
	local path=${1//\//\\}
	printf 'Z:%s' "$path"
}

# A Windows program in the unpacked folder, started as Windows starts it:
# from a batch file that takes away what a Linux session would have handed
# on (DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM: Wine passes the Linux
# environment to Windows programs), in the working folder $from (the work
# folder unless set), never the program folder, with a hard limit. Standard
# output and error go to $work/$name.out and .err. The window's read-out
# driver sits beside the shipped programs, as it would on a Windows PC. The
# Linux side of Wine keeps its environment: Wine's X11 driver draws on the
# DISPLAY given to wine itself.
app=$work/app
from=
batch() {
	local name=$1 arg
	shift
	{
		printf '@echo off\r\nset DISPLAY=\r\nset WAYLAND_DISPLAY=\r\nset QT_QPA_PLATFORM=\r\n'
		printf 'cd /d "%s"\r\n' "$(winpath "${from:-$work}")"
		printf '"%s"' "$(winpath "$app/$1")"
		for arg in "${@:2}"; do printf ' "%s"' "$arg"; done
		printf '\r\nexit /b %%ERRORLEVEL%%\r\n'
	} >"$work/$name.bat"
}
win() {
	local name=$1 limit=$2
	shift 2
	batch "$name" "$@"
	timeout -k 5 "$limit" wine cmd /c "$(winpath "$work/$name.bat")" \
		>"$work/$name.out" 2>"$work/$name.err"
}

# Ends a win started with &: its timeout, and through it the program, then
# the shell that waits for them.
stop_win() {
	pkill -TERM -P "$1" 2>/dev/null
	stop "$1"
}

# The same in a console, as cmd's window is one: Wine draws the console on a
# terminal of its own (on_console.py), whose bytes go to $work/$name.tty.
# --ctrl-c-after TEXT types Ctrl+C once TEXT is shown. Wine's cmd ends the
# program of a batch file itself on Ctrl+C, where Windows' cmd lets the
# program handle it and then asks whether to end the batch: with Ctrl+C the
# program is started without the batch file, from the work folder, with
# none of the variables above set (they are unset for Wine as a whole).
console_of() {
	local name=$1 options=()
	shift
	if [ "${1:-}" = --ctrl-c-after ]; then
		options=("$1" "$2")
		shift 2
		(cd "$work" && "$here/on_console.py" "$work/$name.tty" "${options[@]}" -- \
			wine "$app/$1" "${@:2}")
		return
	fi
	batch "$name" "$@"
	"$here/on_console.py" "$work/$name.tty" -- wine cmd /c "$(winpath "$work/$name.bat")"
}
# What the console showed, without its cursor movements and blanks.
shown() {
	sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$work/$1.tty" | tr -d ' \r\n'
}

# The simulator with its device at the link $1; its further options follow.
start_sim() {
	local link=$1
	shift
	"$sim" --fast --no-wire-timing --link "$link" "$@" >"$link.device" 2>"$link.log" &
	pids+=($!)
	watch=$! await test -L "$link"
}

# What a read-out of the simulator's dump must give, byte for byte.
expected_file() {
	awk 'NF { printf " %s", $1; for (i = 2; i <= NF; i++) printf "\t %s", $i; printf "\r\n" }' "$1"
}

# The relay's record from byte offset $1 on, one line per direction change:
# "> 00 00 01 …" for what the console sent, "< …" for what came back.
relay_since() {
	tail -c "+$(($1 + 1))" "$work/relay.hex" | awk '
		/^[<>] [0-9]/ { dir = substr($0, 1, 1); next }
		/^ [0-9a-f][0-9a-f]/ {
			if (dir != last) { if (line != "") print line; line = dir; last = dir }
			line = line $0
		}
		END { if (line != "") print line }'
}

# What the operator gets: the zip, unpacked.
mkdir -p "$work/unpacked"
unzip -q "$windows/qx736-windows.zip" -d "$work/unpacked" &&
	mv "$work/unpacked/qx736" "$app" || { fail "qx736-windows.zip did not unpack"; exit 1; }
cp "$windows/tests/window_readout.exe" "$windows/tests/test_windows_line.exe" \
	"$windows/tests/test_windows_folder.exe" "$windows/tests/Qt6Test.dll" \
	"$windows/tests/test_windows_names.exe" "$windows/tests/hold_file.exe" "$app/"
# What Windows reads from the programs before it runs them.
"$here/test-resources.sh" "$app" || failed=1

start_sim "$work/sim-a" --seed 736 --dump "$work/a.dump"
start_sim "$work/sim-b" --seed 4242 --dump "$work/b.dump"
start_sim "$work/sim-c" --silent-after 0
# The relay stays up while consoles open and close its other end.
socat -x PTY,link="$work/com1",rawer OPEN:"$work/sim-a",rawer 2>"$work/relay.hex" &
pids+=($!)
watch=$! await test -L "$work/com1" || { fail "the relay to COM1 did not start"; exit 1; }
socat PTY,link="$work/echo",rawer EXEC:cat 2>"$work/echo.log" &
pids+=($!)
watch=$! await test -L "$work/echo" || { fail "the echo on COM2 did not start"; exit 1; }
for cable in cable5 cable6; do
	socat PTY,link="$work/$cable",rawer SYSTEM:"head -c 1 >/dev/null" 2>"$work/$cable.log" &
	pids+=($!)
	watch=$! await test -L "$work/$cable" || { fail "the cable $cable did not start"; exit 1; }
done

# The ports go into the registry before Wine's device manager first reads
# them; the null graphics driver keeps a window program from waiting for a
# display that is not there.
{
	printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\n'
	printf '"COM1"="%s"\n"COM2"="%s"\n"COM3"="%s"\n"COM4"="%s"\n"COM5"="%s"\n"COM6"="%s"\n' \
		"$work/com1" "$work/echo" "$work/sim-b" "$work/sim-c" "$work/cable5" "$work/cable6"
	printf '\n[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]\n"Graphics"="null"\n'
} >"$work/ports.reg"
if ! timeout -k 5 120 wineboot -i >"$work/wineboot.log" 2>&1 ||
	! timeout -k 5 60 wine reg import "$work/ports.reg" >>"$work/wineboot.log" 2>&1; then
	fail "the Wine prefix could not be made" "$(tail -n 5 "$work/wineboot.log")"
	exit 1
fi
# Wine's device manager maps the ports anew as the next session starts.
wineserver -k >/dev/null 2>&1
timeout -k 5 60 wine cmd /c exit >>"$work/wineboot.log" 2>&1
# COM200 must be nobody's, also not a port Wine found on its own.
for n in 1 2 3 4 5 6; do
	[ "$(readlink "$WINEPREFIX/dosdevices/com$n")" != "" ] || fail "Wine did not map COM$n"
done
if [ -e "$WINEPREFIX/dosdevices/com200" ]; then
	fail "COM200 exists in this prefix: $(readlink "$WINEPREFIX/dosdevices/com200")"
	exit 1
fi

# ---- The Windows line itself, on the echo; the folder's own look; names --
# Qt Test's output goes to a file: under Wine its own would go to the
# Windows debug channel.
for qtest in test_windows_line test_windows_folder test_windows_names; do
	win "$qtest" 120 "$qtest.exe" -o "$qtest.txt,txt"
	status=$?
	if [ "$status" = 0 ] && grep -q '^Totals: .* 0 failed' "$work/$qtest.txt"; then
		pass "$qtest.exe: $(grep '^Totals:' "$work/$qtest.txt")"
	else
		fail "$qtest.exe: exit $status" \
			"$(grep -E -A3 '^(FAIL|Totals)' "$work/$qtest.txt" 2>/dev/null)"
	fi
done

# ---- The transfer's bytes, as the Linux command line sends them ---------
transfer=(transfer --count 25 --channels 1,3 --interval 200)
mark=$(stat -c %s "$work/relay.hex")
timeout -k 5 30 "$cli_linux" --port "$work/com1" "${transfer[@]}" >"$work/transfer-linux.out" 2>&1
sleep_until_quiet() {
	# The relay writes what it passed on as it passes it: the record is
	# complete once it has stopped growing for a moment.
	local size=-1 now tries=0
	while now=$(stat -c %s "$work/relay.hex") && [ "$now" != "$size" ] && [ "$tries" -lt 50 ]; do
		size=$now tries=$((tries + 1))
		sleep 0.2
	done
}
sleep_until_quiet
reference=$(relay_since "$mark")
mark=$(stat -c %s "$work/relay.hex")
if win transfer 60 qx736-cli.exe "${transfer[@]}"; then
	sleep_until_quiet
	sent=$(relay_since "$mark")
	if [ -n "$reference" ] && [ "$sent" = "$reference" ] &&
		[ "$(tr -d '\r' <"$work/transfer.out")" = "$(cat "$work/transfer-linux.out")" ]; then
		pass "transfer: the bytes on the line are those of the Linux build"
	else
		fail "transfer: the bytes on the line differ" "Linux:   $reference" "Windows: $sent"
	fi
else
	fail "transfer: exit $?" "$(cat "$work/transfer.err")"
fi

# ---- Read-outs, byte for byte, from the command line and the window -----
if win start 60 qx736-cli.exe start; then
	if win readout 120 qx736-cli.exe readout --output cli.txt &&
		cmp -s "$work/cli.txt" <(expected_file "$work/a.dump") && [ -s "$work/cli.txt" ]; then
		pass "qx736-cli.exe readout: the data file is byte-exact"
	else
		fail "qx736-cli.exe readout" "$(cat "$work/readout.err")" \
			"$(cmp "$work/cli.txt" <(expected_file "$work/a.dump") 2>&1)"
	fi
	if win window 120 window_readout.exe COM1 window.txt &&
		cmp -s "$work/window.txt" <(expected_file "$work/a.dump") && [ -s "$work/window.txt" ]; then
		pass "the window's read-out: the data file is byte-exact"
	else
		fail "the window's read-out" "$(cat "$work/window.out" "$work/window.err")" \
			"$(cmp "$work/window.txt" <(expected_file "$work/a.dump") 2>&1)"
	fi
	# Standard output is in text mode on Windows unless told otherwise, and
	# would turn each CR LF into CR CR LF.
	if win readout-stdout 120 qx736-cli.exe readout --output - &&
		cmp -s "$work/readout-stdout.out" <(expected_file "$work/a.dump") &&
		[ -s "$work/readout-stdout.out" ]; then
		pass "qx736-cli.exe readout -o -: standard output is byte-exact"
	else
		fail "qx736-cli.exe readout -o -" "$(cat "$work/readout-stdout.err")" \
			"$(cmp "$work/readout-stdout.out" <(expected_file "$work/a.dump") 2>&1)"
	fi
	if [ -s "$work/cli.txt" ] && win export 60 qx736-cli.exe export --format excel cli.txt &&
		[ "$(head -c 3 "$work/export.out" | od -An -tx1 | tr -d ' \n')" = efbbbf ] &&
		! grep -q "$(printf '\r\r')" "$work/export.out" &&
		[ "$(grep -c "$(printf '\r')\$" "$work/export.out")" = "$(($(wc -l <"$work/cli.txt") + 1))" ]; then
		pass "qx736-cli.exe export --format excel: a byte order mark, each row ended by one CR LF"
	else
		fail "qx736-cli.exe export --format excel" "$(cat "$work/export.err")" \
			"$(od -c "$work/export.out" | head -n 4)"
	fi
else
	fail "qx736-cli.exe start: exit $?" "$(cat "$work/start.err")"
fi

# ---- The recording on standard output, byte for byte (no CR CR LF) ------
if [ -s "$work/cli.txt" ]; then
	if win stdout 120 qx736-cli.exe readout -o - && cmp -s "$work/stdout.out" "$work/cli.txt"; then
		pass "qx736-cli.exe readout -o -: standard output is the data file, byte for byte"
	else
		fail "qx736-cli.exe readout -o -" "$(cat "$work/stdout.err")" \
			"$(cmp "$work/stdout.out" "$work/cli.txt" 2>&1)"
	fi
fi

# ---- The viewer draws the read-out; SVG is said to be left out ----------
if [ -s "$work/cli.txt" ]; then
	if win view-png 60 qx736-view.exe --export curves.png cli.txt &&
		[ "$(head -c 8 "$work/curves.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ]; then
		pass "qx736-view.exe --export: a PNG of the read-out"
	else
		fail "qx736-view.exe --export curves.png" "$(cat "$work/view-png.err")"
	fi
	win view-svg 60 qx736-view.exe --export curves.svg cli.txt
	status=$?
	if [ "$status" = 1 ] && [ ! -e "$work/curves.svg" ] && grep -q 'SVG' "$work/view-svg.err"; then
		pass "qx736-view.exe --export curves.svg: refused, SVG named"
	else
		fail "qx736-view.exe --export curves.svg: exit $status" "$(cat "$work/view-svg.err")"
	fi
fi

# ---- A silent logger: its message, and the old file as it was -----------
printf 'the old read-out\r\n' >"$work/old-cli.txt"
cp "$work/old-cli.txt" "$work/old-window.txt"
cp "$work/old-cli.txt" "$work/old-before.txt"
win silent-cli 120 qx736-cli.exe --port COM4 readout --output old-cli.txt
status=$?
if [ "$status" = 1 ] && grep -q 'Gefragt wurde COM4\.' "$work/silent-cli.err" &&
	cmp -s "$work/old-cli.txt" "$work/old-before.txt"; then
	pass "qx736-cli.exe, silent logger: exit 1, COM4 named as it is, the old file kept"
else
	fail "qx736-cli.exe, silent logger: exit $status" "$(cat "$work/silent-cli.err")"
fi
win silent-window 120 window_readout.exe COM4 old-window.txt
status=$?
if [ "$status" = 1 ] && grep -q 'Gefragt wurde COM4\.' "$work/silent-window.out" &&
	cmp -s "$work/old-window.txt" "$work/old-before.txt"; then
	pass "the window, silent logger: told, the old file kept"
else
	fail "the window, silent logger: exit $status" "$(cat "$work/silent-window.out")"
fi

# ---- A COM port that is not there is named -------------------------------
win missing-cli 60 qx736-cli.exe --port COM200 readout --output missing.txt
status=$?
if [ "$status" = 3 ] && grep -q 'COM200' "$work/missing-cli.err" && [ ! -e "$work/missing.txt" ] &&
	grep -q 'qx736-cli.exe --port COM1' "$work/missing-cli.err" &&
	! grep -q '[^.]\.\.[^.]' "$work/missing-cli.err"; then
	pass "qx736-cli.exe --port COM200: exit 3, COM200 named, COM1 offered"
else
	fail "qx736-cli.exe --port COM200: exit $status" "$(cat "$work/missing-cli.err")"
fi
win missing-window 60 window_readout.exe COM200 missing.txt
status=$?
if [ "$status" = 1 ] && grep -q 'COM200' "$work/missing-window.out" && [ ! -e "$work/missing.txt" ] &&
	grep -q 'qx736.exe --port COM1' "$work/missing-window.out" &&
	! grep -q '[^.]\.\.[^.]' "$work/missing-window.out"; then
	pass "the window on COM200: COM200 named, COM1 offered as Windows takes it"
else
	fail "the window on COM200: exit $status" "$(cat "$work/missing-window.out")"
fi

# ---- --port COM3 is followed: the other simulator's recording -----------
if win b-transfer 60 qx736-cli.exe --port COM3 transfer --count 40 --channels 2,4 &&
	win b-start 60 qx736-cli.exe --port COM3 start &&
	win b-readout 120 qx736-cli.exe --port COM3 readout --output b.txt &&
	cmp -s "$work/b.txt" <(expected_file "$work/b.dump") && [ -s "$work/b.txt" ] &&
	! cmp -s "$work/b.txt" "$work/cli.txt"; then
	pass "qx736-cli.exe --port COM3: the recording of the logger on COM3"
else
	fail "qx736-cli.exe --port COM3" "$(cat "$work"/b-*.err)"
fi
if win b-window 120 window_readout.exe COM3 b-window.txt &&
	cmp -s "$work/b-window.txt" <(expected_file "$work/b.dump") && [ -s "$work/b-window.txt" ]; then
	pass "the window with COM3 chosen: the recording of the logger on COM3"
else
	fail "the window with COM3 chosen" "$(cat "$work/b-window.out")"
fi

# The window's read-out goes into the journal under the port's one key:
# the command line, from another folder, finds the recording read.
mkdir -p "$work/elsewhere"
if win b-start-again 60 qx736-cli.exe --port COM3 start &&
	win b-window-again 120 window_readout.exe COM3 b-window-again.txt &&
	from=$work/elsewhere win b-window-status 30 qx736-cli.exe --port com3 status &&
	grep -qx 'state=read' "$work/b-window-status.out" &&
	grep -q '^file=.*b-window-again\.txt$' "$work/b-window-status.out"; then
	pass "the window's read-out on COM3: the journal says it read, also to the command line"
else
	fail "the window's read-out on COM3 is not in the journal as read" \
		"$(cat "$work/b-window-again.out" "$work/b-window-status.out" "$work/b-window-status.err")"
fi

# ---- The helps, as a Windows console shows them ------------------------
# Redirected, in UTF-8; naming COM ports, %LOCALAPPDATA% and Strg+C, nothing
# of Linux; within 80 columns, as a console window is wide.
for program in qx736-cli.exe qx736.exe; do
	win "help-$program" 30 "$program" --help
	status=$?
	help=$work/help-$program.out
	if [ "$status" = 0 ] && iconv -f UTF-8 -t UTF-8 "$help" >/dev/null 2>&1 &&
		grep -q '„' "$help" && grep -q 'COM3' "$help" && ! grep -q '/dev/\|XDG_\|SIGHUP' "$help" &&
		[ "$(LC_ALL=C.UTF-8 wc -L <"$help")" -le 80 ] &&
		{ [ "$program" = qx736.exe ] || { grep -q '%LOCALAPPDATA%' "$help" && grep -q 'Strg+C' "$help"; }; }; then
		pass "$program --help: UTF-8, COM ports, nothing of Linux"
	else
		fail "$program --help: exit $status" "$(head -c 600 "$help" | iconv -f UTF-8 -t UTF-8 -c)"
	fi
done

# ---- One key per COM port, wherever the program is started --------------
# COM1 has been transferred to and read out above, from the work folder.
# From another folder and under each of its names it is the same logger.
mkdir -p "$work/elsewhere"
keys_ok=1
n=0
for name in COM1 com1 '\\.\COM1'; do
	n=$((n + 1))
	from=$work/elsewhere win "key-$n" 30 qx736-cli.exe --port "$name" status
	if ! grep -qx 'device=COM1' "$work/key-$n.out" || ! grep -qx 'state=read' "$work/key-$n.out"; then
		keys_ok=0
		fail "qx736-cli.exe --port $name status, from another folder" \
			"$(cat "$work/key-$n.out" "$work/key-$n.err")"
	fi
done
[ "$keys_ok" = 0 ] || pass "COM1, com1 and \\\\.\\COM1 from another folder: one logger, its journal"
win com5x 30 qx736-cli.exe --port COM5X status
status=$?
if [ "$status" = 3 ] && grep -q 'COM5X' "$work/com5x.err" && grep -q 'qx736-cli.exe --port COM1' "$work/com5x.err" &&
	[ ! -s "$work/com5x.out" ]; then
	pass "qx736-cli.exe --port COM5X status: refused, the ports offered"
else
	fail "qx736-cli.exe --port COM5X status: exit $status" "$(cat "$work/com5x.out" "$work/com5x.err")"
fi

# Windows ends its own sentence with a period; ours follows it, once.
win trace-missing 30 qx736-cli.exe --trace 'no-such-folder\trace.log' readout -o traced.txt
status=$?
if [ "$status" = 4 ] && grep -q 'Mitschnitt nicht geschrieben' "$work/trace-missing.err" &&
	! grep -q '[^.]\.\.[^.]' "$work/trace-missing.err"; then
	pass "qx736-cli.exe --trace into a missing folder: refused, the system's words with one period"
else
	fail "qx736-cli.exe --trace into a missing folder: exit $status" "$(cat "$work/trace-missing.err")"
fi

# ---- Names Windows keeps for devices: refused before the logger is asked -
for name in NUL CON aux.txt com3.txt; do
	mark=$(stat -c %s "$work/relay.hex")
	win "reserved-$name" 60 qx736-cli.exe readout -o "$name"
	status=$?
	if [ "$status" = 4 ] && grep -q 'ein Gerät, keine Datei' "$work/reserved-$name.err" &&
		[ -z "$(relay_since "$mark")" ]; then
		pass "qx736-cli.exe readout -o $name: refused, the logger not asked"
	else
		fail "qx736-cli.exe readout -o $name: exit $status" "$(cat "$work/reserved-$name.err")" \
			"sent: $(relay_since "$mark" | head -c 200)"
	fi
done

# ---- A data file another program holds open, as Excel does --------------
printf 'the old read-out\r\n' >"$work/held.txt"
cp "$work/held.txt" "$work/held-before.txt"
win holder 60 hold_file.exe held.txt 40 &
pids+=($!)
holder=$!
if watch=$holder await grep -q held "$work/holder.out"; then
	mark=$(stat -c %s "$work/relay.hex")
	win held-cli 60 qx736-cli.exe readout -o held.txt
	status=$?
	if [ "$status" = 4 ] && grep -q 'ist in einem anderen Programm geöffnet (etwa Excel). Schließen Sie es und lesen Sie erneut aus.' "$work/held-cli.err" &&
		[ -z "$(relay_since "$mark")" ] && cmp -s "$work/held.txt" "$work/held-before.txt"; then
		pass "qx736-cli.exe readout into a file held open: refused at once, the logger not asked"
	else
		fail "qx736-cli.exe readout into a file held open: exit $status" "$(cat "$work/held-cli.err")"
	fi
	win held-window 60 window_readout.exe COM1 held.txt
	status=$?
	if [ "$status" = 1 ] && grep -q 'in einem anderen Programm geöffnet (etwa Excel)' "$work/held-window.out" &&
		cmp -s "$work/held.txt" "$work/held-before.txt"; then
		pass "the window's read-out into a file held open: told at the click"
	else
		fail "the window's read-out into a file held open: exit $status" "$(cat "$work/held-window.out")"
	fi
else
	fail "hold_file.exe did not hold the file" "$(cat "$work/holder.err")"
fi
stop_win "$holder"

# ---- Two programs on one port: the second is told who holds it ----------
# record holds COM3 while it waits out its recording.
win busy-holder 60 qx736-cli.exe --port COM3 record --discard --count 100 --interval 150 -o busy.txt &
pids+=($!)
busy=$!
second() {
	win busy-second 30 qx736-cli.exe --port COM3 start
	grep -q 'benutzt' "$work/busy-second.err"
}
if watch=$busy await second && grep -q 'qx736-cli.exe (Prozess [0-9]*) benutzt das Gerät' "$work/busy-second.err"; then
	pass "a second qx736-cli.exe on COM3: told that qx736-cli.exe holds it, and its process"
else
	fail "a second qx736-cli.exe on COM3" "$(cat "$work/busy-second.err")"
fi
stop_win "$busy"

# ---- The window holds its port: named to a second program, lent to the
# command line from another folder under another spelling of the port -----
# The window's trace says when it has opened the port.
win lender 120 qx736.exe --port COM3 --trace lender.trace &
pids+=($!)
lender=$!
status=
if watch=$lender await grep -q '^ *[0-9.]* opened ' "$work/lender.trace"; then
	win lender-probe 60 window_readout.exe COM3 probe.txt
	status=$?
fi
if [ "$status" = 1 ] && grep -q 'qx736.exe (Prozess [0-9]*) benutzt das Gerät' "$work/lender-probe.out"; then
	pass "a second window on COM3: told that qx736.exe holds it, and its process"
	if from=$work/elsewhere win lent 60 qx736-cli.exe --port '\\.\com3' readout -o lent.txt &&
		[ -s "$work/elsewhere/lent.txt" ]; then
		pass "the window lends COM3 to qx736-cli.exe --port \\\\.\\com3 from another folder"
	else
		fail "the window did not lend COM3 to qx736-cli.exe from another folder" "$(cat "$work/lent.err")"
	fi
else
	fail "qx736.exe --port COM3 did not hold the port, or the second was not told" \
		"$(cat "$work/lender.trace" "$work/lender-probe.out" "$work/lender.err")"
fi
stop_win "$lender"

# ---- In a console: the countdown, the progress, Ctrl+C -------------------
console_of countdown qx736-cli.exe record --discard --count 30 --interval 100 -o counted.txt
status=$?
if [ "$status" = 0 ] && shown countdown | grep -q 'Aufzeichnung:[0-9]*von30Messungen,noch0:0' &&
	shown countdown | grep -q 'Auslesen:[0-9]*von30Messungen' && [ -s "$work/counted.txt" ]; then
	pass "qx736-cli.exe record in a console: the countdown and the read-out's progress drawn"
else
	fail "qx736-cli.exe record in a console: exit $status" "$(shown countdown | head -c 400)"
fi
printf 'the old read-out\r\n' >"$work/interrupted.txt"
cp "$work/interrupted.txt" "$work/interrupted-before.txt"
console_of ctrl-c --ctrl-c-after 'Messungen,noch' \
	qx736-cli.exe record --discard --count 100 --interval 100 -o interrupted.txt
status=$?
if [ "$status" = 130 ] && shown ctrl-c | grep -q 'Wartenabgebrochen(SIGINT)' &&
	cmp -s "$work/interrupted.txt" "$work/interrupted-before.txt"; then
	pass "Ctrl+C in a console: status 130, told, the file as it was"
else
	fail "Ctrl+C in a console: exit $status" "$(shown ctrl-c | tail -c 400)"
fi

# ---- The window on a screen: Xvfb, Wine's X11 driver, a picture ---------
display=
for n in $(seq 90 120); do
	[ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=:$n; break; }
done
if [ -z "$display" ]; then
	fail "no free X display for the screenshot"
else
	Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
	xvfb=$!
	if watch=$xvfb await xdpyinfo -display "$display"; then
		wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /t REG_SZ /d x11 /f >/dev/null 2>&1
		wineserver -k >/dev/null 2>&1
		DISPLAY=$display win screen 60 qx736.exe &
		pids+=($!)
		watch=$! await sh -c "xwininfo -display $display -root -tree | grep -q 'QX736 Starten und Auslesen'"
		shown=$?
		# The window is mapped; its first paint follows within a moment.
		await sh -c "DISPLAY=$display $grab $work/window.png"
		if [ "$shown" = 0 ] && [ -s "$work/window.png" ]; then
			mkdir -p "$windows/screenshots"
			cp "$work/window.png" "$windows/screenshots/qx736-wine.png"
			pass "the window on Xvfb: $windows/screenshots/qx736-wine.png"
		else
			fail "the window on Xvfb did not show" "$(cat "$work/screen.err")"
		fi
	else
		fail "Xvfb did not start" "$(cat "$work/xvfb.log")"
	fi
fi

# ---- The installer, in a prefix of its own --------------------------------
"$here/test-msi.sh" "$linux" "$windows" || failed=1

[ "$failed" = 0 ] && echo "all Wine tests passed"
exit "$failed"
