#pragma once

// Whether the line is open and, when it is not, why: facts, not operator
// text. messages/ words the message and the remedy from these.

#include <QList>
#include <QString>
#include <QtGlobal>

namespace nubik {

// One serial port this machine has.
struct PortEntry {
    QString device;        // "/dev/ttyUSB0"
    QString description;   // what the driver or the adapter calls itself
    QString manufacturer;  //
    QString serialNumber;  //
    QString stableName;    // "/dev/serial/by-id/usb-…-port0", empty where there is none
    // "0403:6001", the adapter's USB vendor and product: what tells two
    // adapters of one kind from the rest when neither has a serial number.
    // Empty for a port that is not on USB.
    QString usbId;

    bool operator==(const PortEntry& o) const {
        return device == o.device && description == o.description &&
               manufacturer == o.manufacturer && serialNumber == o.serialNumber &&
               stableName == o.stableName && usbId == o.usbId;
    }
};

enum class FailureKind {
    None,              // nothing went wrong (or nothing was tried yet)
    InvalidSettings,   // the settings text does not parse
    NotFound,          // no such device
    Busy,              // another program holds the device
    PermissionDenied,  // this user may not open the device
    Gone,              // the device went away while the line was open
    NotAPort,          // a terminal of this machine's own, not a line to a logger; `terminal`
    Other,             // anything else the system said (not a terminal, …)
};

// How the device of COMn was named, which the advice to name another one
// follows: the system's own default, NUBIK_COMn, or a front end's --port.
enum class DeviceSource { System, Variable, Option };

// The terminals a line refuses to open: bytes for the logger would go to
// the operator's screen or keyboard, or make a new pseudo-terminal.
enum class Terminal {
    None,
    Controlling,  // the process's controlling terminal: /dev/tty, or its real name
    Console,      // the system console, or a virtual console (/dev/tty1 …)
    PtyMaster,    // /dev/ptmx, which makes a new pseudo-terminal at each open
};

struct LineFailure {
    FailureKind kind = FailureKind::None;
    QString settings;                            // the settings text the line was opened with
    QString device;                              // the device as named (NUBIK_COMn, or the default)
    DeviceSource source = DeviceSource::System;  // how it was named
    QString reason;                              // the system's words ("No such file or directory")
    qint64 holderPid = 0;                        // Busy: the holder's process id, 0 when unknown
    QString holderProgram;  // Busy: the holder's program ("python3"), empty when unknown
    // Busy: the lock file that names a process which has ended, empty when
    // the holder lives or none is known; and whether this user may remove it.
    QString leftLockFile;
    bool mayRemoveLockFile = false;
    Terminal terminal = Terminal::None;  // NotAPort: which terminal it is
    QString group;                       // PermissionDenied: the group that may open the device
    QList<PortEntry> ports;              // NotFound: the serial ports this machine has
};

// What the UART flagged on the bytes it received: each of these makes the
// byte it came with no sample, whatever value the driver hands on for it.
// Counts since the line last reported them; all zero where a line cannot tell
// (a pseudo-terminal, a recording fake that supplies none).
struct ReceiveErrors {
    quint32 breaks = 0;         // the line held at space longer than a character
    quint32 framing = 0;        // no stop bit where one belonged
    quint32 parity = 0;         // the parity bit did not match
    quint32 overrun = 0;        // the UART's own buffer overflowed
    quint32 bufferOverrun = 0;  // the driver's buffer overflowed

    bool any() const { return breaks || framing || parity || overrun || bufferOverrun; }
    bool operator==(const ReceiveErrors& o) const {
        return breaks == o.breaks && framing == o.framing && parity == o.parity &&
               overrun == o.overrun && bufferOverrun == o.bufferOverrun;
    }
    ReceiveErrors& operator+=(const ReceiveErrors& o) {
        breaks += o.breaks;
        framing += o.framing;
        parity += o.parity;
        overrun += o.overrun;
        bufferOverrun += o.bufferOverrun;
        return *this;
    }
    // The steps from an earlier reading of the same counters; unsigned, so
    // that a counter that wrapped still gives its step.
    ReceiveErrors operator-(const ReceiveErrors& earlier) const {
        ReceiveErrors since;
        since.breaks = breaks - earlier.breaks;
        since.framing = framing - earlier.framing;
        since.parity = parity - earlier.parity;
        since.overrun = overrun - earlier.overrun;
        since.bufferOverrun = bufferOverrun - earlier.bufferOverrun;
        return since;
    }
};

struct LineState {
    bool open = false;
    LineFailure failure;  // the last failure; kind None while open
};

}  // namespace nubik
