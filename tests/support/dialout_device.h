#pragma once

// A device as a distribution ships a serial port: owned by root and the
// dialout group, mode 0660. Root opens it; an operator outside the group
// may not. The tests open one both ways.

#include <QFile>
#include <QString>
#include <QStringList>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

// setpriv's arguments for a user who is neither root nor in any group.
inline const QStringList AsNobody{"--reuid=nobody", "--regid=nogroup", "--clear-groups"};

// Why a test cannot hand a device to the group and run as another user
// here; empty when it can.
inline QString whyNoDialoutDevice() {
    if (::geteuid() != 0) {
        return QStringLiteral("needs root to hand the device to a group and run as another user");
    }
    if (!::getgrnam("dialout")) {
        return QStringLiteral("this system has no dialout group");
    }
    return {};
}

// Hands the device to root and dialout, mode 0660; false if the system
// refused.
inline bool makeDialoutDevice(const QString& device) {
    const group* dialout = ::getgrnam("dialout");
    const QByteArray path = QFile::encodeName(device);
    return dialout && ::chown(path.constData(), 0, dialout->gr_gid) == 0 &&
           ::chmod(path.constData(), 0660) == 0;
}
