#pragma once

// The program's icon for its windows: the title bar, the task bar and the
// window switcher. On Windows the icon in the program's own resources
// (IDI_ICON1, which the build makes from the program's SVG icon), in every
// size stored there; elsewhere the icon theme's, under `themeName`, which
// the package installs beside the menu entry.

#include <QIcon>
#include <QString>

namespace session {

// Needs the QGuiApplication. Null when neither has the icon.
QIcon programIcon(const QString& themeName);

}  // namespace session
