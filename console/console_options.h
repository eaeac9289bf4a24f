#pragma once

// qx736's own options. --help and --version answer on standard output
// before the application object exists, so also where there is no display,
// and so does an option that is neither ours nor Qt's;
// --port and --trace are taken once QApplication has taken Qt's own
// options (-platform, -geometry, …) out of the command line, and anything
// left that neither knows is a usage error.

#include "command_words.h"
#include "connection.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace consoleOptions {

struct Outcome : messages::Answer {
    QString port;   // empty: COM1 as NUBIK_COM1 or the system names it
    QString trace;  // empty: no trace
};

// --help or --version anywhere; else a usage error for what neither we nor
// Qt take; else, where there is no display and no platform named, one line
// that says so and exit status 1; else nothing to do yet. Needs no
// application object.
Outcome beforeDisplay(const QStringList& arguments);

// What the console says where a display is named but does not answer, for
// session::PlatformStart around the application's start.
QString unreachableDisplay();

// What is left once Qt has taken its own options: ours, strictly.
Outcome parse(const QStringList& arguments);

// The text --help prints.
QString usage();

// beforeDisplay, printing what it says; the exit status when the program is
// to end.
std::optional<int> answerWithoutDisplay(int argc, char* argv[]);

// parse on the application's arguments, giving --port and --trace as what
// the window is to open; the exit status when the program is to end instead.
std::optional<int> takeOptions(const QStringList& arguments, procedures::LineRequest& line);

// Says on standard error why the trace was refused and gives the exit
// status for it: 2 for a trace that is the window's data file, a usage
// error, else 1.
int traceRefused(const procedures::Failure& refused);

}  // namespace consoleOptions
