// Where a user's set-up is kept on Windows: the user's local application
// data, which stays on this machine.

#include "channels.h"

#include <QDir>

namespace channels {

QString defaultFolder() {
    QString base = qEnvironmentVariable("LOCALAPPDATA");
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        base = QDir::homePath() + QStringLiteral("/AppData/Local");
    }
    return QDir::fromNativeSeparators(base) + QStringLiteral("/qx736");
}

}  // namespace channels
