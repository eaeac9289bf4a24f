/*
 * Stamps a name from a single stat() call, which follows links; any failure gives the stamp that
 * does not exist.
 */
#include "file_stamp.h"

#include <QFile>

#include <sys/stat.h>

FileStamp fileStamp(const QString& fileName) {
    struct stat s {};
    if (::stat(QFile::encodeName(fileName).constData(), &s) != 0) {
        return {};
    }
    return {true, quint64(s.st_dev), quint64(s.st_ino), qint64(s.st_size),
            qint64(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec};
}
