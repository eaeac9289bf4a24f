# Sourced by the test scripts that start programs of their own: stopping
# them, and waiting for what they are to do without a fixed sleep.

# Stops process $1 and waits for it; nothing when $1 is empty.
stop() {
    [ -n "$1" ] || return 0
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# Waits up to 20 s for the command "$@" to succeed; a process that dies in
# the meantime ($watch) ends the wait early.
watch=
await() {
    tries=0
    until "$@" >/dev/null 2>&1; do
        if [ -n "$watch" ] && ! kill -0 "$watch" 2>/dev/null; then
            return 1
        fi
        tries=$((tries + 1))
        [ "$tries" -le 200 ] || return 1
        sleep 0.1
    done
}

# The X tools print a window's title in the locale's character set, and with
# no locale at all (a container, a minimal root) the viewer's title, with its
# en dash, comes out as no name the scripts could match. C.UTF-8 is there in
# every libc; the programs under test keep the caller's locale.
xwininfo() { LC_ALL=C.UTF-8 command xwininfo "$@"; }
xprop() { LC_ALL=C.UTF-8 command xprop "$@"; }

# A display server for one test, on a display number of its own, ready when
# its number is in file $1; its pid in $xvfb. -noreset: by default Xvfb
# resets once its last client has gone, and a client that connects during
# the reset is turned away; a script that polls with xprop until the window
# manager is up would make openbox's first connection land in one ("Failed
# to open the display" under load). $2: the screen, WxHxD.
start_xvfb() {
    rm -f "$1"
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "$2" 3>"$1" 2>"$1.log" &
    xvfb=$!
}
