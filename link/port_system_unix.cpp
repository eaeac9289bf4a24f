// What Linux says about its serial ports: device nodes and the links to
// them, lock files, /proc's lists of locks and processes, and the device
// numbers of its own terminals.

#include "port_system_unix.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSerialPortInfo>
#include <QStandardPaths>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

namespace nubik {

namespace {

// Where the serial port's own locking looks for "LCK..name" files, in its
// order: the first one present is the one that counts.
QStringList lockDirectories() {
    return {QStringLiteral("/var/lock"),
            QStringLiteral("/etc/locks"),
            QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"),
            QStringLiteral("/tmp"),
            QStringLiteral("/var/tmp"),
            QStringLiteral("/var/lock/lockdev"),
            QStringLiteral("/run/lock"),
            QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
}

// "/dev/pts/3" is locked as "LCK..pts_3", any other path with all of it.
QString lockFileName(const QString& device) {
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

// Who holds an advisory lock on the device node, as the kernel lists it: a
// program that takes flock() on the device and leaves no lock file.
qint64 advisoryHolderOf(const QString& device) {
    struct stat node {};
    if (device.isEmpty() || ::stat(QFile::encodeName(device).constData(), &node) != 0) {
        return 0;
    }
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return 0;
    }
    return advisoryLockHolder(QString::fromLatin1(locks.readAll()), major(node.st_dev),
                              minor(node.st_dev), node.st_ino, QCoreApplication::applicationPid());
}

// Whether this user may remove the file: write access to its folder, and in
// a sticky folder the file or the folder must be the user's own.
bool mayRemove(const QString& path) {
    const QByteArray file = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    struct stat f {};
    struct stat d {};
    if (::lstat(file.constData(), &f) != 0 || ::stat(folder.constData(), &d) != 0 ||
        ::access(folder.constData(), W_OK | X_OK) != 0) {
        return false;
    }
    const uid_t self = ::geteuid();
    return self == 0 || (d.st_mode & S_ISVTX) == 0 || f.st_uid == self || d.st_uid == self;
}

}  // namespace

// A line reads "3: FLOCK  ADVISORY  WRITE 1568 00:2f:32388 0 EOF", with a
// "->" after the number for a process that waits for the lock. The device
// numbers are hexadecimal, the inode decimal.
qint64 advisoryLockHolder(QStringView locks, uint major, uint minor, quint64 inode, qint64 self) {
    const auto lines = locks.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QStringView line : lines) {
        const auto fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() < 6 || fields[1] == QLatin1String("->")) {
            continue;
        }
        if (fields[1] != QLatin1String("FLOCK") && fields[1] != QLatin1String("POSIX")) {
            continue;
        }
        const auto file = fields[5].split(QLatin1Char(':'));
        if (file.size() != 3) {
            continue;
        }
        bool ok[4] = {};
        const uint lockMajor = file[0].toUInt(&ok[0], 16);
        const uint lockMinor = file[1].toUInt(&ok[1], 16);
        const quint64 lockInode = file[2].toULongLong(&ok[2]);
        const qint64 pid = fields[4].toLongLong(&ok[3]);
        if (!(ok[0] && ok[1] && ok[2] && ok[3])) {
            continue;
        }
        if (lockMajor == major && lockMinor == minor && lockInode == inode && pid > 0 &&
            pid != self) {
            return pid;
        }
    }
    return 0;
}

QString canonicalPortName(const QString& name) {
    return name;
}

bool isSystemPort(const QString&) {
    return true;
}

HostPortSystem::HostPortSystem(QString byIdDir) : byIdDir_(std::move(byIdDir)) {}

QString HostPortSystem::resolve(const QString& name) const {
    const bool isPath = name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1String("./")) ||
                        name.startsWith(QLatin1String("../"));
    return QFileInfo(isPath ? name : QStringLiteral("/dev/") + name).canonicalFilePath();
}

QString HostPortSystem::stableName(const QString& device) const {
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty()) {
        return {};
    }
    const QFileInfoList links =
        QDir(byIdDir_).entryInfoList(QDir::System | QDir::Files, QDir::Name);
    for (const QFileInfo& link : links) {
        if (link.isSymLink() && link.canonicalFilePath() == target) {
            return link.absoluteFilePath();
        }
    }
    return {};
}

