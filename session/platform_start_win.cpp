// Windows starts a program on the user's desktop: no variable names it, and
// a program started from the Start menu or Explorer has no stderr on which
// a complaint about a missing display would be seen.

#include "platform_start.h"

namespace session {

QString namedDisplay() {
    return QStringLiteral("Desktop");
}

bool displayMustBeNamed() {
    return false;
}

QByteArray headlessPlatform() {
    return {};
}

}  // namespace session
