#!/bin/sh
# The rooms' check on small trees of its own, so that it is known to fail
# where it should: each case plants one fault in a tree that passes, and the
# check must fail naming it; the tree as it is must pass.
# $1: cmake, $2: check_rooms.cmake.
set -u
cmake=$1
check=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/check-rooms.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

# Three rooms: low at the bottom, high on it, side beside them both. low
# makes two libraries, and the second, low_extra, is for low alone.
tree() {
    rm -rf "$work/src" && mkdir -p "$work/src/low" "$work/src/high" "$work/src/side" "$work/src/docs"
    cat >"$work/rules.txt" <<'EOF'
# room  may use  why
low     -        the bottom
high    low      stands on low
side    -        knows nobody
low:low_extra  -  low's own
EOF
    echo '#pragma once' >"$work/src/low/low_part.h"
    printf '#include "low_part.h"\n#include <vector>\n' >"$work/src/low/low_part.cpp"
    echo '#pragma once' >"$work/src/low/low_extra.h"
    printf '#include "low_extra.h"\n#include "low_part.h"\n' >"$work/src/low/low_extra.cpp"
    printf '#include "low_part.h"\n#include "high_part.h"\n' >"$work/src/high/high_part.cpp"
    echo '#pragma once' >"$work/src/high/high_part.h"
    printf '#include "side_part.h"\n' >"$work/src/side/side_part.cpp"
    echo '#pragma once' >"$work/src/side/side_part.h"
    # Pictures only: no room.
    : >"$work/src/docs/picture.png"
    cat >"$work/links.txt" <<'EOF'
target low low_lib
source low low_lib low/low_part.h
source low low_lib low/low_part.cpp
target low low_extra
source low low_extra low/low_extra.h
source low low_extra low/low_extra.cpp
link low low_extra low low_lib
target high high_lib
link high high_lib low low_lib
target side side_lib
EOF
}

failed=0
# $1: what the case is; $2: what the check must say, or "passes"; the rest:
# the command that plants the fault.
case_of() {
    what=$1
    expected=$2
    shift 2
    tree
    "$@"
    out=$("$cmake" -DSOURCE_DIR="$work/src" -DRULES="$work/rules.txt" -DFACTS="$work/links.txt" \
        -DSKIP=build -P "$check" 2>&1)
    rc=$?
    if [ "$expected" = passes ]; then
        [ "$rc" = 0 ] && return
        echo "FAIL $what: the check failed: $out"
    elif [ "$rc" = 0 ]; then
        echo "FAIL $what: the check passed: $out"
    else
        case $out in *"$expected"*) return ;; esac
        echo "FAIL $what: not told \"$expected\": $out"
    fi
    failed=1
}

plant() { printf '%s\n' "$2" >>"$work/src/$1"; }

case_of "the tree as it is" passes true
case_of "a build tree in the checkout" passes \
    sh -c 'mkdir "$1/src/build" && printf "#include \"side_part.h\"\n" >"$1/src/build/moc_x.cpp"' sh "$work"
case_of "a folder with its own cache" passes \
    sh -c 'mkdir "$1/src/out" && : >"$1/src/out/CMakeCache.txt" && : >"$1/src/out/x.cpp"' sh "$work"
case_of "a hidden folder" passes sh -c 'mkdir "$1/src/.cache" && : >"$1/src/.cache/x.cpp"' sh "$work"
case_of "an include downwards from a nested folder" passes \
    sh -c 'mkdir "$1/src/high/deep" && printf "#  include <low_part.h>\n" >"$1/src/high/deep/x.cpp"' sh "$work"
case_of "an include upwards" "low/low_part.cpp includes high/high_part.h: low/ may not use high/" \
    plant low/low_part.cpp '#include "high_part.h"'
case_of "an include by a path" "side/side_part.cpp includes low/low_part.h: side/ may not use low/" \
    plant side/side_part.cpp '#include "../low/low_part.h"'
