#include "cli_stop_signals.h"
#include "stop_flag.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <cerrno>

#include <io.h>

namespace cli {

using stop_flag::caught;
using stop_flag::onStopSignal;

const int stop_flag::HangUp = 0;

// Ctrl+C and Ctrl+Break in the console window reach the C runtime as
// SIGINT; SIGTERM is what its abort handling and raise() give. Windows has
// no hang-up signal.
namespace {

// The C runtime sets a signal back to its default as it delivers it: a
// second Ctrl+C, pressed while the first is still being acted on, would end
// the program on the spot, with the read-out's temporary file left behind.
extern "C" void onStopSignalAgain(int signalNumber) {
    std::signal(signalNumber, onStopSignalAgain);
    onStopSignal(signalNumber);
}

}  // namespace

void catchStopSignals() {
    std::signal(SIGINT, onStopSignalAgain);
    std::signal(SIGTERM, onStopSignalAgain);
}

// Windows has no way to wait for a pipe to take bytes and for a signal at
// once: the flag is looked at between writes.
int writeUnlessStopped(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        if (caught != 0) {
            return EINTR;
        }
        const unsigned chunk = static_cast<unsigned>(std::min<qsizetype>(size, 4096));
        const int n = ::_write(fd, data, chunk);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data += n;
        size -= n;
    }
    return 0;
}

// The C runtime's own end for SIGINT is status 3, which says nothing to a
// batch file: the statuses of the shells are given instead, 130 for
// Ctrl+C, 143 for SIGTERM, as on Linux.
void endBySignal(int signalNumber) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(128 + signalNumber);
}

// A write into a pipe whose reader is gone fails here without a signal.
void failWritesToClosedPipes() {}

}  // namespace cli
