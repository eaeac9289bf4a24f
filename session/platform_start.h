#pragma once

// Qt aborts when its window system cannot start, for instance where DISPLAY
// is set but no X server answers there, with advice about reinstalling the
// program: no help to an operator. While a PlatformStart lives, that abort
// instead prints the program's own line and ends it with status 1; the
// window system's own complaints that led up to it are held back, and handed
// on if it started after all.

#include <QByteArray>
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

// Whether a window needs a display named in the environment: on X11 and
// Wayland it does; Windows has its desktop, and sets none of the variables.
bool displayMustBeNamed();

// The platform a picture is drawn on where no window is to be shown, when
// none is named: Qt's offscreen one, where the window system needs a
// display. Empty on Windows, whose own platform draws into a picture
// without a window, and whose folder ships no other plugin.
QByteArray headlessPlatform();

}  // namespace session
