#pragma once

// A program started with standard input, output or error closed (as some
// service managers and `prog <&- >&- 2>&-` do) hands descriptors 0 to 2 to
// the first files it opens. The serial port would then be descriptor 2, and
// every diagnostic and every progress line would go to the logger as bytes
// in the middle of its read-out. Plain system calls, no Qt: it runs first
// thing in main(), before anything could open a file.

namespace session {

// Opens the null device on each of 0, 1 and 2 that is closed, for reading
// on 0 and for writing on 1 and 2. Descriptors that are open stay as they
// are. False when one could not be filled; the program should then end,
// since anything it opens may land there.
//
// On Windows a window program started from cmd takes cmd's console for the
// streams it was not given, and standard output is made binary: the data
// file's lines end in CR LF already, and the C runtime's text mode would
// add a CR to each (console_text.h writes the operator's text).
bool fillStandardDescriptors();

// Whether fd is a terminal the operator watches: on Windows a console,
// whose C runtime answers isatty() with a flag other than 1, and NUL not.
bool isTerminal(int fd);

// The terminal's width in columns, 0 where it does not say.
int terminalColumns(int fd);

}  // namespace session
