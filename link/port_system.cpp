#include "port_system.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSerialPortInfo>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <sys/file.h>
#include <sys/ioctl.h>

#include <cerrno>
#endif
#ifdef Q_OS_LINUX
#include <linux/serial.h>
#endif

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

}  // namespace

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
        list.append({info.systemLocation(), info.description(), info.manufacturer(),
                     info.serialNumber(), stableName(info.systemLocation())});
    }
    return list;
}

qint64 HostPortSystem::lockHolder(const QString& device) const {
    const QString fileName = lockFileName(device);
    for (const QString& dir : lockDirectories()) {
        const QString path = dir + QLatin1Char('/') + fileName;
        if (!QFileInfo::exists(path)) {
            continue;
        }
        qint64 pid = 0;
        QString host;
        QString application;
        return QLockFile(path).getLockInfo(&pid, &host, &application) ? pid : 0;
    }
    return 0;
}

QString HostPortSystem::group(const QString& device) const {
    return QFileInfo(device).group();
}

int HostPortSystem::lockExclusive(int fd) {
#ifdef Q_OS_UNIX
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
#else
    Q_UNUSED(fd);
    return 0;
#endif
}

std::optional<int> HostPortSystem::serialFlags(int fd) {
#ifdef Q_OS_LINUX
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) {
        return std::nullopt;
    }
    return serial.flags;
#else
    Q_UNUSED(fd);
    return std::nullopt;
#endif
}

bool HostPortSystem::setSerialFlags(int fd, int flags) {
#ifdef Q_OS_LINUX
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) {
        return false;
    }
    serial.flags = flags;
    return ::ioctl(fd, TIOCSSERIAL, &serial) == 0;
#else
    Q_UNUSED(fd);
    Q_UNUSED(flags);
    return false;
#endif
}

}  // namespace nubik
