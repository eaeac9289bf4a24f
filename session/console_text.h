#pragma once

// Text for the operator on standard output or error: UTF-8 wherever it is
// redirected (a file, a pipe), on every system. A Windows console is given
// the text as characters through its own interface instead, since bytes
// written to it are read in its code page (850 in a German cmd) and would
// show „…“ and umlauts as something else.

#include <QString>

#include <cstdio>

namespace session {

// Writes text to stream (stdout or stderr) and flushes it.
void printText(std::FILE* stream, const QString& text);

}  // namespace session
