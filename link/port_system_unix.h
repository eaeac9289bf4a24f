#pragma once

// The port system of Linux, and the kernel's texts it reads, for tests to
// take apart without the machine's own.

#include "port_system.h"

#include <QStringView>

namespace nubik {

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

class HostPortSystem : public PortSystem {
  public:
    // byIdDir is where the stable names live; tests point it elsewhere.
    explicit HostPortSystem(QString byIdDir = QStringLiteral("/dev/serial/by-id"));

    // With every symbolic link followed; a bare name such as "ttyUSB0"
    // means /dev/ttyUSB0.
    QString resolve(const QString& name) const override;
    // Each with its stable name where /dev/serial/by-id/ gives one.
    QList<PortEntry> ports() const override;
    // The one its lock file names, or else one that holds an advisory lock
    // on the device node itself.
    qint64 lockHolder(const QString& device) const override;
    // The short name the kernel keeps, as ps shows it.
    QString programOf(qint64 pid) const override;
    // A lock file whose process has ended. The serial port removes such a
    // file where it may, so one that is left keeps the device from every
    // user who may not.
    LeftLock leftLock(const QString& device) const override;
    // Judged by the device number, so that any name of it counts.
    Terminal terminalOf(const QString& device) const override;
    QString group(const QString& device) const override;

    // The stable name of a device node, empty when there is none.
    QString stableName(const QString& device) const;

  private:
    QString byIdDir_;
};

}  // namespace nubik
