#include "stop_signals.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <cerrno>

#ifdef _WIN32
#include <io.h>
#else
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace cli {

namespace {

volatile std::sig_atomic_t caught = 0;

extern "C" void onStopSignal(int signalNumber) {
    caught = signalNumber;
}

}  // namespace

#ifdef _WIN32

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

// The C runtime's own end for SIGINT is status 3, which says nothing to a
// batch file: the statuses of the shells are given instead, 130 for
// Ctrl+C, 143 for SIGTERM, as on Linux.
void endBySignal(int signalNumber) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(128 + signalNumber);
}

#else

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

void endBySignal(int signalNumber) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
    // Held back by the caller's mask: the status the shell would show.
    std::_Exit(128 + signalNumber);
}

#endif

int stopSignal() {
    return caught;
}

QString signalName(int signalNumber) {
    switch (signalNumber) {
        case SIGINT:
            return QStringLiteral("SIGINT");
        case SIGTERM:
            return QStringLiteral("SIGTERM");
#ifdef SIGHUP
        case SIGHUP:
            return QStringLiteral("SIGHUP");
#endif
        default:
            return QStringLiteral("signal %1").arg(signalNumber);
    }
}

}  // namespace cli
