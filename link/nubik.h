#pragma once

// The serial port library: one process-wide line, reached only through these
// seven routines. No routine takes or returns a handle.
//
// Units and outcomes:
//   OPENCOM   settings "COMn:baud,parity,data,stop"; 0 on failure, else non-zero.
//             COMn opens the device named by the environment variable NUBIK_COMn
//             when it is set, else /dev/ttyS<n-1> (Linux) or COMn (Windows).
//   TIMEOUTS  receive time-out in milliseconds.
//   DELAY     pause in milliseconds.
//   SENDBYTE  returns once the byte has been handed to the operating system.
//   READBYTE  the next byte 0..255, or -1 when nothing arrives within the time-out.
// While the line is not open every routine is harmless: SENDBYTE drops the
// byte, READBYTE returns -1 at once, CLOSECOM does nothing. A line whose device
// goes away is closed on the first sign, also while no routine runs, and the
// first routine of a later command opens it again.

#include "line_state.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <string>

namespace nubik {

class Line;

// Replaces the line behind the routines (tests install a fake here) and
// returns the previous one. Passing nullptr restores the real serial port.
std::unique_ptr<Line> installLine(std::unique_ptr<Line> line);

// Why the last OPENCOM failed, or why the line was lost since: the device
// and the system's reason ("/dev/ttyUSB0: No such file or directory").
QString lastOpenError();

// Whether the line is open now, and if not, why: what READBYTE's -1 alone
// cannot tell (a logger that did not answer, or a device that is gone).
LineState lineState();

// Drops whatever the line has received and nobody has read. An answer that
// arrives after READBYTE gave up on it would otherwise be taken as the first
// byte of the next exchange, and shift every byte after it.
void discardInput();

}  // namespace nubik

qint16 OPENCOM(const std::string& settings);
void CLOSECOM();
void TIMEOUTS(qint16 milliseconds);
void TIMEINIT();
void DELAY(double milliseconds);
void SENDBYTE(qint16 byte);
qint16 READBYTE();
