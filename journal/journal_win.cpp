/*
 * Gives the journal its folder, files and lock on Windows, through C runtime descriptors and Win32
 * calls. The folder's handle stays closed here: openFolder checks the path, and later calls build
 * full paths from folder.path. openIn refuses a reparse point, then checks the type of what it
 * opened, and reading, writing and locking go through that descriptor. Problem carries errno
 * numbers, so a fixed one is filled in where a Qt or Win32 call gives none.
 */
#include "journal_system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

// Windows keeps a user's local application data closed to other users by
// its access lists, so the folder is not checked for an owner and a mode as
// elsewhere; a link is still not followed into, and only a regular file is
// used.

namespace journal::sys {

namespace {

QString pathIn(const Folder& folder, const QString& name) {
    return folder.path + QLatin1Char('/') + name;
}

// The callers use the result as a temporary, so its c_str() is valid only within the call it is
// passed to.
std::wstring native(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

Problem problem(Problem::What what, const QString& path, int error = 0) {
    Problem p;
    p.what = what;
    p.path = path;
    p.systemError = error;
    return p;
}

bool isReparsePoint(const QString& path) {
    const DWORD attributes = GetFileAttributesW(native(path).c_str());
    // The attributes are those of the link itself, not of its target. INVALID_FILE_ATTRIBUTES has
    // all bits set, so without the first test a file yet to be created would count as a link.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

QString defaultFolderOfSystem() {
    QString base = qEnvironmentVariable("LOCALAPPDATA");
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        base = QDir::homePath() + QStringLiteral("/AppData/Local");
    }
    return QDir::fromNativeSeparators(base) + QStringLiteral("/qx736");
}

File::~File() {
    reset();
}

void File::reset(int fd) {
    if (fd_ >= 0) {
        ::_close(fd_);
    }
    fd_ = fd;
}

Problem openFolder(const QString& path, bool create, Folder* folder, bool* missing) {
    folder->path = path;
    const QFileInfo info(path);
    // exists() follows a link, so one that leads nowhere looks missing. isSymLink() keeps it from
    // being taken for a first run and leaves it to the check below.
    if (!info.exists() && !info.isSymLink()) {
        if (!create) {
            if (missing) {
                *missing = true;
            }
            return Problem();
        }
        if (!QDir().mkpath(path)) {
            return problem(Problem::What::FolderNotMade, path, EACCES);
        }
    }
    if (isReparsePoint(path)) {
        return problem(Problem::What::FolderNotPrivate, path);
    }
    // Asked afresh, because `info` may have cached its answer from before the folder was made.
    if (!QFileInfo(path).isDir()) {
        return problem(Problem::What::FolderNotMade, path, ENOTDIR);
    }
    return Problem();
}

Problem openIn(const Folder& folder, const char* name, Mode mode, File* file, bool* missing) {
    const QString path = pathIn(folder, QLatin1String(name));
    // Has to come before the open, since _wopen would follow the link and has no flag against it.
    if (isReparsePoint(path)) {
        return problem(Problem::What::NotAFile, path);
    }
    // In text mode the runtime would turn each line feed into two bytes, and sizes would no longer
    // match what was written. _O_NOINHERIT keeps child processes from holding the file, and with
    // it the lock, open.
    int flags = _O_BINARY | _O_NOINHERIT;
    switch (mode) {
        case Mode::Read:
            flags |= _O_RDONLY;
            break;
        case Mode::Append:
            flags |= _O_RDWR | _O_APPEND | _O_CREAT;  // read too: its last byte
            break;
        case Mode::Replace:
            flags |= _O_WRONLY | _O_CREAT | _O_TRUNC;
            break;
        case Mode::Lock:
            flags |= _O_RDWR | _O_CREAT;
            break;
    }
    const int fd = ::_wopen(native(path).c_str(), flags, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        const int error = errno;
        // The other modes create the file, so ENOENT there means the folder itself is gone, and it
        // is reported.
        if (error == ENOENT && mode == Mode::Read) {
            if (missing) {
                *missing = true;
            }
            return Problem();
        }
        return problem(mode == Mode::Read ? Problem::What::NotRead : Problem::What::NotWritten,
                       path, error);
    }
    file->reset(fd);
    struct _stat64 st {};
    if (::_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
        file->reset();
        return problem(Problem::What::NotAFile, path);
    }
    return Problem();
}

qint64 sizeOf(const File& file) {
    struct _stat64 st {};
    return ::_fstat64(file.fd(), &st) == 0 ? qint64(st.st_size) : -1;
}

int lastByte(const File& file, qint64 size) {
    if (size <= 0) {
        return -1;
    }
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(file.fd()));
    OVERLAPPED at{};
    // The offset is split into two halves: a size of 4294967297 reads offset 4294967296, which is
    // Offset 0 and OffsetHigh 1. The read moves the file position, but with _O_APPEND each _write
    // goes to the end first.
    at.Offset = DWORD(quint64(size - 1) & 0xffffffffu);
    at.OffsetHigh = DWORD(quint64(size - 1) >> 32);
    unsigned char byte = 0;
    DWORD got = 0;
    return ReadFile(handle, &byte, 1, &got, &at) && got == 1 ? byte : -1;
}

bool writeAll(const File& file, const QByteArray& bytes, int* error) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        // _O_APPEND seeks to the end and writes in two steps here, so appenders depend on the lock
        // to keep from overwriting each other.
        const int n = ::_write(file.fd(), bytes.constData() + done,
                               static_cast<unsigned>(bytes.size() - done));
        if (n <= 0) {
            *error = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

bool truncateTo(const File& file, qint64 size) {
    // A size above the present one would pad the file with zero bytes, so pass at most what
    // sizeOf() gave.
    return ::_chsize_s(file.fd(), size) == 0;
}

bool syncToDisk(const File& file) {
    // Needs a descriptor opened for writing; one from Mode::Read makes it fail.
    return ::_commit(file.fd()) == 0;
}

Problem readAll(const File& file, const QString& path, qint64 limit, QByteArray* bytes) {
    bytes->clear();
    char buffer[65536];
    for (;;) {
        const int n = ::_read(file.fd(), buffer, sizeof buffer);
        if (n < 0) {
            return problem(Problem::What::NotRead, path, errno);
        }
        if (n == 0) {
            return Problem();
        }
        // With a limit of 100000, a first chunk of 65536 is kept and a second of 40000 ends the
        // read, as 105536 is too many.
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
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(lock->fd()));
    for (int waited = 0;; waited += 10) {
        OVERLAPPED whole{};
        // The range starts at offset 0 and runs past any end, so an empty lock file can be locked
        // too. Windows enforces such a lock against reads and writes through other handles, so it
        // belongs on a file that holds no data.
        if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                       MAXDWORD, &whole)) {
            return Problem();
        }
        // A lock held elsewhere gives ERROR_LOCK_VIOLATION, the one case worth waiting for.
        // GetLastError() is no errno, hence EIO.
        if (GetLastError() != ERROR_LOCK_VIOLATION) {
            lock->reset();
            return problem(Problem::What::NotWritten, path, EIO);
        }
        // Asked after a failed try, so a lock that is free is taken even when a stop has arrived.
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
    const QString target = pathIn(folder, QLatin1String(to));
    // The runtime opens files without sharing them for deletion, so `from` and `to` must both be
    // closed before this call or the move fails. WRITE_THROUGH returns once the move is on the
    // disk.
    if (!MoveFileExW(native(pathIn(folder, QLatin1String(from))).c_str(), native(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return problem(Problem::What::NotWritten, target, EACCES);
    }
    return Problem();
}

bool exists(const Folder& folder, const QString& name) {
    const QFileInfo info(pathIn(folder, name));
    return info.exists() || info.isSymLink();
}

bool makeEmpty(const Folder& folder, const QString& name) {
    const int fd = ::_wopen(native(pathIn(folder, name)).c_str(),
                            _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        // An existing entry that cannot be opened for writing, such as a read-only file, still
        // counts as the mark.
        return exists(folder, name);
    }
    ::_close(fd);
    return true;
}

void remove(const Folder& folder, const QString& name) {
    QFile::remove(pathIn(folder, name));
}

}  // namespace journal::sys