case_of "an include in a header" "side/side_part.h includes high/high_part.h" \
    plant side/side_part.h '  #include <high_part.h>'
case_of "a link upwards" "target low_lib (low/) links high_lib: low/ may not use high/" \
    plant ../links.txt 'link low low_lib high high_lib'
case_of "a link sideways" "target side_lib (side/) links low_lib: side/ may not use low/" \
    plant ../links.txt 'link side side_lib low low_lib'
case_of "a room with code and no row" "new/ holds code but has no row" \
    sh -c 'mkdir "$1/src/new" && : >"$1/src/new/x.cpp"' sh "$work"
case_of "a target in a room with no row" "target other_lib is made in other/, which has no row" \
    plant ../links.txt 'target other other_lib'
case_of "a row with no reason" "new/ has no reason for its rule" plant ../rules.txt 'new -'
case_of "a row for a room twice" "low/ has a second row" plant ../rules.txt 'low high again'
case_of "a row that names no room" "high/ may use nowhere/, which has no row" \
    sed -i 's/^high    low /high    low,nowhere /' "$work/rules.txt"
case_of "one header name in two rooms" "two headers named low_part.h: " \
    sh -c 'echo "#pragma once" >"$1/src/side/low_part.h"' sh "$work"
case_of "a system asked for outside the per-system files" \
    "high/high_part.cpp asks which system it is built for (#ifdef _WIN32)" \
    plant high/high_part.cpp '#ifdef _WIN32'
case_of "another spelling, in a header" "side/side_part.h asks which system it is built for" \
    plant side/side_part.h '#  if defined(Q_OS_WIN)'
case_of "a system asked for in its own file" passes \
    sh -c 'printf "#ifdef _WIN32\n#endif\n" >"$1/src/high/high_part_win.cpp"' sh "$work"
case_of "a commented-out include" passes plant low/low_part.cpp '// #include "high_part.h"'
case_of "an include of a library its row keeps from the room" \
    "high/high_part.cpp includes low/low_extra.h: high/ may not use low_extra" \
    plant high/high_part.cpp '#include "low_extra.h"'
case_of "a link to a library its row keeps from the room" \
    "target high_lib (high/) links low_extra: high/ may not use low_extra" \
    plant ../links.txt 'link high high_lib low low_extra'
high_may_use_extra() {
    sed -i 's/^low:low_extra  -  /low:low_extra  high  /' "$work/rules.txt"
    plant high/high_part.cpp '#include "low_extra.h"'
    plant ../links.txt 'link high high_lib low low_extra'
}
case_of "a library its row gives the room" passes high_may_use_extra
case_of "a library the room's own row keeps from it" \
    "side/side_part.cpp includes low/low_extra.h: side/ may not use low/" \
    sh -c 'sed -i "s/^low:low_extra  -  /low:low_extra  side  /" "$1/rules.txt" &&
        printf "#include \"low_extra.h\"\n" >>"$1/src/side/side_part.cpp"' sh "$work"
case_of "a header in none of the libraries of its room" \
    "low/loose.h is in no target of low/" sh -c 'echo "#pragma once" >"$1/src/low/loose.h"' sh "$work"
case_of "a library's row for no target" "the build makes no target low_gone" \
    plant ../rules.txt 'low:low_gone - gone'
case_of "a library's row in another room" "low_lib is made in low/, not in high/" \
    plant ../rules.txt 'high:low_lib - misplaced'
case_of "a library's row with no reason" "the library low_lib has no reason" \
    plant ../rules.txt 'low:low_lib high'
case_of "a library's row twice" "the library low_extra has a second row" \
    plant ../rules.txt 'low:low_extra high again'
case_of "a library's row that names no room" "nowhere/ may use low_lib, but has no row" \
    plant ../rules.txt 'low:low_lib nowhere why'
low_uses_all() {
    sed -i 's/^low     -  /low     *  /' "$work/rules.txt"
    plant low/low_part.cpp '#include "high_part.h"'
}
case_of "all rooms for one" passes low_uses_all

exit $failed
