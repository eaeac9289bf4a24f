#!/bin/sh
# What an operator's PC gets from the install rules: the programs, the menu
# entry with its icon, the manual pages, the AppStream metadata and the
# operator's README, and a console that starts from where it was installed
# and shows its window on a real X display.
# Usage: test_install.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1
source=$2

tmp=$(mktemp -d "${TMPDIR:-/tmp}/qx736-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
trap 'exit 130' INT TERM

fail() { echo "FAIL: $*" >&2; exit 1; }

root=$tmp/root
DESTDIR=$root cmake --install "$build" --prefix /usr >"$tmp/install.log" 2>&1 ||
    fail "cmake --install: $(cat "$tmp/install.log")"

entry=$root/usr/share/applications/qx736.desktop
icon=$root/usr/share/icons/hicolor/scalable/apps/qx736.svg
doc=$root/usr/share/doc/qx736/README.md
viewer_entry=$root/usr/share/applications/qx736-view.desktop
viewer_icon=$root/usr/share/icons/hicolor/scalable/apps/qx736-view.svg

# --- The files, where a desktop looks for them.
for program in qx736 qx736-cli qx736-sim qx736-view; do
    if [ ! -f "$root/usr/bin/$program" ] || [ ! -x "$root/usr/bin/$program" ]; then
        fail "usr/bin/$program is not installed as an executable"
    fi
done
for file in "$entry" "$icon" "$doc" "$viewer_entry" "$viewer_icon"; do
    [ -s "$file" ] || fail "${file#"$root"/} is not installed"
done

# --- The menu entry: valid, and naming the program and the icon installed.
out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate complains: $out"
key() { sed -n "s/^$1=//p" "$entry"; }
exec_line=$(key Exec)
[ -x "$root/usr/bin/${exec_line%% *}" ] || fail "Exec=$exec_line is no installed program"
[ "$(key Icon)" = qx736 ] || fail "Icon=$(key Icon), but the icon is installed as qx736.svg"
[ "$(key Terminal)" = false ] || fail "Terminal=$(key Terminal): the console needs no terminal"
if [ -z "$(key Comment)" ] || [ -z "$(key 'Comment\[de\]')" ]; then
    fail "the entry lacks the English Comment or the German Comment[de]"
fi

# --- The icon: well-formed SVG.
out=$(xmllint --noout "$icon" 2>&1) || fail "the icon is not well-formed XML: $out"
[ "$(xmllint --xpath 'local-name(/*)' "$icon")" = svg ] || fail "the icon's root element is not svg"

# --- The README: the operator's part, without the developers'.
for heading in "## Using it" "## A real logger" "## Install"; do
    grep -qx "$heading" "$doc" || fail "the installed README lacks \"$heading\""
done
! grep -q "^## For developers" "$doc" || fail "the installed README has the developers' section"

# --- Where cron finds qx736-cli for each way of installing, as the README's
# table gives it: cron's PATH is /usr/bin:/bin, so the line names the program
# by its full path, and that path must be where the install puts it.
readme=$source/README.md
grep -qF '| the Debian package | `/usr/bin/qx736-cli` |' "$readme" ||
    fail "the README's cron table lacks the package's /usr/bin/qx736-cli"
[ -x "$root/usr/bin/qx736-cli" ] || fail "the package's prefix /usr has no bin/qx736-cli"
grep -qx 'PREFIX ?= /usr/local' "$source/Makefile" ||
    fail "make install's default PREFIX is no longer /usr/local, as the README's cron table says"
grep -qF '| `sudo make install` | `/usr/local/bin/qx736-cli` |' "$readme" ||
    fail "the README's cron table lacks make install's /usr/local/bin/qx736-cli"
grep -qF '| `make install PREFIX=$HOME/.local` | `$HOME/.local/bin/qx736-cli`' "$readme" ||
    fail "the README's cron table lacks \$HOME/.local/bin/qx736-cli"
for prefix in /usr/local /home/operator/.local; do
    DESTDIR=$tmp/stage cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 ||
        fail "cmake --install --prefix $prefix: $(cat "$tmp/install.log")"
    [ -x "$tmp/stage$prefix/bin/qx736-cli" ] || fail "--prefix $prefix installs no $prefix/bin/qx736-cli"
done

# --- make install builds what it installs and nothing else: no test, no
# benchmark, and no guest kernel for the USB tests fetched on the way.
plan=$(make -n -C "$source" install BUILD="$build" 2>&1) || fail "make -n install: $plan"
case $plan in
*fetch-kernel* | *lintian*) fail "make install would set up the tests too: $plan" ;;
esac
builds=$(echo "$plan" | grep -E '^cmake --build ') || fail "make install builds nothing: $plan"
echo "$builds" | grep -qvE -- '--target( [a-z0-9_-]+)+$' && fail "make install builds every target: $builds"
for program in qx736 qx736-cli qx736-sim qx736-view; do
    echo "$builds" | grep -qw -- "$program" || fail "make install does not build $program: $builds"
