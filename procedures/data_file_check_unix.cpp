#include "data_file_check.h"

#include "shared_folder.h"

#include <QFile>

#include <cerrno>
#include <climits>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace filecheck {

namespace {

using session::MaxLinks;

Refusal refuse(Reason reason, const QByteArray& where, int systemError = 0) {
    return {reason, QFile::decodeName(where),
            systemError != 0 ? qt_error_string(systemError) : QString()};
}

// session's path helpers on the names as the file system takes them.
QByteArray folderOf(const QByteArray& path) {
    return QByteArray::fromStdString(session::folderOf(path.toStdString()));
}

QByteArray lastPart(const QByteArray& path) {
    return QByteArray::fromStdString(session::lastPart(path.toStdString()));
}

QByteArray linkDestination(const QByteArray& link, const QByteArray& target) {
    return QByteArray::fromStdString(
        session::linkDestination(link.toStdString(), target.toStdString()));
}

// A limit of the file system holding folder, or the system's general one
// where that folder cannot be asked (it does not exist yet).
long limitOf(const QByteArray& folder, int name, long fallback) {
    const long limit = ::pathconf(folder.constData(), name);
    return limit > 0 ? limit : fallback;
}

std::optional<Refusal> checkLength(const QByteArray& path) {
    const QByteArray folder = folderOf(path);
    // PATH_MAX counts the terminating zero.
    if (path.size() >= limitOf(folder, _PC_PATH_MAX, PATH_MAX)) {
        return refuse(Reason::PathTooLong, path, ENAMETOOLONG);
    }
    const long nameMax = limitOf(folder, _PC_NAME_MAX, NAME_MAX);
    for (const QByteArray& part : path.split('/')) {
        if (part.size() > nameMax) {
            return refuse(Reason::NameTooLong, path, ENAMETOOLONG);
        }
    }
    return std::nullopt;
}

std::optional<Refusal> fromErrno(int error, const QByteArray& where) {
    switch (error) {
        case ENOENT:
            return refuse(Reason::FolderMissing, where, error);
        case ENOTDIR:
            return refuse(Reason::NotAFolder, where, error);
        case EACCES:
        case EPERM:
            return refuse(Reason::FolderNotWritable, where, error);
        case EROFS:
            return refuse(Reason::ReadOnlyFileSystem, where, error);
        case ENAMETOOLONG:
            return refuse(Reason::NameTooLong, where, error);
        default:
            return refuse(Reason::Unreachable, where, error);
    }
}

// The folder must exist and take new files: the replacement is made beside
// the old file and renamed onto it.
std::optional<Refusal> checkFolder(const QByteArray& folder) {
    struct stat st {};
    if (::stat(folder.constData(), &st) != 0) {
        return fromErrno(errno, folder);
    }
    if (!S_ISDIR(st.st_mode)) {
        return refuse(Reason::NotAFolder, folder, ENOTDIR);
    }
    // Asked first, so that a read-only mount is named as such whatever else
    // access() would report for this caller; access() also answers EROFS
    // there, which ends in the same refusal.
    struct statvfs fs {};
    if (::statvfs(folder.constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0) {
        return refuse(Reason::ReadOnlyFileSystem, folder, EROFS);
    }
    if (::access(folder.constData(), W_OK | X_OK) != 0) {
        return fromErrno(errno, folder);
    }
    return std::nullopt;
}

// The name of the file that is finally written, once links are followed.
std::optional<Refusal> checkTemporaryFits(const QByteArray& path) {
    const QByteArray folder = folderOf(path);
    if (lastPart(path).size() + TemporarySuffixLength > limitOf(folder, _PC_NAME_MAX, NAME_MAX) ||
        path.size() + TemporarySuffixLength >= limitOf(folder, _PC_PATH_MAX, PATH_MAX)) {
        return refuse(Reason::NoRoomForTemporary, path);
    }
    return std::nullopt;
}

// The kernel's rule for links in shared folders, which the rename at the end
// would pass by: it goes to where the links lead.
std::optional<Refusal> checkLinkMayBeFollowed(const QByteArray& link) {
    if (session::mayFollowLink(link.toStdString())) {
        return std::nullopt;
    }
    return refuse(Reason::LinkOfAnother, link);
}

// In a sticky folder only the file's owner, the folder's owner and root may
// remove or replace a file, the rename that writes the data file included.
std::optional<Refusal> checkReplaceable(const QByteArray& path, const struct stat& st) {
    struct stat folder {};
    const uid_t self = ::geteuid();
    if (self == 0 || ::stat(folderOf(path).constData(), &folder) != 0 ||
        (folder.st_mode & S_ISVTX) == 0 || st.st_uid == self || folder.st_uid == self) {
        return std::nullopt;
    }
    return refuse(Reason::OthersInStickyFolder, path);
}

std::optional<Refusal> checkExisting(const QByteArray& path, const struct stat& st) {
    if (S_ISDIR(st.st_mode)) {
        return refuse(Reason::IsFolder, path);
    }
    if (S_ISFIFO(st.st_mode)) {
        return refuse(Reason::IsFifo, path);
    }
    if (S_ISSOCK(st.st_mode)) {
        return refuse(Reason::IsSocket, path);
    }
    // What is left besides a regular file, once links are followed, is a
    // character or a block device.
    if (!S_ISREG(st.st_mode)) {
        return refuse(Reason::IsDevice, path);
    }
    // The owner's write permission, whoever asks: root would be let through.
    if ((st.st_mode & S_IWUSR) == 0) {
        return refuse(Reason::ReadOnlyFile, path);
    }
    if (::access(path.constData(), W_OK) != 0) {
        const int error = errno;
        return refuse(error == EROFS ? Reason::ReadOnlyFileSystem : Reason::FileNotWritable, path,
                      error);
    }
    return std::nullopt;
}

}  // namespace

std::optional<Refusal> checkWritable(const QString& fileName) {
    if (fileName.isEmpty()) {
        return Refusal{Reason::NoName, fileName, QString()};
    }
    QByteArray path = QFile::encodeName(fileName);
    for (int links = 0; links <= MaxLinks; ++links) {
        if (auto tooLong = checkLength(path)) {
            return tooLong;
        }
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0) {
            const int error = errno;
            // Nothing at the name yet: a new file, if its folder takes one.
            // A folder that is missing, not a folder or not searchable shows
            // up in the folder's own check.
            if (error != ENOENT && error != ENOTDIR && error != EACCES) {
                return fromErrno(error, path);
            }
            if (auto folder = checkFolder(folderOf(path))) {
                return folder;
            }
            if (error != ENOENT) {
                return fromErrno(error, path);
            }
            return checkTemporaryFits(path);
        }
        if (!S_ISLNK(st.st_mode)) {
            if (auto existing = checkExisting(path, st)) {
                return existing;
            }
            if (auto folder = checkFolder(folderOf(path))) {
                return folder;
            }
            if (auto sticky = checkReplaceable(path, st)) {
                return sticky;
            }
            return checkTemporaryFits(path);
        }
        if (auto protectedLink = checkLinkMayBeFollowed(path)) {
            return protectedLink;
        }
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.constData(), target.data(), target.size());
        if (length < 0) {
            return fromErrno(errno, path);
        }
        if (length >= target.size()) {
            return refuse(Reason::PathTooLong, path, ENAMETOOLONG);
        }
        target.truncate(length);
        path = linkDestination(path, target);
    }
    return refuse(Reason::Unreachable, QFile::encodeName(fileName), ELOOP);
}

