#pragma once

// What a file's name stands for at one moment, as much of it as the system
// tells: two stamps differ when the file was written, deleted, created again
// or replaced by another renamed onto the name.

#include <QString>
#include <QtGlobal>

struct FileStamp {
    bool exists = false;
    // The file's identity where the system has one (device and inode): a
    // file renamed onto the name differs from the old one even when size and
    // time agree. Both 0 where it has none; size and time tell them apart
    // there.
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    bool operator==(const FileStamp& o) const {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               modifiedNs == o.modifiedNs;
    }
};

// The stamp of the file fileName names now; a stamp that does not exist
// when there is no such file, or it cannot be looked at.
FileStamp fileStamp(const QString& fileName);
