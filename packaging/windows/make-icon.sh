#!/bin/sh
# A Windows icon from one of the programs' SVG icons, with the sizes Windows
# asks for (the title bar and small lists 16 and 24, the task bar 32 and 48,
# Explorer's large views 256):
#   make-icon.sh ICON.svg ICON.ico
set -eu

svg=$1 ico=$2
work=$(mktemp -d "${ico}.XXXXXX")
trap 'rm -rf "$work"' EXIT
for size in 16 24 32 48 256; do
	rsvg-convert --width "$size" --height "$size" --format png "$svg" >"$work/$size.png"
done
# 256 is stored as PNG, as Windows stores its own; the small ones as bitmaps.
icotool --create --output "$work/icon.ico" "$work/16.png" "$work/24.png" "$work/32.png" \
	"$work/48.png" --raw="$work/256.png"
mv "$work/icon.ico" "$ico"
