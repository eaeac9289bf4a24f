#pragma once

// What qx736-cli does for a command line once it is parsed: the logger's
// procedures on the line, their outcome worded for the shell, and the exit
// status.

#include "cli_options.h"
#include "failure.h"
#include "messages.h"

namespace cli {

// The exit status a procedure's failure gives (options.h: ExitStatus).
int exitStatusOf(procedures::Kind kind);

// A message on one line, as standard error shows it: the headline, then the
// detail's lines joined.
QString oneLine(const messages::Message& message);

// Runs the command and returns the exit status; a stop signal ends the
// process from within, once everything is as it was.
int run(const Invocation& invocation);

}  // namespace cli
