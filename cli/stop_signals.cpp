#include "stop_signals.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <signal.h>

namespace cli {

namespace {

volatile std::sig_atomic_t caught = 0;

extern "C" void onStopSignal(int signalNumber) {
    caught = signalNumber;
}

}  // namespace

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

int stopSignal() {
    return caught;
}

QString signalName(int signalNumber) {
    switch (signalNumber) {
        case SIGINT:
            return QStringLiteral("SIGINT");
        case SIGTERM:
            return QStringLiteral("SIGTERM");
        case SIGHUP:
            return QStringLiteral("SIGHUP");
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