namespace {

// Where a name ends up with its links followed, as far as they lead; a link
// to nothing gives the name it points at.
QByteArray followLinks(QByteArray path) {
    for (int links = 0; links <= MaxLinks; ++links) {
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return path;
        }
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.constData(), target.data(), target.size());
        if (length < 0 || length >= target.size()) {
            return path;
        }
        target.truncate(length);
        path = linkDestination(path, target);
    }
    return path;
}

}  // namespace

bool sameFile(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) {
        return false;
    }
    const QByteArray pa = followLinks(QFile::encodeName(a));
    const QByteArray pb = followLinks(QFile::encodeName(b));
    struct stat sa {};
    struct stat sb {};
    const bool hasA = ::stat(pa.constData(), &sa) == 0;
    const bool hasB = ::stat(pb.constData(), &sb) == 0;
    if (hasA || hasB) {
        return hasA && hasB && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    }
    // Neither is there yet: the one to be made first would be the other.
    struct stat fa {};
    struct stat fb {};
    return lastPart(pa) == lastPart(pb) && ::stat(folderOf(pa).constData(), &fa) == 0 &&
           ::stat(folderOf(pb).constData(), &fb) == 0 && fa.st_dev == fb.st_dev &&
           fa.st_ino == fb.st_ino;
}

bool holdsData(const QString& fileName) {
    struct stat st {};
    return !fileName.isEmpty() && ::stat(QFile::encodeName(fileName).constData(), &st) == 0 &&
           S_ISREG(st.st_mode) && st.st_size > 0;
}

void keepOwnerAndMode(int fd, const QString& fileName) {
    struct stat old {};
    if (::stat(QFile::encodeName(fileName).constData(), &old) != 0 || !S_ISREG(old.st_mode)) {
        return;
    }
    struct stat made {};
    if (::geteuid() == 0 && ::fstat(fd, &made) == 0 &&
        (made.st_uid != old.st_uid || made.st_gid != old.st_gid)) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // The file stays root's; see the header.
        }
    }
    // After the owner: a change of owner clears the set-user and set-group
    // bits.
    if (::fchmod(fd, old.st_mode & 07777) != 0) {
        // The mode the umask gave stays; see the header.
    }
}

}  // namespace filecheck
