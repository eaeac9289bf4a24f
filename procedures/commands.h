#pragma once

#include "failure.h"
#include "protocol.h"

#include <optional>

namespace procedures {

// One command byte on its own, with no preamble and nothing read back
// ("Reset/Stop", "Programmstart", "Starten"). NotSent when the line was not
// open afterwards: the device was missing, or went away while sending.
std::optional<Failure> sendCommand(protocol::Command command);

// NotSent with the line's facts if the line is not open now.
std::optional<Failure> notSentUnlessOpen();

}  // namespace procedures
