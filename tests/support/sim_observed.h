#pragma once

// What the simulator did, as a test on the host sees it: the data file its
// dump says a read-out must give, and how many bytes it has read.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

// The data file a read-out of the simulator's record should give.
inline QByteArray expectedFile(const QString& dumpPath) {
    QFile dump(dumpPath);
    if (!dump.open(QIODevice::ReadOnly)) {
        return "<no dump>";
    }
    QByteArray out;
    for (const QByteArray& line : dump.readAll().split('\n')) {
        if (line.trimmed().isEmpty()) {
            continue;
        }
        const QList<QByteArray> fields = line.trimmed().split(' ');
        out += " " + fields[0];
        for (int i = 1; i < fields.size(); ++i) {
            out += "\t " + fields[i];
        }
        out += "\r\n";
    }
    return out;
}

// Bytes the process has read so far, from any file: the simulator reads only
// the line once it serves, so this counts what the console sent it. -1 where
// the system keeps no such count.
inline qint64 bytesReadBy(qint64 pid) {
    QFile io(QStringLiteral("/proc/%1/io").arg(pid));
    if (!io.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:")) {
            return line.mid(6).trimmed().toLongLong();
        }
    }
    return -1;
}
