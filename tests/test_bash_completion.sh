#!/bin/bash
# The bash completion of qx736-cli: the commands, each command's options,
# and for --port the ports the machine lists, with their stable names. A
# stand-in qx736-cli on PATH lists the ports, so that the case does not
# depend on the machine's.
# Usage: test_bash_completion.sh COMPLETION
set -u
# The answers are compared sorted, bytewise.
export LC_ALL=C
completion=$1

tmp=$(mktemp -d "${TMPDIR:-/tmp}/qx736-completion.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cat >"$tmp/qx736-cli" <<'LIST'
#!/bin/sh
[ "$1" = ports ] || exit 2
if [ -n "${NO_PORTS:-}" ]; then echo keine; exit 0; fi
echo '/dev/ttyS0'
echo '/dev/ttyUSB0 – FT232R USB UART, FTDI, A9X3, USB 0403:6001 – /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9X3-if00-port0'
LIST
chmod +x "$tmp/qx736-cli"
PATH=$tmp:$PATH

# shellcheck source=/dev/null
. "$completion" || { echo "FAIL: the completion does not load"; exit 1; }
[ "$(complete -p qx736-cli 2>/dev/null)" = "complete -F _qx736_cli qx736-cli" ] ||
    { echo "FAIL: qx736-cli has no completion: $(complete -p qx736-cli 2>&1)"; exit 1; }

failed=0
# The words typed (the last is being completed) | the answers, sorted.
while IFS='|' read -r typed expected; do
    read -r -a COMP_WORDS <<<"$typed"
    case $typed in *' ') COMP_WORDS+=(''); esac
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _qx736_cli
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//')
    if [ "$got" != "$expected" ]; then
        echo "FAIL: \"$typed\": \"$got\", not \"$expected\""
        failed=1
    fi
done <<'CASES'
qx736-cli |help ports program-start readout record start status stop transfer
qx736-cli st|start status stop
qx736-cli --q|--quiet
qx736-cli -p /dev/ttyS0 re|readout record
qx736-cli transfer --c|--channels --count
qx736-cli record --|--channels --count --discard --help --interval --output --port --quiet --trace --version
qx736-cli readout -|--help --output --port --quiet --trace --version -V -h -o -p -q
qx736-cli start --d|
qx736-cli --port |/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9X3-if00-port0 /dev/ttyS0 /dev/ttyUSB0
qx736-cli stop --port /dev/tty|/dev/ttyS0 /dev/ttyUSB0
qx736-cli -p /dev/serial/|/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9X3-if00-port0
qx736-cli help |ports program-start readout record start status stop transfer
qx736-cli transfer --count |
CASES

# No ports: nothing to offer, and not the word "keine".
COMP_WORDS=(qx736-cli --port '') COMP_CWORD=2 COMPREPLY=()
NO_PORTS=1 _qx736_cli
[ ${#COMPREPLY[@]} -eq 0 ] || { echo "FAIL: with no ports: ${COMPREPLY[*]}"; failed=1; }

[ "$failed" = 0 ] && echo PASS
exit "$failed"
