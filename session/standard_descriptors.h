#pragma once

// A program started with standard input, output or error closed (as some
// service managers and `prog <&- >&- 2>&-` do) hands descriptors 0 to 2 to
// the first files it opens. The serial port would then be descriptor 2, and
// every diagnostic and every progress line would go to the logger as bytes
// in the middle of its read-out. Plain system calls, no Qt: it runs first
// thing in main(), before anything could open a file.

#include <cstddef>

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

// Writes size bytes of text to standard output and flushes it. 0 when all
// of it went out; else the system's error: ENOSPC on a full disk or on
// /dev/full, EPIPE on a pipe closed before the end (SIGPIPE ignored), EIO
// where the system gave none. A help or a version that does not arrive is
// no success, and only the flush tells.
int writeStandardOutput(const char* text, std::size_t size);

// A window program that took cmd's console for its --help and its early
// errors lets go of it once its window is about to run: Ctrl+C in that cmd,
// or closing it, would otherwise end the window, mid-read-out too. Its
// standard streams then lead to NUL. Nothing elsewhere, nor where the
// program was given streams of its own.
void letGoOfConsole();

// Whether fd is a terminal the operator watches: on Windows a console,
// whose C runtime answers isatty() with a flag other than 1, and NUL not.
bool isTerminal(int fd);

// The terminal's width in columns, 0 where it does not say.
int terminalColumns(int fd);

}  // namespace session
