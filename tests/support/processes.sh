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
