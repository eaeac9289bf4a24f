#include "cli_stop_signals.h"

#include "stop_flag.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace cli {

namespace stop_flag {

volatile std::sig_atomic_t caught = 0;

extern "C" void onStopSignal(int signalNumber) {
    caught = signalNumber;
}

}  // namespace stop_flag

int stopSignal() {
    return stop_flag::caught;
}

QString signalName(int signalNumber) {
    switch (signalNumber) {
        case SIGINT:
            return QStringLiteral("SIGINT");
        case SIGTERM:
            return QStringLiteral("SIGTERM");
        default:
            break;
    }
    if (stop_flag::HangUp != 0 && signalNumber == stop_flag::HangUp) {
        return QStringLiteral("SIGHUP");
    }
    return QStringLiteral("signal %1").arg(signalNumber);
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
