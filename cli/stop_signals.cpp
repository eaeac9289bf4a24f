/*
 * Holds the latest stop signal in one flag, which the handler overwrites and ordinary code polls,
 * and turns signal numbers into names.
 */
#include "cli_stop_signals.h"

#include "stop_flag.h"

#include <csignal>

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
    // HangUp is defined per system, so it cannot be a case label; its 0 matches nothing.
    if (stop_flag::HangUp != 0 && signalNumber == stop_flag::HangUp) {
        return QStringLiteral("SIGHUP");
    }
    return QStringLiteral("signal %1").arg(signalNumber);
}

}  // namespace cli
