#pragma once

// What the operating system says about serial ports, apart from the port
// itself: which ports exist, what a name stands for, who holds a device,
// and the per-port flags of a serial driver. Only real hardware shows most
// of this (a USB adapter's low-latency flag, a lock held by another
// program), so the line asks through this interface and a test can answer
// instead.

#include "line_state.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace nubik {

class PortSystem {
  public:
    virtual ~PortSystem() = default;

    // The device node a name stands for, with every symbolic link followed,
    // so that two names of one device give one path (and one lock file).
    // A bare name such as "ttyUSB0" means /dev/ttyUSB0. Empty when the name
    // leads nowhere. On Windows a port name ("COM3") is its own device.
    virtual QString resolve(const QString& name) const = 0;

    // The serial ports this machine has, each with its stable name where
    // /dev/serial/by-id/ gives one.
    virtual QList<PortEntry> ports() const = 0;

    // The process that holds the device: the one its lock file names, or
    // else one that holds an advisory lock on the device node itself. 0 when
    // neither tells.
    virtual qint64 lockHolder(const QString& device) const = 0;

    // The name of a process's program, as the system keeps it; empty when
    // the process is not there or not to be seen.
    virtual QString programOf(qint64 pid) const = 0;

    // A lock file that names a process which has ended: its path, else
    // empty. The serial port removes such a file where it may, so one that
    // is left keeps the device from every user who may not.
    virtual QString leftLockFile(const QString& device) const {
        Q_UNUSED(device);
        return {};
    }

    // Which of the machine's own terminals the device node is, if any:
    // judged by the device number, so that any name of it counts.
    virtual Terminal terminalOf(const QString& device) const {
        Q_UNUSED(device);
        return Terminal::None;
    }

    // The group that owns the device node, empty when unknown.
    virtual QString group(const QString& device) const = 0;

    // Takes an advisory exclusive lock on an open device without waiting:
    // a second opener is refused whatever name it used, root too. 0, or the
    // system's error number.
    virtual int lockExclusive(int fd) = 0;

    // The serial driver's flags of an open port (ASYNC_*), or nothing when
    // the device has none (a pseudo-terminal says ENOTTY).
    virtual std::optional<int> serialFlags(int fd) = 0;
    // Sets them; false when the driver refuses.
    virtual bool setSerialFlags(int fd, int flags) = 0;

    // The receive errors the driver of an open port has counted since it
    // took the device on (not since this program opened it), or nothing
    // when it keeps no such counts (a pseudo-terminal). Counts wrap around.
    virtual std::optional<ReceiveErrors> receiveErrorCounts(int /*fd*/) { return std::nullopt; }
};

// The process holding a FLOCK or POSIX lock on one file, read from the
// text of /proc/locks: the file is the inode on the file system with the
// given device numbers (of the file system, st_dev, not of what a device
// node stands for). Waiters ("->") hold nothing; self is never the answer,
// nor a lock without an owning process. 0 when nobody else holds one.
qint64 advisoryLockHolder(QStringView locks, uint major, uint minor, quint64 inode, qint64 self);

// The terminal a device number stands for on Linux; controlling is the
// process's controlling terminal's number, 0 where it has none.
Terminal terminalOfNumber(uint major, uint minor, quint64 controlling);

// The controlling terminal's device number as /proc/<pid>/stat gives it
// (its seventh field, tty_nr), 0 for none or where the text does not tell.
quint64 controllingTerminalOf(QStringView stat);

// The one spelling of a port's name, the same for every way of writing it,
// wherever the program was started: on Windows "COM3" for "com3" and
// "\\.\COM3"; elsewhere the name as given, which resolve() follows.
QString canonicalPortName(const QString& name);

// Whether the system has a port of that name: on Windows a COM port of this
// PC (a name such as "COM5X" is none). Elsewhere every name counts: a
// device path is still the key of an adapter that is unplugged.
bool isSystemPort(const QString& name);

// The running system's answers.
class HostPortSystem : public PortSystem {
  public:
    // byIdDir is where the stable names live; tests point it elsewhere.
    explicit HostPortSystem(QString byIdDir = QStringLiteral("/dev/serial/by-id"));

    QString resolve(const QString& name) const override;
    QList<PortEntry> ports() const override;
    qint64 lockHolder(const QString& device) const override;
    QString programOf(qint64 pid) const override;
    QString leftLockFile(const QString& device) const override;
    Terminal terminalOf(const QString& device) const override;
    QString group(const QString& device) const override;
    int lockExclusive(int fd) override;
    std::optional<int> serialFlags(int fd) override;
    bool setSerialFlags(int fd, int flags) override;
    std::optional<ReceiveErrors> receiveErrorCounts(int fd) override;

    // The stable name of a device node, empty when there is none.
    QString stableName(const QString& device) const;

  private:
    QString byIdDir_;
};

}  // namespace nubik
