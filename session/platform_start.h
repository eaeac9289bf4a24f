#pragma once

// Qt aborts when its window system cannot start, for instance where DISPLAY
// is set but no X server answers there, with advice about reinstalling the
// program: no help to an operator. While a PlatformStart lives, that abort
// instead prints the program's own line and ends it with status 1; the
// window system's own complaints that led up to it are held back, and handed
// on if it started after all.

#include <QString>

namespace session {

class PlatformStart {
  public:
    // line: what the program says instead, its name first, with its end.
    explicit PlatformStart(const QString& line);
    ~PlatformStart();
    PlatformStart(const PlatformStart&) = delete;
    PlatformStart& operator=(const PlatformStart&) = delete;
};

// The display Qt was to start on, as named: DISPLAY, else WAYLAND_DISPLAY.
QString namedDisplay();

}  // namespace session