done

# --- No run path into the checkout: the installed programs must work once
# the build tree is gone.
for program in qx736 qx736-cli qx736-sim qx736-view; do
    paths=$(readelf -d "$root/usr/bin/$program" | grep -E '\((RPATH|RUNPATH)\)' || true)
    case $paths in
    *"$build"* | *"$source"*) fail "usr/bin/$program has a run path into the build: $paths" ;;
    esac
done

# --- The manual pages: one per program, rendering without a warning, and
# each naming every option its --help lists, which needs no display.
# The English pages and the German ones under de/, for a German locale.
for man in man1 de/man1; do
    for program in qx736 qx736-cli qx736-sim qx736-view; do
        page=$root/usr/share/man/$man/$program.1.gz
        [ -s "$page" ] || fail "usr/share/man/$man/$program.1.gz is not installed"
        out=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man -l $man/$program: $out"
        [ -z "$out" ] || fail "man warns on $man/$program.1: $out"
    done
    for program in qx736 qx736-cli qx736-sim qx736-view; do
        env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/$program" --help |
            grep -o -E -- '--[a-z][a-z-]*' | sort -u >"$tmp/options"
        [ -s "$tmp/options" ] || fail "$program --help lists no options"
        zcat "$root/usr/share/man/$man/$program.1.gz" | sed 's/\\-/-/g' >"$tmp/page"
        while read -r option; do
            # ".B --port", ".BI --port ...", or after its short form: ".BR -h \", \" --help".
            grep -q -e "B $option" -e "BI $option" -e "\", \" $option" "$tmp/page" ||
                fail "$man/$program.1 does not describe $option, which --help lists"
        done <"$tmp/options"
    done
    # The command line's page: every command and every exit status.
    zcat "$root/usr/share/man/$man/qx736-cli.1.gz" | sed 's/\\-/-/g' >"$tmp/page"
    for command in transfer start program-start stop readout ports record status channels export verify report; do
        grep -q "^\.B $command\( \|\$\)" "$tmp/page" || fail "$man/qx736-cli.1 does not describe $command"
    done
    for status in 0 1 2 3 4 5 6 7 8; do
        grep -qx "\.B $status" "$tmp/page" || fail "$man/qx736-cli.1 does not give exit status $status"
    done
    grep -qx '\.BR 129 ", " 130 ", " 143' "$tmp/page" ||
        fail "$man/qx736-cli.1 does not give exit statuses 129, 130, 143"
done
# The German pages are German: their headings, not the English ones.
for program in qx736 qx736-cli qx736-sim qx736-view; do
    headings=$(zcat "$root/usr/share/man/de/man1/$program.1.gz" | sed -n 's/^\.SH //p' | tr '\n' ' ')
    case $headings in
    *BESCHREIBUNG*) ;;
    *) fail "de/man1/$program.1 has no BESCHREIBUNG: $headings" ;;
    esac
    case " $headings" in
    *" DESCRIPTION "* | *" OPTIONS "* | *" EXIT STATUS "*) fail "de/man1/$program.1 has English headings: $headings" ;;
    esac
done
# bash completion for the command line, where bash-completion looks for it.
completion=$root/usr/share/bash-completion/completions/qx736-cli
[ -s "$completion" ] || fail "usr/share/bash-completion/completions/qx736-cli is not installed"
bash -c ". '$completion' && complete -p qx736-cli" >/dev/null 2>&1 ||
    fail "the installed completion does not load in bash"

# --- The AppStream metadata that software centres list the program by.
metainfo=$root/usr/share/metainfo/invalid.qx736.console.metainfo.xml
[ -s "$metainfo" ] || fail "the AppStream metainfo is not installed"
out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
launchable=$(xmllint --xpath 'string(//launchable[@type="desktop-id"])' "$metainfo")
[ -f "$root/usr/share/applications/$launchable" ] ||
    fail "the metainfo launches $launchable, which is not installed"

# --- The installed console starts and shows its window.
"$source/tests/support/window_starts.sh" "$root"
echo "PASS"
