#!/usr/bin/env bash
# The installer under Wine, as a lab PC's operator or its IT would use it:
#
#   test-msi.sh LINUX_BUILD WINDOWS_BUILD
#
# WINDOWS_BUILD gives the installer make windows made (qx736-VERSION.msi)
# and the folder it was made from, from which an older version's installer
# is made here; LINUX_BUILD the simulator the installed command line reads
# out, and the screen grabber.
#
# In a Wine prefix of its own, with a home folder of its own (Wine links a
# new prefix's Documents to the home folder): the older version is
# installed silently, then this one over it, which must replace it; the
# programs are started as Windows starts them, from a batch file that
# clears DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM, with no Qt variable
# in the registry, and in the working folder of their Start-menu entries;
# then the product is removed silently, which must leave nothing behind
# but the operator's data. Exit status 0 when every check passed.
set -u

linux=$(cd "${1:?usage: test-msi.sh LINUX_BUILD WINDOWS_BUILD}" && pwd)
windows=$(cd "${2:?usage: test-msi.sh LINUX_BUILD WINDOWS_BUILD}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/processes.sh"
. "$here/../support/checks.sh"

version=$(sed -n 's/^project(qx736 VERSION \([0-9.]*\).*/\1/p' "$here/../../CMakeLists.txt")
msi=$windows/qx736-$version.msi
sim=$linux/bin/qx736-sim
grab=$linux/tests/grab_screen
icon=$windows/packaging/windows/qx736.ico
for needed in "$msi" "$windows/qx736/qx736.exe" "$sim" "$grab" "$icon"; do
	[ -e "$needed" ] || { echo "test-msi.sh: $needed is missing" >&2; exit 1; }
done

work=$(mktemp -d "$windows/msi-tests.XXXXXX")
export HOME=$work/home
export WINEPREFIX=$work/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset QT_PLUGIN_PATH QT_QPA_PLATFORM WAYLAND_DISPLAY DISPLAY
mkdir -p "$HOME"

pids=()
xvfb=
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

# A table of an installer, one row a line, tab-separated, without its
# three header lines.
table() { msiinfo export "$1" "$2" | tail -n +4 | tr -d '\r'; }
# One column ($3, from 1) of the row whose first column is $4.
cell() { table "$1" "$2" | awk -F '\t' -v col="$3" -v key="$4" '$1 == key { print $col }'; }

# ---- What the installer says of itself ---------------------------------
# The older version: the same folder with one file more, which only an
# install that removed it first can be rid of.
old_version=0.0.1
cp -a "$windows/qx736" "$work/old-folder"
printf 'only in %s\r\n' "$old_version" >"$work/old-folder/ALT.txt"
if ! "$here/../../packaging/windows/make-msi.sh" "$work/old-folder" "$old_version" "$icon" \
	"$work/qx736-$old_version.msi" >"$work/make-old.log" 2>&1; then
	fail "the older installer could not be made" "$(tail -n 5 "$work/make-old.log")"
	exit 1
fi
old_msi=$work/qx736-$old_version.msi

upgrade=$(cell "$msi" Property 2 UpgradeCode)
words=$(msiinfo suminfo "$msi" | sed -n 's/^Source: \([0-9]*\).*/\1/p')
if [ -n "$upgrade" ] && [ "$upgrade" = "$(cell "$old_msi" Property 2 UpgradeCode)" ] &&
	[ "$(cell "$msi" Property 2 ProductCode)" != "$(cell "$old_msi" Property 2 ProductCode)" ] &&
	[ "$(cell "$msi" Property 2 ProductVersion)" = "$version" ] &&
	[ -z "$(cell "$msi" Property 2 ALLUSERS)" ] && [ -n "$words" ] && [ $((words & 8)) = 8 ]; then
	pass "qx736-$version.msi: per user, no elevation, upgrade code $upgrade for every build"
else
	fail "qx736-$version.msi: its properties" "upgrade code '$upgrade', word count '$words'," \
		"ALLUSERS '$(cell "$msi" Property 2 ALLUSERS)'"
fi
# The path of a directory of the installer, by its parents' names.
directory_path() {
	local id=$1 path=
	while [ -n "$id" ] && [ "$id" != TARGETDIR ]; do
		local name
		name=$(cell "$msi" Directory 3 "$id")
		name=${name##*|}
		[ "$name" = . ] && name=$id
		path=$name${path:+\\$path}
		id=$(cell "$msi" Directory 2 "$id")
	done
	echo "$path"
}
install_path=$(directory_path INSTALLDIR)
console_dir=$(cell "$msi" Shortcut 12 ConsoleShortcut)
viewer_dir=$(cell "$msi" Shortcut 12 ViewerShortcut)
data_path=$(directory_path "$console_dir")
if [ "$install_path" = 'LocalAppDataFolder\Programs\qx736' ] &&
	[ "$data_path" = 'PersonalFolder\QX736' ] && [ "$viewer_dir" = "$console_dir" ] &&
	[ "$(cell "$msi" Shortcut 2 ConsoleShortcut)" = "$(cell "$msi" Shortcut 2 ViewerShortcut)" ]; then
	pass "installs into $install_path; both Start-menu entries work in $data_path"
else
	fail "the installer's folders" "programs: $install_path" \
		"working folders: $console_dir, $viewer_dir ($data_path)"
fi

# ---- A prefix of its own, a logger on COM1 -----------------------------
# Behind an adapter whose latency timer holds each answer back 12 ms.
"$sim" --fast --no-wire-timing --answer-delay 12 --link "$work/sim" --dump "$work/sim.dump" \
	>"$work/sim.device" 2>"$work/sim.log" &
pids+=($!)
watch=$! await test -L "$work/sim" || { fail "the simulator did not start"; exit 1; }
printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\n"COM1"="%s"\n' "$work/sim" \
	>"$work/ports.reg"
if ! timeout -k 5 120 wineboot -i >"$work/wineboot.log" 2>&1 ||
	! timeout -k 5 60 wine reg import "$work/ports.reg" >>"$work/wineboot.log" 2>&1; then
	fail "the Wine prefix could not be made" "$(tail -n 5 "$work/wineboot.log")"
	exit 1
fi
wineserver -k >/dev/null 2>&1

user=$(ls "$WINEPREFIX/drive_c/users" | grep -v -x -i public | head -n 1)
profile=$WINEPREFIX/drive_c/users/$user
programs=$profile/AppData/Local/Programs/qx736
menu=$profile/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/QX736
documents=$(cd "$profile/Documents" && pwd -P)
data=$documents/QX736

msiexec() { timeout -k 5 180 wine msiexec "$@" >>"$work/msiexec.log" 2>&1; }

# The product's entries in the list of installed programs, one line each:
# "key version". Windows Installer writes them under HKLM or HKCU.
installed_entries() {
	for hive in HKLM HKCU; do
		wine reg query "$hive\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s 2>/dev/null
	done | tr -d '\r' | awk '
		/^HKEY_/ { key = $0; name = ""; next }
		$1 == "DisplayName" { name = $3 }
		$1 == "DisplayVersion" && name == "QX736" { print key, $3 }'
}

# ---- The older version, then this one over it ---------------------------
if msiexec /i "$(winepath -w "$old_msi")" /qn && [ -e "$programs/ALT.txt" ]; then
	pass "msiexec /i qx736-$old_version.msi /qn"
else
	fail "msiexec /i qx736-$old_version.msi /qn" "$(tail -n 5 "$work/msiexec.log")"
fi
msiexec /i "$(winepath -w "$msi")" /qn
status=$?
entries=$(installed_entries)
missing=
for file in qx736.exe qx736-cli.exe qx736-view.exe qt.conf platforms/qwindows.dll \
	README.txt LICENSE.txt LICENSE-Qt-LGPL-3.txt LICENSE-QCustomPlot-GPL.txt; do
	cmp -s "$programs/$file" "$windows/qx736/$file" || missing="$missing $file"
done
if [ "$status" = 0 ] && [ -z "$missing" ] && [ ! -e "$programs/ALT.txt" ] &&
	[ "$(wc -l <<<"$entries")" = 1 ] && [ "${entries##* }" = "$version" ] &&
	[ -d "$data" ] && [ -e "$menu/QX736.lnk" ] && [ -e "$menu/QX736 Daten.lnk" ]; then
	pass "msiexec /i qx736-$version.msi /qn: replaced $old_version; programs, texts, Start menu, data folder"
else
	fail "msiexec /i qx736-$version.msi /qn over $old_version: exit $status" \
		"not installed as built:$missing" "installed entries: ${entries:-none}" \
		"$(ls "$programs" "$menu" "$data" 2>&1 | tr '\n' ' ')"
fi
# The older version over this one: refused, and this one stays as it was.
msiexec /i "$(winepath -w "$old_msi")" /qn
status=$?
if [ "$status" != 0 ] && [ ! -e "$programs/ALT.txt" ] && [ "$(installed_entries)" = "$entries" ] &&
	cmp -s "$programs/qx736.exe" "$windows/qx736/qx736.exe"; then
	pass "msiexec /i qx736-$old_version.msi /qn over $version: refused (exit $status)"
else
	fail "msiexec /i qx736-$old_version.msi /qn over $version: exit $status" \
		"installed entries: $(installed_entries)"
fi
if "$here/test-resources.sh" "$programs" >"$work/resources.log" 2>&1; then
	pass "the installed programs' resources"
else
	fail "the installed programs' resources" "$(grep FAIL -A2 "$work/resources.log")"
fi

# ---- The installed programs, started as Windows starts them --------------
# A batch file in the data folder's parent: nothing of the session's
# environment that a Windows PC does not have, then the command.
as_windows() {
	local name=$1 limit=$2
	shift 2
	{
		printf '@echo off\r\n'
		printf 'set DISPLAY=\r\nset WAYLAND_DISPLAY=\r\nset QT_QPA_PLATFORM=\r\nset QT_PLUGIN_PATH=\r\n'
		printf 'cd /d "%%USERPROFILE%%\\Documents\\QX736"\r\n'
		printf '%s\r\n' "$*"
		printf 'exit /b %%ERRORLEVEL%%\r\n'
	} >"$work/$name.bat"
	timeout -k 5 "$limit" wine cmd /c "$(winepath -w "$work/$name.bat")" \
		>"$work/$name.out" 2>"$work/$name.err"
}
exe='"%LOCALAPPDATA%\Programs\qx736'

if as_windows version 60 "$exe\\qx736-cli.exe\" --version" && grep -q "$version" "$work/version.out"; then
	pass "qx736-cli.exe --version: $(head -n 1 "$work/version.out" | tr -d '\r')"
else
	fail "qx736-cli.exe --version: exit $?" "$(cat "$work/version.out" "$work/version.err")"
fi
# The command line's read-out from the Start menu's working folder: its
# default data file lands there, not among the programs.
if as_windows transfer 60 "$exe\\qx736-cli.exe\" --quiet transfer --count 20 --channels 1,2" &&
	as_windows start 60 "$exe\\qx736-cli.exe\" start" &&
	as_windows readout 120 "$exe\\qx736-cli.exe\" readout" &&
	[ "$(grep -c . "$data/Daten.txt" 2>/dev/null)" = 20 ] && [ ! -e "$programs/Daten.txt" ]; then
	pass "qx736-cli.exe readout from the data folder: Documents\\QX736\\Daten.txt"
else
	fail "qx736-cli.exe readout from the data folder" "$(cat "$work"/transfer.err "$work"/start.err "$work"/readout.err)"
fi
# Answers 12 ms apart: the advice names the Device Manager's setting, for
# the port that was read.
if [ "$(grep -c 'Latenz-Timer (ms): 1\.' "$work/readout.err")" = 1 ] &&
	grep -q '(COM1)' "$work/readout.err"; then
	pass "qx736-cli.exe readout, answers 12 ms apart: the latency timer's advice, once"
else
	fail "qx736-cli.exe readout, answers 12 ms apart: no advice" "$(cat "$work/readout.err")"
fi
if [ -s "$data/Daten.txt" ] &&
	as_windows view 60 "$exe\\qx736-view.exe\" --export Kurven.png Daten.txt" &&
	[ "$(head -c 8 "$data/Kurven.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ]; then
	pass "qx736-view.exe --export from the data folder: a PNG"
else
	fail "qx736-view.exe --export from the data folder: exit $?" "$(cat "$work/view.err")"
fi

# The console from its Start-menu entry, on a screen: its window, with the
# console's icon in the title bar.
# The ARGB pixels of the SIZE x SIZE image of an .ico, top row first, "A R
# G B" a line; the small sizes are stored as bottom-up BGRA bitmaps.
ico_pixels() {
	od -An -v -tu1 "$1" | awk -v size="$2" '
		{ for (i = 1; i <= NF; i++) b[n++] = $i }
		END {
			for (e = 0; e < b[4] + 256 * b[5]; e++) {
				p = 6 + 16 * e
				if (b[p] != size) continue
				off = b[p+12] + 256 * b[p+13] + 65536 * b[p+14] + 16777216 * b[p+15]
				data = off + b[off] + 256 * b[off+1]
				for (y = size - 1; y >= 0; y--)
					for (x = 0; x < size; x++) {
						q = data + 4 * (y * size + x)
						print b[q+3], b[q+2], b[q+1], b[q]
					}
			}
		}'
}
# The same of the window's 32 x 32 icon, as the window manager is given it:
# width, height and the pixels of each size in turn.
window_icon_pixels() {
	[ -n "$2" ] || return 0
	xprop -display "$1" -id "$2" -notype -f _NET_WM_ICON 32c '=$0+\n' _NET_WM_ICON |
		sed 's/^_NET_WM_ICON=//' | tr ',' '\n' | awk '
			{ v[n++] = $1 + 0 }
			END {
				for (i = 0; i + 1 < n && v[i] > 0; i += 2 + v[i] * v[i+1])
					if (v[i] == 32 && v[i+1] == 32) {
						for (j = 0; j < 1024; j++) {
							c = v[i + 2 + j]
							print int(c / 16777216), int(c / 65536) % 256, int(c / 256) % 256, c % 256
						}
						exit
					}
			}'
}
display=
for n in $(seq 121 160); do
	[ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=:$n; break; }
done
if [ -z "$display" ]; then
	fail "no free X display for the console"
else
	Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
	xvfb=$!
	if watch=$xvfb await xdpyinfo -display "$display"; then
		# Wine's X11 driver finds the screen in its own environment, as its
		# session starts; the programs it starts see the batch file's.
		wineserver -k >/dev/null 2>&1
		DISPLAY=$display as_windows console 60 "$exe\\qx736.exe\"" &
		pids+=($!)
		watch=$! await sh -c "xwininfo -display $display -root -tree | grep -q 'QX736 Starten und Auslesen'"
		shown=$?
		id=$(xwininfo -display "$display" -root -tree | grep 'QX736 Starten und Auslesen' |
			awk '{ print $1; exit }')
		ico_pixels "$icon" 32 >"$work/icon.txt"
		window_icon_pixels "$display" "$id" >"$work/window-icon.txt"
		# Within one step of each channel: the icon goes through Windows'
		# and Wine's own copies on its way to the title bar.
		unlike=none
		if [ "$(wc -l <"$work/icon.txt")" = 1024 ] &&
			[ "$(wc -l <"$work/window-icon.txt")" = 1024 ]; then
			unlike=$(paste -d ' ' "$work/icon.txt" "$work/window-icon.txt" | awk '
				{ for (i = 1; i <= 4; i++) { d = $i - $(i + 4); if (d > 1 || d < -1) { n++; break } } }
				END { print n + 0 }')
		fi
		await sh -c "DISPLAY=$display $grab $work/console.png"
		if [ "$shown" = 0 ] && [ "$unlike" = 0 ]; then
			mkdir -p "$windows/screenshots"
			cp "$work/console.png" "$windows/screenshots/qx736-installed.png" 2>/dev/null
			pass "the console from its Start-menu entry's folder: its window, with its icon"
		else
			fail "the console from its Start-menu entry's folder" \
				"window shown: $([ "$shown" = 0 ] && echo yes || echo no)," \
				"pixels of its 32 x 32 icon unlike the console's: $unlike" \
				"$(cat "$work/console.err")"
		fi
		stop "${pids[-1]}"
		wineserver -k >/dev/null 2>&1
	else
		fail "Xvfb did not start" "$(cat "$work/xvfb.log")"
	fi
fi

# ---- Removed: nothing left but the operator's data ----------------------
cp "$data/Daten.txt" "$work/Daten-before.txt" 2>/dev/null
msiexec /x "$(winepath -w "$msi")" /qn
status=$?
left=
[ -e "$programs" ] && left="$left $programs"
[ -e "$menu" ] && left="$left $menu"
wine reg query 'HKCU\Software\QX736\Installer' >/dev/null 2>&1 && left="$left HKCU\\Software\\QX736\\Installer"
entries=$(installed_entries)
[ -n "$entries" ] && left="$left $entries"
if [ "$status" = 0 ] && [ -z "$left" ] && cmp -s "$data/Daten.txt" "$work/Daten-before.txt"; then
	pass "msiexec /x qx736-$version.msi /qn: nothing left; the data folder's Daten.txt kept"
else
	fail "msiexec /x qx736-$version.msi /qn: exit $status" "left:$left" \
		"$(tail -n 5 "$work/msiexec.log")"
fi

[ "$failed" = 0 ] && echo "all installer tests passed"
exit "$failed"
