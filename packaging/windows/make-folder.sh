#!/bin/sh
# The Windows folder an operator unpacks and starts qx736.exe from:
#   make-folder.sh FOLDER ZIP QT_PREFIX PROGRAM.exe...
# Copies the programs, every DLL they load that is not Windows' own (found
# by their import tables, and theirs in turn), the Windows platform plugin
# and style, Qt's German translation, and a qt.conf that finds them in the
# folder; then zips the folder, with the folder's name at the top.
set -eu

folder=$1 zip=$2 qt=$3
shift 3

MINGW=x86_64-w64-mingw32
GCC_DIR=$(dirname "$($MINGW-gcc-posix -print-libgcc-file-name)")
SEARCH="$qt/bin $GCC_DIR /usr/$MINGW/lib"

rm -rf "$folder" "$zip"
mkdir -p "$folder/platforms" "$folder/styles" "$folder/translations"

cp "$@" "$folder/"
cp "$qt/plugins/platforms/qwindows.dll" "$folder/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$folder/styles/"
# The .qm files are the same on every system: Debian's own.
cp /usr/share/qt6/translations/qtbase_de.qm "$folder/translations/"
printf '[Paths]\nPrefix = .\nPlugins = .\nTranslations = translations\n' >"$folder/qt.conf"

# Every DLL named in an import table, until nothing new turns up. A name
# found in none of the search folders is Windows' own (KERNEL32.dll …).
todo=$(find "$folder" -name '*.exe' -o -name '*.dll')
while [ -n "$todo" ]; do
	next=
	for binary in $todo; do
		for dll in $($MINGW-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p'); do
			[ -e "$folder/$dll" ] && continue
			for dir in $SEARCH; do
				if [ -e "$dir/$dll" ]; then
					cp "$dir/$dll" "$folder/"
					next="$next $folder/$dll"
					break
				fi
			done
		done
	done
	todo=$next
done

for dll in "$folder"/*.dll "$folder"/*/*.dll "$folder"/*.exe; do
	$MINGW-strip --strip-unneeded "$dll"
done

"$(dirname "$0")/add-texts.sh" "$folder" "$qt"

name=$(basename "$folder")
(cd "$(dirname "$folder")" && rm -f "$(basename "$zip")" && zip -q -r -X "$(basename "$zip")" "$name")
echo "$folder"
echo "$zip"
