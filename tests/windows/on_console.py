#!/usr/bin/env python3
"""A command on a terminal of its own, as a Windows console under Wine is
one: Wine draws the console on the terminal it was started on.

    on_console.py OUTPUT [--ctrl-c-after TEXT] -- COMMAND...

Everything the command draws goes to OUTPUT, as the terminal received it.
With --ctrl-c-after, Ctrl+C is typed once TEXT has appeared. The exit
status is the command's own; 124 when it did not end within 90 seconds.
"""
import os
import pty
import re
import select
import sys
import time


def main():
    args = sys.argv[1:]
    output = args.pop(0)
    trigger = None
    if args and args[0] == "--ctrl-c-after":
        trigger = args[1].encode()
        args = args[2:]
    if args and args[0] == "--":
        args = args[1:]
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(args[0], args)
    seen = b""
    deadline = time.monotonic() + 90
    with open(output, "wb") as out:
        while time.monotonic() < deadline:
            ready, _, _ = select.select([fd], [], [], 0.5)
            if not ready:
                continue
            try:
                data = os.read(fd, 4096)
            except OSError:
                break
            if not data:
                break
            out.write(data)
            out.flush()
            seen += data
            # The console draws what changed, with cursor movements between:
            # the text is looked for without them, and without blanks.
            shown = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]|[ \r\n]", b"", seen)
            if trigger is not None and trigger in shown:
                os.write(fd, b"\x03")
                trigger = None
    if time.monotonic() >= deadline:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        return 124
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status) % 256


if __name__ == "__main__":
    sys.exit(main())
