#pragma once

// qx736-cli report: the one-page report of a data file as a PDF. The page is
// the viewer's (the curves are its plot), and drawing it needs Qt's GUI
// libraries, which qx736-cli does without so that it runs where no window
// system is installed: it asks qx736-view, installed beside it, to write the
// page without a window.

#include "cli_options.h"

namespace cli {

// Writes the report and returns the exit status.
int report(const Invocation& invocation);

}  // namespace cli
