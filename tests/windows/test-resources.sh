#!/usr/bin/env bash
# What Windows reads from the shipped programs before it runs them, read
# back from the .exe files themselves:
#
#   test-resources.sh FOLDER
#
# FOLDER holds the programs as the operator gets them (the unpacked zip, or
# the installed folder). Every .exe carries the project's version (the one
# CMakeLists.txt gives, in the fixed numbers and in the strings Explorer
# shows), a manifest for Windows 10 and 11 that asks for no administrator
# rights, long paths and per-monitor DPI awareness; the two with a window
# carry an icon in the sizes a title bar, the task bar and Explorer ask for.
# Prints "ok"/"FAIL" lines; exit status 1 when a check failed.
set -u

folder=$(cd "${1:?usage: test-resources.sh FOLDER}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
version=$(sed -n 's/^project(qx736 VERSION \([0-9.]*\).*/\1/p' "$here/../../CMakeLists.txt")
. "$here/../support/checks.sh"

[ -n "$version" ] || { fail "no version in CMakeLists.txt"; exit 1; }
IFS=. read -r major minor patch <<<"$version"

# The fixed part of a version resource: after its signature 0xFEEF04BD, the
# structure's version, then the file's version as two 32-bit numbers,
# major.minor and patch.build, each little-endian: read as 16-bit words, the
# low word (minor, build) comes first.
fixed_version() {
	wrestool -x --raw --type=16 "$1" | od -An -v -tu2 | tr -s ' \n' ' ' | awk '{
		for (i = 1; i + 7 <= NF; i++)
			if ($i == 1213 && $(i+1) == 65263) {
				printf "%d.%d.%d.%d\n", $(i+5), $(i+4), $(i+7), $(i+6)
				exit
			}
	}'
}

# A string of the version resource: its UTF-16 text, each key and value
# ending with a NUL; the length words before a key read as stray
# characters in front of it.
version_string() {
	wrestool -x --raw --type=16 "$1" | iconv -c -f UTF-16LE -t UTF-8 | tr '\0' '\n' |
		sed '/^$/d' | awk -v key="$2" 'found { print; exit } substr($0, length($0) - length(key) + 1) == key { found = 1 }'
}

# A setting of the manifest, by its element's name, whatever its namespace.
manifest_value() {
	wrestool -x --raw --type=24 --name=1 "$1" |
		xmllint --xpath "string(//*[local-name()='$2']${3:-})" - 2>/dev/null
}

for exe in qx736 qx736-cli qx736-view; do
	file=$folder/$exe.exe
	if [ ! -e "$file" ]; then
		fail "$exe.exe is missing in $folder"
		continue
	fi
	fixed=$(fixed_version "$file")
	strings="$(version_string "$file" FileVersion) $(version_string "$file" ProductVersion)"
	name=$(version_string "$file" OriginalFilename)
	if [ "$fixed" = "$major.$minor.$patch.0" ] && [ "$strings" = "$version $version" ] &&
		[ "$name" = "$exe.exe" ] && [ -n "$(version_string "$file" FileDescription)" ]; then
		pass "$exe.exe: version $version"
	else
		fail "$exe.exe: version resource" "fixed: '$fixed', strings: '$strings', name: '$name'," \
			"wanted $version"
	fi

	manifest=$(wrestool -x --raw --type=24 --name=1 "$file" 2>/dev/null)
	os=$(manifest_value "$file" supportedOS "/@Id")
	level=$(manifest_value "$file" requestedExecutionLevel "/@level")
	long=$(manifest_value "$file" longPathAware)
	dpi=$(manifest_value "$file" dpiAwareness)
	if [ -n "$manifest" ] && xmllint --noout - <<<"$manifest" 2>/dev/null &&
		[ "$os" = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}" ] && [ "$level" = asInvoker ] &&
		[ "$long" = true ] && [ "$dpi" = PerMonitorV2 ]; then
		pass "$exe.exe: manifest for Windows 10/11, asInvoker, long paths, PerMonitorV2"
	else
		fail "$exe.exe: manifest" "supportedOS '$os', level '$level', longPathAware '$long'," \
			"dpiAwareness '$dpi'"
	fi

	[ "$exe" = qx736-cli ] && continue
	icon=$(mktemp)
	wrestool -x --type=group_icon --name=IDI_ICON1 "$file" >"$icon" 2>/dev/null
	sizes=$(icotool -l "$icon" 2>/dev/null | sed -n 's/.*--width=\([0-9]*\).*/\1/p' | sort -n | tr '\n' ' ')
	rm -f "$icon"
	if [ "$sizes" = "16 24 32 48 256 " ]; then
		pass "$exe.exe: icon IDI_ICON1, ${sizes% }"
	else
		fail "$exe.exe: icon IDI_ICON1" "sizes: '$sizes'"
	fi
done

exit "$failed"
