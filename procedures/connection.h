#pragma once

// Opening and closing the process's one serial line, as every front end does
// it: COM1 at 9600 baud, 8 data bits, no parity, one stop bit, a receive
// time-out of 300 ms.

#include "failure.h"

#include <optional>

namespace procedures {

// The settings every front end opens the line with.
inline constexpr const char* LineSettings = "COM1:9600,N,8,1";
inline constexpr int ReceiveTimeoutMs = 300;

// Opens the line. A failure is ComInterfaceError with the line's facts.
std::optional<Failure> openLine();

// The receive time-out and the timer. Called after openLine whatever it
// gave, so that every later command may try the device again; a front end
// that shows the open's failure does so first, as the window always has.
void setLineTimes();

void closeLine();

}  // namespace procedures
