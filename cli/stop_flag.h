#pragma once

// The one stop signal caught, shared by the handler each system's file
// installs (stop_signals_unix.cpp, stop_signals_win.cpp) and the calls
// that look at it.

#include <csignal>

namespace cli::stop_flag {

// The signal that asked to stop, 0 while none has. Written by the handler
// alone.
extern volatile std::sig_atomic_t caught;

// The handler each system installs: notes the signal in caught, and no more,
// as a handler may do little else safely.
extern "C" void onStopSignal(int signalNumber);

// The hang-up signal, SIGHUP, where the system has one; 0 on Windows.
extern const int HangUp;

}  // namespace cli::stop_flag
