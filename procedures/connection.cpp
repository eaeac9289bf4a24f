#include "connection.h"

#include "nubik.h"

namespace procedures {

std::optional<Failure> openLine() {
    if (OPENCOM(LineSettings) == 0) {
        return Failure::comInterfaceError(nubik::lineState().failure);
    }
    return std::nullopt;
}

void setLineTimes() {
    TIMEOUTS(ReceiveTimeoutMs);
    TIMEINIT();
}

void closeLine() {
    CLOSECOM();
}

}  // namespace procedures
