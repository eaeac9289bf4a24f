#pragma once

// The serial port library: one process-wide line, reached only through these
// seven routines. No routine takes or returns a handle.
//
// Names: "nubik" is this library, the seven routines and the namespace of its
// few additions. It is part of the room link/, which CMake builds as the
// static library `qx_link` together with the line behind the routines
// (line.h; the real one in serial_line.cpp, over each system's handle in
// serial_handle_*.cpp, and what only the system knows in port_system_*.cpp)
// and the logger's protocol (protocol.h).
// Only the procedures use it: they link `qx_link` and include this header,
// protocol.h and trace_line.h; no front end reaches past them. The
// environment variables NUBIK_COM1, NUBIK_COM2, ... name the device that
// COM1, COM2, ... stand for.
//
// Units and outcomes:
//   OPENCOM   settings "COMn:baud,parity,data,stop"; 0 on failure, else non-zero.
//             COMn opens the device named by the environment variable NUBIK_COMn
//             when it is set, else /dev/ttyS<n-1> (Linux) or COMn (Windows). A
//             symbolic link (/dev/serial/by-id/…) is followed to the device, so
//             every name of one device is one device, and it is locked: a second
//             opener, under any name and root too, is refused as busy.
//   TIMEOUTS  receive time-out in milliseconds.
//   TIMEINIT  called once after TIMEOUTS, as the window always has; no time here depends on it.
//   DELAY     pause in milliseconds.
//   SENDBYTE  returns once the byte has been handed to the operating system.
//   READBYTE  the next byte 0..255, or -1 when nothing arrives within the time-out.
//   CLOSECOM  releases the line; nothing opens it again until the next OPENCOM.
//
// A line whose device goes away is closed on the first sign, also while no
// routine runs, so nothing spins on a dead port. While the line is not open
// (OPENCOM failed, or the device went away), the first of SENDBYTE, READBYTE
// and discardInput in a command opens it again, once, with the settings of
// the last OPENCOM; the rest of that command finds it as that attempt left
// it. Control back in the event loop ends a command. If the attempt fails,
// SENDBYTE drops the byte and READBYTE returns -1 at once.
//
// Beside the seven routines the procedures use six more of their own:
// discardInput, because a late answer would otherwise shift every byte of the
// next exchange; inputWaiting, because READBYTE takes whatever byte comes
// next, and a byte the logger was not asked for, taken as an answer, shifts
// every value after it without a trace; receiveErrors, because a byte the
// UART flagged reads like any other; lineState, because the routines say only
// "failed" (OPENCOM's 0) or "nothing came" (READBYTE's -1), and the operator
// needs to know which device, what the system said, and whether the device or
// the logger is the one that is missing; choosePortDevice and serialPorts,
// for a front end's --port and its list of ports. installLine is for the
// trace and for tests.

#include "line_state.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <string>

namespace nubik {

class Line;

// Replaces the line behind the routines (tests install a fake here) and
// returns the previous one. Passing nullptr restores the real serial port.
std::unique_ptr<Line> installLine(std::unique_ptr<Line> line);

// Whether the line is open now, and if not, why: what READBYTE's -1 alone
// cannot tell (a logger that did not answer, or a device that is gone).
LineState lineState();

// Drops whatever the line has received and nobody has read. An answer that
// arrives after READBYTE gave up on it would otherwise be taken as the first
// byte of the next exchange, and shift every byte after it.
void discardInput();

// Whether a byte has arrived that nobody has read yet, waiting up to
// withinMs for one (0: only what is there now). Nothing is read away.
// The logger sends only when asked, one byte per request, so a byte waiting
// before a request, or arriving after the last answer, was asked by nobody:
// a stray byte on the line, or an answer given twice. The protocol has no
// checksum; this is how a caller sees that the exchange is out of step.
// While the line is not open it is opened as by SENDBYTE; false if it stays
// closed.
bool inputWaiting(int withinMs = 0);

// The receive errors (break, framing, parity, overrun) the UART flagged since
// the last call, or since the line opened. A byte the UART flagged is no
// sample, although the driver hands a value on for it (a break reads as 0):
// a caller that reads answers asks after them, as it asks inputWaiting.
ReceiveErrors receiveErrors();

// Chooses the device that COMn stands for from the next OPENCOM on, ahead of
// NUBIK_COMn: what a front end's --port gives. The name is a device path, a
// /dev/serial/by-id/ name, or "COMm", which stands for what COMm stands for
// without a choice (NUBIK_COMm, else the system's COMm). An empty name takes
// the choice back.
void choosePortDevice(int port, const QString& name);

// The device COMn stands for now, as named: the choice, else NUBIK_COMn,
// else the system's COMn, in the one spelling of a port's name the system
// has ("COM3" on Windows for "com3" and "\\.\COM3"). Nothing is opened.
QString portDevice(int port);

// The device a name leads to, as the line opens it: links followed on
// Linux, the port's own name on Windows; empty where it leads nowhere.
QString resolvedDevice(const QString& name);

// NotFound, with the ports there are, when the system has no port of the
// name COMn stands for; nothing where it has (on Linux any name counts, an
// unplugged adapter's path too). For a command that asks only the journal
// about the port, which would otherwise be answered for a mistyped name.
std::optional<LineFailure> unknownPort(int port);

// The serial ports this machine has, each with what the system knows of it
// and its stable name: what the message for a missing device lists, for a
// front end to list on request.
QList<PortEntry> serialPorts();

}  // namespace nubik

qint16 OPENCOM(const std::string& settings);
void CLOSECOM();
void TIMEOUTS(qint16 milliseconds);
void TIMEINIT();
void DELAY(double milliseconds);
void SENDBYTE(qint16 byte);
qint16 READBYTE();
