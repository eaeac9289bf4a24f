/*
 * Takes the display's name from the environment, DISPLAY before WAYLAND_DISPLAY; an empty result
 * means that neither names one.
 */
#include "platform_start.h"

#include <QtGlobal>

namespace session {

QString namedDisplay() {
    const QString display = qEnvironmentVariable("DISPLAY");
    return display.isEmpty() ? qEnvironmentVariable("WAYLAND_DISPLAY") : display;
}

bool displayMustBeNamed() {
    return true;
}

QByteArray headlessPlatform() {
    return QByteArrayLiteral("offscreen");
}

}  // namespace session
