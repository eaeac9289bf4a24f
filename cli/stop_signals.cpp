#include "stop_signals.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#ifndef _WIN32
#include <signal.h>
#endif

namespace cli {

namespace {

volatile std::sig_atomic_t caught = 0;

extern "C" void onStopSignal(int signalNumber) {
    caught = signalNumber;
}

}  // namespace

void catchStopSignals() {
#ifdef _WIN32
    // Ctrl+C and Ctrl+Break in the console window reach the C runtime as
    // SIGINT; SIGTERM is what its abort handling and raise() give.
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
#else
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // Calls in progress go on; the read-out looks at the flag between
    // measurements, and a wait for the logger's answer is bounded anyway.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

int stopSignal() {
    return caught;
}

QString signalName(int signalNumber) {
    switch (signalNumber) {
        case SIGINT:
            return QStringLiteral("SIGINT");
        case SIGTERM:
            return QStringLiteral("SIGTERM");
        default:
            return QStringLiteral("signal %1").arg(signalNumber);
    }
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
