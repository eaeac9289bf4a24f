// Where a user's set-up is kept on Linux: the base directory rules'
// configuration folder.

#include "channels.h"

#include <QDir>

namespace channels {

QString defaultFolder() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.config");
    }
    return base + QStringLiteral("/qx736");
}

}  // namespace channels
