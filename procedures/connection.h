#pragma once

// Opening and closing the process's one serial line, as every front end does
// it: COM1 at 9600 baud, 8 data bits, no parity, one stop bit, a receive
// time-out of 300 ms.

#include "failure.h"

#include <QString>

#include <functional>
#include <optional>

namespace procedures {

// The settings every front end opens the line with.
inline constexpr const char* LineSettings = "COM1:9600,N,8,1";
inline constexpr int ReceiveTimeoutMs = 300;

// What a front end was asked for on its command line.
struct LineRequest {
    // The device COM1 stands for: a device path, a /dev/serial/by-id/ name or
    // "COMm". Empty: NUBIK_COM1, else the system's COM1.
    QString port;
    // A file every byte on the line is written down in. Empty: none.
    QString trace;
    // The data file the front end is to write, which the trace must not be
    // under any name: opening the trace empties its file. Empty: none (the
    // recording goes to standard output, or nowhere yet).
    QString dataFile;
};

struct Connection {
    // Why the trace was not put in place: TraceIsDataFile, or
    // TraceNotWritten for a name that is no regular file or one the system
    // refused. Then nothing else was done and the line is not open.
    std::optional<Failure> traceRefused;
    // ComInterfaceError with the line's facts when the line did not open.
    std::optional<Failure> failure;
};

// Puts the trace in place, chooses COM1's device, opens the line and sets
// its receive time-out. The time-out is set whatever the open gave, so that
// every later command may try the device again; a failure to open is handed
// to `showFailure` first, so that a front end that shows it does so before
// the time-out is set, as the window always has.
Connection connect(const LineRequest& request,
                   const std::function<void(const Failure&)>& showFailure = {});

void closeLine();

// The device COM1 stands for with the request's choice, as named; nothing
// is opened. What the journal and the lending of a port key the logger by.
QString requestedDevice(const LineRequest& request);

// ComInterfaceError when the system has no port of the requested name (on
// Windows "COM5X", a port that is not there): for a command that opens no
// line and would otherwise answer for a name that leads nowhere.
std::optional<Failure> unknownPort(const LineRequest& request);

// Opens the line again after it was closed (lent to another program), with
// the settings and the device of connect(). ComInterfaceError when it did
// not open; the time-out is set either way.
std::optional<Failure> openAgain();

// TraceNotWritten once the trace has stopped being written (a full disk),
// with the system's reason; nothing while every line of it went out, or
// where there is none. Asked after a command: the command went on.
std::optional<Failure> traceFailure();

// The serial ports this machine has, as the message for a missing device
// lists them.
QList<nubik::PortEntry> serialPorts();

}  // namespace procedures
