#include "file_stamp.h"

#include <QDateTime>
#include <QFileInfo>

// Without inodes a file renamed onto the name shows by its size and time.
FileStamp fileStamp(const QString& fileName) {
    const QFileInfo info(fileName);
    if (!info.exists()) {
        return {};
    }
    return {true, 0, 0, info.size(), info.lastModified().toMSecsSinceEpoch() * 1000000};
}
