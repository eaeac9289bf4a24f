#include "runtime_dir.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <pwd.h>
#include <unistd.h>

namespace session {

void provideRuntimeDir() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        return;
    }
    // Qt's own fallback: the user's name, and for a user the system has no
    // name for, the number.
    const uid_t uid = ::geteuid();
    const passwd* user = ::getpwuid(uid);
    const QString name = user ? QFile::decodeName(user->pw_name) : QString::number(uid);
    qputenv("XDG_RUNTIME_DIR",
            QFile::encodeName(QDir::tempPath() + QStringLiteral("/runtime-") + name));
}

}  // namespace session
