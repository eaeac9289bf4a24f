#pragma once

// SIGINT, SIGTERM and SIGHUP (a closed terminal, a dropped ssh connection)
// ask qx736-cli to stop at the next point where stopping leaves everything
// as it was: after the current measurement of a read-out, or before a
// command's first byte. It then ends by the same signal, so that the shell
// that started it sees 130, 143 or 129 and a loop around it stops too; the
// line, and with it the port's lock file, is closed first. On Windows,
// which has no hang-up signal, Ctrl+C and Ctrl+Break come as SIGINT.
//
// A call that waits (a write into a pipe nobody reads) is interrupted by
// the signal rather than resumed, so that the program ends within a moment
// whatever it waits on.

#include <QString>

namespace cli {

void catchStopSignals();

// Writes all of data to fd, waiting while it takes nothing, unless a stop
// signal comes first, also in the middle of the wait: 0 when all of it was
// written, else the system's error number, EINTR for a stop signal. A plain
// write that has written part of its bytes when the signal comes goes on
// with the rest, and into a pipe nobody reads it waits for good. Windows
// cannot wait for both at once: there the signal is looked at between
// writes of a few kilobytes each.
int writeUnlessStopped(int fd, const char* data, qsizetype size);

// A write into a pipe whose reader is gone (standard output into `head`)
// fails with EPIPE, to be told and given its exit status, rather than end
// the program without a word by SIGPIPE.
void failWritesToClosedPipes();

// The signal that asked to stop, 0 while none has.
int stopSignal();

QString signalName(int signalNumber);

// Ends the process by the signal, as if it had not been caught.
[[noreturn]] void endBySignal(int signalNumber);

}  // namespace cli
