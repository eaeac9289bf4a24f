// Where the window's lending socket is, on Windows.

#include "port_lending.h"

namespace session {

// A local socket on Windows is a named pipe: no folder holds it, and its
// name is the whole machine's. The user's name keeps two users' windows
// apart; UserAccessOption keeps out every other user whatever the name.
QStringList runtimeFolders() {
    const QString user = qEnvironmentVariable("USERNAME");
    return {QStringLiteral("qx736-") + (user.isEmpty() ? QStringLiteral("user") : user)};
}

}  // namespace session
