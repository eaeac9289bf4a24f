#include "connection.h"

#include "nubik.h"

namespace procedures {

std::optional<Failure> openLine() {
    std::optional<Failure> failure;
    if (OPENCOM(LineSettings) == 0) {
        Failure f;
        f.kind = Kind::ComInterfaceError;
        f.line = nubik::lineState().failure;
        failure = f;
    }
    return failure;
}

void setLineTimes() {
    TIMEOUTS(ReceiveTimeoutMs);
    TIMEINIT();
}

void closeLine() {
    CLOSECOM();
}

}  // namespace procedures
