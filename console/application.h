#pragma once

// Names the application as the desktop knows it: the title of its message
// boxes, its version, the menu entry (qx736.desktop) that Wayland shells
// match the window to, for its icon and name, and the icon of its windows
// and boxes. Call once, after the QApplication exists.
void describeApplication();
