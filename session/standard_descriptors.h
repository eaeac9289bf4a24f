#pragma once

// A program started with standard input, output or error closed (as some
// service managers and `prog <&- >&- 2>&-` do) hands descriptors 0 to 2 to
// the first files it opens. The serial port would then be descriptor 2, and
// every diagnostic and every progress line would go to the logger as bytes
// in the middle of its read-out. No Qt: it runs first thing in main(),
// before anything could open a file.

#include <cstddef>

namespace session {

// Opens /dev/null on each of 0, 1 and 2 that is closed, for reading on 0
// and for writing on 1 and 2. Descriptors that are open stay as they are.
// False when one could not be filled; the program should then end, since
// anything it opens may land there. Nothing to do on Windows, where the
// port is no such descriptor.
bool fillStandardDescriptors();

// Writes size bytes of text to standard output and flushes it. 0 when all
// of it went out; else the system's error: ENOSPC on a full disk or on
// /dev/full, EPIPE on a pipe closed before the end (SIGPIPE ignored), EIO
// where the system gave none. A help or a version that does not arrive is
// no success, and only the flush tells.
int writeStandardOutput(const char* text, std::size_t size);

}  // namespace session
