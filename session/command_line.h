#pragma once

// What the programs' command lines share with the system: the options that
// Qt's application object takes for itself, and whether there is a display
// for a window. Their answers and words are in messages/command_words.h.

#include <QString>

#include <optional>

class QCommandLineParser;

namespace session {

// The options Qt's application object and its X11 platform take out of the
// command line (-platform, -geometry, -style, ...): known to a parser that
// looks before the application object exists, so that a mistyped option of
// ours is a usage error also where there is no display, instead of Qt's
// abort for want of one. Their values are Qt's to judge. The parser reads
// words after a single dash, as Qt does.
void addQtOptions(QCommandLineParser& parser);

// Without a platform named (QT_QPA_PLATFORM, -platform) and without a
// display (DISPLAY, WAYLAND_DISPLAY, -display) to show a window on, Qt would
// abort with advice about reinstalling; a program that needs a window says
// instead what is missing. parser: one that has read the command line with
// addQtOptions.
bool noDisplay(const QCommandLineParser& parser);

}  // namespace session
