#include "cli_stop_signals.h"
#include "stop_flag.h"

#include <csignal>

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
void catchStopSignals() {
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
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

// A write into a pipe whose reader is gone fails here without a signal.
void failWritesToClosedPipes() {}

}  // namespace cli
