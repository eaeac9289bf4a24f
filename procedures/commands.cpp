/*
 * Puts one byte on the line and judges success by the line state read afterwards, not by SENDBYTE
 * itself.
 */
#include "commands.h"

#include "nubik.h"

namespace procedures {

std::optional<Failure> notSentUnlessOpen() {
    const nubik::LineState line = nubik::lineState();
    if (line.open) {
        return std::nullopt;
    }
    return Failure::notSent(line.failure);
}

std::optional<Failure> sendCommand(protocol::Command command) {
    SENDBYTE(command);
    return notSentUnlessOpen();
}

}  // namespace procedures
