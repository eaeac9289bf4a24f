#include "cli_stop_signals.h"
#include "stop_flag.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <cerrno>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

namespace cli {

using stop_flag::caught;
using stop_flag::onStopSignal;

const int stop_flag::HangUp = SIGHUP;

void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a write or an open that blocks would go on after the
    // signal for as long as it blocks. The read-out looks at the flag
    // between measurements, and a wait for the logger's answer is bounded.
    action.sa_flags = 0;
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        // Ignored from the start, as nohup does with SIGHUP and a shell
        // with SIGINT for a job in the background: that stays so.
        struct sigaction before {};
        if (sigaction(signalNumber, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) {
            continue;
        }
        sigaction(signalNumber, &action, nullptr);
    }
}

int writeUnlessStopped(int fd, const char* data, qsizetype size) {
    sigset_t stopping;
    sigemptyset(&stopping);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&stopping, signalNumber);
    }
    // Held back except inside ppoll(), which lets them in and waits in one
    // step: a signal cannot slip in between the look at the flag and the wait.
    sigset_t before;
    sigprocmask(SIG_BLOCK, &stopping, &before);
    int error = 0;
    while (size > 0) {
        if (caught != 0) {
            error = EINTR;
            break;
        }
        pollfd p{fd, POLLOUT, 0};
        if (::ppoll(&p, 1, nullptr, &before) < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            break;
        }
        // A pipe that polls writable has room for PIPE_BUF bytes at least:
        // no more are written at once, so the write itself does not wait.
        const ssize_t n =
            ::write(fd, data, static_cast<std::size_t>(std::min<qsizetype>(size, PIPE_BUF)));
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            error = errno;
            break;
        }
        data += n;
        size -= n;
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return error;
}

void failWritesToClosedPipes() {
    std::signal(SIGPIPE, SIG_IGN);
}

void endBySignal(int signalNumber) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
    // Held back by the caller's mask: the status the shell would show.
    std::_Exit(128 + signalNumber);
}

}  // namespace cli
