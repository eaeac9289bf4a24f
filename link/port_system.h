#pragma once

// What the operating system says about serial ports, apart from the port
// itself: which ports exist, what a name stands for, and, for a device that
// would not open, who holds it and who may. Only a real machine shows most
// of this (a lock held by another program, the group of a device), so the
// line asks through this interface and a test can answer instead. A system
// that keeps no record of a question answers it with nothing known.

#include "line_state.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace nubik {

class PortSystem {
  public:
    virtual ~PortSystem() = default;

    // The device a name stands for, so that two names of one device give
    // one name (and one lock). Empty when the name leads nowhere.
    virtual QString resolve(const QString& name) const = 0;

    // The serial ports this machine has.
    virtual QList<PortEntry> ports() const = 0;

    // The process that holds the device; 0 when the system does not tell.
    virtual qint64 lockHolder(const QString& device) const {
        Q_UNUSED(device);
        return 0;
    }

    // The name of a process's program; empty when the process is not there
    // or not to be seen.
    virtual QString programOf(qint64 pid) const {
        Q_UNUSED(pid);
        return {};
    }

    // A mark of ownership on the device that names a process which has
    // ended, and whether this user may remove it; empty when there is none.
    struct LeftLock {
        QString file;
        bool mayRemove = false;
    };
    virtual LeftLock leftLock(const QString& device) const {
        Q_UNUSED(device);
        return {};
    }

    // Which of the machine's own terminals the device is, if any: bytes for
    // the logger must not go to the operator's screen or keyboard.
    virtual Terminal terminalOf(const QString& device) const {
        Q_UNUSED(device);
        return Terminal::None;
    }

    // The group whose members may open the device, empty when unknown.
    virtual QString group(const QString& device) const {
        Q_UNUSED(device);
        return {};
    }
};

// The running system's answers.
std::unique_ptr<PortSystem> hostPortSystem();

// The one spelling of a port's name, the same for every way of writing it,
// wherever the program was started: on Windows "COM3" for "com3" and
// "\\.\COM3"; elsewhere the name as given, which resolve() follows.
QString canonicalPortName(const QString& name);

// Whether the system has a port of that name: on Windows a COM port of this
// PC (a name such as "COM5X" is none). Elsewhere every name counts: a
// device path is still the key of an adapter that is unplugged.
bool isSystemPort(const QString& name);

// What COMn stands for on this system when nothing names its device.
QString systemDevice(int port);

}  // namespace nubik
