#pragma once

// SIGINT and SIGTERM ask qx736-cli to stop at the next point where stopping
// leaves everything as it was: after the current measurement of a read-out,
// or before a command's first byte. It then ends by the same signal, so
// that the shell that started it sees 130 or 143 and a loop around it stops
// too.

#include <QString>

namespace cli {

void catchStopSignals();

// The signal that asked to stop, 0 while none has.
int stopSignal();

QString signalName(int signalNumber);

// Ends the process by the signal, as if it had not been caught.
[[noreturn]] void endBySignal(int signalNumber);

}  // namespace cli
