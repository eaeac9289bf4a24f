/*
 * Does the journal's folder, file and lock work with POSIX calls on descriptors. openFolder opens
 * the folder once and checks its owner and mode; openIn, replaceWith, exists, makeEmpty and remove
 * then name their files relative to that descriptor, so a path changed afterwards does not lead
 * them elsewhere. The calls that read, write and measure take a File that openIn has found to be a
 * regular one. Larger steps report failure as a Problem, the small helpers as false or -1.
 */
#include "journal_system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace journal::sys {

namespace {

// Names a file in a Problem; the files themselves are reached through folder.handle, not through
// this string.
QString pathIn(const Folder& folder, const QString& name) {
    return folder.path + QLatin1Char('/') + name;
}

Problem problem(Problem::What what, const QString& path, int error = 0) {
    Problem p;
    p.what = what;
    p.path = path;
    p.systemError = error;
    return p;
}

}  // namespace

QString defaultFolderOfSystem() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.local/state");
    }
    return base + QStringLiteral("/qx736");
}

File::~File() {
    reset();
}

void File::reset(int fd) {
    // Closes what was held before taking the new descriptor, so a File can be used again. Closing
    // also releases a flock() taken on it.
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
}

Problem openFolder(const QString& path, bool create, Folder* folder, bool* missing) {
    folder->path = path;
    const QByteArray name = QFile::encodeName(path);
    if (create) {
        // The folders above are the user's ordinary ones; only the
        // journal's own is made closed to others, and never changed after:
        // a mode put right here would be put right on whatever a link led
        // to.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // EEXIST is no failure here: whatever stands at the name is judged by the open and the
        // fstat below. A failed mkpath shows up as ENOENT from this call.
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
            return problem(Problem::What::FolderNotMade, path, errno);
        }
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // The Problem is empty here although the handle stays closed, so the caller has to look at
        // `missing`. It is only ever set to true, so it must start out false.
        if (error == ENOENT && !create) {
            if (missing) {
                *missing = true;
            }
            return Problem();
        }
        // A link where the folder goes is not followed; anything else that
        // is no folder stands in its way.
        struct stat st {};
        // With O_DIRECTORY and O_NOFOLLOW together, a link may be reported as ENOTDIR instead of
        // ELOOP, so the error alone does not tell a link from a plain file.
        const bool link = ::lstat(name.constData(), &st) == 0 && S_ISLNK(st.st_mode);
        return problem(
            link || error == ELOOP ? Problem::What::FolderNotPrivate : Problem::What::FolderNotMade,
            path, error);
    }
    folder->handle.reset(fd);
    struct stat st {};
    // Asked of the open descriptor, so what is checked is what is used later. The mask takes in
    // the set-id and sticky bits: 0750 and 02700 are both refused.
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700) {
        folder->handle.reset();
        return problem(Problem::What::FolderNotPrivate, path);
    }
    return Problem();
}

Problem openIn(const Folder& folder, const char* name, Mode mode, File* file, bool* missing) {
    const QString path = pathIn(folder, QLatin1String(name));
    int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    switch (mode) {
        case Mode::Read:
            flags |= O_RDONLY;
            break;
        case Mode::Append:
            flags |= O_RDWR | O_APPEND | O_CREAT;  // read too: its last byte
            break;
        case Mode::Replace:
            flags |= O_WRONLY | O_CREAT | O_TRUNC;
            break;
        case Mode::Lock:
            flags |= O_RDWR | O_CREAT;
            break;
    }
    int fd;
    do {
        fd = ::openat(folder.handle.fd(), name, flags, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT && mode == Mode::Read) {
            if (missing) {
                *missing = true;
            }
            return Problem();
        }
        // ELOOP means a link, ENXIO a FIFO opened for writing with no reader, EISDIR a folder
        // opened for writing.
        return problem(
            error == ELOOP || error == ENXIO || error == EISDIR
                ? Problem::What::NotAFile
                : (mode == Mode::Read ? Problem::What::NotRead : Problem::What::NotWritten),
            path, error);
    }
    file->reset(fd);
    struct stat st {};
    // Opened for reading, a folder or a FIFO gives no error, so the type has to be checked here as
    // well.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        file->reset();
        return problem(Problem::What::NotAFile, path);
    }
    // A regular file never blocks; the flag was only for what might not be
    // one.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return Problem();
}

