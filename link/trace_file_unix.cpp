// The trace's file on Linux: opened by hand, so that what is at the name
// is looked at before it is emptied or waited for.

#include "trace_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

namespace nubik {

namespace {

// Not a regular file, or one of the kernel's own: asked of the open file
// where there is one (fd), else of the name.
bool notForATrace(const struct stat& st, int fd, const QByteArray& path) {
    if (!S_ISREG(st.st_mode)) {
        return true;
    }
    struct statfs fs {};
    const int asked = fd >= 0 ? ::fstatfs(fd, &fs) : ::statfs(path.constData(), &fs);
    if (asked == 0 && (fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC)) {
        return true;
    }
    return false;
}

TraceRefused notARegularFile() {
    TraceRefused r;
    r.notARegularFile = true;
    return r;
}

TraceRefused systemSaid(const QString& reason) {
    TraceRefused r;
    r.systemReason = reason;
    return r;
}

}  // namespace

// Opens the trace without emptying anything and without waiting: a name
// that is not a regular file is refused before it is written to, and a FIFO
// without a reader answers at once instead of holding open() for good.
// A device is not even opened: opening one can act (a tape rewinds, a
// terminal becomes the controlling one). What is checked after the open is
// what was opened, whatever was put at the name in between.
std::optional<TraceRefused> openForTrace(const QString& fileName, QFile& file) {
    const QByteArray path = QFile::encodeName(fileName);
    struct stat st {};
    if (::stat(path.constData(), &st) == 0 && notForATrace(st, -1, path)) {
        return notARegularFile();
    }
    int fd = -1;
    do {
        fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // ENXIO: a FIFO with no reader, put there after the look above.
        return errno == ENXIO ? notARegularFile() : systemSaid(qt_error_string(errno));
    }
    std::optional<TraceRefused> refused;
    if (::fstat(fd, &st) != 0) {
        refused = systemSaid(qt_error_string(errno));
    } else if (notForATrace(st, fd, path)) {
        refused = notARegularFile();
    } else if (::ftruncate(fd, 0) != 0 ||
               ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        refused = systemSaid(qt_error_string(errno));
    } else if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                          QFileDevice::AutoCloseHandle)) {
        refused = systemSaid(file.errorString());
    }
    if (refused) {
        ::close(fd);
    }
    return refused;
}

}  // namespace nubik
