#!/bin/sh
# The installer, from the Windows folder make-folder.sh made:
#   make-msi.sh FOLDER VERSION ICON MSI
# Every file of the folder becomes a component of its own under INSTALLDIR
# (qx736.wxs), with an identifier made from its path, the same in every
# build: an upgrade replaces each file by its namesake. wixl makes each
# component's GUID from its path as well.
set -eu

folder=$(cd "$1" && pwd) version=$2 icon=$3
msi=$(cd "$(dirname "$4")" && pwd)/$(basename "$4")
here=$(cd "$(dirname "$0")" && pwd)
files=$msi.files.wxs

# An identifier from a path: letters, digits, dots and underscores.
id() { printf '%s' "$1" | tr -c 'A-Za-z0-9.' '_'; }

{
	echo '<?xml version="1.0" encoding="utf-8"?>'
	echo '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi"><Fragment>'
	echo '<DirectoryRef Id="INSTALLDIR">'
	(cd "$folder" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$msi.list"
	dir=
	while read -r path; do
		sub=$(dirname "$path")
		[ "$sub" = . ] && sub=
		if [ "$sub" != "$dir" ]; then
			[ -n "$dir" ] && echo '</Directory>'
			# The list is sorted: the files of a subfolder come together,
			# and no subfolder is deeper than one level in this folder.
			case $sub in */*) echo "make-msi.sh: $sub is nested too deep" >&2; exit 1 ;; esac
			[ -n "$sub" ] && echo "<Directory Id=\"d_$(id "$sub")\" Name=\"$sub\">"
			dir=$sub
		fi
		echo "<Component Id=\"c_$(id "$path")\" Guid=\"*\">"
		echo "<File Id=\"f_$(id "$path")\" Name=\"$(basename "$path")\" KeyPath=\"yes\" Source=\"\$(var.SourceDir)/$path\"/>"
		echo '</Component>'
	done <"$msi.list"
	[ -n "$dir" ] && echo '</Directory>'
	echo '</DirectoryRef>'
	echo '<ComponentGroup Id="ProgramFiles">'
	while read -r path; do
		echo "<ComponentRef Id=\"c_$(id "$path")\"/>"
	done <"$msi.list"
	echo '</ComponentGroup>'
	echo '</Fragment></Wix>'
} >"$files"

rm -f "$msi"
# wixl takes a file's source relative to the folder it runs in.
icon=$(realpath --relative-to="$folder" "$icon")
(cd "$folder" && wixl --arch x64 -D Version="$version" -D SourceDir=. -D Icon="$icon" \
	-o "$msi" "$here/qx736.wxs" "$files")
rm -f "$files" "$msi.list"
echo "$msi"
