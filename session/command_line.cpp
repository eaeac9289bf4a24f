/*
 * Registers Qt's own options with a parser and decides whether a window would have no display to
 * open on. addQtOptions has to run before parsing, since noDisplay asks the parser for two of the
 * options it adds.
 */
#include "command_line.h"

#include "platform_start.h"

#include <QCommandLineParser>

namespace session {

void addQtOptions(QCommandLineParser& parser) {
    for (const char* name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
          "qwindowicon", "qwindowtitle", "session", "display", "geometry", "title", "icon", "name",
          "style", "stylesheet", "qmljsdebugger", "dialogs", "fontengine"}) {
        // The value name makes the parser take the next word as the option's value; the options
        // below stand alone.
        parser.addOption({QString::fromLatin1(name), QString(), QStringLiteral("value")});
    }
    for (const char* name : {"reverse", "widgetcount", "sync", "nograb", "dograb", "testability"}) {
        parser.addOption(QCommandLineOption(QString::fromLatin1(name)));
    }
}

bool noDisplay(const QCommandLineParser& parser) {
    if (!displayMustBeNamed()) {
        return false;
    }
    // A variable that is set but empty counts as missing.
    for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        if (!qEnvironmentVariableIsEmpty(variable)) {
            return false;
        }
    }
    return !parser.isSet(QStringLiteral("platform")) && !parser.isSet(QStringLiteral("display"));
}

}  // namespace session
