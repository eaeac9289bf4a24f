#include "connection.h"

#include "nubik.h"
#include "trace_line.h"

namespace procedures {

namespace {

// The one port a front end opens; --port chooses what it stands for.
constexpr int LoggerPort = 1;

}  // namespace

Connection connect(const LineRequest& request,
                   const std::function<void(const Failure&)>& showFailure) {
    Connection result;
    if (!request.trace.isEmpty()) {
        result.traceRefused = nubik::traceLineTo(request.trace);
        if (!result.traceRefused.isEmpty()) {
            return result;
        }
    }
    if (!request.port.isEmpty()) {
        nubik::choosePortDevice(LoggerPort, request.port);
    }
    if (OPENCOM(LineSettings) == 0) {
        result.failure = Failure::comInterfaceError(nubik::lineState().failure);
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

QList<nubik::PortEntry> serialPorts() {
    return nubik::serialPorts();
}

}  // namespace procedures
