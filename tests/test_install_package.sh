#!/bin/sh
# The Debian package: named as apt expects, depending on the Qt runtime the
# console links (so that apt install brings it), and holding the installed
# files under /usr.
# Usage: test_install_package.sh BUILD_DIR VERSION
set -eu
build=$1
version=$2

tmp=$(mktemp -d "${TMPDIR:-/tmp}/qx736-package.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB -B "$tmp" --config "$build/CPackConfig.cmake" >"$tmp/cpack.log" 2>&1 ||
    fail "cpack: $(cat "$tmp/cpack.log")"
deb=$tmp/qx736_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb"); cpack made: $(ls "$tmp")"

# --- The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = qx736 ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Maintainer)" = "QX736 developers <dev@qx736.invalid>" ] ||
    fail "Maintainer: $(field Maintainer)"
[ -n "$(field Description)" ] || fail "no Description"

# Depends as bare package names, one a line, alternatives included.
field Depends | tr ',|' '\n' | sed 's/(.*//; s/^ *//; s/ *$//' >"$tmp/depends"
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6; do
    grep -qx "$lib" "$tmp/depends" || fail "Depends lacks $lib: $(field Depends)"
done

# --- The contents: what an installation puts on the PC, and nothing outside
# /usr.
dpkg-deb -c "$deb" | awk '{ print $1, $NF }' >"$tmp/contents"
for path in ./usr/bin/qx736 ./usr/bin/qx736-sim ./usr/bin/qx736-view; do
    grep -qx -- "-..x[^ ]* $path" "$tmp/contents" ||
        fail "the package lacks the program $path: $(cat "$tmp/contents")"
done
for path in ./usr/share/applications/qx736.desktop \
    ./usr/share/icons/hicolor/scalable/apps/qx736.svg \
    ./usr/share/applications/qx736-view.desktop \
    ./usr/share/icons/hicolor/scalable/apps/qx736-view.svg \
    ./usr/share/doc/qx736/README.md; do
    grep -q -- "^-.* $path\$" "$tmp/contents" || fail "the package lacks $path: $(cat "$tmp/contents")"
done
outside=$(awk '$2 != "./" && $2 !~ /^\.\/usr\// { print $2 }' "$tmp/contents")
[ -z "$outside" ] || fail "the package puts files outside /usr: $outside"
echo "PASS"
