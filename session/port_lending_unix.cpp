// Where the window's lending socket may be, on a system whose local sockets
// are files in a folder.

#include "port_lending.h"

#include <QDir>
#include <QFile>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace session {

namespace {

// The user's own, and nobody else's to enter.
bool privateFolder(const QString& folder) {
    struct stat st {};
    return !folder.isEmpty() && ::lstat(QFile::encodeName(folder).constData(), &st) == 0 &&
           S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0077) == 0;
}

}  // namespace

QStringList runtimeFolders() {
    QStringList candidates;
    candidates << qEnvironmentVariable("XDG_RUNTIME_DIR");
    const uid_t uid = ::geteuid();
    candidates << QStringLiteral("/run/user/%1").arg(uid);
    const passwd* user = ::getpwuid(uid);
    candidates << QDir::tempPath() + QStringLiteral("/runtime-") +
                      (user ? QFile::decodeName(user->pw_name) : QString::number(uid));
    QStringList folders;
    for (const QString& c : candidates) {
        const QString clean = QDir::cleanPath(c);
        if (privateFolder(clean) && !folders.contains(clean)) {
            folders << clean;
        }
    }
    return folders;
}

}  // namespace session
