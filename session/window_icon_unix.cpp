#include "window_icon.h"

namespace session {

// The icon theme holds the installed icon under the program's name.
QIcon programIcon(const QString& themeName) {
    return QIcon::fromTheme(themeName);
}

}  // namespace session
