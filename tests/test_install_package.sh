#!/bin/sh
# The Debian package: named as apt expects, depending on the Qt runtime the
# console links (so that apt install brings it), holding the installed files
# under /usr, with stripped programs that still start, and nothing lintian
# objects to.
# Usage: test_install_package.sh BUILD_DIR VERSION SOURCE_DIR
set -eu
build=$1
version=$2
source=$3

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
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 libqcustomplot2.1-qt6 libqt6svg6 \
    qt6-translations-l10n; do
    grep -qx "$lib" "$tmp/depends" || fail "Depends lacks $lib: $(field Depends)"
done

# --- The contents: what an installation puts on the PC, and nothing outside
# /usr.
dpkg-deb -c "$deb" | awk '{ print $1, $NF }' >"$tmp/contents"
for path in ./usr/bin/qx736 ./usr/bin/qx736-cli ./usr/bin/qx736-sim ./usr/bin/qx736-view; do
    grep -qx -- "-..x[^ ]* $path" "$tmp/contents" ||
        fail "the package lacks the program $path: $(cat "$tmp/contents")"
done
for path in ./usr/share/applications/qx736.desktop \
    ./usr/share/icons/hicolor/scalable/apps/qx736.svg \
    ./usr/share/applications/qx736-view.desktop \
    ./usr/share/icons/hicolor/scalable/apps/qx736-view.svg \
    ./usr/share/doc/qx736/README.md \
    ./usr/share/doc/qx736/copyright \
    ./usr/share/doc/qx736/changelog.gz \
    ./usr/share/man/man1/qx736.1.gz \
    ./usr/share/man/man1/qx736-cli.1.gz \
    ./usr/share/man/man1/qx736-sim.1.gz \
    ./usr/share/man/man1/qx736-view.1.gz \
    ./usr/share/man/de/man1/qx736.1.gz \
    ./usr/share/man/de/man1/qx736-cli.1.gz \
    ./usr/share/man/de/man1/qx736-sim.1.gz \
    ./usr/share/man/de/man1/qx736-view.1.gz \
    ./usr/share/bash-completion/completions/qx736-cli \
    ./usr/share/metainfo/invalid.qx736.console.metainfo.xml; do
    grep -q -- "^-.* $path\$" "$tmp/contents" || fail "the package lacks $path: $(cat "$tmp/contents")"
done
outside=$(awk '$2 != "./" && $2 !~ /^\.\/usr\// { print $2 }' "$tmp/contents")
[ -z "$outside" ] || fail "the package puts files outside /usr: $outside"

# --- What Debian's own checks say: no error and no warning. Information and
# the note that lintian runs as root are no objection.
lintian --fail-on error,warning "$deb" >"$tmp/lintian.log" 2>&1 ||
    fail "lintian: $(cat "$tmp/lintian.log")"
objections=$(grep -E '^[EW]: ' "$tmp/lintian.log" || true)
[ -z "$objections" ] || fail "lintian: $objections"

# --- The changelog's version is the package's.
dpkg-deb -x "$deb" "$tmp/root"
changelog_version=$(zcat "$tmp/root/usr/share/doc/qx736/changelog.gz" | sed -n '1s/^qx736 (\([^)]*\)).*/\1/p')
[ "$changelog_version" = "$version" ] || fail "the changelog's version is '$changelog_version', the package's $version"

# --- Stripped in the package, while the build tree keeps its debug
# information for the debugger.
for program in qx736 qx736-cli qx736-sim qx736-view; do
    file "$tmp/root/usr/bin/$program" | grep -q ', stripped' ||
        fail "usr/bin/$program is not stripped: $(file "$tmp/root/usr/bin/$program")"
    file "$build/bin/$program" | grep -q 'with debug_info' ||
        fail "the build's $program lost its debug information: $(file "$build/bin/$program")"
done

# --- The stripped command line still runs, with no display.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$tmp/root/usr/bin/qx736-cli" --version) ||
    fail "the packaged qx736-cli --version: exit $?"
[ "$out" = "qx736-cli $version" ] || fail "the packaged qx736-cli --version says: $out"

# --- The stripped programs still start and show the window.
"$source/tests/support/window_starts.sh" "$tmp/root"
echo "PASS"
