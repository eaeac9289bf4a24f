/*
 * Wraps the one serial line, whose state lives in nubik and not in any object here. A port chosen
 * through connect() or requestedDevice() therefore stays in force for openAgain(), which takes no
 * request. Failures come back as values, and a refused trace ends connect() before a port is
 * chosen or the line opened.
 */
#include "connection.h"

#include "data_file_check.h"
#include "nubik.h"
#include "trace_line.h"

namespace procedures {

namespace {

// The one port a front end opens; --port chooses what it stands for.
constexpr int LoggerPort = 1;

}  // namespace

QString requestedDevice(const LineRequest& request) {
    // An empty port leaves the present choice alone, so the answer may come from an earlier
    // request.
    if (!request.port.isEmpty()) {
        nubik::choosePortDevice(LoggerPort, request.port);
    }
    return nubik::portDevice(LoggerPort);
}

std::optional<Failure> openAgain() {
    std::optional<Failure> failure;
    if (OPENCOM(LineSettings) == 0) {
        failure = Failure::comInterfaceError(nubik::lineState().failure);
    }
    TIMEOUTS(ReceiveTimeoutMs);
    TIMEINIT();
    return failure;
}

Connection connect(const LineRequest& request,
                   const std::function<void(const Failure&)>& showFailure) {
    Connection result;
    if (!request.trace.isEmpty()) {
        // Has to come before traceLineTo(), which would already have emptied the data file.
        if (filecheck::sameFile(request.trace, request.dataFile)) {
            result.traceRefused = Failure::traceIsDataFile(request.dataFile, request.trace);
            return result;
        }
        if (const auto refused = nubik::traceLineTo(request.trace)) {
            result.traceRefused = Failure::traceNotWritten(request.trace, refused->systemReason,
                                                           refused->notARegularFile);
            return result;
        }
    }
    if (!request.port.isEmpty()) {
        nubik::choosePortDevice(LoggerPort, request.port);
    }
    if (OPENCOM(LineSettings) == 0) {
        result.failure = Failure::comInterfaceError(nubik::lineState().failure);
        // showFailure is empty by default, and calling an empty std::function throws.
        if (showFailure) {
            showFailure(*result.failure);
        }
    }
    TIMEOUTS(ReceiveTimeoutMs);
    TIMEINIT();
    return result;
}

void closeLine() {
    CLOSECOM();
}

std::optional<Failure> traceFailure() {
    const QString why = nubik::traceWriteFailure();
    if (why.isEmpty()) {
        return std::nullopt;
    }
    return Failure::traceNotWritten(nubik::traceFileName(), why);
}

std::optional<Failure> unknownPort(const LineRequest& request) {
    // Called for its effect, not its result: it makes the requested port the one
    // nubik::unknownPort() then looks at.
    requestedDevice(request);
    if (const auto line = nubik::unknownPort(LoggerPort)) {
        return Failure::comInterfaceError(*line);
    }
    return std::nullopt;
}

QList<nubik::PortEntry> serialPorts() {
    return nubik::serialPorts();
}

}  // namespace procedures