qint64 sizeOf(const File& file) {
    struct stat st {};
    return ::fstat(file.fd(), &st) == 0 ? qint64(st.st_size) : -1;
}

int lastByte(const File& file, qint64 size) {
    if (size <= 0) {
        return -1;
    }
    unsigned char byte = 0;
    // Size 10 reads offset 9. The byte is unsigned, so 0xFF comes back as 255 and cannot be
    // mistaken for -1.
    return ::pread(file.fd(), &byte, 1, off_t(size - 1)) == 1 ? byte : -1;
}

bool writeAll(const File& file, const QByteArray& bytes, int* error) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        // write() may take only part: of 100 bytes it may take 60, and the next round starts at
        // byte 60. That is a second write, so another program's entry could fall between the two
        // if the lock were not held.
        const ssize_t n =
            ::write(file.fd(), bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write of nothing sets no errno, so a full disk is reported. Bytes from earlier rounds
        // are in the file by then; truncateTo() can cut them off.
        if (n <= 0) {
            *error = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

bool truncateTo(const File& file, qint64 size) {
    return ::ftruncate(file.fd(), off_t(size)) == 0;
}

bool syncToDisk(const File& file) {
    return ::fsync(file.fd()) == 0;
}

Problem readAll(const File& file, const QString& path, qint64 limit, QByteArray* bytes) {
    bytes->clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return problem(Problem::What::NotRead, path, errno);
        }
        if (n == 0) {
            return Problem();
        }
        // Checked before the append, so `bytes` stays within the limit, and a file of exactly
        // `limit` bytes is accepted. On failure it still holds the part read so far.
        if (bytes->size() + n > limit) {
            return problem(Problem::What::NotRead, path, EFBIG);
        }
        bytes->append(buffer, n);
    }
}

Problem lockExclusive(const Folder& folder, const char* name, int waitMs, bool (*stopped)(),
                      File* lock) {
    if (Problem p = openIn(folder, name, Mode::Lock, lock)) {
        return p;
    }
    const QString path = pathIn(folder, QLatin1String(name));
    // Counts the sleeps, not the clock. With waitMs 25 the lock is tried at 0, 10, 20 and 30
    // before Locked is returned; with 0 it is tried once.
    for (int waited = 0;; waited += 10) {
        if (::flock(lock->fd(), LOCK_EX | LOCK_NB) == 0) {
            return Problem();
        }
        const int error = errno;
        // Another holder or an interrupting signal is worth another try; waiting would not cure
        // other errors.
        if (error != EWOULDBLOCK && error != EINTR) {
            lock->reset();
            return problem(Problem::What::NotWritten, path, error);
        }
        if (stopped && stopped()) {
            lock->reset();
            return problem(Problem::What::Stopped, path);
        }
        if (waited >= waitMs) {
            lock->reset();
            return problem(Problem::What::Locked, path);
        }
        QThread::msleep(10);
    }
}

Problem replaceWith(const Folder& folder, const char* from, const char* to) {
    // Whoever opens `to` finds the old file or the new one, whole. A descriptor opened earlier
    // stays on the old file, so an appender has to open the journal after it has the lock.
    if (::renameat(folder.handle.fd(), from, folder.handle.fd(), to) != 0) {
        return problem(Problem::What::NotWritten, pathIn(folder, QLatin1String(to)), errno);
    }
    return Problem();
}

bool exists(const Folder& folder, const QString& name) {
    struct stat st {};
    return ::fstatat(folder.handle.fd(), QFile::encodeName(name).constData(), &st,
                     AT_SYMLINK_NOFOLLOW) == 0;
}

bool makeEmpty(const Folder& folder, const QString& name) {
    const int fd = ::openat(folder.handle.fd(), QFile::encodeName(name).constData(),
                            O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A name already taken serves as the mark, even by a link that O_NOFOLLOW refused to open.
        return errno == EEXIST || exists(folder, name);
    }
    ::close(fd);
    return true;
}

// A failure is not reported: a mark left behind keeps the doubt rather than losing it.
void remove(const Folder& folder, const QString& name) {
    ::unlinkat(folder.handle.fd(), QFile::encodeName(name).constData(), 0);
}

}  // namespace journal::sys