QList<PortEntry> HostPortSystem::ports() const {
    QList<PortEntry> list;
    const auto available = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : available) {
        QString usbId;
        if (info.hasVendorIdentifier() && info.hasProductIdentifier()) {
            usbId = QStringLiteral("%1:%2")
                        .arg(info.vendorIdentifier(), 4, 16, QLatin1Char('0'))
                        .arg(info.productIdentifier(), 4, 16, QLatin1Char('0'));
        }
        list.append({info.systemLocation(), info.description(), info.manufacturer(),
                     info.serialNumber(), stableName(info.systemLocation()), usbId});
    }
    return list;
}

// A process of another user shows it too.
QString HostPortSystem::programOf(qint64 pid) const {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (comm.open(QIODevice::ReadOnly)) {
        return QString::fromLocal8Bit(comm.readAll()).trimmed();
    }
    return QString();
}

namespace {

// The lock file that counts for the device, and the process it names (0
// when it names none).
std::pair<QString, qint64> lockFileOf(const QString& device) {
    const QString fileName = lockFileName(device);
    for (const QString& dir : lockDirectories()) {
        const QString path = dir + QLatin1Char('/') + fileName;
        if (!QFileInfo::exists(path)) {
            continue;
        }
        qint64 pid = 0;
        QString host;
        QString application;
        if (QLockFile(path).getLockInfo(&pid, &host, &application) && pid > 0) {
            return {path, pid};
        }
        return {path, 0};
    }
    return {};
}

}  // namespace

qint64 HostPortSystem::lockHolder(const QString& device) const {
    if (const qint64 pid = lockFileOf(device).second; pid > 0) {
        return pid;
    }
    return advisoryHolderOf(device);
}

PortSystem::LeftLock HostPortSystem::leftLock(const QString& device) const {
    const auto [path, pid] = lockFileOf(device);
    // EPERM: the process lives, as another user's.
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
        return {path, mayRemove(path)};
    }
    return {};
}

// Linux's numbers: 5,0 is /dev/tty, 5,1 the console, 5,2 /dev/ptmx; major 4
// holds the virtual consoles below minor 64 and the serial ports from 64 on.
Terminal terminalOfNumber(uint major, uint minor, quint64 controlling) {
    if (major == 5 && minor == 0) {
        return Terminal::Controlling;
    }
    if (major == 5 && minor == 1) {
        return Terminal::Console;
    }
    if (major == 5 && minor == 2) {
        return Terminal::PtyMaster;
    }
    if (major == 4 && minor < 64) {
        return Terminal::Console;
    }
    // tty_nr: the minor's low byte in bits 0-7, the major in 8-19, the
    // minor's upper bits from 20 on.
    const quint64 number = (quint64(minor) & 0xff) | (quint64(major & 0xfff) << 8) |
                           ((quint64(minor) & ~quint64(0xff)) << 12);
    if (controlling != 0 && number == controlling) {
        return Terminal::Controlling;
    }
    return Terminal::None;
}

// "1234 (name with ) and spaces) S 1 1234 1234 34816 …": the name may hold
// anything, so the fields are counted from its last closing bracket.
quint64 controllingTerminalOf(QStringView stat) {
    const qsizetype close = stat.lastIndexOf(QLatin1Char(')'));
    if (close < 0) {
        return 0;
    }
    const auto fields = stat.mid(close + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // state, ppid, pgrp, session, tty_nr
    if (fields.size() < 5) {
        return 0;
    }
    bool ok = false;
    const qlonglong number = fields[4].toLongLong(&ok);
    return ok && number > 0 ? quint64(number) : 0;
}

Terminal HostPortSystem::terminalOf(const QString& device) const {
    struct stat node {};
    if (::stat(QFile::encodeName(device).constData(), &node) != 0 || !S_ISCHR(node.st_mode)) {
        return Terminal::None;
    }
    QFile self(QStringLiteral("/proc/self/stat"));
    const quint64 controlling = self.open(QIODevice::ReadOnly)
                                    ? controllingTerminalOf(QString::fromLatin1(self.readAll()))
                                    : 0;
    return terminalOfNumber(major(node.st_rdev), minor(node.st_rdev), controlling);
}

QString HostPortSystem::group(const QString& device) const {
    return QFileInfo(device).group();
}

std::unique_ptr<PortSystem> hostPortSystem() {
    return std::make_unique<HostPortSystem>();
}

QString systemDevice(int port) {
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
}

}  // namespace nubik
